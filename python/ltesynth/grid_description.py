"""A grid of spectra as described in TOML, read and checked.

Paths are relative to the description file:

    physics = "classic"                  # optional: "classic" (default) or "full"
    line_list = "lines.lst"
    window = [6710.0, 6711.0]            # optional: default the line list's window
    abundances = "ELMNT.txt"             # optional: offsets every point starts from
    models = ["sun/MODEL.DAT", "models/", "more/*.mod"]  # files, folders, patterns
    vmac = [1.0, 3.0]                    # optional [km/s]: default each model's own

    [offsets]                            # optional axes of offsets [dex], added up
    metals = [-0.5, 0.0, 0.5]            # every element with Z > 2
    Mg = [0.0, 0.2]                      # one element, by symbol or by Z ("12")

Broadening as observers apply it, each key a number or a list (an axis):
macroturbulence (radial-tangential zeta [km/s]), radial_fraction, vsini
[km/s], limb_darkening (needs vsini), resolution (R), fwhm [A] or fwhm_kms
[km/s] (one instrumental width). Given any, they replace the classic run's
Gaussian of the model's velocity, so vmac is not given with them; they are
the keywords of ltesynth.synthesize and ltesynth.broaden.

physics = "full" computes each point as ltesynth.synthesize(model, line_list,
physics="full", window=..., abundances=..., metallicity=...) does: models
(MARCS .mod or the program's MODEL.DAT) and line lists (VALD, MOOG,
Turbospectrum, Kurucz or the program's) in any format the program reads, a
window required unless the list is in the program's layout, the offsets
added to Asplund et al. (2009) abundances (metals as [M/H], every element
Z = 1..92 by symbol or Z), no Gaussian of the model's velocity (no vmac),
and no limit of 999 lines or 110 A.

The points are every combination: models x each offset axis x vmac (classic)
or the broadening axes. Every point is checked (grid_checks) before any is
computed.
"""

from __future__ import annotations

import glob
import itertools
import math
import os
import tomllib
from collections.abc import Mapping
from dataclasses import dataclass, field
from pathlib import Path
from typing import NamedTuple

import numpy as np

from . import _core
from .formats import (
    ELEMENT_SYMBOLS, N_ELEMENTS, Abundances, LineList, Model, _decode, _encode, _load, read_model,
)
from .grid_file import BROADENING, CLASSIC, FULL, METALS, N_ELEMENTS_FULL, GridError, GridModel
from .model_title import stellar_parameters

__all__ = ["Grid", "GridPoint", "load_grid"]

_KEYS = ("physics", "line_list", "window", "abundances", "models", "vmac", "offsets",
         *BROADENING)
# Speed of light [km/s] as the program takes it for the broadening, whose
# velocity it refuses at or above it.
_C_BROADENING = 299793.0
_INSTRUMENT = ("resolution", "fwhm", "fwhm_kms")


# ---------------------------------------------------------------- description

class GridPoint(NamedTuple):
    """One point: its model (index), offsets (one per offset axis), the
    classic Gaussian's velocity (None: the model's own) and broadening
    values (one per broadening axis)."""

    model: int
    offsets: tuple
    vmac: float | None
    broadening: tuple

    @property
    def synthesis(self) -> tuple:
        """What its synthesis depends on: points alike in this differ only in
        their broadening, and share one spectrum before it."""
        return self.model, self.offsets, self.vmac


@dataclass
class Grid:
    """A checked grid description with its input files read.

    physics                      "classic" or "full"
    model_paths, model_texts     the model files and their bytes, in grid order
    models                       what each model states (title, Teff, ...)
    classic_models, classic_texts
                                 classic: each model as its run reads it (a
                                 model of another program converted)
    line_list_name, line_list_text
                                 the line list as given to every run (the
                                 file's bytes; classic: rewritten with the window)
    window                       (start, end) [A]
    base_offsets                 82 offsets [dex] every point starts from
    axes                         {"metals" or symbol: offsets [dex]}
    vmac                         classic Gaussian's velocities [km/s]; None:
                                 each model's own
    broadening                   {key of BROADENING: values}, in that order
    """

    source: str
    description: str
    model_paths: list[str]
    model_texts: list[bytes]
    models: list[GridModel]
    line_list_name: str
    line_list_text: bytes
    window: tuple[float, float]
    base_offsets: np.ndarray
    axes: dict[str, list[float]] = field(default_factory=dict)
    vmac: list[float] | None = None
    physics: str = CLASSIC
    broadening: dict[str, list[float]] = field(default_factory=dict)
    classic_models: list[Model] = field(default_factory=list)
    classic_texts: list[bytes] = field(default_factory=list)

    @property
    def has_vmac_axis(self) -> bool:
        """The classic run's Gaussian is varied (or kept) only where no
        broadening key replaces it."""
        return self.physics == CLASSIC and not self.broadening

    @property
    def axis_names(self) -> list[str]:
        return ["model", *self.axes, *(["vmac"] if self.has_vmac_axis else []), *self.broadening]

    @property
    def shape(self) -> tuple[int, ...]:
        """Points along each axis: models, the offset axes in their order,
        vmac (classic without broadening keys), the broadening axes."""
        vmac = (len(self.vmac) if self.vmac else 1,) if self.has_vmac_axis else ()
        return (len(self.models), *(len(v) for v in self.axes.values()), *vmac,
                *(len(v) for v in self.broadening.values()))

    @property
    def size(self) -> int:
        return int(np.prod(self.shape))

    def points(self) -> list[GridPoint]:
        """Every point, in grid order (the last axis varying fastest)."""
        return [GridPoint(m, combo, v, b)
                for m in range(len(self.models))
                for combo in itertools.product(*self.axes.values())
                for v in self.vmac or [None]
                for b in itertools.product(*self.broadening.values())]

    def offsets(self, combo) -> np.ndarray:
        """Classic: the 82 offsets of a point, as the program reads them (0.01 dex)."""
        offsets = self.base_offsets.copy()
        for name, value in zip(self.axes, combo):
            if name == METALS:
                offsets[2:] += value  # Z = 3..82
            else:
                offsets[ELEMENT_SYMBOLS.index(name) - 1] += value
        return np.round(offsets, 2)

    def composition(self, combo) -> tuple[dict[int, float], float]:
        """Full: a point's offsets {Z: dex} on Asplund et al. (2009), but
        for the metals axis, which is the run's [M/H] (the second value)."""
        offsets = {z: float(v) for z, v in enumerate(self.base_offsets, 1) if v}
        metallicity = 0.0
        for name, value in zip(self.axes, combo):
            if name == METALS:
                metallicity = float(value)
            else:
                z = ELEMENT_SYMBOLS.index(name)
                offsets[z] = offsets.get(z, 0.0) + float(value)
        return offsets, metallicity

    def element_offsets(self, combo) -> np.ndarray:
        """Full: the offsets of Z = 1..92 from Asplund et al. (2009) of a
        point, [M/H] included for Z > 2."""
        offsets, metallicity = self.composition(combo)
        out = np.zeros(N_ELEMENTS_FULL)
        out[2:] += metallicity
        for z, dex in offsets.items():
            out[z - 1] += dex
        return out

    def broadening_settings(self, values) -> dict | None:
        """A point's broadening as the core's settings (the keywords of
        _core.broaden); None without broadening keys: the classic Gaussian."""
        if not self.broadening:
            return None
        return {BROADENING[key][0]: float(v) for key, v in zip(self.broadening, values)}

    def full_extra(self) -> float | None:
        """Full: how far beyond the window [A] each spectrum is computed so
        that every broadening of the grid averages over points that exist
        near the window's ends: the widest reach, as a single run computes
        it for its own broadening (None: no broadening, no extra points)."""
        if not self.broadening:
            return None
        reach = max(_core.broadening_reach(self.broadening_settings(b), self.window[1])
                    for b in itertools.product(*self.broadening.values()))
        return reach + 0.01  # one step of the wavelength grid, as a single run adds

    def model_text(self, m: int, vmac: float | None) -> bytes:
        """Classic: the model as a point's run reads it, with vmac if given."""
        if vmac is None:
            return self.classic_texts[m]  # the file as it is, as a single run reads it
        model = self.classic_models[m].copy()
        model.vmac = vmac
        return _encode(model.to_text())


def _where(source: str, key: str) -> str:
    return f"{source}: {key}"


def _is_number(value) -> bool:
    # TOML has inf and nan; none of these values can be either.
    return isinstance(value, (int, float)) and not isinstance(value, bool) and math.isfinite(value)


def _numbers(value, where: str) -> list[float]:
    """A number or a non-empty list of numbers."""
    values = value if isinstance(value, list) else [value]
    if not values or not all(_is_number(v) for v in values):
        raise GridError(f"{where}: expected a (finite) number or a non-empty list of them, "
                        f"got {value!r}")
    return [float(v) for v in values]


def _check_decimals(values: list[float], decimals: int, what: str, where: str) -> None:
    # The program reads these from fixed fields; a value with more decimals
    # would silently become another value in its run.
    scale = 10 ** decimals
    for v in values:
        if abs(v * scale - round(v * scale)) > 1e-6:
            raise GridError(f"{where}: {v!r} has more decimals than the program reads "
                            f"for {what} ({decimals})")


def _path(value, where: str, base: Path) -> Path:
    if not isinstance(value, str) or not value:
        raise GridError(f"{where}: expected a file name, got {value!r}")
    return base / value


def _model_files(value, where: str, base: Path) -> list[Path]:
    entries = [value] if isinstance(value, str) else value
    if (not isinstance(entries, list) or not entries
            or not all(isinstance(e, str) and e for e in entries)):
        raise GridError(f"{where}: expected a file, folder or pattern, or a non-empty list "
                        f"of them, got {value!r}")
    files: list[Path] = []
    for entry in entries:
        path = base / entry
        if any(c in entry for c in "*?["):
            found = sorted(Path(p) for p in glob.glob(str(path)) if Path(p).is_file())
            if not found:
                raise GridError(f'{where}: no file matches "{path}"')
        elif path.is_dir():
            found = sorted(p for p in path.iterdir() if p.is_file() and not p.name.startswith("."))
            if not found:
                raise GridError(f'{where}: the folder "{path}" holds no files')
        else:
            found = [path]
        files += found
    return files


def _stated(path: str, title: str, teff=math.nan, logg=math.nan, metallicity=math.nan,
            vmac=math.nan) -> GridModel:
    """A model's parameters: a header's values where it gives them, else
    those its title states with a keyword."""
    t = stellar_parameters(title)
    pick = (lambda given, titled: float(given) if math.isfinite(given) else titled)
    return GridModel(path, title, pick(teff, t.teff), pick(logg, t.logg),
                     pick(metallicity, t.metallicity), float(vmac))


def _classic_model(path: Path, text: bytes) -> tuple[Model, bytes, GridModel]:
    """A model as the classic run reads it: the program's file as it is,
    another program's converted as ltesynth.synthesize converts it."""
    name = os.fspath(path)
    if _core.detect_model_format(name, text) in (None, "classic"):
        model = Model.from_text(text, name)
        return model, text, _stated(name, model.title, vmac=model.vmac)
    model = read_model(path)
    s = model.source
    return (model, _encode(model.to_text()),
            _stated(name, model.title, s.teff, s.log_g, s.metallicity, model.vmac))


def _full_model(path: Path, text: bytes) -> GridModel:
    """A model as the full setting reads it, refused here for what its run
    would refuse it."""
    name = os.fspath(path)
    r = _core.read_model_record(name, text)
    title = _decode(r["title"]).rstrip(" ")
    if len(r["log_tau5000"]) == 0:
        raise _core.InputError(f"{name}: the model ({r['format_name']}) gives no optical depths "
                               f"at 5000 A, on whose scale the full setting integrates; convert "
                               f"it with the classic physics first (ltesynth convert)")
    if not r["microturbulence"] >= 0:
        raise _core.InputError(f"{name}: the model gives no single microturbulence, which the "
                               f"full setting needs")
    return _stated(name, title, r["teff"], r["log_g"], r["metallicity"])


def _window(data: dict, source: str) -> tuple[float, float] | None:
    if "window" not in data:
        return None
    where = _where(source, "window")
    w = data["window"]
    if not (isinstance(w, list) and len(w) == 2 and all(_is_number(v) for v in w)):
        raise GridError(f"{where}: expected [start, end] in Angstrom (finite numbers), got {w!r}")
    window = (float(w[0]), float(w[1]))
    if not window[0] < window[1]:
        raise GridError(f"{where}: the start {window[0]} is not below the end {window[1]}")
    if not window[0] > 0:
        raise GridError(f"{where}: the start {window[0]} is not above 0")
    return window


def _offset_axes(data: dict, source: str, physics: str) -> dict[str, list[float]]:
    axes: dict[str, list[float]] = {}
    offsets = data.get("offsets", {})
    if not isinstance(offsets, dict):
        raise GridError(f"{_where(source, 'offsets')}: expected a table "
                        f"([offsets] with keys metals, symbols or Z), got {offsets!r}")
    elements = N_ELEMENTS_FULL if physics == FULL else N_ELEMENTS
    for key, value in offsets.items():
        where = _where(source, f"offsets.{key}")
        if key == METALS:
            name = METALS
        elif key in ELEMENT_SYMBOLS[1:elements + 1]:
            name = key
        elif key.isdigit() and 1 <= int(key) <= elements:
            name = ELEMENT_SYMBOLS[int(key)]
        else:
            raise GridError(f"{where}: {key!r} is neither \"metals\" nor an element "
                            f"(symbol or Z = 1..{elements})")
        if name in axes:
            raise GridError(f"{where}: {name} is given twice")
        axes[name] = _numbers(value, where)
        if physics == CLASSIC:
            _check_decimals(axes[name], 2, "abundance offsets", where)
    return axes


def _broadening_axes(data: dict, source: str) -> dict[str, list[float]]:
    """The broadening keys given, in the order of BROADENING, with the rules
    of synthesize's keywords (each value is checked with the others by the
    program's own rules in grid_checks)."""
    axes = {key: _numbers(data[key], _where(source, key)) for key in BROADENING if key in data}
    if "limb_darkening" in axes and "vsini" not in axes:
        raise GridError(f"{_where(source, 'limb_darkening')}: needs vsini (it shapes the "
                        f"rotation profile)")
    if "radial_fraction" in axes and "macroturbulence" not in axes:
        raise GridError(f"{_where(source, 'radial_fraction')}: needs macroturbulence")
    widths = [key for key in _INSTRUMENT if key in axes]
    if len(widths) > 1:
        raise GridError(f"{_where(source, ', '.join(widths))}: give one instrumental width")
    return axes


def _vmac(data: dict, source: str, physics: str, broadening: dict) -> list[float] | None:
    if "vmac" not in data:
        return None
    where = _where(source, "vmac")
    if physics == FULL:
        raise GridError(f"{where}: the full setting has no Gaussian of the model's velocity; "
                        f"use macroturbulence, vsini, resolution")
    if broadening:
        raise GridError(f"{where}: the broadening keys ({', '.join(broadening)}) replace the "
                        f"Gaussian of the model's velocity; give vmac or them")
    vmac = _numbers(data["vmac"], where)
    if any(not 0 <= v < _C_BROADENING for v in vmac):
        raise GridError(f"{where}: a broadening velocity must be at least 0 and below the "
                        f"speed of light, {_C_BROADENING:.0f} km/s, got {data['vmac']!r}")
    _check_decimals(vmac, 1, "the broadening velocity", where)
    return vmac


def load_grid(grid: str | os.PathLike | Mapping) -> Grid:
    """Reads and checks a grid description: a TOML file, or its content as a
    dict (paths then relative to the working directory). Reads the models,
    the line list and the abundance offsets. Raises GridError naming the
    file and key at fault."""
    from .grid_checks import check_points

    if isinstance(grid, Mapping):
        data, source, base, description = dict(grid), "grid", Path.cwd(), repr(dict(grid))
    elif isinstance(grid, (str, os.PathLike)):
        source, base = os.fspath(grid), Path(grid).parent
        try:
            description = Path(grid).read_text(encoding="utf-8")
        except (OSError, UnicodeDecodeError) as e:
            raise GridError(f"cannot read the grid description {source!r}: {e}") from None
        try:
            data = tomllib.loads(description)
        except tomllib.TOMLDecodeError as e:
            raise GridError(f"{source}: {e}") from None
    else:
        raise TypeError(f"grid must be a file path or a dict, not {type(grid).__name__}")

    unknown = [k for k in data if k not in _KEYS]
    if unknown:
        raise GridError(f"{source}: unknown key {unknown[0]!r} (known keys: {', '.join(_KEYS)})")
    for key in ("line_list", "models"):
        if key not in data:
            raise GridError(f"{source}: the key {key!r} is missing")
    physics = data.get("physics", CLASSIC)
    if physics not in (CLASSIC, FULL):
        raise GridError(f"{_where(source, 'physics')}: \"{CLASSIC}\" or \"{FULL}\", "
                        f"not {physics!r}")

    # Input files are read here, by the program's own readers, so that a bad
    # file is reported before any work is sent out.
    def read(what: str, path: Path, reader):
        try:
            text = _load(path)
            return text, reader(path, text)
        except ValueError as e:  # InputError, or a refused value
            raise GridError(f"{_where(source, what)}: {e}") from None

    window = _window(data, source)
    lines_path = _path(data["line_list"], _where(source, "line_list"), base)
    lines_name = os.fspath(lines_path)
    if physics == CLASSIC:
        lines_text, lines = read("line_list", lines_path,
                                 lambda p, t: LineList.from_text(t, os.fspath(p)))
        if window is not None:
            where = _where(source, "window")
            _check_decimals(list(window), 2, "the window", where)
            lines.window = window
            try:
                lines_text = _encode(lines.to_text())
            except ValueError as e:
                raise GridError(f"{where}: {e}") from None
    else:
        lines_text, lines = read("line_list", lines_path, _full_line_list)
    if window is None:
        if lines is None:
            raise GridError(f"{_where(source, 'window')}: the full setting needs a window "
                            f"([start, end] in Angstrom) for a line list of another program's "
                            f"format ({lines_name})")
        window = lines.window

    model_paths, model_texts, models, classic_models, classic_texts = [], [], [], [], []
    for path in _model_files(data["models"], _where(source, "models"), base):
        if physics == CLASSIC:
            text, (model, classic_text, stated) = read("models", path, _classic_model)
            classic_models.append(model)
            classic_texts.append(classic_text)
        else:
            text, stated = read("models", path, _full_model)
        model_paths.append(os.fspath(path))
        model_texts.append(text)
        models.append(stated)

    base_offsets = np.zeros(N_ELEMENTS)
    if "abundances" in data:
        path = _path(data["abundances"], _where(source, "abundances"), base)
        base_offsets = read("abundances", path,
                            lambda p, t: Abundances.from_text(t, os.fspath(p)))[1].offsets

    axes = _offset_axes(data, source, physics)
    broadening = _broadening_axes(data, source)
    vmac = _vmac(data, source, physics, broadening)
    grid = Grid(source, description, model_paths, model_texts, models, lines_name, lines_text,
                window, base_offsets, axes, vmac, physics, broadening, classic_models,
                classic_texts)
    check_points(grid, lines)
    return grid


def _full_line_list(path: Path, text: bytes) -> LineList | None:
    """The full setting's list read by the program's readers: a list in the
    program's layout as a LineList (it states its window), another
    program's read through (None)."""
    name = os.fspath(path)
    if _core.detect_line_format(name, text) in (None, "classic"):
        return LineList.from_text(text, name)
    _core.read_line_list_any(name, text)
    return None
