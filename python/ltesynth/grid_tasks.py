"""The work of a grid, as run on a worker (or a thread of this process):
the points that share one synthesis, computed together.

Points that differ only in their broadening share the spectrum before it,
so each such group is synthesised once and broadened once per point:
classic spectra from the raw flux and the continuum value, as
ltesynth.broaden does (the same bytes as a run given those keywords), full
ones from the unbroadened spectrum of a prepared run computed beyond the
window by the widest broadening's reach. A run the program refuses or cannot
complete comes back as its message, the result of its points; the worker
itself is fine and goes on with the next.
"""

from __future__ import annotations

from collections.abc import Callable

import numpy as np

from . import _core

__all__ = ["classic_group", "full_group", "synthesize_point"]


def _error(e: Exception) -> dict:
    return {"error": f"{type(e).__name__}: {e}"}


def synthesize_point(model_text: bytes, lines_text: bytes, lines_name: str, abundance_text: bytes,
                     threads: int, broadening: dict | None = None) -> dict:
    """One classic spectrum; broadening (the core's settings) replaces the
    model's Gaussian."""
    try:
        core = _core.synthesize(abundance_text, model_text, lines_text, lines_name, threads,
                                broadening)
    except Exception as e:  # noqa: BLE001 - whatever it is, the point records it
        return _error(e)
    return {"wavelength": core["wavelength"], "normalised": core["normalised"],
            "raw_flux": core["raw_flux"], "continuum_flux": core["continuum_flux"]}


def classic_group(point: Callable[..., dict], model_text: bytes, lines_text: bytes,
                  lines_name: str, abundance_text: bytes, threads: int,
                  broadenings: list[dict | None]) -> list[dict]:
    """The classic points of one model, offsets and vmac, one per broadening
    (None: the model's Gaussian, the only one then): the first run by
    point (synthesize_point), the others broadened anew from its raw flux."""
    first = point(model_text, lines_text, lines_name, abundance_text, threads, broadenings[0])
    results = [first]
    for settings in broadenings[1:]:
        if "error" in first:
            results.append(first)
            continue
        # The run normalises by its continuum flux at the window middle: the
        # continuum is that one value at every point.
        continuum = np.full(len(first["raw_flux"]), float(first["continuum_flux"]))
        try:
            core = _core.broaden(first["wavelength"], first["raw_flux"], continuum, **settings)
        except Exception as e:  # noqa: BLE001
            results.append(_error(e))
            continue
        results.append(dict(first, normalised=core["normalised_percent"]))
    return results


def full_group(model_name: str, model_text: bytes, lines_name: str, lines_text: bytes,
               options: dict, broadenings: list[dict | None]) -> list[dict]:
    """The full-setting points of one model and composition, one per
    broadening: the run prepared once (options: window, offsets, metallicity,
    extra, threads), its unbroadened spectrum computed once and broadened
    for each point. The warnings (lines not synthesised) come with each."""
    try:
        run = _core.FullRun.from_texts(model_name, model_text, lines_name, lines_text, options)
        raw = run.spectrum({}, None)
    except Exception as e:  # noqa: BLE001
        return [_error(e)] * len(broadenings)
    results = []
    for settings in broadenings:
        try:
            d = run.finish(raw, settings)
        except Exception as e:  # noqa: BLE001
            results.append(_error(e))
            continue
        results.append({"wavelength": d["wavelength"], "normalised": d["normalised"],
                        "flux": d["flux"], "continuum": d["continuum"],
                        "warnings": list(d["warnings"])})
    return results
