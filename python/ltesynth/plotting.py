"""Plots of a normalised synthetic spectrum with its strongest lines
identified, optionally against an observed spectrum with the residuals below.

Figures are drawn with matplotlib's Agg canvas directly, so importing this
module changes no global matplotlib state (a notebook keeps its backend).
"""

from __future__ import annotations

import os
from dataclasses import dataclass

import numpy as np
from matplotlib.backends.backend_agg import FigureCanvasAgg
from matplotlib.figure import Figure

from . import _core
from .formats import Line, LineList, Spectrum, read_line_list, read_spectrum
from .synthesis import SynthesisResult

__all__ = ["plot_spectrum", "read_observed", "residual_rms", "strongest_lines"]

LABEL_FONTSIZE = 7  # points


def read_observed(path: str | os.PathLike) -> tuple[np.ndarray, np.ndarray]:
    """An observed spectrum from a text file of two columns, wavelength [A]
    and flux relative to the continuum; returns the flux in per cent, the
    unit of the synthetic spectrum. A flux column whose median is below 5 is
    taken as continuum = 1 and scaled; lines starting with # are comments."""
    data = np.loadtxt(path, usecols=(0, 1), ndmin=2, comments="#")
    wavelength, flux = data[:, 0], data[:, 1]
    if np.nanmedian(flux) < 5:
        flux = flux * 100.0
    return wavelength, flux


@dataclass
class _Normalised:
    wavelength: np.ndarray
    flux: np.ndarray
    line_list: LineList | None = None


def _normalised(spectrum) -> _Normalised:
    if isinstance(spectrum, SynthesisResult):
        return _Normalised(spectrum.wavelength, spectrum.normalised, spectrum.line_list)
    if isinstance(spectrum, (str, os.PathLike)):
        spectrum = read_spectrum(spectrum)
    if isinstance(spectrum, Spectrum):
        if spectrum.kind != "normalised":
            raise ValueError("the plot shows the normalised spectrum (SYNROT.DAT), "
                             "not the raw flux (SYNFLX.DAT)")
        return _Normalised(spectrum.wavelength, spectrum.flux)
    wavelength, flux = spectrum
    return _Normalised(np.asarray(wavelength, float), np.asarray(flux, float))


def _observed(observed) -> tuple[np.ndarray, np.ndarray]:
    if isinstance(observed, (str, os.PathLike)):
        return read_observed(observed)
    wavelength, flux = observed
    return np.asarray(wavelength, float), np.asarray(flux, float)


def _residuals(syn: _Normalised, obs_wavelength: np.ndarray, obs_flux: np.ndarray):
    """Observed minus synthetic [per cent] at the observed points inside the
    synthetic window (the synthetic grid is finer than any spectrograph's
    sampling, so linear interpolation onto it loses nothing)."""
    inside = (obs_wavelength >= syn.wavelength[0]) & (obs_wavelength <= syn.wavelength[-1])
    wl = obs_wavelength[inside]
    return wl, obs_flux[inside] - np.interp(wl, syn.wavelength, syn.flux)


def residual_rms(spectrum, observed) -> float:
    """RMS [per cent of the continuum] of observed minus synthetic over the
    window the two share. spectrum as for plot_spectrum; observed a file of
    two columns or (wavelength, flux in per cent)."""
    _, res = _residuals(_normalised(spectrum), *_observed(observed))
    if len(res) == 0:
        raise ValueError("the observed spectrum does not overlap the synthetic window")
    return float(np.sqrt(np.mean(res**2)))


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


def plot_spectrum(spectrum, output: str | os.PathLike | None = None, *,
                  lines=None, observed=None, labels: int = 10, min_depth: float = 1.0,
                  title: str | None = None, figsize: tuple[float, float] | None = None,
                  dpi: float = 100) -> Figure:
    """Plots a normalised spectrum and returns the figure; writes it to
    output (format from the suffix, e.g. .png, .pdf) when given.

    spectrum   a SynthesisResult, a Spectrum or path of "SYNROT.DAT", or
               (wavelength, per cent)
    lines      LineList or its path, for the labels; default the result's own
    observed   file of (wavelength, flux) or (wavelength, per cent): drawn
               over the synthetic one, with observed - synthetic in a panel below
    labels     how many of the strongest lines to label ("Fe I 6705.10");
               only lines at least min_depth per cent deep are labelled
    figsize    inches; default (10, 4.5), (10, 6) with an observed spectrum;
               the image is figsize * dpi pixels
    """
    syn = _normalised(spectrum)
    if isinstance(lines, (str, os.PathLike)):
        lines = read_line_list(lines)
    if lines is None:
        lines = syn.line_list
    obs = _observed(observed) if observed is not None else None

    if figsize is None:
        figsize = (10, 6) if obs is not None else (10, 4.5)
    fig = Figure(figsize=figsize, dpi=dpi)
    FigureCanvasAgg(fig)
    if obs is not None:
        ax, ax_res = fig.subplots(2, 1, sharex=True, gridspec_kw={"height_ratios": [3, 1]})
        fig.subplots_adjust(left=0.08, right=0.98, top=0.93 if title else 0.97, bottom=0.09,
                            hspace=0.05)
    else:
        ax, ax_res = fig.subplots(), None
        fig.subplots_adjust(left=0.08, right=0.98, top=0.91 if title else 0.97, bottom=0.12)

    ax.plot(syn.wavelength, syn.flux, color="C0", lw=1.0, label="synthetic")
    low = float(np.min(syn.flux))
    if obs is not None:
        owl, oflux = obs
        shown = (owl >= syn.wavelength[0]) & (owl <= syn.wavelength[-1])
        ax.plot(owl[shown], oflux[shown], color="k", lw=0.6, marker=".", ms=1.5, label="observed")
        if shown.any():
            low = min(low, float(np.min(oflux[shown])))
        rwl, res = _residuals(syn, owl, oflux)
        ax_res.plot(rwl, res, color="k", lw=0.6)
        ax_res.axhline(0.0, color="C0", lw=0.8)
        if len(res):
            rms = float(np.sqrt(np.mean(res**2)))
            ax_res.text(0.005, 0.95, f"rms {rms:.2f} %", transform=ax_res.transAxes,
                        va="top", fontsize=8)
        ax_res.set_ylabel("obs - syn [%]")
        ax_res.set_xlabel("wavelength [Å]")
        ax.legend(loc="lower right", fontsize=8)
    else:
        ax.set_xlabel("wavelength [Å]")
    ax.set_ylabel("flux [% of continuum]")
    ax.set_xlim(syn.wavelength[0], syn.wavelength[-1])
    ax.axhline(100.0, color="0.7", lw=0.6, zorder=0)
    if title:
        fig.suptitle(title, fontsize=10)

    chosen = []
    if lines is not None and labels > 0:
        # Labels are set vertically; two are kept apart by one text height
        # (plus a little), converted from pixels to Angstrom on this axis.
        axes_px = ax.get_position().width * figsize[0] * dpi
        label_px = 1.3 * LABEL_FONTSIZE * dpi / 72
        span = syn.wavelength[-1] - syn.wavelength[0]
        chosen = strongest_lines(syn.wavelength, syn.flux, lines, labels, min_depth,
                                 span * label_px / axes_px)
    bottom = low - 0.05 * (100.0 - low) - 1.0
    if chosen:
        # The spectrum keeps the lower 3/4 of the panel, the labels the rest.
        top = bottom + (101.0 - bottom) / 0.74
        mark = ax.get_xaxis_transform()  # x in Angstrom, y in axes fraction
        for line, _ in chosen:
            ax.plot([line.wavelength] * 2, [0.755, 0.785], transform=mark, color="0.3", lw=0.7)
            ax.text(line.wavelength, 0.795, line.label, transform=mark, rotation=90,
                    ha="center", va="bottom", fontsize=LABEL_FONTSIZE)
    else:
        top = 101.0 + 0.05 * (100.0 - bottom)
    ax.set_ylim(bottom, top)

    if output is not None:
        fig.savefig(output, dpi=dpi)
    return fig
