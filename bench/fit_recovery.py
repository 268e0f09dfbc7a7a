"""Recovery of known parameters by ltesynth.fit_spectrum, and its speed.

Synthetic observations are made by the program itself (the full setting,
MARCS Sun, GALAH 5700-5720 A list): Fe and Mg changed by -0.10 and +0.15
dex, v sin i 8 km/s, macroturbulence 3 km/s, resolving power 50 000,
radial velocity +12.3 km/s, a linear continuum 1 + 0.01 x, sampled every
0.04 A (2.9 pixels per resolution element), with Gaussian noise of
sigma = 1/SNR. Each realisation is fitted from Fe = Mg = 0, v sin i 5, rv
10 km/s, with Fe, Mg, v sin i, rv and the continuum free (vmac and R held
at their true values). Reported per S/N: the fraction of realisations whose
fitted value lies within its stated 1-sigma uncertainty of the truth
(expected 68.3 %), and the mean of (fitted - true) / sigma (expected 0;
its own standard error is 1/sqrt(N)).

    PYTHONPATH=build/release/python /usr/bin/python3 bench/fit_recovery.py [--realisations 50]
    PYTHONPATH=build/release/python /usr/bin/python3 bench/fit_recovery.py --speed
"""

from __future__ import annotations

import argparse
import statistics
import time
import warnings
from pathlib import Path

import numpy as np
from scipy.interpolate import CubicSpline

import ltesynth
from ltesynth.observed import C_KM_S

REPO = Path(__file__).resolve().parents[1]
MODEL = REPO / "tests/data/marcs/sun.mod"
LIST_5700 = REPO / "tests/data/fit/galah_5700-5720.lst"
LIST_6490 = REPO / "tests/data/fit/galah_6490-6510.lst"

TRUTH = {"Fe": -0.10, "Mg": 0.15, "vsini": 8.0, "rv": 12.3}
HELD = {"vmac": 3.0, "resolution": 50000.0}
START = {"Fe": 0.0, "Mg": 0.0, "vsini": 5.0, "rv": 10.0}
PIXEL = 0.04  # [A]


def noiseless(window, line_list, truth=TRUTH, held=HELD, slope=0.01):
    """The true spectrum on the observed pixels: the same synthesis, broadening
    and spline the fit uses, then shifted and multiplied by the continuum."""
    a, b = window
    prepared = ltesynth.PreparedSynthesis(MODEL, line_list, (a - 1.0, b + 1.0), extra=2.0)
    raw = prepared.raw({k: v for k, v in truth.items() if k in ltesynth.ELEMENT_SYMBOLS})
    s = prepared.broaden(raw, macroturbulence=held["vmac"], vsini=truth["vsini"],
                         resolution=held["resolution"])
    spline = CubicSpline(s.wavelength, s.normalised)
    wavelength = np.arange(a, b + 1e-9, PIXEL)
    x = (wavelength - 0.5 * (a + b)) / (0.5 * (b - a))
    return wavelength, spline(wavelength / (1.0 + truth["rv"] / C_KM_S)) * (1.0 + slope * x)


def recovery(realisations: int, snrs=(50, 100, 300), seed: int = 2024) -> None:
    window = (5700.0, 5720.0)
    wavelength, clean = noiseless(window, LIST_5700)
    names = list(TRUTH)
    print(f"recovery: {realisations} realisations per S/N, window {window}, R = "
          f"{HELD['resolution']:.0f}, pixel {PIXEL} A, truth {TRUTH}")
    print("| S/N | quantity | truth | mean fitted | mean sigma | scatter | within 1 sigma "
          "| mean bias / sigma |")
    print("|---|---|---|---|---|---|---|---|")
    for snr in snrs:
        rng = np.random.default_rng(seed + snr)
        fitted = {n: [] for n in names}
        sigmas = {n: [] for n in names}
        seconds, syntheses, failures = [], [], 0
        for _ in range(realisations):
            flux = clean + rng.normal(0.0, 1.0 / snr, clean.size)
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                r = ltesynth.fit_spectrum((wavelength, flux), MODEL, LIST_5700, [window],
                                          snr=snr, free=names + ["continuum"],
                                          values={**START, **HELD})
            if not r.converged:
                failures += 1
            seconds.append(r.seconds)
            syntheses.append(r.syntheses)
            for n in names:
                fitted[n].append(r[n].value)
                sigmas[n].append(r[n].uncertainty)
        for n in names:
            v, s = np.array(fitted[n]), np.array(sigmas[n])
            z = (v - TRUTH[n]) / s
            within = float(np.mean(np.abs(z) <= 1.0))
            print(f"| {snr} | {n} | {TRUTH[n]:g} | {v.mean():.4f} | {s.mean():.4f} | "
                  f"{v.std(ddof=1):.4f} | {100 * within:.0f} % | {z.mean():+.3f} |")
        print(f"|  | fits: median {statistics.median(seconds):.2f} s, "
              f"{statistics.median(syntheses):.0f} syntheses; not converged: {failures} |"
              "||||||")


def speed(repeats: int = 3) -> None:
    """Three abundances, macroturbulence, rv and a linear continuum over two
    20 A windows."""
    truth = {"Fe": -0.10, "Mg": 0.15, "Si": 0.05, "vsini": 2.0, "rv": 5.0}
    held = {"vmac": 4.0, "resolution": 50000.0}
    windows = [(5700.0, 5720.0), (6490.0, 6510.0)]
    parts = [noiseless(w, ll, truth, held) for w, ll in zip(windows, (LIST_5700, LIST_6490))]
    wavelength = np.concatenate([p[0] for p in parts])
    rng = np.random.default_rng(7)
    flux = np.concatenate([p[1] for p in parts]) + rng.normal(0.0, 0.01, wavelength.size)
    times = []
    for _ in range(repeats):
        t = time.perf_counter()
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            r = ltesynth.fit_spectrum((wavelength, flux), MODEL, [LIST_5700, LIST_6490], windows,
                                      snr=100, free=["Fe", "Mg", "Si", "vmac", "rv", "continuum"],
                                      values={"vmac": 3.0, "rv": 3.0, "vsini": 2.0,
                                              "resolution": 50000.0})
        times.append(time.perf_counter() - t)
    print(r.summary())
    print(f"speed: 3 abundances + vmac + rv + linear continuum over two 20 A windows: "
          f"{min(times):.2f} s best, {statistics.median(times):.2f} s median of {repeats} "
          f"({r.syntheses} syntheses, {r.broadenings} broadenings, {r.evaluations} evaluations, "
          f"{r.synthesis_seconds:.2f} s in syntheses)")


def main() -> None:
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--realisations", type=int, default=50)
    p.add_argument("--snr", type=int, action="append")
    p.add_argument("--seed", type=int, default=2024)
    p.add_argument("--speed", action="store_true", help="only the speed figure")
    args = p.parse_args()
    if args.speed:
        speed()
        return
    recovery(args.realisations, tuple(args.snr or (50, 100, 300)), args.seed)
    speed()


if __name__ == "__main__":
    main()
