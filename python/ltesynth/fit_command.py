"""The command line of a fit: "python3 -m ltesynth fit" and the console
program's "ltesynth fit", which runs this module. It calls fit_spectrum,
prints the summary, writes the result file (JSON) and the plot.

Exit status: 0 a fit that converged (warnings, if any, on standard error),
1 input the program refuses, 3 a fit that did not converge (its files are
still written, saying so)."""

from __future__ import annotations

import argparse
import sys
import warnings

from ._core import InputError

EXIT_NOT_CONVERGED = 3


def add_fit_command(commands) -> argparse.ArgumentParser:
    p = commands.add_parser(
        "fit", help="fit synthetic spectra to an observed one (abundances, velocities, "
                    "continuum)",
        description="Fit the full physics setting's spectrum to an observed spectrum by least "
                    "squares: element abundances, [M/H] (metals), microturbulence, "
                    "macroturbulence, v sin i, resolving power, radial velocity and the "
                    "continuum of each window. Writes the result (JSON) and a plot of the "
                    "observed spectrum, the best fit and the residuals per window. "
                    "docs/fitting.md explains every output.",
        epilog="Example: ltesynth fit --observed sun.txt --model sun.mod "
               "--lines galah_5700-5720.lst --window 5700 5720 --free Fe,vmac,rv,continuum "
               "--set vsini=1.9 --set resolution=70000 --snr 200 -o fit.json --plot fit.png")
    p.add_argument("--observed", required=True, metavar="FILE",
                   help="observed spectrum: columns wavelength [A], flux (continuum 1 or 100) "
                        "and optionally its 1-sigma uncertainty")
    p.add_argument("--model", required=True, metavar="FILE",
                   help="model atmosphere (MARCS .mod or MODEL.DAT)")
    p.add_argument("--lines", required=True, action="append", metavar="FILE", dest="line_lists",
                   help="line list (any format the program reads); once for all windows or "
                        "once per --window in their order")
    p.add_argument("--window", required=True, action="append", nargs=2, type=float,
                   metavar=("START", "END"), dest="windows",
                   help="a fitted window [A, observed frame]; repeat for more")
    p.add_argument("--free", required=True, action="append", metavar="NAMES",
                   help="parameters to fit, comma-separated: element symbols (Fe, Mg, ...), "
                        "metals, vturb, vmac, vsini, resolution, rv, continuum")
    p.add_argument("--set", action="append", default=[], metavar="NAME=VALUE", dest="values",
                   help="start value of a free parameter or value of a held one, e.g. "
                        "vsini=1.9, resolution=70000, Fe=-0.1 (abundances: dex from the "
                        "composition)")
    p.add_argument("--bounds", action="append", default=[], metavar="NAME=LO:HI",
                   help="bounds of a free parameter, e.g. vsini=0:20")
    noise = p.add_mutually_exclusive_group()
    noise.add_argument("--snr", type=float, help="S/N at the continuum: sigma = 1/S/N per pixel")
    noise.add_argument("--sigma", type=float, help="one sigma for every pixel (continuum = 1)")
    p.add_argument("--exclude", action="append", nargs=2, type=float, metavar=("START", "END"),
                   help="leave out this range [A] (tellurics, bad pixels); repeat for more")
    p.add_argument("--mask-lines", metavar="WAVELENGTHS",
                   help="fit only pixels near these lines, comma-separated [A]")
    p.add_argument("--line-half-width", type=float, default=0.25, metavar="A",
                   help="half width of the mask around each line (default: %(default)s A)")
    p.add_argument("--continuum-degree", type=int, default=1, metavar="N",
                   help="Legendre degree of each window's continuum when it is free "
                        "(0: a scale; default: %(default)s)")
    p.add_argument("--abundances", metavar="FILE|model",
                   help="composition: 'model' (the model file's) or a file of 'element A(X)' "
                        "lines (default: Asplund et al. 2009)")
    p.add_argument("--metallicity", type=float, default=0.0, help="[M/H] of the composition")
    p.add_argument("--alpha", type=float, default=0.0, help="[alpha/M] of the composition")
    p.add_argument("--electrons", choices=("model", "gas_pressure"), default="model",
                   help="electron density from the model (default) or from its gas pressure")
    p.add_argument("--scale-errors", choices=("auto", "always", "never"), default="auto",
                   help="scale the uncertainties by sqrt(reduced chi2): when it exceeds 1 "
                        "(auto, default), always or never")
    p.add_argument("--difference", choices=("forward", "central"), default="forward",
                   help="finite differences during the iterations (default: %(default)s)")
    p.add_argument("--max-evaluations", type=int, default=200, metavar="N",
                   help="give up after N evaluations (default: %(default)s)")
    p.add_argument("--threads", type=int, default=0, help="threads of the synthesis (0: all)")
    p.add_argument("-o", "--output", default="fit.json", metavar="FILE",
                   help="result file, JSON (default: %(default)s)")
    p.add_argument("--plot", default="fit.png", metavar="FILE",
                   help="plot file, format from its suffix (default: %(default)s; 'none': no plot)")
    p.add_argument("--no-spectra", action="store_true",
                   help="leave the per-pixel spectra out of the result file")
    return p


def _pairs(items: list[str], what: str) -> dict[str, str]:
    out = {}
    for item in items:
        name, sep, value = item.partition("=")
        if not sep or not name or not value:
            raise InputError(f"{what} {item!r}: NAME=VALUE")
        out[name.strip()] = value.strip()
    return out


def run_fit(args) -> int:
    from .fitting import FitWarning, fit_spectrum
    try:
        free = [n.strip() for item in args.free for n in item.split(",") if n.strip()]
        values = {}
        for name, text in _pairs(args.values, "--set").items():
            try:
                values[name] = float(text)
            except ValueError:
                raise InputError(f"--set {name}={text}: not a number") from None
        bounds = {}
        for name, text in _pairs(args.bounds, "--bounds").items():
            lo, sep, hi = text.partition(":")
            try:
                bounds[name] = (float(lo), float(hi))
            except ValueError:
                raise InputError(f"--bounds {name}={text}: LO:HI, two numbers") from None
        lines = None
        if args.mask_lines:
            try:
                lines = [float(x) for x in args.mask_lines.split(",") if x.strip()]
            except ValueError:
                raise InputError(f"--mask-lines {args.mask_lines}: wavelengths [A], "
                                 f"comma-separated") from None
        line_lists = args.line_lists[0] if len(args.line_lists) == 1 else args.line_lists
        with warnings.catch_warnings(record=True):
            warnings.simplefilter("ignore", FitWarning)  # printed from the result below
            result = fit_spectrum(
                args.observed, args.model, line_lists, [tuple(w) for w in args.windows],
                free=free, values=values, bounds=bounds, sigma=args.sigma, snr=args.snr,
                lines=lines, line_half_width=args.line_half_width, exclude=args.exclude,
                continuum_degree=args.continuum_degree, abundances=args.abundances,
                metallicity=args.metallicity, alpha=args.alpha, electrons=args.electrons,
                scale_errors=args.scale_errors, difference=args.difference,
                max_evaluations=args.max_evaluations, threads=args.threads)
    except (InputError, OSError, ValueError) as e:
        print(f"ltesynth: error: {e}", file=sys.stderr)
        return 1
    print(result.summary())
    result.write_json(args.output, spectra=not args.no_spectra)
    print(f"wrote {args.output}")
    if args.plot and args.plot != "none":
        result.plot(args.plot)
        print(f"wrote {args.plot}")
    for w in result.warnings:
        print(f"ltesynth: warning: {w}", file=sys.stderr)
    return 0 if result.converged else EXIT_NOT_CONVERGED
