"""Titles, notes and legend names of a plot, from what is known of the runs
behind its spectra: model, line list, abundance offsets, broadening."""

from __future__ import annotations

import os
from dataclasses import dataclass

from .formats import (
    ELEMENT_SYMBOLS, Abundances, LineList, Model, read_abundances, read_model,
)
from .model_title import stellar_parameters

__all__ = ["Description", "describe", "describe_files", "headings"]


@dataclass(frozen=True)
class Description:
    """What is known of one run; None where it is not."""

    model: str | None = None        # the model's title, else its file name
    parameters: str | None = None   # "Teff 5777 K, log g 4.44, [M/H] +0.00" as the title states
    line_list: str | None = None    # its file name
    offsets: str | None = None      # "Fe +0.10, Mg +0.20", or "reference"
    vmac: str | None = None         # "vmac 3.0 km/s"


def _offsets_text(offsets: dict[str, float]) -> str:
    if not offsets:
        return "reference abundances"
    return "offsets " + ", ".join(f"{symbol} {value:+.2f}" for symbol, value in offsets.items())


def _model_fields(title: str, name: str | None) -> tuple[str | None, str | None]:
    title = title.strip()
    parameters = str(stellar_parameters(title)) if title else ""
    return (title or name), (parameters or None)


def describe(inputs) -> Description:
    """From a synthesis result's inputs (RunInputs)."""
    model, parameters = _model_fields(inputs.model_title, os.path.basename(inputs.model))
    return Description(model, parameters, os.path.basename(inputs.line_list),
                       _offsets_text(inputs.offsets), f"vmac {inputs.vmac:.1f} km/s")


def describe_files(model, abundances, lines, spectrum_path: str | None) -> Description | None:
    """For a spectrum file: from the inputs given, else from the files the
    console program read beside it ("MODEL.DAT", "ELMNT.txt" in its folder)."""
    folder = os.path.dirname(spectrum_path) if spectrum_path else None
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
        fields["vmac"] = f"vmac {m.vmac:.1f} km/s"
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
        if "vmac" in common:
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
