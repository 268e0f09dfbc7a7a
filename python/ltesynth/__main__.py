"""Command line:
    python3 -m ltesynth plot SYNROT.DAT -o spectrum.png [--lines LINELIST] [--observed FILE]
    python3 -m ltesynth grid grid.toml -o grid.h5 [--scheduler ADDRESS] [--workers N]"""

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

    grid = commands.add_parser(
        "grid", help="compute a grid of spectra on Dask into an HDF5 file",
        description="Compute a grid of spectra (models x abundance offsets x broadening "
                    "velocities, described in TOML) on Dask, into one HDF5 file. Running it "
                    "again into the same file resumes it: only the points not done yet are "
                    "computed, failed ones included.")
    grid.add_argument("description", help="the grid description (TOML)")
    grid.add_argument("-o", "--output",
                      help="the HDF5 file (default: the description's name with .h5)")
    grid.add_argument("--scheduler", metavar="ADDRESS",
                      help="address of a running Dask scheduler, e.g. tcp://127.0.0.1:8786 "
                           "(default: a local cluster on this machine)")
    grid.add_argument("--workers", type=int, metavar="N",
                      help="worker processes of the local cluster (default: one per CPU)")
    grid.add_argument("--threads", type=int, default=1, metavar="N",
                      help="threads of each synthesis (default: %(default)s; 0: all cores)")
    grid.add_argument("--overwrite", action="store_true",
                      help="start the output file over instead of resuming it")
    args = parser.parse_args(argv)
    if args.command == "grid":
        return _grid(args)
    return _plot(args)


def _grid(args) -> int:
    from pathlib import Path

    from .grid import GridError, run_grid
    output = args.output or str(Path(args.description).with_suffix(".h5"))
    if args.scheduler and args.workers is not None:
        print("ltesynth: error: --workers applies to the local cluster, not to --scheduler",
              file=sys.stderr)
        return 2
    try:
        summary = run_grid(args.description, output, scheduler=args.scheduler,
                           workers=args.workers, threads=args.threads, overwrite=args.overwrite)
    except (GridError, OSError, ValueError, RuntimeError) as e:
        print(f"ltesynth: error: {e}", file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        print(f"\nltesynth: interrupted; run the same command again to resume {output}",
              file=sys.stderr)
        return 130
    print(summary)
    if summary.failed:
        for index, message in list(summary.errors.items())[:5]:
            print(f"  point {index}: {message}", file=sys.stderr)
        print(f"ltesynth: {summary.failed} points failed (messages in {output}, /error); "
              f"running the same command again retries them", file=sys.stderr)
        return 1
    return 0


def _plot(args) -> int:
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
