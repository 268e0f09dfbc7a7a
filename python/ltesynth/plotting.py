"""Plots of normalised synthetic spectra with their strongest lines
identified, optionally against an observed spectrum with the residuals below.

Figures are drawn with matplotlib's Agg canvas directly, so importing this
module changes no global matplotlib state (a notebook keeps its backend).
A synthesis result is recognised by its attributes (wavelength, normalised,
line_list, inputs), so this module does not import the synthesis module.
"""

from __future__ import annotations

import os
import textwrap
from dataclasses import dataclass

import numpy as np
from matplotlib.backends.backend_agg import FigureCanvasAgg
from matplotlib.figure import Figure

from . import _core
from ._core import InputError
from .formats import Line, LineList, Spectrum, read_line_list, read_spectrum
from .labels import place_labels
from .observed import read_observed, shift_to_rest
from .plot_notes import Description, describe, describe_files, headings

__all__ = ["plot_spectrum", "read_observed", "residual_rms", "shift_to_rest", "strongest_lines"]

LABEL_FONTSIZE = 7  # points


# ---------------------------------------------------------------- observed spectrum

@dataclass
class _Observed:
    wavelength: np.ndarray
    flux: np.ndarray
    name: str


def _observed(observed, rv: float) -> _Observed:
    if isinstance(observed, (str, os.PathLike)):
        wavelength, flux = read_observed(observed)
        name = os.fspath(observed)
    else:
        wavelength, flux = (np.asarray(a, float) for a in observed)
        name = "the observed spectrum"
    return _Observed(shift_to_rest(wavelength, rv) if rv else wavelength, flux, name)


# ---------------------------------------------------------------- synthetic spectra

@dataclass
class _Curve:
    wavelength: np.ndarray
    flux: np.ndarray
    name: str | None = None  # the legend name given
    path: str | None = None  # the file it was read from
    line_list: LineList | None = None
    description: Description | None = None


def _is_pair(value) -> bool:
    """(wavelength, flux) arrays, as opposed to a sequence of spectra."""
    return (isinstance(value, tuple) and len(value) == 2
            and all(np.ndim(v) == 1 and not isinstance(v, (str, os.PathLike)) for v in value)
            and not any(hasattr(v, "normalised") for v in value))


def _curve(spectrum, name: str | None, model, abundances, lines) -> _Curve:
    if hasattr(spectrum, "normalised") and hasattr(spectrum, "wavelength"):
        inputs = getattr(spectrum, "inputs", None)
        return _Curve(np.asarray(spectrum.wavelength, float),
                      np.asarray(spectrum.normalised, float), name, None,
                      getattr(spectrum, "line_list", None),
                      describe(inputs, getattr(spectrum, "log", None))
                      if inputs is not None else None)
    path = None
    if isinstance(spectrum, (str, os.PathLike)):
        path = os.fspath(spectrum)
        spectrum = read_spectrum(spectrum)
    if isinstance(spectrum, Spectrum):
        if spectrum.kind != "normalised":
            raise InputError(f"{path or 'the spectrum'} is a raw flux file (SYNFLX.DAT); the plot "
                             f"shows the normalised spectrum (SYNROT.DAT)")
        description = describe_files(model, abundances, lines, path)
        return _Curve(spectrum.wavelength, spectrum.flux, name, path, None, description)
    if _is_pair(spectrum):
        wavelength, flux = (np.asarray(a, float) for a in spectrum)
        return _Curve(wavelength, flux, name)
    raise TypeError("a spectrum is a synthesis result, a Spectrum, the path of a SYNROT.DAT or "
                    f"(wavelength, per cent), not {type(spectrum).__name__}")


def _curves(spectra, names, model, abundances, lines) -> list[_Curve]:
    if isinstance(spectra, dict):
        names, spectra = list(spectra), list(spectra.values())
    elif isinstance(spectra, (list, tuple)) and not _is_pair(spectra):
        spectra = list(spectra)
    else:
        spectra = [spectra]
    if not spectra:
        raise ValueError("no spectrum to plot")
    names = list(names) if names is not None else [None] * len(spectra)
    if len(names) != len(spectra):
        raise ValueError(f"{len(names)} names for {len(spectra)} spectra")
    return [_curve(s, n, model, abundances, lines) for s, n in zip(spectra, names)]


def _residuals(curve: _Curve, obs: _Observed):
    """Observed minus synthetic [per cent] at the observed points inside the
    synthetic window (the synthetic grid is finer than any spectrograph's
    sampling, so linear interpolation onto it loses nothing)."""
    inside = (obs.wavelength >= curve.wavelength[0]) & (obs.wavelength <= curve.wavelength[-1])
    wl = obs.wavelength[inside]
    return wl, obs.flux[inside] - np.interp(wl, curve.wavelength, curve.flux)


def _rms(curve: _Curve, obs: _Observed) -> float:
    _, res = _residuals(curve, obs)
    if len(res) == 0:
        raise InputError(f"{obs.name} does not overlap the synthetic window "
                         f"{curve.wavelength[0]:.2f}-{curve.wavelength[-1]:.2f} A")
    return float(np.sqrt(np.mean(res**2)))


def residual_rms(spectrum, observed, rv: float = 0.0) -> float:
    """RMS [per cent of the continuum] of observed minus synthetic over the
    window the two share. spectrum as one of plot_spectrum's; observed a
    file of two columns or (wavelength, flux in per cent); rv [km/s] the
    star's radial velocity, taken out of the observed wavelengths."""
    return _rms(_curve(spectrum, None, None, None, None), _observed(observed, rv))


# ---------------------------------------------------------------- line identification

def _minima(wavelength: np.ndarray, flux: np.ndarray) -> list[tuple[float, float]]:
    """The local minima of a sampled profile as (wavelength, flux), each
    placed between the grid points by the parabola through its neighbours."""
    f = np.asarray(flux, float)
    found = []
    for i in np.flatnonzero((f[1:-1] <= f[:-2]) & (f[1:-1] < f[2:])) + 1:
        left, mid, right = f[i - 1], f[i], f[i + 1]
        curvature = left - 2 * mid + right
        shift = 0.5 * (left - right) / curvature if curvature > 0 else 0.0
        step = wavelength[i + 1] - wavelength[i]
        found.append((wavelength[i] + shift * step, mid - 0.25 * (left - right) * shift))
    return found


def _strength_index(line: Line) -> float:
    return _core.REFERENCE_LOG_ABUNDANCES[line.z - 1] + line.loggf - line.elow


def strongest_lines(wavelength, normalised, lines, count: int = 8, min_depth: float = 1.0,
                    min_separation: float = 0.0) -> list[tuple[Line, float]]:
    """The lines that make the deepest features of the synthetic profile.

    Every local minimum at least min_depth [per cent] below the continuum is a
    feature; it is credited to the computed line whose centre lies nearest to
    the bottom (a line dominating a blend pulls the bottom onto its centre,
    while weaker neighbours only raise the wings, so they are not labelled).
    Among lines equally near (within 0.005 A, half a grid step) the one with
    the larger strength index log(eps gf) - theta chi_low wins: reference
    abundance eps, lower excitation potential chi_low [eV], and the Boltzmann
    factor taken at theta = 5040/T = 1. Features are taken deepest first,
    skipping one within min_separation [A] of a feature already taken.
    Returns (line, depth in per cent) pairs, deepest first."""
    wavelength = np.asarray(wavelength, float)
    lines = lines.lines if isinstance(lines, LineList) else list(lines)
    treated = [ln for ln in lines if ln.treated]
    if not treated:
        return []
    centres = np.array([ln.wavelength for ln in treated])
    features = sorted(((100.0 - f, w) for w, f in _minima(wavelength, normalised)), reverse=True)
    chosen: list[tuple[Line, float]] = []
    for depth, bottom in features:
        if len(chosen) == count or depth < min_depth:
            break
        distance = np.abs(centres - bottom)
        near = np.flatnonzero(distance <= distance.min() + 0.005)
        best = treated[max(near, key=lambda k: _strength_index(treated[k]))]
        if all(abs(best.wavelength - ln.wavelength) >= max(min_separation, 1e-9)
               for ln, _ in chosen):
            chosen.append((best, float(depth)))
    return chosen


# ---------------------------------------------------------------- the figure

def _y_limits(fluxes: list[np.ndarray], band: float) -> tuple[float, float]:
    """Limits holding every curve with a margin, the continuum (100 %)
    always in view, and the top fraction band of the panel kept free for
    the line labels."""
    low = min(float(np.min(f)) for f in fluxes if len(f))
    high = max([100.0] + [float(np.max(f)) for f in fluxes if len(f)])
    margin = 0.05 * max(high - low, 1.0)
    bottom, top = low - margin, high + margin
    if band > 0:
        top = bottom + (top - bottom) / (1.0 - band)
    return bottom, top


def _wrap(text: str, inches: float, size: float) -> str:
    """text broken into lines that fit inches at font size [points]; the
    width of a character taken as 0.55 of the size (about that of the
    default sans-serif font)."""
    return textwrap.fill(text, max(20, int(inches * 72 / (0.55 * size))))


def _draw_labels(fig, ax, curve: _Curve, lines, count: int, rows: int, min_depth: float,
                 dpi: float) -> float:
    """Labels the strongest lines of curve in up to rows rows above the
    spectra; returns the fraction of the panel height the labels take."""
    if lines is None or count <= 0 or rows <= 0:
        return 0.0
    candidates = strongest_lines(curve.wavelength, curve.flux, lines, 4 * count, min_depth)
    if not candidates:
        return 0.0
    renderer = fig.canvas.get_renderer()
    xmin, xmax = ax.get_xlim()
    axes_px = ax.get_window_extent(renderer).width
    probe = ax.text(0, 0, "", fontsize=LABEL_FONTSIZE)
    widths = []
    for line, _ in candidates:
        probe.set_text(line.label)
        widths.append(probe.get_window_extent(renderer).width / axes_px * (xmax - xmin))
    probe.remove()
    pad = 4.0 / axes_px * (xmax - xmin)  # 4 pixels between two labels of a row
    placed = place_labels([line.wavelength for line, _ in candidates], widths, (xmin, xmax),
                          rows, count, pad)
    if not placed:
        return 0.0
    used_rows = 1 + max(row for _, row, _ in placed)
    row_height = 1.45 * LABEL_FONTSIZE * dpi / 72 / ax.get_window_extent(renderer).height
    band = 0.04 + used_rows * row_height
    base = 1.0 - band  # axes fraction where the band starts
    mark = ax.get_xaxis_transform()  # x in Angstrom, y in axes fraction
    for k, row, centre in placed:
        line = candidates[k][0]
        y = base + 0.02 + row * row_height
        ax.plot([line.wavelength] * 2, [base + 0.005, y], transform=mark, color="0.45", lw=0.6)
        ax.text(centre, y, line.label, transform=mark, ha="center", va="bottom",
                fontsize=LABEL_FONTSIZE)
    return band


def plot_spectrum(spectrum, output: str | os.PathLike | None = None, *,
                  lines=None, observed=None, rv: float = 0.0, names=None,
                  model=None, abundances=None,
                  labels: int = 10, label_rows: int = 3, min_depth: float = 1.0,
                  title: str | None = None, note: bool = True,
                  figsize: tuple[float, float] | None = None, dpi: float = 100) -> Figure:
    """Plots one or several normalised spectra and returns the figure; writes
    it to output (format from the suffix, e.g. .png, .pdf) when given.

    spectrum   a SynthesisResult, a Spectrum or path of "SYNROT.DAT", or
               (wavelength, per cent); or a list of them, or a dict
               {legend name: spectrum}, drawn together
    names      legend names of the spectra (default: what tells them apart)
    lines      LineList or its path, for the labels; default the first
               result's own
    observed   file of (wavelength, flux) or (wavelength, per cent): drawn
               as a line over the synthetic ones, with observed - synthetic
               and its rms in a panel below
    rv         radial velocity of the observed star [km/s, positive away]:
               its wavelengths are divided by 1 + rv/c
    model, abundances
               the inputs of spectra read from files, for the title and
               note (a result carries its own)
    labels     label at most this many of the strongest lines of the first
               spectrum ("Fe I 6705.10"), in up to label_rows rows, the
               deepest first, none overlapping another; only lines at least
               min_depth per cent deep
    title      above the plot; default the model and line list, with a
               note below it of abundances and broadening (note=False
               leaves the note out)
    figsize    inches; default (10, 4.5), (10, 6) with an observed spectrum;
               the image is figsize * dpi pixels
    """
    curves = _curves(spectrum, names, model, abundances, lines)
    if isinstance(lines, (str, os.PathLike)):
        lines = read_line_list(lines)
    if lines is None:
        lines = curves[0].line_list
    obs = _observed(observed, rv) if observed is not None else None
    heading, subheading, legend_names = headings(curves, title, note, rv if obs else 0.0)

    if figsize is None:
        figsize = (10, 6) if obs is not None else (10, 4.5)
    fig = Figure(figsize=figsize, dpi=dpi)
    FigureCanvasAgg(fig)
    # Lengths in inches, so that the layout holds at any figure size: from
    # the top a margin, the title and the note (wrapped to the width), and
    # a row for the legend just above the panel.
    width, height = figsize
    legend = len(curves) > 1 or obs is not None
    y = 0.08
    for text, size, color in ((heading, 10, "black"), (subheading, 8, "0.25")):
        if text:
            wrapped = _wrap(text, width - 0.2, size)
            fig.text(0.5, 1 - y / height, wrapped, ha="center", va="top", fontsize=size,
                     color=color)
            y += (wrapped.count("\n") + 1) * 1.25 * size / 72
    top = 1 - (y + (0.25 if legend else 0.08)) / height
    margins = dict(left=0.75 / width, right=1 - 0.15 / width, top=top, bottom=0.55 / height)
    if obs is not None:
        ax, ax_res = fig.subplots(2, 1, sharex=True, gridspec_kw={"height_ratios": [3, 1]})
        fig.subplots_adjust(hspace=0.05, **margins)
    else:
        ax, ax_res = fig.subplots(), None
        fig.subplots_adjust(**margins)

    xmin = min(c.wavelength[0] for c in curves)
    xmax = max(c.wavelength[-1] for c in curves)
    fluxes = []
    for k, (curve, name) in enumerate(zip(curves, legend_names)):
        ax.plot(curve.wavelength, curve.flux, color=f"C{k}", lw=1.0, label=name)
        fluxes.append(curve.flux)
    if obs is not None:
        shown = (obs.wavelength >= xmin) & (obs.wavelength <= xmax)
        if not shown.any():
            raise InputError(f"{obs.name} does not overlap the synthetic window "
                             f"{xmin:.2f}-{xmax:.2f} A" + (f" (after the shift by rv = {rv} km/s)"
                                                           if rv else ""))
        ax.plot(obs.wavelength[shown], obs.flux[shown], color="k", lw=0.7, label="observed",
                zorder=0.5)
        fluxes.append(obs.flux[shown])
        res_fluxes = []
        for k, (curve, name) in enumerate(zip(curves, legend_names)):
            rwl, res = _residuals(curve, obs)
            if len(res) == 0:
                continue
            rms = float(np.sqrt(np.mean(res**2)))
            label = f"rms {rms:.2f} %" if len(curves) == 1 else f"{name}: rms {rms:.2f} %"
            ax_res.plot(rwl, res, color=f"C{k}", lw=0.7, label=label)
            res_fluxes.append(res)
        ax_res.axhline(0.0, color="0.5", lw=0.6, zorder=0)
        ax_res.legend(loc="upper left", fontsize=7, frameon=False,
                      ncol=min(len(res_fluxes), 3), handlelength=1.0)
        span = max([0.5] + [float(np.max(np.abs(r))) for r in res_fluxes if len(r)])
        ax_res.set_ylim(-1.15 * span, 1.6 * span)  # room for the rms above
        ax_res.set_ylabel("obs − syn [%]")
        ax_res.set_xlabel("wavelength [Å]")
    else:
        ax.set_xlabel("wavelength [Å]")
    if legend:
        # Above the panel, where it hides no spectrum.
        ax.legend(loc="lower left", bbox_to_anchor=(0.0, 1.0), ncol=len(curves) + 1, fontsize=8,
                  frameon=False, borderaxespad=0.2, handlelength=1.5)
    ax.set_ylabel("flux [% of continuum]")
    ax.set_xlim(xmin, xmax)
    ax.axhline(100.0, color="0.7", lw=0.6, zorder=0)

    band = _draw_labels(fig, ax, curves[0], lines, labels, label_rows, min_depth, dpi)
    ax.set_ylim(*_y_limits(fluxes, band))

    if output is not None:
        fig.savefig(output, dpi=dpi)
    return fig

