"""An observed spectrum for comparison with a synthetic one: read from a
text file of two columns, and taken to the star's rest frame. Needs numpy
only, so that a bad file is refused before any plotting library is loaded."""

from __future__ import annotations

import os
import warnings

import numpy as np

from ._core import InputError

__all__ = ["C_KM_S", "load_columns", "read_observed", "shift_to_rest"]

# Speed of light [km/s], exact by the definition of the metre (SI, 1983).
C_KM_S = 299792.458


def load_columns(path, usecols, what: str, columns: str) -> np.ndarray:
    """The numbers of a text file of columns ('#' comments) as rows; a file
    that cannot be opened or read raises InputError naming it, with what
    it should hold (what, then the columns)."""
    name = os.fspath(path)
    try:
        with open(path, "rb") as f, warnings.catch_warnings():
            warnings.simplefilter("ignore")  # "no data": the callers refuse it, by name
            return np.loadtxt(f, usecols=usecols, ndmin=2, comments="#")
    except OSError as e:
        raise InputError(f'cannot open the observed spectrum "{name}": '
                         f'{os.strerror(e.errno) if e.errno else e}') from None
    except ValueError as e:
        raise InputError(f'the observed spectrum "{name}" is not {what} {columns}: {e}') from None


def read_observed(path: str | os.PathLike) -> tuple[np.ndarray, np.ndarray]:
    """An observed spectrum from a text file of two columns, wavelength [A]
    and flux relative to the continuum; returns the flux in per cent, the
    unit of the synthetic spectrum, sorted by wavelength. A flux column whose
    median is below 5 is taken as continuum = 1 and scaled; lines starting
    with # are comments; rows holding a non-finite value (nan, a gap) are
    left out. A file that cannot be read raises InputError naming it."""
    name = os.fspath(path)
    data = load_columns(path, (0, 1), "two columns of numbers", "(wavelength [A], flux)")
    finite = np.isfinite(data).all(axis=1)
    if not finite.any():
        raise InputError(f'the observed spectrum "{name}" holds no data '
                         f'(two columns of numbers: wavelength [A], flux)')
    data = data[finite]
    data = data[np.argsort(data[:, 0], kind="stable")]
    wavelength, flux = data[:, 0], data[:, 1]
    if np.median(flux) < 5:
        flux = flux * 100.0
    return wavelength, flux


def shift_to_rest(wavelength, rv: float) -> np.ndarray:
    """Wavelengths of a star of radial velocity rv [km/s, positive away from
    the observer] taken to its rest frame: lambda / (1 + rv / c), the
    first-order Doppler factor (its relative error, of order (v/c)^2, is at
    most 1e-6 for |rv| <= 300 km/s)."""
    return np.asarray(wavelength, float) / (1.0 + rv / C_KM_S)
