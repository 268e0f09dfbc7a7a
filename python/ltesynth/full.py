"""The full physics setting: every element H-U, modern atomic data and the
continuum, Planck function and flux at every wavelength point, from a model
and a line list in any format the program reads (docs/full-physics.md).

    result = ltesynth.synthesize("sun.mod", "vald.txt", physics="full", window=(6700, 6720))
    result.wavelength, result.normalised, result.flux, result.continuum

A PreparedSynthesis computes the equation of state, the continuum and the
lines' constants once; its spectrum() then gives the spectrum again with the
lines of some elements stronger or weaker (as if their abundances changed),
another microturbulence and any broadening, which is what a fit changes.
"""

from __future__ import annotations

import os
import warnings
from collections.abc import Mapping
from dataclasses import dataclass, field

import numpy as np

from . import _core
from ._core import InputError
from .formats import ELEMENT_SYMBOLS

__all__ = ["FullResult", "PreparedSynthesis", "synthesize_full"]


def _z(element) -> int:
    if isinstance(element, (int, np.integer)):
        z = int(element)
    else:
        name = str(element)
        z = int(name) if name.isdigit() else (ELEMENT_SYMBOLS.index(name) if name in ELEMENT_SYMBOLS[1:] else 0)
    if not 1 <= z <= 92:
        raise InputError(f"abundances: {element!r} is not an element H-U")
    return z


def _offsets(mapping: Mapping | None) -> dict[int, float]:
    if mapping is None:
        return {}
    out = {}
    for element, dex in mapping.items():
        out[_z(element)] = float(dex)
    return out


def broadening_settings(macroturbulence, radial_fraction, vsini, limb_darkening, resolution,
                        fwhm, fwhm_kms) -> dict | None:
    """The broadening keywords as the core's settings (None when none is given)."""
    given = dict(radial_fraction=radial_fraction, vsini=vsini, limb_darkening=limb_darkening,
                 resolving_power=resolution, fwhm_angstrom=fwhm, fwhm_kms=fwhm_kms)
    if macroturbulence is None and all(v is None for v in given.values()):
        return None
    settings = {k: float(v) for k, v in given.items() if v is not None}
    if isinstance(macroturbulence, (tuple, list)):
        settings["vmac_radial"], settings["vmac_tangential"] = (float(v) for v in macroturbulence)
    elif macroturbulence is not None:
        settings["vmac_rt"] = float(macroturbulence)
    return settings


def _options(window, abundances, metallicity, alpha, vturb, electrons, step, margin, line_cut,
             broadening, rotation_from_intensities, extra, threads) -> dict:
    o: dict = dict(step=step, margin=margin, line_cut=line_cut, vturb=vturb, metallicity=metallicity,
                   alpha=alpha, electrons=electrons, broadening=broadening,
                   rotation_from_intensities=bool(rotation_from_intensities), extra=extra,
                   threads=threads)
    if window is not None:
        start, end = window
        o["window"] = (float(start), float(end))
    if isinstance(abundances, str) and abundances == "model":
        o["composition"] = "model"
    elif isinstance(abundances, (str, os.PathLike)):
        o["abundance_table"] = os.fspath(abundances)
    elif abundances is not None:
        o["offsets"] = _offsets(abundances)
    return o


@dataclass
class FullResult:
    """A spectrum of the full setting: air wavelengths [A], flux / continuum,
    flux and continuum [erg s^-1 cm^-2 A^-1] (broadened alike if asked),
    the header that says what was computed, and the warnings."""

    wavelength: np.ndarray
    normalised: np.ndarray
    flux: np.ndarray
    continuum: np.ndarray
    unbroadened_flux: np.ndarray
    unbroadened_continuum: np.ndarray
    header: list[str] = field(default_factory=list)
    warnings: list[str] = field(default_factory=list)
    model_format: str = ""
    lines_format: str = ""
    lines_in_list: int = 0
    lines_synthesised: int = 0
    seconds: float = 0.0
    text: bytes = b""

    @classmethod
    def _from_core(cls, d: dict) -> "FullResult":
        return cls(**{k: d[k] for k in cls.__dataclass_fields__})

    def write(self, path: str | os.PathLike) -> None:
        """The spectrum file: '#' header lines, then wavelength, flux /
        continuum, flux and continuum per point."""
        with open(path, "wb") as f:
            f.write(self.text)

    def equivalent_width(self, start: float | None = None, end: float | None = None) -> float:
        """The integral of 1 - flux / continuum over [start, end] [mA]."""
        w, n = self.wavelength, self.normalised
        keep = np.ones_like(w, dtype=bool)
        if start is not None:
            keep &= w >= start
        if end is not None:
            keep &= w <= end
        return float(np.trapz(1.0 - n[keep], w[keep]) * 1000.0)


def _warn(messages, stacklevel=3):
    for message in messages:
        warnings.warn(message, stacklevel=stacklevel)


def synthesize_full(model: str | os.PathLike, line_list: str | os.PathLike,
                    window: tuple[float, float] | None = None, *,
                    abundances: Mapping | str | os.PathLike | None = None,
                    metallicity: float = 0.0, alpha: float = 0.0, vturb: float | None = None,
                    electrons: str = "model", step: float = 0.01, margin: float = 5.0,
                    line_cut: float = 1e-5, macroturbulence=None, radial_fraction=None,
                    vsini=None, limb_darkening=None, resolution=None, fwhm=None, fwhm_kms=None,
                    rotation_from_intensities: bool = False, threads: int = 0) -> FullResult:
    """One run of the full setting.

    model, line_list: file paths in any format the program reads (MARCS .mod
    or the program's MODEL.DAT; VALD, MOOG, Turbospectrum, Kurucz gfall or
    the program's own list). window: (start, end) [A, air]; a list in the
    program's own layout states one. abundances: offsets {element: dex} on
    Asplund et al. (2009), a file of 'element A(X)' lines replacing its
    values, or "model" (the model file's own); metallicity [M/H] and alpha
    [alpha/M] are added first. vturb [km/s] replaces the model's
    microturbulence; electrons "model" or "gas_pressure". The broadening
    keywords are those of ltesynth.synthesize; rotation_from_intensities
    integrates the intensities over the rotating disk instead of Gray's
    kernel. Warnings (lines not synthesised, by reason) are issued as Python
    warnings and kept in the result.
    """
    broadening = broadening_settings(macroturbulence, radial_fraction, vsini, limb_darkening, resolution,
                             fwhm, fwhm_kms)
    options = _options(window, abundances, metallicity, alpha, vturb, electrons, step, margin,
                       line_cut, broadening, rotation_from_intensities, None, threads)
    result = FullResult._from_core(_core.full_synthesize(os.fspath(model), os.fspath(line_list),
                                                         options))
    _warn(result.warnings)
    return result


class PreparedSynthesis:
    """A run of the full setting prepared once; spectrum() is then cheap.

    extra [A] is how far beyond the window the spectrum is computed, so that
    broadening near the ends averages over points that exist: make it at
    least the widest broadening a fit may try (2 A holds v sin i up to about
    60 km/s in the optical)."""

    def __init__(self, model, line_list, window=None, *, abundances=None, metallicity=0.0,
                 alpha=0.0, vturb=None, electrons="model", step=0.01, margin=5.0, line_cut=1e-5,
                 rotation_from_intensities=False, extra: float = 2.0, threads: int = 0):
        options = _options(window, abundances, metallicity, alpha, vturb, electrons, step, margin,
                           line_cut, None, rotation_from_intensities, extra, threads)
        self._run = _core.FullRun(os.fspath(model), os.fspath(line_list), options)
        _warn(self._run.warnings)

    @property
    def extra(self) -> float:
        return self._run.extra

    def spectrum(self, abundances: Mapping | None = None, *, vturb: float | None = None,
                 macroturbulence=None, radial_fraction=None, vsini=None, limb_darkening=None,
                 resolution=None, fwhm=None, fwhm_kms=None) -> FullResult:
        """The spectrum with the lines of elements {element: dex} as if their
        abundances changed by that much (the electrons and continuum as
        prepared), the microturbulence replaced if given, broadened as asked."""
        raw = self._run.spectrum(_offsets(abundances), vturb)
        broadening = broadening_settings(macroturbulence, radial_fraction, vsini, limb_darkening,
                                 resolution, fwhm, fwhm_kms)
        return FullResult._from_core(self._run.finish(raw, broadening))

    def raw(self, abundances: Mapping | None = None, *, vturb: float | None = None):
        """The unbroadened spectrum over the window and its extra points (an
        object with wavelength, flux, continuum and normalised), to broaden
        several ways with broaden()."""
        return self._run.spectrum(_offsets(abundances), vturb)

    def broaden(self, raw, *, macroturbulence=None, radial_fraction=None, vsini=None,
                limb_darkening=None, resolution=None, fwhm=None, fwhm_kms=None) -> FullResult:
        """A raw spectrum broadened and cut to the window."""
        broadening = broadening_settings(macroturbulence, radial_fraction, vsini, limb_darkening,
                                 resolution, fwhm, fwhm_kms)
        return FullResult._from_core(self._run.finish(raw, broadening))
