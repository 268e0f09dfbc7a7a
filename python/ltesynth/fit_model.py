"""The forward model of a spectrum fit: parameters in, the model of every
observed pixel out, and its derivatives, computing again only what a change
invalidates.

Per window:  model(lambda_obs) = P_w(x) * S(lambda_obs / (1 + rv/c))
  S   the normalised spectrum of a PreparedSynthesis, broadened, as a cubic
      spline through its 0.01 A grid (rest frame);
  P_w the continuum placement, sum_k c_k L_k(x), Legendre polynomials of
      x = (lambda_obs - middle) / half width of the window.

What each change costs (docs/fitting.md):
  an abundance, metals, vturb  a new unbroadened spectrum (the line opacity and
                               the transfer; the equation of state and the
                               continuum stay prepared)
  vmac, vsini, resolution      the cached unbroadened spectrum broadened again
  rv, continuum                nothing computed again: their derivatives are
                               analytic (the spline's slope; the Legendre terms)
"""

from __future__ import annotations

import time
from collections import OrderedDict
from dataclasses import dataclass

import numpy as np
from numpy.polynomial import legendre
from scipy.interpolate import CubicSpline

from ._core import InputError
from .fit_parameters import CONTINUUM, SHIFT, ParameterSpec
from .full import PreparedSynthesis
from .observed import C_KM_S

__all__ = ["ModelWindow", "SpectrumModel", "Counters"]

# Unbroadened and broadened spectra kept per window: enough for one point
# and the finite differences around it (a few per parameter).
_CACHE_SIZE = 48


@dataclass
class Counters:
    syntheses: int = 0        # unbroadened spectra computed (line opacity + transfer)
    broadenings: int = 0      # spectra broadened
    evaluations: int = 0      # model evaluations asked for
    synthesis_seconds: float = 0.0
    broadening_seconds: float = 0.0


class ModelWindow:
    """One fitted segment: its observed pixels and its prepared synthesis."""

    def __init__(self, start: float, end: float, index: np.ndarray, fitted: np.ndarray,
                 wavelength: np.ndarray, synthesis: PreparedSynthesis, line_list: str,
                 continuum_degree: int):
        self.start, self.end = float(start), float(end)
        self.index = index              # into the observed arrays
        self.fitted = fitted            # which of them enter the fit
        self.wavelength = wavelength    # observed frame [A]
        self.synthesis = synthesis
        self.line_list = line_list
        middle, half = 0.5 * (start + end), 0.5 * (end - start)
        self.x = (wavelength - middle) / half
        # L_k(x) for k = 0..degree, one row per order.
        self.legendre = np.array([legendre.legval(self.x, np.eye(continuum_degree + 1)[k])
                                  for k in range(continuum_degree + 1)]) if continuum_degree >= 0 \
            else np.zeros((0, wavelength.size))
        self.raw_cache: OrderedDict = OrderedDict()
        self.broadened_cache: OrderedDict = OrderedDict()

    def continuum(self, coefficients: np.ndarray) -> np.ndarray:
        if coefficients.size == 0:
            return np.ones_like(self.x)
        return coefficients @ self.legendre


def _remember(cache: OrderedDict, key, value):
    cache[key] = value
    cache.move_to_end(key)
    while len(cache) > _CACHE_SIZE:
        cache.popitem(last=False)
    return value


class SpectrumModel:
    """The model of every window's pixels for a vector of all parameters
    (free and held, in the order of specs)."""

    def __init__(self, windows: list[ModelWindow], specs: list[ParameterSpec]):
        self.windows = windows
        self.specs = specs
        self.counters = Counters()
        self._index = {s.name: i for i, s in enumerate(specs)}
        self._continuum = [[i for i, s in enumerate(specs) if s.kind == "continuum" and s.window == w]
                           for w in range(len(windows))]
        for w, idx in enumerate(self._continuum):
            idx.sort(key=lambda i: specs[i].order)

    # ---------------------------------------------------------- pieces
    def value(self, values: np.ndarray, name: str, default=None):
        i = self._index.get(name)
        return default if i is None else float(values[i])

    def _line_key(self, values: np.ndarray) -> tuple:
        """What the unbroadened spectrum depends on: the line strengths per
        element [dex] and the microturbulence."""
        metals = self.value(values, "metals", 0.0)
        scale = {z: metals for z in range(3, 93)} if metals != 0.0 else {}
        for i, s in enumerate(self.specs):
            if s.kind == "abundance":
                scale[s.z] = scale.get(s.z, 0.0) + float(values[i])
        scale = {z: d for z, d in scale.items() if d != 0.0}
        return tuple(sorted(scale.items())), self.value(values, "vturb")

    def _broadening_key(self, values: np.ndarray) -> tuple:
        return tuple(self.value(values, n) for n in ("vmac", "vsini", "resolution"))

    def raw(self, w: int, values: np.ndarray):
        win = self.windows[w]
        key = self._line_key(values)
        hit = win.raw_cache.get(key)
        if hit is not None:
            win.raw_cache.move_to_end(key)
            return key, hit
        scale, vturb = key
        t = time.perf_counter()
        raw = win.synthesis.raw(dict(scale), vturb=vturb)
        self.counters.synthesis_seconds += time.perf_counter() - t
        self.counters.syntheses += 1
        return key, _remember(win.raw_cache, key, raw)

    def broadened(self, w: int, values: np.ndarray) -> CubicSpline:
        """The broadened normalised spectrum of window w as a spline of the
        rest-frame wavelength."""
        win = self.windows[w]
        line_key, raw = self.raw(w, values)
        key = (line_key, self._broadening_key(values))
        hit = win.broadened_cache.get(key)
        if hit is not None:
            win.broadened_cache.move_to_end(key)
            return hit
        vmac, vsini, resolution = key[1]
        t = time.perf_counter()
        result = win.synthesis.broaden(raw, macroturbulence=0.0 if vmac is None else vmac,
                                       vsini=vsini, resolution=resolution)
        spline = CubicSpline(result.wavelength, result.normalised, extrapolate=False)
        self.counters.broadening_seconds += time.perf_counter() - t
        self.counters.broadenings += 1
        return _remember(win.broadened_cache, key, spline)

    def _rest(self, win: ModelWindow, values: np.ndarray) -> np.ndarray:
        rv = self.value(values, "rv", 0.0)
        return win.wavelength / (1.0 + rv / C_KM_S)

    def _lines(self, w: int, values: np.ndarray) -> np.ndarray:
        """The broadened spectrum at the window's pixels (no continuum factor)."""
        win = self.windows[w]
        rest = self._rest(win, values)
        s = self.broadened(w, values)(rest)
        if not np.all(np.isfinite(s)):
            lo, hi = s.x[0], s.x[-1]
            raise InputError(f"window ({win.start}, {win.end}): at rv = "
                             f"{self.value(values, 'rv', 0.0)} km/s pixels fall outside the "
                             f"synthesis ({lo:.2f}-{hi:.2f} A rest frame); widen the rv bounds")
        return s

    def continuum_of(self, w: int, values: np.ndarray) -> np.ndarray:
        return self.windows[w].continuum(values[self._continuum[w]])

    # ---------------------------------------------------------- model
    def window_model(self, w: int, values: np.ndarray) -> tuple[np.ndarray, np.ndarray]:
        """(model, the line spectrum without the continuum factor) at every
        pixel of window w."""
        lines = self._lines(w, values)
        return self.continuum_of(w, values) * lines, lines

    def evaluate(self, values: np.ndarray) -> list[np.ndarray]:
        self.counters.evaluations += 1
        return [self.window_model(w, values)[0] for w in range(len(self.windows))]

    def derivatives(self, values: np.ndarray, free: list[int], central: bool = False
                    ) -> list[np.ndarray]:
        """d model / d parameter for the free parameters, per window an array
        (pixels, len(free)). Lines and broadening by finite differences (one
        side, or central), stepping inward at a bound; rv and the continuum
        analytically."""
        out = [np.zeros((win.wavelength.size, len(free))) for win in self.windows]
        base = [self.window_model(w, values) for w in range(len(self.windows))]
        for j, i in enumerate(free):
            s = self.specs[i]
            if s.invalidates == CONTINUUM:
                win = self.windows[s.window]
                out[s.window][:, j] = base[s.window][1] * win.legendre[s.order]
            elif s.invalidates == SHIFT:
                for w, win in enumerate(self.windows):
                    rest = self._rest(win, values)
                    slope = self.broadened(w, values)(rest, 1)
                    rv = float(values[i])
                    # d/d rv of S(lambda / (1 + rv/c))
                    d_rest = -win.wavelength / (C_KM_S * (1.0 + rv / C_KM_S) ** 2)
                    out[w][:, j] = self.continuum_of(w, values) * slope * d_rest
            else:
                out_j = self._difference(values, i, central)
                for w in range(len(self.windows)):
                    out[w][:, j] = out_j[w]
        return out

    def _difference(self, values: np.ndarray, i: int, central: bool) -> list[np.ndarray]:
        s = self.specs[i]
        h = s.step
        x = float(values[i])
        up, down = values.copy(), values.copy()
        if central and s.lower <= x - h and x + h <= s.upper:
            up[i], down[i] = x + h, x - h
            return [(self.window_model(w, up)[0] - self.window_model(w, down)[0]) / (2 * h)
                    for w in range(len(self.windows))]
        if x + h > s.upper:
            h = -h  # step inward at the upper bound
        up[i] = x + h
        return [(self.window_model(w, up)[0] - self.window_model(w, values)[0]) / h
                for w in range(len(self.windows))]

