#!/usr/bin/python3
"""The solar model against the observed Sun, broadened two ways: the classic
Gaussian of the model's velocity (2.0 km/s) and the broadening an observer
applies (radial-tangential macroturbulence 3.5 km/s, v sin i 1.9 km/s with
linear limb darkening 0.6, the spectrograph's resolving power).

1. The resolving power of the observed UVES spectrum, which its source does
   not state, measured from narrow absorption features that no solar line can
   make: a Gaussian on a linear continuum fitted over +-0.12 A to each; R is
   lambda / FWHM with the features' own width neglected (so a lower limit).
2. For two windows (the VALD list of examples/sun_vald, 6705-6715 A, and the
   GALAH list of examples/sun, 6490-6510 A, both with the solar model and the
   built-in reference abundances, zero offsets), the rms of
   observed minus synthetic [per cent of the continuum], the observed spectrum
   linearly interpolated onto the synthetic grid. The synthesis runs over the
   window widened by 1 A on each side (more than the kernels' reach), so that
   no point of the window is an edge point of the broadening.
3. The picture docs/images/solar-broadening.png.

Usage (after building):
    PYTHONPATH=build/release/python /usr/bin/python3 tools/solar_broadening_comparison.py
"""

from __future__ import annotations

import sys
from pathlib import Path

import numpy as np
from scipy.optimize import curve_fit

ROOT = Path(__file__).resolve().parent.parent
try:
    import ltesynth
except ImportError:
    sys.path.insert(0, str(ROOT / "build" / "release" / "python"))
    import ltesynth

SUN = ROOT / "examples" / "sun"
SUN_VALD = ROOT / "examples" / "sun_vald"
MODEL = SUN / "MODEL.DAT"
OFFSETS = SUN_VALD / "ELMNT.txt"  # zero offsets: the reference abundances
IMAGE = ROOT / "docs" / "images" / "solar-broadening.png"
C_KMS = 299792.458

# The resolving power used for the comparison: the measurement below (mean
# 71 900, the three features 67 900-74 000), rounded.
RESOLVING_POWER = 70000
# Solar values: radial-tangential zeta (3-4 km/s for the Sun as a star from
# fits of line profiles, Gray 2005, ch. 17) and v sin i (the equator moves at
# 2 pi Rsun / 25.4 d = 2.0 km/s, higher latitudes more slowly).
SOLAR = dict(macroturbulence=3.5, vsini=1.9, limb_darkening=0.6)

# Narrow features of sun_uves_6485-6515.txt absent from the GALAH list
# (likely telluric water lines; see docs/broadening.md).
NARROW_FEATURES = (6488.61, 6492.38, 6514.20)
FIT_HALF_WIDTH = 0.12  # A

CASES = (
    dict(name="VALD list, 6705-6715 A", lines=SUN_VALD / "vald_6705-6715.lst",
         observed=SUN_VALD / "sun_uves_6700-6720.txt", window=(6705.0, 6715.0),
         legend="lower center"),
    dict(name="GALAH list, 6490-6510 A", lines=SUN / "galah_6490-6510.lst",
         observed=SUN / "sun_uves_6485-6515.txt", window=(6490.0, 6510.0), legend="lower right"),
)
MARGIN = 1.0  # A on each side of the window


def gaussian_on_line(x, depth, centre, sigma, c0, c1):
    return c0 + c1 * (x - centre) - depth * np.exp(-0.5 * ((x - centre) / sigma) ** 2)


def feature_fwhm(wavelength: np.ndarray, flux: np.ndarray, near: float) -> tuple[float, float]:
    """(centre, FWHM) [A] of the Gaussian fitted to the feature near `near`."""
    m = np.abs(wavelength - near) < FIT_HALF_WIDTH
    i = np.argmin(np.where(m, flux, np.inf))
    p, _ = curve_fit(gaussian_on_line, wavelength[m], flux[m],
                     p0=[flux[m].max() - flux[i], wavelength[i], 0.04, flux[m].max(), 0.0])
    return p[1], 2 * np.sqrt(2 * np.log(2)) * abs(p[2])


def measure_resolving_power() -> float:
    obs = np.loadtxt(SUN / "sun_uves_6485-6515.txt")
    powers = []
    print(f"Narrow features of the observed spectrum (Gaussian fit over +-{FIT_HALF_WIDTH} A):")
    for near in NARROW_FEATURES:
        centre, fwhm = feature_fwhm(obs[:, 0], obs[:, 1], near)
        powers.append(centre / fwhm)
        print(f"  {centre:9.3f} A  FWHM {fwhm:.4f} A = {fwhm / centre * C_KMS:.2f} km/s"
              f"  lambda/FWHM = {powers[-1]:6.0f}")
    print(f"  mean lambda/FWHM = {np.mean(powers):.0f}; used: R = {RESOLVING_POWER}")
    return float(np.mean(powers))


def synthesize(case: dict, **broadening) -> ltesynth.SynthesisResult:
    full = ltesynth.read_line_list(case["lines"])
    lo, hi = case["window"]
    wide = ltesynth.LineList((lo - MARGIN, hi + MARGIN), full.lines, full.title)
    return ltesynth.synthesize(MODEL, wide, OFFSETS, **broadening)


def in_window(result: ltesynth.SynthesisResult, window) -> np.ndarray:
    # The grid points lie 2e-10 A per step below the hundredths.
    return (result.wavelength > window[0] - 0.005) & (result.wavelength < window[1] + 0.005)


def rms(result: ltesynth.SynthesisResult, observed: np.ndarray, window) -> float:
    m = in_window(result, window)
    obs = np.interp(result.wavelength[m], observed[:, 0], observed[:, 1] * 100)
    return float(np.sqrt(np.mean((obs - result.normalised[m]) ** 2)))


def narrowest_solar_line_kms(result: ltesynth.SynthesisResult, window) -> float:
    """FWHM [km/s] of the narrowest synthetic line deeper than 5 per cent
    whose profile rises above half its depth on both sides (no blend), from
    the half-depth crossings."""
    m = in_window(result, window)
    w, f = result.wavelength[m], result.normalised[m]
    narrowest = np.inf
    for i in np.flatnonzero((f[1:-1] < f[:-2]) & (f[1:-1] <= f[2:])) + 1:
        if f[i] > 95:
            continue
        half = (100 + f[i]) / 2
        left, right = i, i
        while left > 0 and f[left] < half and f[left - 1] >= f[left]:
            left -= 1
        while right < len(f) - 1 and f[right] < half and f[right + 1] >= f[right]:
            right += 1
        if f[left] < half or f[right] < half:
            continue  # blended: another minimum before the half depth
        wl = w[left] + (half - f[left]) * (w[left + 1] - w[left]) / (f[left + 1] - f[left])
        wr = w[right - 1] + (half - f[right - 1]) * (w[right] - w[right - 1]) / (f[right] - f[right - 1])
        narrowest = min(narrowest, (wr - wl) / w[i] * C_KMS)
    return narrowest


def main() -> None:
    measured = measure_resolving_power()
    solar = dict(SOLAR, resolution=RESOLVING_POWER)
    results = []
    print("\nrms of observed minus synthetic [per cent of the continuum]:")
    for case in CASES:
        observed = np.loadtxt(case["observed"])
        classic = synthesize(case)
        broadened = synthesize(case, **solar)
        no_instrument = synthesize(case, **SOLAR)
        r_classic, r_solar = rms(classic, observed, case["window"]), rms(broadened, observed, case["window"])
        lo, hi = case["window"]
        points = int(np.count_nonzero(in_window(classic, case["window"])))
        print(f"  {case['name']} ({lo:.2f}-{hi:.2f} A, {points} points):"
              f" classic Gaussian 2.0 km/s {r_classic:.3f}; solar broadening {r_solar:.3f}")
        sensitivity = ", ".join(
            f"{power} {rms(synthesize(case, **SOLAR, resolution=power), observed, case['window']):.3f}"
            for power in (50000, 60000, 80000, 100000))
        print(f"    solar broadening with other R: {sensitivity}")
        own = ltesynth.synthesize(MODEL, case["lines"], OFFSETS)
        print(f"    classic run of the list's own window (as the console writes it):"
              f" {rms(own, observed, case['window']):.3f}")
        print(f"    narrowest synthetic line deeper than 5 %, solar broadening without the"
              f" instrument: {narrowest_solar_line_kms(no_instrument, case['window']):.2f} km/s")
        results.append((case, observed, classic, broadened, r_classic, r_solar))
    plot(results)
    print(f"\nmeasured R {measured:.0f}; picture: {IMAGE.relative_to(ROOT)}")


def plot(results) -> None:
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fig, axes = plt.subplots(len(results), 1, figsize=(10, 6.4))
    for ax, (case, observed, classic, broadened, r_classic, r_solar) in zip(axes, results):
        lo, hi = case["window"]
        m = in_window(classic, case["window"])
        ax.plot(observed[:, 0], observed[:, 1] * 100, color="black", lw=1.0,
                label="observed Sun (UVES)")
        ax.plot(classic.wavelength[m], classic.normalised[m], color="tab:blue", lw=0.9, ls="--",
                label=f"classic Gaussian 2.0 km/s (rms {r_classic:.2f} %)")
        ax.plot(broadened.wavelength[m], broadened.normalised[m], color="tab:red", lw=0.9,
                label=f"vmac 3.5, v sin i 1.9 km/s, R {RESOLVING_POWER} (rms {r_solar:.2f} %)")
        ax.set_xlim(lo, hi)
        ax.set_ylabel("per cent of continuum")
        ax.set_title(f"solar model, {case['name']}", fontsize=10)
        ax.legend(loc=case["legend"], fontsize=8, framealpha=0.9)
    axes[-1].set_xlabel("air wavelength [A]")
    fig.tight_layout()
    IMAGE.parent.mkdir(parents=True, exist_ok=True)
    fig.savefig(IMAGE, dpi=80)


if __name__ == "__main__":
    main()
