"""The command line of the equivalent widths: "python3 -m ltesynth widths"
(and the console program's "ltesynth widths"). Without --measured it prints
the width of every line of the window (alone and with its blends, the
blends named); with --measured, a table of measured widths, the abundance
each gives and per species their mean and scatter. Exit status 0, or 1 for
input the program refuses."""

from __future__ import annotations

import json
import math
import sys
import warnings

from ._core import InputError


def add_widths_command(commands):
    p = commands.add_parser(
        "widths", help="equivalent widths of lines, or abundances from measured widths",
        description="Equivalent widths of the lines of a list in a synthesis (each alone, and "
                    "with its blends, which are named), or, with --measured, one abundance per "
                    "measured width by the curve of growth and per species their mean and "
                    "scatter. docs/fitting.md explains the definitions.")
    p.add_argument("--model", required=True, metavar="FILE", help="model atmosphere")
    p.add_argument("--lines", required=True, metavar="FILE", help="line list")
    p.add_argument("--window", nargs=2, type=float, metavar=("START", "END"),
                   help="window [A] (default: the list's own)")
    p.add_argument("--measured", metavar="FILE",
                   help="measured widths: wavelength [A], species (Fe I, FeII or 26.01), "
                        "width [mA] per line")
    p.add_argument("--physics", choices=("full", "classic"), default="full",
                   help="the full setting (default) or the classic run")
    p.add_argument("--min-width", type=float, default=5.0, metavar="MA",
                   help="without --measured: list lines of at least this width "
                        "(default: %(default)s mA)")
    p.add_argument("-o", "--output", metavar="FILE", help="also write the results as JSON")
    return p


def run_widths(args) -> int:
    from .line_widths import abundances_from_widths, equivalent_widths
    window = tuple(args.window) if args.window else None
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")  # lines not synthesised: listed by the syntheses
            if args.measured:
                result = abundances_from_widths(args.model, args.lines, args.measured,
                                                window=window, physics=args.physics)
                print(result.summary())
                data = {"physics": result.physics, "scale": result.reference,
                        "lines": [{"line": r.label, "measured_mA": r.measured,
                                   "offset": _num(r.offset), "abundance": _num(r.abundance),
                                   "synthesised_mA": r.synthesised, "note": r.note}
                                  for r in result.lines],
                        "species": {k: vars(v) for k, v in result.species.items()}}
            else:
                widths = equivalent_widths(args.model, args.lines, window=window,
                                           physics=args.physics, min_width=args.min_width)
                for w in widths:
                    print(w)
                data = {"physics": args.physics,
                        "lines": [{"line": w.label, "width_mA": w.width,
                                   "blended_width_mA": w.blended_width,
                                   "interval": list(w.interval), "depth": w.depth,
                                   "blends": [{"line": n, "share_mA": s} for n, s in w.blends]}
                                  for w in widths]}
    except (InputError, OSError, ValueError) as e:
        print(f"ltesynth: error: {e}", file=sys.stderr)
        return 1
    if args.output:
        with open(args.output, "w") as f:
            json.dump(data, f, indent=1)
            f.write("\n")
        print(f"wrote {args.output}")
    return 0


def _num(x: float):
    return x if math.isfinite(x) else None
