"""Broadening of a computed spectrum as observers apply it, without a new
synthesis: radial-tangential macroturbulence, rotation with linear limb
darkening and the spectrograph's resolution (docs/broadening.md)."""

from __future__ import annotations

import copy

import numpy as np

from . import _core
from .synthesis import SynthesisResult

__all__ = ["broaden"]


def broaden(result: SynthesisResult, vmac: float | tuple[float, float] = 0.0,
            vsini: float = 0.0, limb_darkening: float = 0.6,
            resolution: float | None = None, fwhm: float | None = None, *,
            fwhm_kms: float | None = None, radial_fraction: float = 0.5) -> SynthesisResult:
    """The spectrum of result broadened anew from its unbroadened flux.

    vmac            radial-tangential macroturbulence zeta [km/s]; a pair
                    (zeta_R, zeta_T) gives the two parts apart
    radial_fraction A_R, the share of the radial part (A_T = 1 - A_R)
    vsini           rotation v sin i [km/s]
    limb_darkening  linear limb-darkening coefficient of the rotation
                    profile, I(mu) = I(1) (1 - eps + eps mu)
    resolution      resolving power R of the instrument (FWHM = lambda / R),
                    or instead fwhm [A] or fwhm_kms [km/s]

    These replace the run's own broadening (the Gaussian of the model's
    velocity): the result's normalised spectrum (per cent) and its
    "SYNROT.DAT" text are those of raw_flux broadened by these kernels and
    divided by the continuum flux broadened alike. raw_flux stays the
    unbroadened flux, so the result can be broadened again. The velocity
    kernels widen in proportion to the wavelength; within their reach of the
    window's ends the kernels cover only the points that exist (widen the
    window to use those points). A bad value raises InputError (a
    ValueError) naming it.
    """
    if not isinstance(result, SynthesisResult):
        raise TypeError(f"broaden needs a SynthesisResult, not {type(result).__name__}")
    raw = np.asarray(result.raw_flux, dtype=float)
    if raw.size != np.size(result.wavelength):
        raise ValueError("the result has no unbroadened flux to broaden (the run did not complete)")
    if isinstance(vmac, (tuple, list)):
        zeta_r, zeta_t = (float(v) for v in vmac)
        vmac_args = dict(vmac_radial=zeta_r, vmac_tangential=zeta_t)
    else:
        vmac_args = dict(vmac_rt=float(vmac))
    # The run normalises by its continuum flux at the window middle: the
    # continuum is that one value at every point.
    continuum = np.full(raw.size, float(result.continuum_flux))
    core = _core.broaden(
        np.asarray(result.wavelength, dtype=float), raw, continuum, **vmac_args,
        radial_fraction=float(radial_fraction), vsini=float(vsini),
        limb_darkening=float(limb_darkening),
        resolving_power=None if resolution is None else float(resolution),
        fwhm_angstrom=0.0 if fwhm is None else float(fwhm),
        fwhm_kms=0.0 if fwhm_kms is None else float(fwhm_kms))

    out = copy.copy(result)
    out.normalised = core["normalised_percent"]
    out.normalised_file = _normalised_file(result.normalised_file, out.wavelength, out.normalised)
    return out


def _normalised_file(original: str, wavelength: np.ndarray, percent: np.ndarray) -> str:
    """The "SYNROT.DAT" text: the original's first record (window and point
    count), then wavelength and per cent under (2f10.3)."""
    header = original.split("\n", 1)[0]
    # printf's %10.3f is the Fortran F10.3 edit for every value that fits
    # in 10 characters; the others go through the program's own edit.
    def column(values: np.ndarray) -> np.ndarray:
        text = np.char.mod("%10.3f", values)
        wide = np.char.str_len(text) > 10
        for k in np.flatnonzero(wide):
            text[k] = _core.edit_f(float(values[k]), 10, 3)
        return text.astype(object)

    records = column(wavelength) + column(percent)
    return header + "\n" + "\n".join(records) + "\n"
