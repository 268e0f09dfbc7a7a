"""A grid of spectra as described in TOML, read and checked.

Paths are relative to the description file:

    line_list = "lines.lst"
    window = [6710.0, 6711.0]            # optional: default the line list's window
    abundances = "ELMNT.txt"             # optional: offsets every point starts from
    models = ["sun/MODEL.DAT", "models/", "more/*.mod"]  # files, folders, patterns
    vmac = [1.0, 3.0]                    # optional [km/s]: default each model's own

    [offsets]                            # optional axes of offsets [dex], added up
    metals = [-0.5, 0.0, 0.5]            # every element with Z > 2
    Mg = [0.0, 0.2]                      # one element, by symbol or by Z ("12")

The points are every combination: models x each offset axis x vmac. Every
point is checked here, before any is computed.
"""

from __future__ import annotations

import glob
import itertools
import math
import os
import re
import tomllib
from collections.abc import Mapping
from dataclasses import dataclass, field
from pathlib import Path

import numpy as np

from . import _core
from .formats import ELEMENT_SYMBOLS, N_ELEMENTS, Abundances, LineList, Model, _encode, _load
from .grid_file import METALS, GridError

__all__ = ["Grid", "load_grid"]

_KEYS = ("line_list", "window", "abundances", "models", "vmac", "offsets")
# Speed of light [km/s] as the program takes it for the broadening, whose
# velocity it refuses at or above it.
_C_BROADENING = 299793.0


# ---------------------------------------------------------------- description

@dataclass
class Grid:
    """A checked grid description with its input files read.

    model_paths, models          the model atmospheres, in grid order
    line_list_name, line_list_text
                                 the line list as given to every run (the
                                 file's bytes, or rewritten with the window)
    base_offsets                 82 offsets [dex] every point starts from
    axes                         {"metals" or symbol: offsets [dex]}
    vmac                         broadening velocities [km/s]; None: each model's own
    """

    source: str
    description: str
    model_paths: list[str]
    model_texts: list[bytes]
    models: list[Model]
    line_list_name: str
    line_list_text: bytes
    window: tuple[float, float]
    base_offsets: np.ndarray
    axes: dict[str, list[float]] = field(default_factory=dict)
    vmac: list[float] | None = None

    @property
    def shape(self) -> tuple[int, ...]:
        """Points along each axis: models, the offset axes in their order, vmac."""
        return (len(self.models), *(len(v) for v in self.axes.values()),
                len(self.vmac) if self.vmac else 1)

    @property
    def size(self) -> int:
        return int(np.prod(self.shape))

    def points(self):
        """(model index, axis offsets, vmac) of each point, in grid order;
        vmac None keeps the model's own."""
        for m in range(len(self.models)):
            for combo in itertools.product(*self.axes.values()):
                for v in self.vmac or [None]:
                    yield m, combo, v

    def offsets(self, combo) -> np.ndarray:
        """The 82 offsets of a point, as the program reads them (0.01 dex)."""
        offsets = self.base_offsets.copy()
        for name, value in zip(self.axes, combo):
            if name == METALS:
                offsets[2:] += value  # Z = 3..82
            else:
                offsets[ELEMENT_SYMBOLS.index(name) - 1] += value
        return np.round(offsets, 2)

    def model_text(self, m: int, vmac: float | None) -> bytes:
        if vmac is None:
            return self.model_texts[m]  # the file as it is, as a single run reads it
        model = self.models[m].copy()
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


def load_grid(grid: str | os.PathLike | Mapping) -> Grid:
    """Reads and checks a grid description: a TOML file, or its content as a
    dict (paths then relative to the working directory). Reads the models,
    the line list and the abundance offsets. Raises GridError naming the
    file and key at fault."""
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

    # Input files are read here, by the program's own readers, so that a bad
    # file is reported before any work is sent out.
    def read(what: str, path: Path, reader):
        try:
            text = _load(path)
            return text, reader(text, os.fspath(path))
        except ValueError as e:  # InputError, or a refused value
            raise GridError(f"{_where(source, what)}: {e}") from None

    lines_path = _path(data["line_list"], _where(source, "line_list"), base)
    lines_text, lines = read("line_list", lines_path, LineList.from_text)
    window = lines.window
    if "window" in data:
        where = _where(source, "window")
        w = data["window"]
        if not (isinstance(w, list) and len(w) == 2 and all(_is_number(v) for v in w)):
            raise GridError(f"{where}: expected [start, end] in Angstrom (finite numbers), "
                            f"got {w!r}")
        window = (float(w[0]), float(w[1]))
        if not window[0] < window[1]:
            raise GridError(f"{where}: the start {window[0]} is not below the end {window[1]}")
        _check_decimals(list(window), 2, "the window", where)
        lines.window = window
        try:
            lines_text = _encode(lines.to_text())
        except ValueError as e:
            raise GridError(f"{where}: {e}") from None

    model_paths, model_texts, models = [], [], []
    for path in _model_files(data["models"], _where(source, "models"), base):
        text, model = read("models", path, Model.from_text)
        model_paths.append(os.fspath(path))
        model_texts.append(text)
        models.append(model)

    base_offsets = np.zeros(N_ELEMENTS)
    if "abundances" in data:
        path = _path(data["abundances"], _where(source, "abundances"), base)
        base_offsets = read("abundances", path, Abundances.from_text)[1].offsets

    axes: dict[str, list[float]] = {}
    offsets = data.get("offsets", {})
    if not isinstance(offsets, dict):
        raise GridError(f"{_where(source, 'offsets')}: expected a table "
                        f"([offsets] with keys metals, symbols or Z), got {offsets!r}")
    for key, value in offsets.items():
        where = _where(source, f"offsets.{key}")
        if key == METALS:
            name = METALS
        elif key in ELEMENT_SYMBOLS[1:N_ELEMENTS + 1]:
            name = key
        elif key.isdigit() and 1 <= int(key) <= N_ELEMENTS:
            name = ELEMENT_SYMBOLS[int(key)]
        else:
            raise GridError(f"{where}: {key!r} is neither \"metals\" nor an element "
                            f"(symbol or Z = 1..{N_ELEMENTS})")
        if name in axes:
            raise GridError(f"{where}: {name} is given twice")
        axes[name] = _numbers(value, where)
        _check_decimals(axes[name], 2, "abundance offsets", where)

    vmac = None
    if "vmac" in data:
        where = _where(source, "vmac")
        vmac = _numbers(data["vmac"], where)
        if any(not 0 <= v < _C_BROADENING for v in vmac):
            raise GridError(f"{where}: a broadening velocity must be at least 0 and below the "
                            f"speed of light, {_C_BROADENING:.0f} km/s, got {data['vmac']!r}")
        _check_decimals(vmac, 1, "the broadening velocity", where)

    grid = Grid(source, description, model_paths, model_texts, models, os.fspath(lines_path),
                lines_text, window, base_offsets, axes, vmac)
    _check_points(grid, lines)
    return grid


# ---------------------------------------------------------------- checks

def _point_ranges(indices: list[int], most: int = 8) -> str:
    """"0-5, 12-17, 20" for a sorted list of point indices, cut after most runs."""
    runs: list[list[int]] = []
    for i in indices:
        if runs and i == runs[-1][1] + 1:
            runs[-1][1] = i
        else:
            runs.append([i, i])
    text = ", ".join(f"{a}-{b}" if b > a else f"{a}" for a, b in runs[:most])
    return text + (", ..." if len(runs) > most else "")


def _without_location(message: str, name: str) -> str:
    """A reader's message on a text made here, without the record and
    columns of that text, which the user never saw."""
    return re.sub(rf"^{re.escape(name)}(, line \d+)?(, columns \d+-\d+)?: ", "", message)


def _check_points(grid: Grid, lines: LineList) -> None:
    """Runs every check a point's run would make on its inputs before it
    computes anything (the window and the line count, every model with each
    broadening velocity, every combination of offsets, by the program's own
    readers), so that a grid with points the program would refuse is
    refused whole, before any work is sent out, in one message that lists
    the bad points and why."""
    size = grid.size
    everywhere: list[str] = []
    points = _core.grid_points(*grid.window)
    if points > _core.MAX_POINTS:
        everywhere.append(
            f"the window {grid.window[0]:.2f}-{grid.window[1]:.2f} A has {points} wavelength "
            f"points, more than the {_core.MAX_POINTS} of one run (110 A at 0.01 A); split it "
            f"into several grids")
    computed = [ln for ln in lines.lines if ln.treated]
    if len(computed) > _core.MAX_LINES:
        first_left_out = computed[_core.MAX_LINES]
        everywhere.append(
            f"the line list {grid.line_list_name} holds {len(computed)} lines the program "
            f"computes (neutral and singly ionised lines of its elements), more than the "
            f"{_core.MAX_LINES} one run keeps: every point would leave out the last "
            f"{len(computed) - _core.MAX_LINES} (in file order, from {first_left_out.label} on); "
            f"cut the list to the window and its surroundings")

    stride = size // len(grid.models)  # points per model
    per_vmac = len(grid.vmac) if grid.vmac else 1
    bad: dict[tuple[str, str], list[int]] = {}  # (what, why) -> its points
    for m, path in enumerate(grid.model_paths):
        for k, v in enumerate(grid.vmac or [None]):
            what = f"model {path}" + (f" with vmac = {v} km/s" if v is not None else "")
            try:
                _core.read_model(path, grid.model_text(m, v))
            except ValueError as e:  # InputError, or a value the file cannot hold
                hit = [i for i in range(m * stride, (m + 1) * stride) if i % per_vmac == k]
                bad.setdefault((what, str(e)), []).extend(hit)
    for c, combo in enumerate(itertools.product(*grid.axes.values())):
        what = "offsets " + ", ".join(f"{name} = {value:+.2f}"
                                      for name, value in zip(grid.axes, combo))
        try:
            _core.read_abundances("offsets", _encode(Abundances(grid.offsets(combo)).to_text()))
        except ValueError as e:
            hit = [m * stride + c * per_vmac + k for m in range(len(grid.models))
                   for k in range(per_vmac)]
            bad.setdefault((what, _without_location(str(e), "offsets")), []).extend(hit)

    if not everywhere and not bad:
        return
    refused = size if everywhere else len({i for hit in bad.values() for i in hit})
    rows = [f"all points: {why}" for why in everywhere]
    for (what, why), hit in bad.items():
        rows.append(f"point{'s' if len(hit) > 1 else ''} {_point_ranges(sorted(hit))} "
                    f"({what}): {why}")
    raise GridError(f"{grid.source}: {refused} of {size} points cannot be run, so none was "
                    f"computed:\n  " + "\n  ".join(rows))
