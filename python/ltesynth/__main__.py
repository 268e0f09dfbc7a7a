"""Command line:
    python3 -m ltesynth plot SYNROT.DAT [MORE.DAT ...] -o spectrum.png [--lines LINELIST]
                             [--observed FILE [--rv KM_S]]
    python3 -m ltesynth grid grid.toml -o grid.h5 [--scheduler ADDRESS] [--workers N]
    python3 -m ltesynth fit --observed FILE --model FILE --lines FILE --window START END
                            --free Fe,vmac,rv,continuum [...]   (also "ltesynth fit")
    python3 -m ltesynth widths --model FILE --lines FILE [--measured TABLE]   (also "ltesynth widths")"""

from __future__ import annotations

import argparse
import os
import sys

from ._core import InputError


def main(argv: list[str] | None = None) -> int:
    # "ltesynth fit" on the console runs this module and names itself.
    parser = argparse.ArgumentParser(prog=os.environ.get("LTESYNTH_PROG", "python3 -m ltesynth"),
                                     description="Tools for ltesynth runs.")
    commands = parser.add_subparsers(dest="command", required=True)
    plot = commands.add_parser(
        "plot", help="plot normalised spectra (SYNROT.DAT)",
        description="Plot one or several normalised spectra, label the strongest lines, and "
                    "compare them with an observed spectrum. The title names the model and "
                    "line list, the note below it abundances and broadening: from --model and "
                    "--abundances, else from MODEL.DAT and ELMNT.txt beside the first spectrum.")
    plot.add_argument("spectrum", nargs="+", help='normalised spectrum files ("SYNROT.DAT")')
    plot.add_argument("-o", "--output", default="spectrum.png",
                      help="image file, format from its suffix (default: %(default)s)")
    plot.add_argument("--lines", metavar="LINELIST", help="the line list of the run, for labels")
    plot.add_argument("--model", metavar="FILE", help="the model of the run, for the title")
    plot.add_argument("--abundances", metavar="FILE",
                      help="the abundance offsets of the run, for the note")
    plot.add_argument("--observed", metavar="FILE",
                      help="observed spectrum: columns wavelength [A] and flux "
                           "(continuum 1 or 100); residuals are drawn below")
    plot.add_argument("--rv", type=float, default=0.0, metavar="KM_S",
                      help="radial velocity of the observed star [km/s, positive away]: its "
                           "wavelengths are divided by 1 + rv/c (default: %(default)s)")
    plot.add_argument("--name", action="append", metavar="NAME", dest="names",
                      help="legend name of a spectrum, once per spectrum in their order")
    plot.add_argument("--labels", type=int, default=10, metavar="N",
                      help="label at most N of the strongest lines (default: %(default)s)")
    plot.add_argument("--title", help="title above the plot")
    plot.add_argument("--dpi", type=float, default=100, help="pixels per inch (default: %(default)s)")

    grid = commands.add_parser(
        "grid", help="compute a grid of spectra into an HDF5 file (on Dask when it is large)",
        description="Compute a grid of spectra (models x abundance offsets x broadening, "
                    "described in TOML, in the classic or the full physics setting) into one "
                    "HDF5 file, in this process or on Dask. Every point is checked before any "
                    "is computed; points that differ only in their broadening share one "
                    "synthesis. Running it again into the same file resumes it: only the "
                    "points not done yet are computed, failed ones included.")
    grid.add_argument("description", help="the grid description (TOML)")
    grid.add_argument("-o", "--output",
                      help="the HDF5 file (default: the description's name with .h5)")
    grid.add_argument("--scheduler", metavar="ADDRESS",
                      help="address of a running Dask scheduler, e.g. tcp://127.0.0.1:8786 "
                           "(default: a local cluster on this machine)")
    grid.add_argument("--workers", type=int, metavar="N",
                      help="worker processes of a local cluster; 0: in this process, without "
                           "a cluster (default: in this process when the first point shows "
                           "that the grid takes under 10 s, else one worker per CPU)")
    grid.add_argument("--threads", type=int, default=1, metavar="N",
                      help="threads of each synthesis (default: %(default)s; 0: all cores)")
    grid.add_argument("--overwrite", action="store_true",
                      help="start the output file over instead of resuming it")
    from .fit_command import add_fit_command, run_fit
    from .widths_command import add_widths_command, run_widths
    add_fit_command(commands)
    add_widths_command(commands)
    args = parser.parse_args(argv)
    if args.command == "fit":
        return run_fit(args)
    if args.command == "widths":
        return run_widths(args)
    if args.command == "grid":
        return _grid(args)
    return _plot(args)


def _grid(args) -> int:
    import warnings
    from pathlib import Path

    from .grid import GridError, run_grid
    output = args.output or str(Path(args.description).with_suffix(".h5"))
    if args.scheduler and args.workers is not None:
        print("ltesynth: error: --workers applies to the local cluster, not to --scheduler",
              file=sys.stderr)
        return 2
    try:
        with warnings.catch_warnings(record=True) as caught:
            summary = run_grid(args.description, output, scheduler=args.scheduler,
                               workers=args.workers, threads=args.threads,
                               overwrite=args.overwrite)
        # The full setting's (lines not synthesised, by reason) as the
        # program's messages; others as Python shows them.
        for w in caught:
            if issubclass(w.category, UserWarning):
                print(f"ltesynth: warning: {w.message}", file=sys.stderr)
            else:
                warnings.showwarning(w.message, w.category, w.filename, w.lineno)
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
    from .observed import read_observed
    spectra = args.spectrum[0] if len(args.spectrum) == 1 else args.spectrum
    try:
        # A bad observed file is refused before matplotlib is loaded.
        if args.observed:
            read_observed(args.observed)
        from .plotting import plot_spectrum, residual_rms
        plot_spectrum(spectra, args.output, lines=args.lines, observed=args.observed, rv=args.rv,
                      names=args.names, model=args.model, abundances=args.abundances,
                      labels=args.labels, title=args.title, dpi=args.dpi)
        print(f"wrote {args.output}")
        if args.observed:
            for path in args.spectrum:
                rms = residual_rms(path, args.observed, rv=args.rv)
                print(f"rms of observed - synthetic ({path}): {rms:.3f} % of the continuum")
    except (InputError, OSError, ValueError) as e:
        print(f"ltesynth: error: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
