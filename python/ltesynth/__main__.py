"""Command line: python3 -m ltesynth plot SYNROT.DAT -o spectrum.png
[--lines LINELIST] [--observed FILE]"""

from __future__ import annotations

import argparse
import sys

from ._core import InputError


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(prog="python3 -m ltesynth",
                                     description="Tools for ltesynth runs.")
    commands = parser.add_subparsers(dest="command", required=True)
    plot = commands.add_parser(
        "plot", help="plot a normalised spectrum (SYNROT.DAT)",
        description="Plot a normalised spectrum, label its strongest lines, and compare it "
                    "with an observed spectrum.")
    plot.add_argument("spectrum", help='the normalised spectrum file ("SYNROT.DAT")')
    plot.add_argument("-o", "--output", default="spectrum.png",
                      help="image file, format from its suffix (default: %(default)s)")
    plot.add_argument("--lines", metavar="LINELIST", help="the line list of the run, for labels")
    plot.add_argument("--observed", metavar="FILE",
                      help="observed spectrum: columns wavelength [A] and flux "
                           "(continuum 1 or 100); residuals are drawn below")
    plot.add_argument("--labels", type=int, default=10, metavar="N",
                      help="label the N strongest lines (default: %(default)s)")
    plot.add_argument("--title", help="title above the plot")
    plot.add_argument("--dpi", type=float, default=100, help="pixels per inch (default: %(default)s)")
    args = parser.parse_args(argv)

    from .plotting import plot_spectrum, residual_rms
    try:
        plot_spectrum(args.spectrum, args.output, lines=args.lines, observed=args.observed,
                      labels=args.labels, title=args.title, dpi=args.dpi)
        print(f"wrote {args.output}")
        if args.observed:
            rms = residual_rms(args.spectrum, args.observed)
            print(f"rms of observed - synthetic: {rms:.3f} % of the continuum")
    except (InputError, OSError, ValueError) as e:
        print(f"ltesynth: error: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
