"""Titles, notes and legend names of a plot, from what is known of the runs
behind its spectra: model, line list, abundance offsets, broadening."""

from __future__ import annotations

import os
from dataclasses import dataclass

from . import _core
from .formats import (
    ELEMENT_SYMBOLS, Abundances, LineList, Model, read_abundances, read_model,
)
from .model_title import stellar_parameters

__all__ = ["Description", "broadening_of_log", "describe", "describe_files", "headings"]

# A mixture is named after Asplund et al. (2009) when the offsets bring the
# elements the program synthesises to their values to this [dex] (the
# offsets file holds 0.01 dex), all but at most this many.
_MIXTURE_TOLERANCE = 0.005
_MIXTURE_EXCEPTIONS = 3


@dataclass(frozen=True)
class Description:
    """What is known of one run; None where it is not."""

    model: str | None = None        # the model's title, else its file name
    parameters: str | None = None   # "Teff 5777 K, log g 4.44, [M/H] +0.00" as the title states
    line_list: str | None = None    # its file name
    offsets: str | None = None      # "Fe +0.10, Mg +0.20", or "reference"
    vmac: str | None = None         # "vmac 3.0 km/s" (the Gaussian), or the kernels instead


def _offsets_text(offsets: dict[str, float]) -> str:
    """The abundances of a run: "reference abundances", "Asplund et al.
    2009 abundances" (with the elements that differ, "but A(Fe) = 7.60"),
    or the offsets themselves. Offsets of elements that no line of the
    run can have do not count."""
    if not offsets:
        return "reference abundances"
    reference = _core.REFERENCE_LOG_ABUNDANCES
    solar = _core.SOLAR_LOG_ABUNDANCES_A09
    treated = _core.TREATED_ELEMENTS
    log_eps = {z: reference[z - 1] + offsets.get(ELEMENT_SYMBOLS[z], 0.0) for z in treated}
    differing = [z for z in treated if abs(log_eps[z] - solar[z - 1]) > _MIXTURE_TOLERANCE]
    if len(differing) <= _MIXTURE_EXCEPTIONS:
        text = "Asplund et al. 2009 abundances"
        if differing:
            text += " but " + ", ".join(f"A({ELEMENT_SYMBOLS[z]}) = {log_eps[z]:.2f}"
                                        for z in differing)
        return text
    return "offsets " + ", ".join(f"{symbol} {value:+.2f}" for symbol, value in offsets.items())


def broadening_of_log(log: str) -> str | None:
    """The broadening that replaced the Gaussian of the model's velocity,
    as the run's log names it ("radial-tangential 3.50 km/s, v sin i 1.90
    km/s (limb darkening 0.60), resolving power 70000"); None when the run
    used that Gaussian."""
    marker = " BROADENING: "
    for record in log.splitlines():
        if record.startswith(marker):
            return record[len(marker):].split("; replaces", 1)[0].strip()
    return None


def _broadening_text(vmac: float, log: str | None) -> str:
    replaced = broadening_of_log(log) if log else None
    return replaced if replaced else f"vmac {vmac:.1f} km/s"


def _model_fields(title: str, name: str | None) -> tuple[str | None, str | None]:
    title = title.strip()
    parameters = str(stellar_parameters(title)) if title else ""
    return (title or name), (parameters or None)


def describe(inputs, log: str | None = None) -> Description:
    """From a synthesis result's inputs (RunInputs) and its log."""
    model, parameters = _model_fields(inputs.model_title, os.path.basename(inputs.model))
    return Description(model, parameters, os.path.basename(inputs.line_list),
                       _offsets_text(inputs.offsets), _broadening_text(inputs.vmac, log))


def describe_files(model, abundances, lines, spectrum_path: str | None) -> Description | None:
    """For a spectrum file: from the inputs given, else from the files the
    console program read beside it ("MODEL.DAT", "ELMNT.txt" in its folder);
    the broadening from the model, or from the log beside the spectrum
    ("log.txt") when the run replaced the model's Gaussian."""
    folder = os.path.dirname(spectrum_path) if spectrum_path is not None else None
    if model is None and folder is not None and os.path.isfile(os.path.join(folder, "MODEL.DAT")):
        model = os.path.join(folder, "MODEL.DAT")
    if abundances is None and folder is not None and \
            os.path.isfile(os.path.join(folder, "ELMNT.txt")):
        abundances = os.path.join(folder, "ELMNT.txt")
    if model is None and abundances is None and lines is None:
        return None
    fields: dict[str, str | None] = {}
    if model is not None:
        m = model if isinstance(model, Model) else read_model(model)
        name = None if isinstance(model, Model) else os.path.basename(os.fspath(model))
        fields["model"], fields["parameters"] = _model_fields(m.title, name)
        log = None
        if folder is not None and os.path.isfile(os.path.join(folder, "log.txt")):
            with open(os.path.join(folder, "log.txt"), "rb") as f:
                log = f.read().decode("utf-8", errors="replace")
        fields["vmac"] = _broadening_text(m.vmac, log)
    if abundances is not None:
        a = abundances if isinstance(abundances, (Abundances, dict)) else read_abundances(abundances)
        a = Abundances.coerce(a)
        fields["offsets"] = _offsets_text(
            {ELEMENT_SYMBOLS[z + 1]: float(v) for z, v in enumerate(a.offsets) if v})
    if lines is not None:
        fields["line_list"] = ("LineList object" if isinstance(lines, LineList)
                               else os.path.basename(os.fspath(lines)))
    return Description(**fields)


def headings(curves, title: str | None, note: bool, rv: float):
    """(title, note, legend names): the title names the model and line
    list, the note abundances, broadening and the model's parameters; where
    the spectra differ in one of these, it goes into their legend names."""
    described = [c.description for c in curves]
    fields = ("model", "line_list", "parameters", "offsets", "vmac")
    common: dict[str, str] = {}
    differing: list[str] = []
    for name in fields:
        values = {getattr(d, name) if d else None for d in described}
        if len(values) == 1:
            value = values.pop()
            if value is not None:
                common[name] = value
        elif name != "parameters":  # the model already tells them apart
            differing.append(name)

    if title is None:
        parts = [common.get("model"), common.get("line_list")]
        title = " · ".join(p for p in parts if p) or None
    note_parts = []
    if note:
        note_parts = [common.get(k) for k in ("parameters", "offsets", "vmac")]
        if common.get("vmac", "").startswith("vmac "):
            note_parts[-1] = f"Gaussian broadening {common['vmac']}"
        if rv:
            note_parts.append(f"observed shifted by rv = {rv:+.2f} km/s")
    subheading = " · ".join(p for p in note_parts if p) or None

    names = []
    for k, (curve, d) in enumerate(zip(curves, described)):
        name = curve.name
        if name is None and d is not None and differing:
            name = ", ".join(getattr(d, f) for f in differing if getattr(d, f)) or None
        if name is None:
            name = curve.path or ("synthetic" if len(curves) == 1 else f"synthetic {k + 1}")
        names.append(name)
    return title, subheading, names
