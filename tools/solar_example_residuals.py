#!/usr/bin/python3
"""The bundled solar example (examples/sun) against the observed Sun: the
figures quoted in README.md and examples/PROVENANCE.md.

1. The run of the README: the solar model, the GALAH list of 6490-6510 A,
   the offsets ELMNT.txt (Asplund et al. 2009 abundances) and the solar
   broadening (radial-tangential macroturbulence 3.5 km/s, v sin i 1.9 km/s,
   resolving power 70 000), on the list's own window, as the console program
   computes it.
2. The rms of observed minus synthetic [per cent of the continuum] over the
   window, the observed spectrum interpolated linearly onto the synthetic
   grid (as the plot's residual panel does), and the same with the built-in
   reference abundances (zero offsets), for comparison.
3. The five largest residuals (local extremes of |observed - synthetic| at
   least 0.15 A apart) and the lines of the list that make the synthetic
   spectrum there: each line within 0.3 A is left out in turn, and the
   synthetic flux at the residual rises by that line's share; the lines
   with a share of at least 0.5 per cent of the continuum are named.

With --vald, the same for the uncurated example examples/sun_vald (VALD
list of 6705-6715 A, its zero offsets, the same broadening).

Usage (after building):
    PYTHONPATH=build/release/python /usr/bin/python3 tools/solar_example_residuals.py [--vald]
"""

from __future__ import annotations

import sys
import warnings
from pathlib import Path

import numpy as np

ROOT = Path(__file__).resolve().parent.parent
try:
    import ltesynth
except ImportError:
    sys.path.insert(0, str(ROOT / "build" / "release" / "python"))
    import ltesynth

VALD = "--vald" in sys.argv[1:]
SUN = ROOT / "examples" / ("sun_vald" if VALD else "sun")
MODEL = SUN / "MODEL.DAT"
LINES = SUN / ("vald_6705-6715.lst" if VALD else "galah_6490-6510.lst")
OFFSETS = SUN / "ELMNT.txt"
OBSERVED = SUN / ("sun_uves_6700-6720.txt" if VALD else "sun_uves_6485-6515.txt")
# The README's console options: --vmac 3.5 --vsini 1.9 --resolution 70000.
BROADENING = dict(macroturbulence=3.5, vsini=1.9, resolution=70000)

WORST = 5
SEPARATION = 0.15  # A between two residuals counted apart
REACH = 0.3        # A: lines this close to a residual are tried
SHARE = 0.5        # per cent of the continuum: a line named as making the residual
SIDE = 1.5         # A on each side of a residual synthesised for the shares
COMPONENTS = 0.02  # A: lines of one species this close are one line's components


def residuals(result) -> tuple[np.ndarray, np.ndarray]:
    wavelength, flux = ltesynth.read_observed(OBSERVED)
    observed = np.interp(result.wavelength, wavelength, flux)
    return result.wavelength, observed - result.normalised


def worst(wavelength: np.ndarray, residual: np.ndarray) -> list[int]:
    """Indices of the WORST largest local extremes of |residual|."""
    a = np.abs(residual)
    peaks = [i for i in range(1, len(a) - 1) if a[i] >= a[i - 1] and a[i] >= a[i + 1]]
    chosen: list[int] = []
    for i in sorted(peaks, key=lambda i: -a[i]):
        if all(abs(wavelength[i] - wavelength[j]) >= SEPARATION for j in chosen):
            chosen.append(i)
        if len(chosen) == WORST:
            break
    return chosen


def flux_at(lines: ltesynth.LineList, centre: float) -> float:
    window = (round(centre - SIDE, 2), round(centre + SIDE, 2))
    part = ltesynth.LineList(window, lines.lines, lines.title)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", ltesynth.SynthesisWarning)
        r = ltesynth.synthesize(MODEL, part, OFFSETS, **BROADENING)
    return float(np.interp(centre, r.wavelength, r.normalised))


def components(lines: ltesynth.LineList, centre: float) -> list[list[int]]:
    """The lines within REACH of centre, those of one species within
    COMPONENTS of each other (hyperfine and isotopic components) together."""
    groups: list[list[int]] = []
    for k, line in enumerate(lines.lines):
        if abs(line.wavelength - centre) > REACH or line.verdict != "kept":
            continue
        for g in groups:
            first = lines.lines[g[0]]
            if first.species == line.species and abs(first.wavelength - line.wavelength) <= COMPONENTS:
                g.append(k)
                break
        else:
            groups.append([k])
    return groups


def shares(lines: ltesynth.LineList, centre: float) -> list[tuple[str, float]]:
    """(line, per cent it takes from the synthetic flux at centre), largest
    first, for the lines within REACH of centre."""
    base = flux_at(lines, centre)
    found = []
    for group in components(lines, centre):
        kept = [ln for k, ln in enumerate(lines.lines) if k not in group]
        strongest = max((lines.lines[k] for k in group), key=lambda ln: ln.loggf)
        name = f"{strongest.species} {strongest.wavelength:.2f}"
        if len(group) > 1:
            name += f" ({len(group)} components)"
        found.append((name, flux_at(ltesynth.LineList(lines.window, kept, lines.title), centre)
                      - base))
    return sorted(found, key=lambda s: -s[1])


def main() -> None:
    result = ltesynth.synthesize(MODEL, LINES, OFFSETS, **BROADENING)
    reference = ltesynth.synthesize(MODEL, LINES, None, **BROADENING)
    rms = ltesynth.residual_rms(result, OBSERVED)
    print(f"window {result.wavelength[0]:.2f}-{result.wavelength[-1]:.2f} A,"
          f" {len(result.wavelength)} points, {len(result.line_list)} lines")
    print(f"rms observed - synthetic: {rms:.2f} % ({SUN.name}/{OFFSETS.name});"
          f" {ltesynth.residual_rms(reference, OBSERVED):.2f} % with the reference abundances")
    wavelength, residual = residuals(result)
    lines = ltesynth.read_line_list(LINES)
    print(f"\nThe {WORST} largest residuals (observed - synthetic, per cent of the continuum):")
    print("| wavelength (A) | observed | synthetic | residual | lines of the list there"
          f" (share of the synthetic depth, at least {SHARE} %) |")
    print("|---|---|---|---|---|")
    for i in worst(wavelength, residual):
        found = shares(lines, wavelength[i])
        named = [f"{name} ({s:.1f} %)" for name, s in found if s >= SHARE]
        if not named:
            nearest = f"; the largest share: {found[0][0]} ({found[0][1]:.1f} %)" if found else ""
            named = [f"none{nearest}"]
        synthetic = result.normalised[i]
        print(f"| {wavelength[i]:.2f} | {synthetic + residual[i]:.1f} | {synthetic:.1f} |"
              f" {residual[i]:+.1f} | {', '.join(named)} |")


if __name__ == "__main__":
    main()
