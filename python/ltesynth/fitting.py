"""Fitting synthetic spectra to an observed one: abundances, [M/H], the
velocities, the resolving power, the radial velocity and the continuum
placement, by least squares on the full physics setting.

    r = ltesynth.fit_spectrum("star.txt", "sun.mod", "galah_5700-5720.lst",
                              windows=[(5700, 5720)], snr=100,
                              free=["Fe", "Mg", "vmac", "rv", "continuum"],
                              values={"vsini": 1.9, "resolution": 70000})
    r.parameters["Fe"].abundance, r.parameters["Fe"].uncertainty
    r.write_json("fit.json"); r.plot("fit.png")

The minimiser is scipy.optimize.least_squares (trust-region reflective,
bounds respected) on (model - observed) / sigma over the fitted pixels. The
Jacobian is assembled by fit_model.SpectrumModel, which computes again only
what a change invalidates. Uncertainties come from the Jacobian at the
solution (a central-difference one), as the covariance (J^T J)^-1 of the
weighted residuals; when the reduced chi-square exceeds 1 they are scaled by
its square root (the stated errors were too small), and the result says so.
docs/fitting.md explains every output.
"""

from __future__ import annotations

import json
import math
import os
import time
import warnings
from collections.abc import Mapping, Sequence
from dataclasses import dataclass, field

import numpy as np
from scipy.optimize import least_squares

from . import _core
from ._core import InputError
from .fit_data import ObservedSpectrum, fitted_pixels
from .fit_model import ModelWindow, SpectrumModel
from .fit_parameters import ParameterSpec, parameter_kind
from .full import PreparedSynthesis, _options
from .observed import C_KM_S

__all__ = ["FitResult", "FitValue", "FitWindow", "fit_spectrum", "FitWarning"]

# A change of this size is "typical" for the sensitivity check: a parameter
# that moves no fitted pixel by kInsensitive of the continuum for it has no
# line sensitive to it.
_TYPICAL_CHANGE = {"abundance": 0.1, "metals": 0.1, "vturb": 0.5, "vmac": 1.0, "vsini": 1.0,
                   "rv": 1.0}
_TYPICAL_RESOLUTION_FRACTION = 0.1
INSENSITIVE = 1e-4
# Correlations above this are reported as a warning: the two parameters are
# nearly degenerate in these data.
STRONG_CORRELATION = 0.95


class FitWarning(UserWarning):
    """A fit that ran but whose result needs care (see FitResult.warnings)."""


@dataclass
class FitValue:
    """One parameter of a fit.

    value        best value (held parameters: the value held) [unit]
    uncertainty  1-sigma, from the Jacobian, scaled by sqrt(reduced chi^2) if
                 FitResult.errors_scaled; NaN for a held parameter
    uncertainty_from_errors  the same from the stated errors alone (unscaled)
    status       "fitted", "held", "insensitive (held)", "at lower bound",
                 "at upper bound"
    abundance, abundance_uncertainty   for an element: A(X) = log(N_X/N_H) + 12
                 (the composition's value plus the fitted change); for
                 metals: [M/H]
    """

    name: str
    value: float
    uncertainty: float
    uncertainty_from_errors: float
    initial: float
    free: bool
    status: str
    unit: str
    lower: float
    upper: float
    abundance: float | None = None
    abundance_uncertainty: float | None = None
    reference: float | None = None  # the composition's A(X) (or [M/H]) before the fit

    def __str__(self) -> str:
        unc = "" if math.isnan(self.uncertainty) else f" +- {self.uncertainty:.4g}"
        text = f"{self.name} = {self.value:.6g}{unc} {self.unit}".rstrip()
        if self.abundance is not None:
            label = "[M/H]" if self.name == "metals" else f"A({self.name})"
            unc = ("" if self.abundance_uncertainty is None or math.isnan(self.abundance_uncertainty)
                   else f" +- {self.abundance_uncertainty:.3f}")
            text += f"  ({label} = {self.abundance:.3f}{unc})"
        if self.status not in ("fitted", "held"):
            text += f"  [{self.status}]"
        return text


@dataclass
class FitWindow:
    """One fitted window at the solution: its pixels, the model and the
    continuum placement."""

    start: float
    end: float
    line_list: str
    wavelength: np.ndarray
    observed: np.ndarray
    sigma: np.ndarray
    model: np.ndarray
    continuum: np.ndarray   # the fitted continuum P(lambda) at each pixel (model = P * lines)
    fitted: np.ndarray      # bool: pixels that entered the fit
    chi2: float
    rms: float              # of observed - model over the fitted pixels

    def placement(self) -> dict:
        """The continuum at the window's start, middle and end."""
        mid = 0.5 * (self.start + self.end)
        return {str(x): float(np.interp(x, self.wavelength, self.continuum))
                for x in (self.start, mid, self.end)}


@dataclass
class FitResult:
    parameters: dict[str, FitValue]
    free: list[str]                  # the fitted parameters, in the order of the matrices
    covariance: np.ndarray           # of the free parameters (scaled as uncertainty)
    correlation: np.ndarray
    chi2: float
    pixels: int
    degrees_of_freedom: int
    reduced_chi2: float
    errors_scaled: bool              # uncertainties multiplied by sqrt(reduced_chi2)
    converged: bool
    message: str
    evaluations: int                 # residual evaluations of the minimiser
    jacobians: int
    syntheses: int                   # unbroadened spectra computed
    broadenings: int
    seconds: float                   # the whole fit, preparation included
    prepare_seconds: float
    synthesis_seconds: float
    windows: list[FitWindow]
    warnings: list[str] = field(default_factory=list)
    inputs: dict = field(default_factory=dict)

    def __getitem__(self, name: str) -> FitValue:
        return self.parameters[name]

    def summary(self) -> str:
        lines = [f"fit of {self.pixels} pixels in {len(self.windows)} window(s): "
                 f"chi2 = {self.chi2:.1f}, reduced chi2 = {self.reduced_chi2:.3f} "
                 f"({self.degrees_of_freedom} degrees of freedom)"
                 + ("; uncertainties scaled by sqrt(reduced chi2)" if self.errors_scaled else "")]
        lines += [f"  {p}" for p in self.parameters.values()]
        for k, w in enumerate(self.windows):
            place = ", ".join(f"{float(x):.2f}: {v:.4f}" for x, v in w.placement().items())
            lines.append(f"  window {k} ({w.start:.2f}-{w.end:.2f} A): continuum {place}; "
                         f"rms {w.rms:.4f}")
        lines.append(f"  {'converged' if self.converged else 'NOT CONVERGED'}: {self.message}")
        lines.append(f"  {self.syntheses} syntheses, {self.broadenings} broadenings, "
                     f"{self.seconds:.2f} s ({self.prepare_seconds:.2f} s preparing)")
        lines += [f"  warning: {w}" for w in self.warnings]
        return "\n".join(lines)

    __str__ = summary

    def to_dict(self, spectra: bool = True) -> dict:
        """Everything as plain numbers and lists (NaN as null), for JSON."""
        def num(x):
            if x is None:
                return None
            x = float(x)
            return x if math.isfinite(x) else None

        params = {}
        for name, p in self.parameters.items():
            params[name] = {"value": num(p.value), "uncertainty": num(p.uncertainty),
                            "uncertainty_from_errors": num(p.uncertainty_from_errors),
                            "initial": num(p.initial), "free": p.free, "status": p.status,
                            "unit": p.unit, "bounds": [num(p.lower), num(p.upper)]}
            if p.abundance is not None:
                params[name].update(abundance=num(p.abundance),
                                    abundance_uncertainty=num(p.abundance_uncertainty),
                                    reference=num(p.reference))
        windows = []
        for w in self.windows:
            d = {"start": w.start, "end": w.end, "line_list": w.line_list,
                 "pixels": int(w.fitted.sum()), "chi2": num(w.chi2), "rms": num(w.rms),
                 "continuum_placement": w.placement()}
            if spectra:
                d.update(wavelength=w.wavelength.tolist(), observed=w.observed.tolist(),
                         sigma=w.sigma.tolist(), model=w.model.tolist(),
                         continuum=w.continuum.tolist(), fitted=w.fitted.astype(int).tolist())
            windows.append(d)
        return {
            "parameters": params,
            "free": self.free,
            "correlation": [[num(v) for v in row] for row in self.correlation],
            "covariance": [[num(v) for v in row] for row in self.covariance],
            "chi2": num(self.chi2), "pixels": self.pixels,
            "degrees_of_freedom": self.degrees_of_freedom,
            "reduced_chi2": num(self.reduced_chi2), "errors_scaled": self.errors_scaled,
            "converged": self.converged, "message": self.message,
            "evaluations": self.evaluations, "jacobians": self.jacobians,
            "syntheses": self.syntheses, "broadenings": self.broadenings,
            "seconds": self.seconds, "prepare_seconds": self.prepare_seconds,
            "synthesis_seconds": self.synthesis_seconds,
            "warnings": self.warnings, "inputs": self.inputs, "windows": windows,
        }

    def write_json(self, path: str | os.PathLike, spectra: bool = True) -> None:
        with open(path, "w") as f:
            json.dump(self.to_dict(spectra), f, indent=1)
            f.write("\n")

    def plot(self, output=None, **options):
        """Observed, best fit and residuals per window (fit_plot.plot_fit)."""
        from .fit_plot import plot_fit  # matplotlib only when a plot is made
        return plot_fit(self, output, **options)


# ---------------------------------------------------------------- set-up

def _broadening_reach(wavelength: float, specs: dict[str, ParameterSpec]) -> float:
    """How far [A] the broadening can reach at the largest values the fit
    may try: rotation v sin i, 3 zeta of macroturbulence (the kernel there is
    1e-4 of its peak), 4 sigma of the instrument."""
    def largest(name):
        s = specs.get(name)
        return 0.0 if s is None else (s.upper if s.free else s.value)
    reach_kms = largest("vsini") + 3.0 * largest("vmac")
    r = specs.get("resolution")
    lowest_r = None if r is None else (r.lower if r.free else r.value)
    instrument = 0.0 if lowest_r is None else 4.0 * wavelength / (2.3548 * lowest_r)
    return wavelength * reach_kms / C_KM_S + instrument + 0.05


def _specs(free: Sequence[str], values: Mapping, bounds: Mapping, n_windows: int,
           continuum_degree: int) -> list[ParameterSpec]:
    free = list(free)
    if len(set(free)) != len(free):
        raise InputError(f"free: a parameter named twice in {free}")
    names = [n for n in free if n != "continuum"]
    names += [n for n in values if n not in free and n != "continuum"]
    for n in bounds:
        if n not in names:
            raise InputError(f"bounds: {n!r} is neither free nor given a value")
    specs = []
    for n in names:
        v = values.get(n)
        if v is None and n == "resolution":
            raise InputError("resolution: give its value in values= (to start from or to hold)")
        specs.append(ParameterSpec.make(n, v, bounds.get(n), n in free))
    if continuum_degree < 0 and "continuum" in free:
        raise InputError("continuum is free but continuum_degree < 0")
    for w in range(n_windows):
        for k in range(max(continuum_degree, 0) + 1 if "continuum" in free else 0):
            specs.append(ParameterSpec.continuum(w, k, True))
    return specs


def _composition(model, options) -> np.ndarray:
    """A(X) of the composition the syntheses start from, index Z."""
    return np.asarray(_core.full_composition(os.fspath(model), options))


# ---------------------------------------------------------------- the fit

def fit_spectrum(observed, model, line_list, windows: Sequence[tuple[float, float]], *,
                 free: Sequence[str], values: Mapping | None = None,
                 bounds: Mapping | None = None, sigma=None, snr: float | None = None,
                 lines: Sequence[float] | None = None, line_half_width: float = 0.25,
                 exclude: Sequence[tuple[float, float]] | None = None,
                 continuum_degree: int = 1, abundances=None, metallicity: float = 0.0,
                 alpha: float = 0.0, electrons: str = "model", scale_errors: str = "auto",
                 difference: str = "forward", max_evaluations: int = 200, threads: int = 0,
                 inputs_note: dict | None = None) -> FitResult:
    """Fits the full setting's synthetic spectrum to an observed one.

    observed     a file (columns wavelength [A], flux (continuum 1 or 100)
                 [, sigma]) or a tuple (wavelength, flux[, sigma])
    sigma, snr   per-pixel uncertainties (array or one number), or the S/N
                 at the continuum (sigma = 1/snr); replace a third column
    model        model atmosphere file (MARCS .mod or MODEL.DAT)
    line_list    one line list for every window, or one per window
    windows      [(start, end)] [A, observed frame] fitted
    lines        if given, only pixels within line_half_width [A] of these
                 wavelengths are fitted (a mask around chosen lines)
    exclude      [(start, end)] left out (tellurics, bad pixels); pixels
                 whose flux or sigma is not finite or sigma <= 0 are too
    free         names fitted: element symbols, "metals", "vturb", "vmac",
                 "vsini", "resolution", "rv", "continuum"
    values       start values of free parameters and values of held ones,
                 e.g. {"vsini": 1.9, "resolution": 70000}; an abundance is
                 a change [dex] from the composition (default 0)
    bounds       {name: (lower, upper)} replacing the defaults
    continuum_degree  the Legendre degree of each window's continuum
                 (0: a scale, 1: linear, ...); held at 1 unless "continuum" is free
    abundances, metallicity, alpha, electrons  the composition and electrons
                 of the prepared syntheses (as ltesynth.synthesize_full)
    scale_errors "auto" (scale the uncertainties by sqrt(reduced chi^2)
                 when it exceeds 1), "always" or "never"
    difference   "forward" or "central" differences during the iterations
                 (the final covariance always uses central ones)
    """
    t0 = time.perf_counter()
    values = dict(values or {})
    bounds = dict(bounds or {})
    if scale_errors not in ("auto", "always", "never"):
        raise InputError(f"scale_errors: 'auto', 'always' or 'never', not {scale_errors!r}")
    if difference not in ("forward", "central"):
        raise InputError(f"difference: 'forward' or 'central', not {difference!r}")
    for n in list(free) + list(values):
        if n != "continuum":
            parameter_kind(n)
    obs = ObservedSpectrum.make(observed, sigma=sigma, snr=snr)
    windows = [(float(a), float(b)) for a, b in windows]
    pixel_sets = fitted_pixels(obs, windows, lines, line_half_width, exclude)
    if isinstance(line_list, (str, os.PathLike)):
        line_lists = [os.fspath(line_list)] * len(windows)
    else:
        line_lists = [os.fspath(p) for p in line_list]
        if len(line_lists) != len(windows):
            raise InputError(f"line_list: one for every window ({len(windows)}), "
                             f"not {len(line_lists)}")
    specs = _specs(free, values, bounds, len(windows), continuum_degree)
    by_name = {s.name: s for s in specs}

    # One prepared synthesis per window, covering the rest-frame wavelengths
    # its pixels can take within the rv bounds, plus the broadening's reach.
    rv = by_name.get("rv")
    rv_lo, rv_hi = (0.0, 0.0) if rv is None else ((rv.lower, rv.upper) if rv.free else (rv.value,) * 2)
    vturb = by_name.get("vturb")
    composition_options = _options(None, abundances, metallicity, alpha, None, electrons, 0.01,
                                   5.0, 1e-5, None, False, None, threads)
    model_windows = []
    for (a, b), (index, fit), path in zip(windows, pixel_sets, line_lists):
        w = obs.wavelength[index]
        lo = w[0] / (1.0 + rv_hi / C_KM_S) - 0.02
        hi = w[-1] / (1.0 + rv_lo / C_KM_S) + 0.02
        prepared = PreparedSynthesis(model, path, (lo, hi), abundances=abundances,
                                     metallicity=metallicity, alpha=alpha,
                                     vturb=None if vturb is None else vturb.value,
                                     electrons=electrons, extra=_broadening_reach(hi, by_name),
                                     threads=threads)
        model_windows.append(ModelWindow(a, b, index, fit, w, prepared, path,
                                         continuum_degree if "continuum" in free else -1))
    reference = _composition(model, composition_options)
    forward = SpectrumModel(model_windows, specs)
    prepare_seconds = time.perf_counter() - t0

    all_values = np.array([s.value for s in specs])
    fitted_obs = np.concatenate([obs.flux[w.index][w.fitted] for w in model_windows])
    fitted_sigma = np.concatenate([obs.sigma[w.index][w.fitted] for w in model_windows])
    pixels = int(fitted_obs.size)
    notes: list[str] = []
    insensitive: set[str] = set()

    # Parameters no fitted pixel responds to are held, and said so.
    # The response to a typical change (not the derivative, which vanishes
    # where a kernel is narrower than a grid step).
    start_model = _fitted(forward.evaluate(all_values), model_windows)
    for i, s in enumerate(specs):
        if s.free and s.kind != "continuum":
            typical = (_TYPICAL_RESOLUTION_FRACTION * s.value if s.kind == "resolution"
                       else _TYPICAL_CHANGE[s.kind])
            moved = all_values.copy()
            moved[i] = s.value + typical if s.value + typical <= s.upper else s.value - typical
            changed = _fitted(forward.evaluate(moved), model_windows)
            response = float(np.max(np.abs(changed - start_model))) if pixels else 0.0
            if not response >= INSENSITIVE:
                s.free = False
                insensitive.add(s.name)
                notes.append(f"{s.name}: no fitted pixel changes by {INSENSITIVE:g} of the "
                             f"continuum for a change of {typical:g} {s.unit} (largest "
                             f"{response:.2g}): no line sensitive to it; held at {s.value:g}")
    free_idx = [i for i, s in enumerate(specs) if s.free]
    n_free = len(free_idx)
    if pixels <= n_free:
        raise InputError(f"{pixels} fitted pixels for {n_free} free parameters: widen the "
                         f"windows or the mask")

    def place(x):
        v = all_values.copy()
        v[free_idx] = x
        return v

    def residuals(x):
        model_px = _fitted_model(forward.evaluate(place(x)), model_windows)
        return (model_px - fitted_obs) / fitted_sigma

    jac_calls = [0]

    def jacobian(x):
        jac_calls[0] += 1
        d = _fitted(forward.derivatives(place(x), free_idx, difference == "central"),
                    model_windows)
        return d / fitted_sigma[:, None]

    lower = np.array([specs[i].lower for i in free_idx])
    upper = np.array([specs[i].upper for i in free_idx])
    x0 = all_values[free_idx]
    if n_free:
        res = least_squares(residuals, x0, jac=jacobian, bounds=(lower, upper), x_scale="jac",
                            method="trf", max_nfev=max_evaluations)
        x_best, converged, message, nfev = res.x, res.status > 0, res.message, res.nfev
        active = res.active_mask
    else:
        x_best, converged, message, nfev, active = x0, True, "nothing free", 0, np.zeros(0)
    best = place(x_best)
    if not converged:
        notes.append(f"the fit did not converge within {max_evaluations} evaluations "
                     f"({message}): the values are the last tried, not a minimum")

    # Uncertainties from a central-difference Jacobian at the solution.
    r = residuals(x_best)
    chi2 = float(r @ r)
    dof = pixels - n_free
    reduced = chi2 / dof
    cov = np.zeros((0, 0))
    if n_free:
        jw = _fitted(forward.derivatives(best, free_idx, True), model_windows) / fitted_sigma[:, None]
        cov = _covariance(jw)
    scaled = scale_errors == "always" or (scale_errors == "auto" and reduced > 1.0)
    factor = reduced if scaled else 1.0
    sd = np.sqrt(np.diag(cov)) if n_free else np.zeros(0)
    corr = _correlation(cov)
    if scaled and reduced > 1.0:
        notes.append(f"reduced chi2 = {reduced:.3f}: the stated errors ({obs.sigma_from}) are "
                     f"too small for these residuals; the uncertainties are scaled by "
                     f"sqrt(reduced chi2) = {math.sqrt(reduced):.3f}")
    for a in range(n_free):
        for b in range(a + 1, n_free):
            if abs(corr[a, b]) > STRONG_CORRELATION:
                notes.append(f"{specs[free_idx[a]].name} and {specs[free_idx[b]].name} are "
                             f"correlated by {corr[a, b]:+.3f}: these data hardly tell them apart")
    for j, i in enumerate(free_idx):
        if not np.isfinite(sd[j]):
            notes.append(f"{specs[i].name}: the data do not constrain it (singular Jacobian)")

    params = _values(specs, free_idx, best, all_values, sd, factor, active, cov, reference,
                     metallicity, notes, insensitive)
    fit_windows = _windows(forward, model_windows, best, obs)
    counters = forward.counters
    result = FitResult(
        parameters=params, free=[specs[i].name for i in free_idx], covariance=cov * factor,
        correlation=corr, chi2=chi2, pixels=pixels, degrees_of_freedom=dof,
        reduced_chi2=reduced, errors_scaled=scaled, converged=bool(converged),
        message=str(message), evaluations=int(nfev), jacobians=jac_calls[0],
        syntheses=counters.syntheses, broadenings=counters.broadenings,
        seconds=time.perf_counter() - t0, prepare_seconds=prepare_seconds,
        synthesis_seconds=counters.synthesis_seconds, windows=fit_windows, warnings=notes,
        inputs=dict(observed=obs.source, sigma_from=obs.sigma_from, model=os.fspath(model),
                    line_lists=line_lists, windows=[list(w) for w in windows],
                    lines=None if lines is None else [float(c) for c in lines],
                    line_half_width=line_half_width,
                    exclude=None if exclude is None else [list(e) for e in exclude],
                    continuum_degree=continuum_degree if "continuum" in free else None,
                    metallicity=metallicity, alpha=alpha, electrons=electrons,
                    scale_errors=scale_errors, difference=difference, **(inputs_note or {})))
    for note in notes:
        warnings.warn(note, FitWarning, stacklevel=2)
    return result


def _fitted(per_window: list[np.ndarray], windows: list[ModelWindow]) -> np.ndarray:
    return np.concatenate([d[w.fitted] for d, w in zip(per_window, windows)])


def _fitted_model(per_window: list[np.ndarray], windows: list[ModelWindow]) -> np.ndarray:
    return np.concatenate([m[w.fitted] for m, w in zip(per_window, windows)])


def _covariance(jw: np.ndarray) -> np.ndarray:
    """(J^T J)^-1 through the singular values; directions the data do not
    constrain (singular value below 1e-12 of the largest) get infinite
    variance."""
    u, s, vt = np.linalg.svd(jw, full_matrices=False)
    tiny = s <= s.max() * 1e-12 if s.size else s.astype(bool)
    inv = np.where(tiny, 0.0, 1.0 / np.where(tiny, 1.0, s) ** 2)
    cov = (vt.T * inv) @ vt
    if tiny.any():
        loose = np.any(np.abs(vt[tiny]) > 1e-6, axis=0)
        cov[loose, :] = np.nan
        cov[:, loose] = np.nan
        cov[loose, loose] = np.inf
    return cov


def _correlation(cov: np.ndarray) -> np.ndarray:
    if cov.size == 0:
        return cov
    sd = np.sqrt(np.diag(cov))
    with np.errstate(invalid="ignore", divide="ignore"):
        corr = cov / np.outer(sd, sd)
    np.fill_diagonal(corr, 1.0)
    return corr


def _values(specs, free_idx, best, start, sd, factor, active, cov, reference, metallicity,
            notes, insensitive: set[str]) -> dict[str, FitValue]:
    position = {i: j for j, i in enumerate(free_idx)}
    metals_i = next((i for i, s in enumerate(specs) if s.kind == "metals"), None)
    out = {}
    for i, s in enumerate(specs):
        j = position.get(i)
        status = "fitted" if j is not None else (
            "insensitive (held)" if s.name in insensitive else "held")
        unc = unc0 = math.nan
        if j is not None:
            unc0 = float(sd[j])
            unc = unc0 * math.sqrt(factor)
            # On a bound: the minimiser says so, or the value is within 1e-6
            # of the range from it (a finite one).
            tol = 1e-6 * (s.upper - s.lower)
            near_lower = bool(active.size and active[j] < 0) or (
                math.isfinite(s.lower) and best[i] - s.lower <= tol)
            near_upper = bool(active.size and active[j] > 0) or (
                math.isfinite(s.upper) and s.upper - best[i] <= tol)
            if near_lower or near_upper:
                status = "at lower bound" if near_lower else "at upper bound"
                bound = s.lower if near_lower else s.upper
                notes.append(f"{s.name} ended at its {status[3:]} {bound:g}: the best value may "
                             f"lie beyond it, and its uncertainty means little")
        v = FitValue(s.name, float(best[i]), unc, unc0, float(start[i]), j is not None, status,
                     s.unit, s.lower, s.upper)
        if s.kind == "abundance":
            # A(X) = composition + change (+ the metals scale for Z > 2).
            m = 0.0 if metals_i is None or s.z <= 2 else float(best[metals_i])
            v.reference = float(reference[s.z])
            v.abundance = v.reference + float(best[i]) + m
            parts = [i] + ([metals_i] if metals_i is not None and s.z > 2 else [])
            v.abundance_uncertainty = _sum_uncertainty(parts, position, cov, factor)
        elif s.kind == "metals":
            v.reference = float(metallicity)
            v.abundance = float(metallicity) + float(best[i])
            v.abundance_uncertainty = unc
        out[s.name] = v
    return out


def _sum_uncertainty(indices, position, cov, factor) -> float:
    js = [position[i] for i in indices if i in position]
    if not js:
        return math.nan
    return float(math.sqrt(factor * cov[np.ix_(js, js)].sum()))


def _windows(forward: SpectrumModel, model_windows, best, obs) -> list[FitWindow]:
    out = []
    for w, win in enumerate(model_windows):
        model, _ = forward.window_model(w, best)
        observed = obs.flux[win.index]
        sigma = obs.sigma[win.index]
        f = win.fitted
        resid = observed[f] - model[f]
        out.append(FitWindow(win.start, win.end, win.line_list, win.wavelength, observed, sigma,
                             model, forward.continuum_of(w, best), f,
                             float(np.sum((resid / sigma[f]) ** 2)),
                             float(np.sqrt(np.mean(resid ** 2))) if f.any() else math.nan))
    return out
