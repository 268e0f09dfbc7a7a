"""Fit of the observed Sun (UVES, tests/data/fit/) with the curated GALAH
lists and the MARCS solar model, in the full physics setting: iron
abundance, macroturbulence, radial velocity and the continuum placement of
two 20 A windows, against Asplund et al. (2009) A(Fe) = 7.50.

v sin i is held at 1.9 km/s (the Sun's equatorial rotation, about 2 km/s,
seen as v sin i averaged over the disk) and the resolving power at 70 000
(examples/PROVENANCE.md: measured from telluric lines). The spectrum has no
stated uncertainties: S/N 200 is assumed and the uncertainties are scaled
by the reduced chi-square. The telluric line at 6492.38 A is left out.

    PYTHONPATH=build/release/python /usr/bin/python3 bench/fit_sun.py [--plot sun_fit.png]
"""

from __future__ import annotations

import argparse
import warnings
from pathlib import Path

import numpy as np

import ltesynth

REPO = Path(__file__).resolve().parents[1]
DATA = REPO / "tests/data/fit"
MODEL = REPO / "tests/data/marcs/sun.mod"
LISTS = [DATA / "galah_5700-5720.lst", DATA / "galah_6490-6510.lst"]
WINDOWS = [(5700.0, 5720.0), (6490.0, 6510.0)]
HELD = {"vsini": 1.9, "resolution": 70000.0}
TELLURIC = [(6492.25, 6492.50)]
# Fe I lines of the two windows with blends below 10 % of their width
# (ltesynth.equivalent_widths) and 5-120 mA in the Sun.
CLEAN_FE = [5704.733, 5705.464, 5705.992, 5708.094, 5709.932, 5712.131, 5714.551, 5717.833,
            6495.741, 6496.466, 6498.938, 6509.615]


def observed() -> tuple[np.ndarray, np.ndarray]:
    parts = [np.loadtxt(DATA / name) for name in ("sun_uves_5695-5725.txt",
                                                   "sun_uves_6485-6515.txt")]
    data = np.concatenate(parts)
    return data[:, 0], data[:, 1]


def main() -> None:
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--plot", help="plot of the whole-window fit")
    p.add_argument("--json", help="result file of the whole-window fit")
    args = p.parse_args()
    wavelength, flux = observed()
    cases = [
        ("whole windows: Fe, vmac, rv, linear continuum",
         dict(free=["Fe", "vmac", "rv", "continuum"], exclude=TELLURIC)),
        ("whole windows, the other elements free too",
         dict(free=["Fe", "Mg", "Si", "Ca", "Ti", "V", "Cr", "Ni", "Cu", "Ba", "Sc", "vmac", "rv",
                    "continuum"], exclude=TELLURIC)),
        (f"{len(CLEAN_FE)} clean Fe I lines (+-0.25 A), continuum a scale",
         dict(free=["Fe", "vmac", "rv", "continuum"], lines=CLEAN_FE, line_half_width=0.25,
              continuum_degree=0)),
    ]
    for k, (name, options) in enumerate(cases):
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            r = ltesynth.fit_spectrum((wavelength, flux), MODEL, LISTS, WINDOWS, snr=200,
                                      values=dict(HELD), **options)
        fe = r["Fe"]
        print(f"== {name}")
        print(f"A(Fe) = {fe.abundance:.3f} +- {fe.abundance_uncertainty:.3f} "
              f"(Asplund 2009: 7.50; difference {fe.abundance - 7.50:+.3f} dex)")
        print(r.summary())
        if k == 0:
            if args.plot:
                r.plot(args.plot)
            if args.json:
                r.write_json(args.json)


if __name__ == "__main__":
    main()
