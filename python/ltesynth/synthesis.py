"""One synthesis from Python: inputs as files or objects, results as arrays."""

from __future__ import annotations

import math
import os
import warnings
from collections.abc import Iterable, Mapping
from dataclasses import dataclass, field
from functools import cached_property
from pathlib import Path

import numpy as np

from . import _core
from ._core import InputError, RunError
from .formats import (
    ELEMENT_SYMBOLS, Abundances, Line, LineList, Model, _decode, _encode, _load, read_model,
)

__all__ = ["RunInputs", "SynthesisResult", "SynthesisWarning", "synthesize"]

# The names under which the core reads the model and the offsets (those of
# the console program's run directory); messages about them are given the
# user's names instead.
_CORE_MODEL_NAME = "MODEL.DAT"
_CORE_ABUNDANCES_NAME = "ELMNT.txt"

# Speed of light [km/s] as the program takes it for the broadening, whose
# velocity it refuses at or above it.
_C_BROADENING = 299793.0


def _is_path(value: object) -> bool:
    return isinstance(value, (str, os.PathLike))


class SynthesisWarning(UserWarning):
    """Something a run does without an error but not as asked: line records
    it leaves out, abundance offsets that change nothing, a broadening
    Gaussian that scales the spectrum, a value rounded to the decimals of
    its file. The spectrum is the one the console program computes from the
    same files; the warning says what it does not hold."""


@dataclass
class RunInputs:
    """What a run was given, for titles and notes: the model (its path or
    "Model object") and title, the line list (path or "LineList object"),
    the abundance offsets (path or None) and those that are not zero
    {symbol: dex}, and the broadening velocity used [km/s]."""

    model: str
    model_title: str
    line_list: str
    abundances: str | None
    offsets: dict[str, float] = field(default_factory=dict)
    vmac: float = math.nan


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
    line_list       the lines the run synthesised (verdict "kept"), as it
                    read them, for labelling plots
    dropped_lines   the line records it left out, each with its verdict
                    (why): "element not synthesised", "ionisation stage
                    above II", "list full (999 lines)"
    warnings        what the run did silently (see SynthesisWarning), also
                    given as warnings when the run was made
    inputs          RunInputs: names of the inputs, offsets and vmac
    """

    def __init__(self, core: dict, line_list: tuple[str, bytes], inputs: RunInputs | None = None,
                 source: LineList | None = None, warnings: list[str] | None = None):
        self.wavelength: np.ndarray = core["wavelength"]
        self.raw_flux: np.ndarray = core["raw_flux"]
        self.normalised: np.ndarray = core["normalised"]
        self.continuum_flux: float = core["continuum_flux"]
        self.log: str = _decode(core["log"])
        self.raw_flux_file: str = _decode(core["raw_flux_file"])
        self.normalised_file: str = _decode(core["normalised_file"])
        self.inputs = inputs
        self.warnings: list[str] = list(warnings or [])
        self._line_list = line_list  # (name, text) the run read
        self._source = source        # the LineList object given, if any

    @cached_property
    def _records(self) -> LineList:
        """Every record of the list the run read, with its verdict; lines
        of a LineList given keep its records as read (source, notes)."""
        name, data = self._line_list
        records = LineList.from_text(data, name)
        if self._source is not None and len(self._source.lines) == len(records.lines):
            for line, original in zip(records.lines, self._source.lines):
                line.source, line.notes = original.source, list(original.notes)
        return records

    @cached_property
    def line_list(self) -> LineList:
        r = self._records
        return LineList(r.window, [ln for ln in r.lines if ln.verdict == _core.VERDICT_KEPT],
                        r.title, r.velocity)

    @cached_property
    def dropped_lines(self) -> list[Line]:
        return [ln for ln in self._records.lines if ln.verdict != _core.VERDICT_KEPT]

    def write(self, directory: str | os.PathLike = ".") -> None:
        """Writes "SYNROT.DAT" (and "SYNFLX.DAT" when there is one) into directory."""
        directory = Path(directory)
        if self.raw_flux_file:
            (directory / "SYNFLX.DAT").write_bytes(_encode(self.raw_flux_file))
        (directory / "SYNROT.DAT").write_bytes(_encode(self.normalised_file))

    def plot(self, output=None, **options):
        """plot_spectrum(self, output, **options), labelled from this run's line list."""
        from .plotting import plot_spectrum  # matplotlib only when a plot is made
        return plot_spectrum(self, output, **options)

    def __repr__(self) -> str:
        return (f"SynthesisResult({len(self.wavelength)} points, "
                f"{self.wavelength[0]:.2f}-{self.wavelength[-1]:.2f} A)")


# ---------------------------------------------------------------- arguments

def renamed_message(message: str, names: dict[str, str]) -> str:
    """A message of the core with the file it starts with (MODEL.DAT,
    ELMNT.txt: the names of the console program's run directory, which the
    user may never have seen) replaced by the user's path or keyword."""
    for core_name, user_name in names.items():
        for sep in (":", ","):
            if message.startswith(core_name + sep):
                return user_name + message[len(core_name):]
    return message


def core_names(model: str, abundances: str) -> dict[str, str]:
    """{the core's name: the user's} for renamed_message."""
    return {_CORE_MODEL_NAME: model, _CORE_ABUNDANCES_NAME: abundances}


def _renamed(error: Exception, names: dict[str, str]) -> Exception:
    return type(error)(renamed_message(str(error), names))


def _check_vmac(vmac: object) -> float:
    if isinstance(vmac, bool) or not isinstance(vmac, (int, float, np.integer, np.floating)):
        raise TypeError(f"vmac must be a number [km/s], not {type(vmac).__name__}")
    value = float(vmac)
    if not (0.0 <= value < _C_BROADENING):
        raise InputError(f"vmac = {value!r} km/s: the broadening velocity must be at least 0 "
                         f"and below the speed of light, {_C_BROADENING:.0f} km/s")
    return value


def _check_threads(threads: object) -> int:
    if isinstance(threads, bool) or not isinstance(threads, (int, np.integer)):
        raise TypeError(f"threads must be an integer, not {type(threads).__name__}")
    if threads < 0:
        raise InputError(f"threads = {threads}: expected 0 (all cores) or a positive number")
    return int(threads)


def _rounding_warning(keyword: str, file: str, rounded: list[str]) -> list[str]:
    """One sentence for the values of an object that its file rounds."""
    if not rounded:
        return []
    shown = "; ".join(rounded[:3])
    more = f"; and {len(rounded) - 3} more" if len(rounded) > 3 else ""
    return [f"{keyword}: {file} holds fewer decimals than given, so the run uses "
            f"{len(rounded)} rounded value{'s' if len(rounded) > 1 else ''}: {shown}{more}"]


def _model_input(model, vmac: float | None) -> tuple[bytes, Model, str, list[str]]:
    """The text of the model for the core, the model as read, its name for
    messages, and what its file rounds."""
    if _is_path(model):
        name = os.fspath(model)
        text = _load(model)
        if _core.detect_model_format(name, text) not in (None, "classic"):
            read = read_model(model)  # another program's model, converted
        else:
            read = Model.from_text(text, name)  # refused here, naming the user's file
            if vmac is None:
                return text, read, name, []  # the file's own bytes, as the console reads them
    elif isinstance(model, Model):
        name = "model (a Model, as MODEL.DAT)"
        read = model
    else:
        raise TypeError(f"model must be a file path or a Model, not {type(model).__name__}")
    notes = []
    if vmac is not None:
        read = read.copy()
        read.vmac = vmac
        written = _core.edit_f(vmac, 10, 1).strip()
        if abs(float(written) - vmac) > 1e-7:
            notes.append(f"vmac: MODEL.DAT holds one decimal of the broadening velocity, so the "
                         f"run uses {written} km/s for the {vmac!r} given")
    rounded: list[str] = []
    try:
        text = _encode(read.to_text(rounded))
    except ValueError as e:
        raise InputError(f"model: {e}") from None
    if vmac is not None:  # said above, by its keyword
        rounded = [r for r in rounded if not r.startswith("the broadening velocity")]
    return text, read, name, notes + _rounding_warning("model", "MODEL.DAT", rounded)


def _abundance_input(abundances) -> tuple[bytes, Abundances, str, list[str]]:
    if _is_path(abundances):
        name = os.fspath(abundances)
        text = _load(abundances)
        return text, Abundances.from_text(text, name), name, []
    name = "abundances (as ELMNT.txt)"
    try:
        offsets = Abundances.coerce(abundances)
        rounded: list[str] = []
        text = _encode(offsets.to_text(rounded))
        return text, offsets, name, _rounding_warning("abundances", "ELMNT.txt", rounded)
    except (KeyError, ValueError) as e:
        reason = e.args[0] if isinstance(e, KeyError) and e.args else e
        raise InputError(f"abundances: {reason}") from None
    except TypeError as e:
        raise TypeError(f"abundances: {e}") from None


def _line_list_input(line_list) -> tuple[bytes, str, LineList | None, list[str]]:
    """The text of the line list for the core, its name for messages, the
    list written (for a LineList given) and what its file rounds."""
    if _is_path(line_list):
        name = os.fspath(line_list)
        text = _load(line_list)
        chosen = _core.detect_line_format(name, text)
        if chosen not in (None, "classic"):
            raise InputError(f"{name}: a {chosen} line list is synthesised for a window; read it "
                             f"with ltesynth.read_line_list(path, window=(start, end)) first")
        return text, name, None, []
    if isinstance(line_list, LineList):
        try:
            # A list of another format is converted first; its rounding is
            # the conversion's rule (docs/file-formats.md), not told here.
            rounded: list[str] = []
            if line_list.format == "classic":
                written = line_list
                text = _encode(written.to_text(rounded))
            else:
                written = line_list.classic()
                text = _encode(written.to_text())
        except ValueError as e:
            raise InputError(f"line_list: {e}") from None
        return (text, "line_list (a LineList)", written,
                _rounding_warning("line_list", "the line-list file", rounded))
    raise TypeError(f"line_list must be a file path or a LineList, not {type(line_list).__name__}")


def synthesize(model: str | os.PathLike | Model,
               line_list: str | os.PathLike | LineList,
               abundances: str | os.PathLike | Abundances | Mapping | Iterable[float] | None = None,
               vmac: float | None = None, *, threads: int = 0,
               macroturbulence: float | tuple[float, float] | None = None,
               radial_fraction: float | None = None, vsini: float | None = None,
               limb_darkening: float | None = None, resolution: float | None = None,
               fwhm: float | None = None, fwhm_kms: float | None = None,
               physics: str = "classic", window: tuple[float, float] | None = None,
               **full_options):
    """Computes the spectrum of a model atmosphere over the window of a line list.

    model, line_list and abundances are each a file path in the program's
    format or an object (Model, LineList; Abundances, a dict {Z or symbol:
    offset in dex} or 82 offsets). abundances=None is the reference mixture.
    A model file of another program (MARCS, .krz) is converted as read_model
    converts it; a line list of another program is read with
    read_line_list(path, window=...) first, since it needs a window.
    vmac [km/s] replaces the model's broadening velocity, the width of the
    run's Gaussian. threads is the number of threads of the opacity stage
    (0: all cores).

    The broadening an observer applies, as the console options --vmac,
    --vmac-radial/--vmac-tangential, --radial-fraction, --vsini,
    --limb-darkening, --resolution, --fwhm and --fwhm-kms (same run, same
    bytes); any of them replaces the Gaussian of the model's velocity:
    macroturbulence  radial-tangential zeta [km/s]; a pair (zeta_R, zeta_T)
                     gives the two parts apart
    radial_fraction  A_R, the share of the radial part (default 0.5)
    vsini            rotation v sin i [km/s]
    limb_darkening   linear coefficient of the rotation profile (default 0.6)
    resolution       resolving power R of the instrument (FWHM = lambda / R),
                     or instead fwhm [A] or fwhm_kms [km/s]
    The normalised spectrum is then the raw flux and the continuum broadened
    alike, divided (docs/broadening.md); ltesynth.broaden(result, ...)
    broadens the same result again with other values.

    physics="full" computes the spectrum with every element and the physics
    at every wavelength instead (ltesynth.full.synthesize_full: model and
    line list in any format, window=(start, end), abundances as offsets on
    Asplund et al. 2009, a table file or "model"; returns a FullResult).

    Every call is an independent run. Input the program refuses raises
    InputError (a ValueError), a run that cannot be completed RunError (a
    RuntimeError), with the message the console program prints, naming the
    file given (or the keyword: "model", "abundances", "vmac", ...).
    Objects are written in the file layout first, so their values count
    with the decimals of the files.
    """
    if physics == "full":
        # Every element, physics at every wavelength (ltesynth.full).
        from .full import synthesize_full
        if vmac is not None:
            raise InputError("vmac: the full setting has no Gaussian of the model's velocity; "
                             "use macroturbulence=, vsini=, resolution=")
        return synthesize_full(model, line_list, window, abundances=abundances,
                               macroturbulence=macroturbulence, radial_fraction=radial_fraction,
                               vsini=vsini, limb_darkening=limb_darkening, resolution=resolution,
                               fwhm=fwhm, fwhm_kms=fwhm_kms, threads=threads, **full_options)
    if physics != "classic":
        raise InputError(f"physics: 'classic' or 'full', not {physics!r}")
    if window is not None or full_options:
        names = ", ".join(["window"] * (window is not None) + sorted(full_options))
        raise InputError(f"{names}: only with physics=\"full\" (the classic run takes its "
                         f"window from the line list)")
    if vmac is not None:
        vmac = _check_vmac(vmac)
    threads = _check_threads(threads)
    # Files are opened in the console's order: offsets, model, line list.
    abundance_text, offsets, abundance_name, rounded = _abundance_input(abundances)
    model_text, read_model, model_name, model_rounded = _model_input(model, vmac)
    lines_text, lines_name, lines_written, lines_rounded = _line_list_input(line_list)

    broadening = _broadening_settings(macroturbulence, radial_fraction, vsini, limb_darkening,
                                      resolution, fwhm, fwhm_kms)
    names = core_names(model_name, abundance_name)
    try:
        core = _core.synthesize(abundance_text, model_text, lines_text, lines_name, threads,
                                broadening)
        silent = _core.run_warnings(abundance_text, model_text, lines_text, lines_name,
                                    broadening)
    except (InputError, RunError) as e:
        raise _renamed(e, names) from None
    # The model's one warning is about its broadening velocity: the keyword
    # when it was given.
    said_names = core_names("vmac" if vmac is not None else model_name, abundance_name)
    said = (rounded + model_rounded + lines_rounded
            + [renamed_message(w, said_names) for w in silent])
    for message in said:
        warnings.warn(message, SynthesisWarning, stacklevel=2)
    inputs = RunInputs(
        model=model_name if _is_path(model) else "Model object",
        model_title=read_model.title,
        line_list=lines_name if _is_path(line_list) else "LineList object",
        abundances=abundance_name if _is_path(abundances) else None,
        offsets={ELEMENT_SYMBOLS[z + 1]: float(v) for z, v in enumerate(offsets.offsets) if v},
        vmac=read_model.vmac)
    return SynthesisResult(core, (lines_name, lines_text), inputs, lines_written, said)


def _broadening_settings(macroturbulence, radial_fraction, vsini, limb_darkening, resolution,
                         fwhm, fwhm_kms) -> dict | None:
    """The keywords of synthesize as the core's broadening settings, None
    when none is given (the run's own Gaussian). The rules of the console
    options: a limb-darkening coefficient needs a v sin i, a radial fraction
    a macroturbulence; the core checks the values."""
    if limb_darkening is not None and vsini is None:
        raise ValueError("limb_darkening needs vsini (it shapes the rotation profile)")
    if radial_fraction is not None and macroturbulence is None:
        raise ValueError("radial_fraction needs macroturbulence")
    from .full import broadening_settings
    return broadening_settings(macroturbulence, radial_fraction, vsini, limb_darkening,
                               resolution, fwhm, fwhm_kms)
