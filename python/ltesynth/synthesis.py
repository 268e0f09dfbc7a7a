"""One synthesis from Python: inputs as files or objects, results as arrays."""

from __future__ import annotations

import os
from collections.abc import Iterable, Mapping
from functools import cached_property
from pathlib import Path

import numpy as np

from . import _core
from .formats import Abundances, InputError, LineList, Model, _decode, _encode, _load, read_model

__all__ = ["SynthesisResult", "synthesize"]


def _is_path(value: object) -> bool:
    return isinstance(value, (str, os.PathLike))


class SynthesisResult:
    """What one run gives.

    wavelength      grid points [A], 0.01 A apart, over the line-list window
    raw_flux        emergent flux / (2 pi) per unit frequency, before broadening
    normalised      the broadened spectrum in per cent of the continuum
    continuum_flux  continuum flux at the window middle (units of raw_flux)
    log             the run's log
    raw_flux_file, normalised_file
                    the texts of "SYNFLX.DAT" and "SYNROT.DAT" as the console
                    program writes them ("SYNFLX.DAT" is empty when the run
                    could not complete the raw flux)
    line_list       the line list of the run, for labelling plots
    """

    def __init__(self, core: dict, line_list: LineList | tuple[str, bytes]):
        self.wavelength: np.ndarray = core["wavelength"]
        self.raw_flux: np.ndarray = core["raw_flux"]
        self.normalised: np.ndarray = core["normalised"]
        self.continuum_flux: float = core["continuum_flux"]
        self.log: str = _decode(core["log"])
        self.raw_flux_file: str = _decode(core["raw_flux_file"])
        self.normalised_file: str = _decode(core["normalised_file"])
        self._line_list = line_list

    @cached_property
    def line_list(self) -> LineList:
        if isinstance(self._line_list, LineList):
            return self._line_list
        name, data = self._line_list
        return LineList.from_text(data, name)

    def write(self, directory: str | os.PathLike = ".") -> None:
        """Writes "SYNROT.DAT" (and "SYNFLX.DAT" when there is one) into directory."""
        directory = Path(directory)
        if self.raw_flux_file:
            (directory / "SYNFLX.DAT").write_bytes(_encode(self.raw_flux_file))
        (directory / "SYNROT.DAT").write_bytes(_encode(self.normalised_file))

    def plot(self, output=None, **options):
        """plot_spectrum(self, output, **options), labelled from this run's line list."""
        from .plotting import plot_spectrum
        return plot_spectrum(self, output, **options)

    def __repr__(self) -> str:
        return (f"SynthesisResult({len(self.wavelength)} points, "
                f"{self.wavelength[0]:.2f}-{self.wavelength[-1]:.2f} A)")


def synthesize(model: str | os.PathLike | Model,
               line_list: str | os.PathLike | LineList,
               abundances: str | os.PathLike | Abundances | Mapping | Iterable[float] | None = None,
               vmac: float | None = None, *, threads: int = 0) -> SynthesisResult:
    """Computes the spectrum of a model atmosphere over the window of a line list.

    model, line_list and abundances are each a file path in the program's
    format or an object (Model, LineList; Abundances, a dict {Z or symbol:
    offset in dex} or 82 offsets). abundances=None is the reference mixture.
    A model file of another program (MARCS, .krz) is converted as read_model
    converts it; a line list of another program is read with
    read_line_list(path, window=...) first, since it needs a window.
    vmac [km/s] replaces the model's broadening velocity. threads is the
    number of threads of the opacity stage (0: all cores).

    Every call is an independent run. A file the program refuses raises
    InputError (a ValueError), a run that cannot be completed RunError (a
    RuntimeError), each with the message the console program prints. Objects
    are written in the file layout first, so their values count with the
    decimals of the files.
    """
    # Files go to the core as they are, named as the console program names
    # them, so both read the same bytes and word their messages alike; they
    # are opened in the console's order.
    if _is_path(abundances):
        abundance_text = _load(abundances)
    else:
        abundance_text = _encode(Abundances.coerce(abundances).to_text())

    if _is_path(model):
        model_text = _load(model)
        if _core.detect_model_format(os.fspath(model), model_text) not in (None, "classic"):
            model = read_model(model)
        elif vmac is not None:
            model = Model.from_text(model_text, "MODEL.DAT")
    if isinstance(model, Model):
        if vmac is not None:
            model = model.copy()
            model.vmac = vmac
        model_text = _encode(model.to_text())
    elif not _is_path(model):
        raise TypeError(f"model must be a file path or a Model, not {type(model).__name__}")

    if _is_path(line_list):
        name = os.fspath(line_list)
        lines_text = _load(line_list)
        chosen = _core.detect_line_format(name, lines_text)
        if chosen not in (None, "classic"):
            raise InputError(f"{name}: a {chosen} line list is synthesised for a window; read it "
                             f"with ltesynth.read_line_list(path, window=(start, end)) first")
        lines_source: LineList | tuple[str, bytes] = (name, lines_text)
    elif isinstance(line_list, LineList):
        name = "line list"
        lines_text = _encode(line_list.to_text())
        lines_source = line_list
    else:
        raise TypeError(f"line_list must be a file path or a LineList, not {type(line_list).__name__}")

    core = _core.synthesize(abundance_text, model_text, lines_text, name, threads)
    return SynthesisResult(core, lines_source)
