"""The observed side of a fit: a spectrum with per-pixel uncertainties, the
windows fitted and the pixels left out (tellurics, bad pixels, everything
away from chosen lines).

Fluxes are relative to the continuum (continuum = 1); wavelengths in A, in
the medium of the line list (air for the bundled data), observed frame.
"""

from __future__ import annotations

import os
from collections.abc import Sequence
from dataclasses import dataclass

import numpy as np

from ._core import InputError
from .observed import load_columns

__all__ = ["ObservedSpectrum", "read_observed_spectrum", "fitted_pixels"]


@dataclass
class ObservedSpectrum:
    """wavelength [A], flux (continuum = 1), sigma (1-sigma uncertainty of
    each pixel, same unit) and bad (pixels never fitted)."""

    wavelength: np.ndarray
    flux: np.ndarray
    sigma: np.ndarray
    bad: np.ndarray
    source: str = "given as arrays"
    sigma_from: str = "given"   # "given", "snr", "file"

    @classmethod
    def make(cls, observed, sigma=None, snr: float | None = None) -> "ObservedSpectrum":
        """From a file path (columns wavelength, flux[, sigma]) or a tuple
        (wavelength, flux[, sigma]); sigma= (an array or one number) or
        snr= (S/N at the continuum: sigma = 1/snr at every pixel) replaces
        the file's third column. Pixels with a non-finite value or sigma <= 0
        are marked bad."""
        source = "given as arrays"
        file_sigma = None
        if isinstance(observed, (str, os.PathLike)):
            source = os.fspath(observed)
            wavelength, flux, file_sigma = read_observed_spectrum(observed)
        else:
            parts = list(observed)
            if len(parts) not in (2, 3):
                raise InputError("observed: a path or a tuple (wavelength, flux[, sigma])")
            wavelength = np.asarray(parts[0], float)
            flux = np.asarray(parts[1], float)
            if len(parts) == 3:
                file_sigma = np.asarray(parts[2], float)
        if wavelength.shape != flux.shape or wavelength.ndim != 1:
            raise InputError(f"observed: wavelength and flux must be 1-d arrays of one length, "
                             f"not {wavelength.shape} and {flux.shape}")
        if sigma is not None and snr is not None:
            raise InputError("give sigma or snr, not both")
        if snr is not None:
            if not snr > 0:
                raise InputError(f"snr = {snr}: must be positive")
            s, sigma_from = np.full(flux.shape, 1.0 / float(snr)), "snr"
        elif sigma is not None:
            s, sigma_from = np.broadcast_to(np.asarray(sigma, float), flux.shape).copy(), "given"
        elif file_sigma is not None:
            s, sigma_from = file_sigma, "file"
        else:
            raise InputError(f"observed {source}: no uncertainties: give sigma=, snr= (S/N at "
                             f"the continuum) or a third column")
        order = np.argsort(wavelength, kind="stable")
        wavelength, flux, s = wavelength[order], flux[order], s[order]
        bad = ~(np.isfinite(wavelength) & np.isfinite(flux) & np.isfinite(s) & (s > 0))
        return cls(wavelength, flux, s, bad, source, sigma_from)


def read_observed_spectrum(path) -> tuple[np.ndarray, np.ndarray, np.ndarray | None]:
    """Columns wavelength [A], flux and (if present) its uncertainty; '#'
    comments. A flux whose median exceeds 5 is taken as per cent and divided
    by 100 (its uncertainty too)."""
    name = os.fspath(path)
    data = load_columns(path, None, "columns of numbers", "(wavelength [A], flux[, sigma])")
    if data.shape[0] == 0 or data.shape[1] < 2:
        raise InputError(f'the observed spectrum "{name}" holds no data (columns wavelength '
                         f'[A], flux[, sigma])')
    wavelength, flux = data[:, 0], data[:, 1]
    sigma = data[:, 2] if data.shape[1] >= 3 else None
    if np.nanmedian(flux) > 5:
        flux = flux / 100.0
        sigma = None if sigma is None else sigma / 100.0
    return wavelength, flux, sigma


def _ranges(value, what: str) -> list[tuple[float, float]]:
    if value is None:
        return []
    out = []
    for item in value:
        try:
            a, b = (float(x) for x in item)
        except (TypeError, ValueError):
            raise InputError(f"{what}: pairs (start, end) in A, not {item!r}") from None
        if not a < b:
            raise InputError(f"{what}: ({a}, {b}) is empty")
        out.append((a, b))
    return out


def fitted_pixels(obs: ObservedSpectrum, windows: Sequence[tuple[float, float]],
                  lines: Sequence[float] | None = None, line_half_width: float = 0.25,
                  exclude=None) -> list[tuple[np.ndarray, np.ndarray]]:
    """For each window, the indices of its observed pixels and which of
    them are fitted: not bad, not within an excluded range, and (when lines
    are named) within line_half_width [A] of one of them."""
    ranges = _ranges(windows, "windows")
    if not ranges:
        raise InputError("windows: at least one (start, end) [A]")
    excluded = _ranges(exclude, "exclude")
    centres = None if lines is None else np.asarray(list(lines), float)
    out = []
    for a, b in ranges:
        index = np.flatnonzero((obs.wavelength >= a) & (obs.wavelength <= b))
        if index.size == 0:
            raise InputError(f"window ({a}, {b}): the observed spectrum "
                             f"{obs.source} has no pixel there")
        w = obs.wavelength[index]
        fit = ~obs.bad[index]
        for lo, hi in excluded:
            fit &= ~((w >= lo) & (w <= hi))
        if centres is not None:
            near = np.zeros(w.shape, bool)
            for c in centres:
                near |= np.abs(w - c) <= line_half_width
            fit &= near
        out.append((index, fit))
    return out
