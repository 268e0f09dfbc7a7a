"""The plot of a fit: per window the observed spectrum, the best fit and the
fitted continuum, and below it the residuals with the +-1 sigma band; the
pixels left out of the fit are shaded."""

from __future__ import annotations

import math
import os

import numpy as np

__all__ = ["plot_fit"]


def _masked_spans(wavelength: np.ndarray, fitted: np.ndarray) -> list[tuple[float, float]]:
    """Runs of pixels not fitted, as wavelength spans (half a pixel wider)."""
    spans = []
    out = ~fitted
    if not out.any():
        return spans
    step = np.median(np.diff(wavelength)) if wavelength.size > 1 else 0.01
    edges = np.flatnonzero(np.diff(np.concatenate([[0], out.astype(int), [0]])))
    for a, b in zip(edges[::2], edges[1::2]):
        spans.append((wavelength[a] - step / 2, wavelength[b - 1] + step / 2))
    return spans


def _title(result) -> str:
    shown = [p for p in result.parameters.values()
             if p.free and not p.name.startswith("continuum")]
    parts = []
    for p in shown:
        if p.abundance is not None:
            label = "[M/H]" if p.name == "metals" else f"A({p.name})"
            parts.append(f"{label} = {p.abundance:.3f} ± {p.abundance_uncertainty:.3f}")
        else:
            parts.append(f"{p.name} = {p.value:.3g} ± {p.uncertainty:.2g} {p.unit}".rstrip())
    lines = []
    while parts:
        lines.append(", ".join(parts[:4]))
        parts = parts[4:]
    lines.append(f"χ²/dof = {result.reduced_chi2:.3f}"
                 + (" (uncertainties scaled)" if result.errors_scaled else "")
                 + ("" if result.converged else "  — NOT CONVERGED"))
    return "\n".join(lines)


def plot_fit(result, output: str | os.PathLike | None = None, *, dpi: float = 100,
             width: float = 11.0):
    """Draws the fit; writes output (format from its suffix) when given.
    Returns the matplotlib figure."""
    import matplotlib
    if output is not None and os.environ.get("MPLBACKEND") is None:
        matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    n = len(result.windows)
    fig, axes = plt.subplots(2 * n, 1, figsize=(width, 4.2 * n + 0.8), squeeze=False,
                             gridspec_kw={"height_ratios": [3, 1] * n})
    for k, w in enumerate(result.windows):
        ax, rax = axes[2 * k, 0], axes[2 * k + 1, 0]
        spans = _masked_spans(w.wavelength, w.fitted)
        for a, b in spans:
            for target in (ax, rax):
                target.axvspan(a, b, color="0.88", lw=0, zorder=0)
        ax.plot(w.wavelength, w.observed, color="k", lw=0.8, label="observed")
        ax.plot(w.wavelength, w.model, color="tab:red", lw=1.0, label="best fit")
        ax.plot(w.wavelength, w.continuum, color="tab:blue", lw=0.8, ls="--",
                label="fitted continuum")
        ax.set_xlim(w.start, w.end)
        ax.set_ylabel("flux / continuum")
        ax.set_title(f"window {k}: {w.start:.2f}–{w.end:.2f} Å ({int(w.fitted.sum())} pixels "
                     f"fitted" + (", grey: left out)" if spans else ")"), fontsize=9)
        if k == 0:
            ax.legend(loc="lower left", fontsize=8, ncol=3)
        resid = w.observed - w.model
        rax.fill_between(w.wavelength, -w.sigma, w.sigma, color="tab:green", alpha=0.25, lw=0,
                         label="±1σ")
        rax.plot(w.wavelength, resid, color="k", lw=0.6)
        rax.axhline(0.0, color="tab:red", lw=0.8)
        rax.set_xlim(w.start, w.end)
        limit = np.nanpercentile(np.abs(resid[w.fitted]), 99.5) if w.fitted.any() else 0.05
        limit = max(float(limit) * 1.3, float(np.nanmedian(w.sigma)) * 3, 1e-3)
        if math.isfinite(limit):
            rax.set_ylim(-limit, limit)
        rax.set_ylabel("obs − fit")
        rax.text(0.99, 0.95, f"rms {w.rms:.4f}", transform=rax.transAxes, ha="right",
                 va="top", fontsize=8)
    axes[-1, 0].set_xlabel("wavelength [Å]")
    fig.suptitle(_title(result), fontsize=9)
    fig.tight_layout()
    if output is not None:
        fig.savefig(output, dpi=dpi)
        plt.close(fig)
    return fig
