"""The parameters a spectrum fit can vary: what each means, its unit, its
default value, bounds and finite-difference step, and which part of the
computation a change of it invalidates (docs/fitting.md).

Names: an element symbol ("Fe", "Mg"): the lines of that element as if its
abundance changed by that many dex; "metals": the lines of every element
heavier than He alike ([M/H] as one scale on all metal lines); "vturb"
microturbulence, "vmac" radial-tangential macroturbulence, "vsini"
rotation, "rv" radial velocity [km/s]; "resolution" the resolving power;
"continuum" the polynomial continuum of every window (its coefficients are
the parameters "continuum[w].c<k>").
"""

from __future__ import annotations

import math
from dataclasses import dataclass

from ._core import InputError
from .formats import ELEMENT_SYMBOLS

__all__ = ["ParameterSpec", "parameter_kind", "VELOCITY_NAMES"]

# What a change of the parameter invalidates, from the most to the least work:
LINES = "lines"          # a new unbroadened spectrum (line opacity and transfer)
BROADENING = "broadening"  # the cached unbroadened spectrum broadened again
SHIFT = "shift"          # the broadened spectrum moved: no synthesis
CONTINUUM = "continuum"  # a factor on the model: no synthesis

VELOCITY_NAMES = ("vmac", "vsini", "resolution")

# name: (unit, default value, default bounds, difference step, what it invalidates).
# Steps: small against the uncertainties of a good spectrum, large against the
# rounding of the synthesis (double precision throughout, so 1e-4 of the
# line depth per 0.01 dex is resolved to many digits).
_FIXED_KINDS = {
    "metals": ("dex", 0.0, (-3.0, 3.0), 0.01, LINES),
    "vturb": ("km/s", 1.0, (0.0, 10.0), 0.05, LINES),
    "vmac": ("km/s", 0.0, (0.0, 20.0), 0.05, BROADENING),
    "vsini": ("km/s", 0.0, (0.0, 60.0), 0.05, BROADENING),
    "resolution": ("", math.nan, (1000.0, 1.0e6), math.nan, BROADENING),  # relative step below
    "rv": ("km/s", 0.0, (-30.0, 30.0), 0.0, SHIFT),  # analytic derivative; bounds around the start
}
_ABUNDANCE = ("dex", 0.0, (-3.0, 3.0), 0.01, LINES)
# Start values of free velocities given none [km/s].
_FREE_START = {"vmac": 3.0, "vsini": 3.0}
RESOLUTION_RELATIVE_STEP = 1e-3


def parameter_kind(name: str) -> str:
    """'abundance' for an element symbol, the name itself for the others."""
    if name in _FIXED_KINDS:
        return name
    if name in ELEMENT_SYMBOLS[1:93]:
        return "abundance"
    raise InputError(f"fit parameter {name!r}: an element symbol (Fe, Mg, ...), metals, vturb, "
                     f"vmac, vsini, resolution, rv or continuum")


@dataclass
class ParameterSpec:
    """One parameter of the forward model, free or held."""

    name: str
    kind: str          # "abundance", "metals", "vturb", "vmac", "vsini", "resolution", "rv", "continuum"
    value: float       # start value (free) or the value held (fixed)
    lower: float
    upper: float
    step: float        # finite-difference step (0: analytic derivative)
    unit: str
    invalidates: str   # LINES, BROADENING, SHIFT or CONTINUUM
    free: bool = True
    z: int = 0         # the element of an abundance
    window: int = -1   # the window of a continuum coefficient
    order: int = -1    # the Legendre order of a continuum coefficient

    @classmethod
    def make(cls, name: str, value: float | None, bounds: tuple[float, float] | None,
             free: bool) -> "ParameterSpec":
        kind = parameter_kind(name)
        unit, default, (lo, hi), step, invalidates = (_ABUNDANCE if kind == "abundance"
                                                      else _FIXED_KINDS[kind])
        # A free velocity starts where the spectrum responds to it: a kernel
        # narrower than a grid step leaves the spectrum as it is, so at 0 the
        # derivative vanishes and the fit could not move.
        if value is None and free and kind in _FREE_START:
            default = _FREE_START[kind]
        v = default if value is None else float(value)
        if kind == "resolution":
            if not math.isfinite(v):
                raise InputError("resolution: give the resolving power's value (to fit it or "
                                 "to hold it)")
            step = RESOLUTION_RELATIVE_STEP * v
        if kind == "rv":
            lo, hi = v + lo, v + hi
        if bounds is not None:
            lo, hi = (float(b) for b in bounds)
        if not lo < hi:
            raise InputError(f"{name}: the bounds ({lo}, {hi}) hold no value")
        if free and not lo <= v <= hi:
            raise InputError(f"{name}: the start value {v} lies outside its bounds ({lo}, {hi})")
        z = ELEMENT_SYMBOLS.index(name) if kind == "abundance" else 0
        return cls(name, kind, v, lo, hi, step, unit, invalidates, free, z)

    @classmethod
    def continuum(cls, window: int, order: int, free: bool) -> "ParameterSpec":
        value = 1.0 if order == 0 else 0.0
        return cls(f"continuum[{window}].c{order}", "continuum", value, -math.inf, math.inf, 0.0,
                   "", CONTINUUM, free, window=window, order=order)
