"""Grids of spectra computed on Dask distributed, gathered into one HDF5 file.

A grid is described in TOML; paths are relative to the description file:

    line_list = "lines.lst"
    window = [6710.0, 6711.0]            # optional: default the line list's window
    abundances = "ELMNT.txt"             # optional: offsets every point starts from
    models = ["sun/MODEL.DAT", "models/", "more/*.mod"]  # files, folders, patterns
    vmac = [1.0, 3.0]                    # optional [km/s]: default each model's own

    [offsets]                            # optional axes of offsets [dex], added up
    metals = [-0.5, 0.0, 0.5]            # every element with Z > 2
    Mg = [0.0, 0.2]                      # one element, by symbol or by Z ("12")

The points are every combination: models x each offset axis x vmac. Each
point is one task; the results are written into the output file as they
arrive, with the completion of each point, so that running the same grid
again into the same file computes only what is missing (and retries the
points that failed).
"""

from __future__ import annotations

import glob
import hashlib
import itertools
import logging
import math
import os
import signal
import sys
import time
import tomllib
import uuid
from collections.abc import Callable, Mapping
from contextlib import ExitStack
from dataclasses import dataclass, field
from pathlib import Path

import numpy as np

from . import _core
from .formats import ELEMENT_SYMBOLS, N_ELEMENTS, Abundances, LineList, Model, _encode, _load

__all__ = ["Grid", "GridError", "GridSummary", "load_grid", "run_grid"]

# Per-point state in the output file.
PENDING, DONE, FAILED = 0, 1, 2
FORMAT = "ltesynth grid 1"

_KEYS = ("line_list", "window", "abundances", "models", "vmac", "offsets")
METALS = "metals"


class GridError(ValueError):
    """A grid description, or an output file, that cannot be used."""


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
        if any(v < 0 for v in vmac):
            raise GridError(f"{where}: a broadening velocity must not be negative, "
                            f"got {data['vmac']!r}")
        _check_decimals(vmac, 1, "the broadening velocity", where)

    grid = Grid(source, description, model_paths, model_texts, models, os.fspath(lines_path),
                lines_text, window, base_offsets, axes, vmac)
    # Every input text is made once here, so that a value the files cannot
    # hold is refused now rather than by every task.
    try:
        for m in range(len(models)):
            for v in vmac or [None]:
                grid.model_text(m, v)
        for combo in itertools.product(*axes.values()):
            Abundances(grid.offsets(combo)).to_text()
    except ValueError as e:
        raise GridError(f"{source}: {e}") from None
    return grid


# ---------------------------------------------------------------- the task

def _synthesize_point(model_text: bytes, lines_text: bytes, lines_name: str,
                      abundance_text: bytes, threads: int) -> dict:
    """One spectrum, on a worker. A run the program refuses or cannot
    complete comes back as its message, the result of that point; the
    worker itself is fine and goes on with the next."""
    try:
        core = _core.synthesize(abundance_text, model_text, lines_text, lines_name, threads)
    except Exception as e:  # noqa: BLE001 - whatever it is, the point records it
        return {"error": f"{type(e).__name__}: {e}"}
    return {"wavelength": core["wavelength"], "normalised": core["normalised"],
            "raw_flux": core["raw_flux"], "continuum_flux": core["continuum_flux"]}


def _hold(value):
    """Keeps the line list as a task's result: the scheduler can compute it
    again if the worker holding it dies, which it cannot for scattered data."""
    return value


def _worker_check() -> str:
    return _core.__file__


# ---------------------------------------------------------------- output file

def _fingerprint(grid: Grid, points: list) -> str:
    """Identifies what the grid computes (not where its files are), so that a
    file is resumed only by the same grid."""
    h = hashlib.sha256()
    h.update(grid.line_list_text)
    for text in grid.model_texts:
        h.update(hashlib.sha256(text).digest())
    for m, combo, v in points:
        h.update(np.array([m, -1.0 if v is None else v], dtype=float).tobytes())
        h.update(grid.offsets(combo).tobytes())
    return h.hexdigest()


class _Store:
    """The output file: parameters written when it is created, then each
    point's spectrum and state as it arrives (flushed at once, so that an
    interruption loses at most the point being written)."""

    def __init__(self, path: Path, grid: Grid, points: list, overwrite: bool):
        import h5py
        self.path = path
        fingerprint = _fingerprint(grid, points)
        if path.exists() and not overwrite:
            try:
                self.f = h5py.File(path, "r+")
            except OSError as e:
                raise GridError(f"{path}: cannot be opened as an HDF5 file ({e}); remove it or "
                                f"choose another output to start over") from None
            if self.f.attrs.get("format") != FORMAT:
                self.f.close()
                raise GridError(f"{path}: is not a grid file of ltesynth; choose another output")
            if self.f.attrs.get("fingerprint") != fingerprint:
                self.f.close()
                raise GridError(f"{path}: holds another grid (other models, line list or "
                                f"parameters); choose another output or overwrite it")
            self._open_datasets()
            return
        self.f = f = h5py.File(path, "w")
        n = len(points)
        f.attrs["format"] = FORMAT
        f.attrs["fingerprint"] = fingerprint
        f.attrs["description"] = grid.description
        f.attrs["line_list"] = grid.line_list_name
        f.attrs["window"] = np.array(grid.window)
        f.attrs["shape"] = np.array(grid.shape)
        f.attrs["axes"] = ["model", *grid.axes, "vmac"]
        string = h5py.string_dtype()
        f.create_dataset("models/path", data=grid.model_paths, dtype=string)
        f.create_dataset("models/title", data=[m.title for m in grid.models], dtype=string)
        p = f.create_group("parameters")
        p.create_dataset("model", data=np.array([m for m, _, _ in points], dtype=np.int32))
        p.create_dataset("vmac", data=np.array(
            [grid.models[m].vmac if v is None else v for m, _, v in points]))
        for k, name in enumerate(grid.axes):
            p.create_dataset(f"offsets/{name}", data=np.array([c[k] for _, c, _ in points]))
        p.create_dataset("abundance_offsets", data=np.array(
            [grid.offsets(c) for _, c, _ in points]).reshape(n, N_ELEMENTS))
        f.create_dataset("status", shape=(n,), dtype=np.int8, fillvalue=PENDING)
        f.create_dataset("error", shape=(n,), dtype=string)
        f.create_dataset("completed_at", shape=(n,), dtype=float, fillvalue=np.nan)
        f.create_dataset("continuum_flux", shape=(n,), dtype=float, fillvalue=np.nan)
        f.flush()
        self._open_datasets()

    def _open_datasets(self) -> None:
        # Handles and the states are kept: looking a dataset up by name
        # costs as much as writing to it.
        f = self.f
        self.d = {name: f[name] for name in ("status", "error", "completed_at", "continuum_flux",
                                             "normalised", "raw_flux", "wavelength") if name in f}
        self.status = self.d["status"][:]
        self.wavelength = self.d["wavelength"][:] if "wavelength" in f else None

    def write(self, index: int, result: dict) -> bool:
        d = self.d
        error = result.get("error")
        if error is None:
            error = self._write_spectrum(index, result)
        # Writing a string costs about a millisecond, as much as a small
        # spectrum: only messages, and the clearing of a retried point's.
        if error is not None or self.status[index] == FAILED:
            d["error"][index] = error or ""
        d["completed_at"][index] = time.time()
        # The state last: a point counts as done only with its spectrum in.
        self.status[index] = FAILED if error else DONE
        d["status"][index] = self.status[index]
        self.f.flush()
        return error is None

    def _write_spectrum(self, index: int, result: dict) -> str | None:
        d = self.d
        wavelength = np.asarray(result["wavelength"])
        if self.wavelength is None:
            # The wavelength points follow from the window alone, the same
            # for all points; they are known with the first spectrum.
            n, m = len(self.status), len(wavelength)
            d["wavelength"] = self.f.create_dataset("wavelength", data=wavelength)
            for name in ("normalised", "raw_flux"):
                d[name] = self.f.create_dataset(name, shape=(n, m), dtype=float, chunks=(1, m),
                                                fillvalue=np.nan)
            self.wavelength = wavelength
        if not np.array_equal(self.wavelength, wavelength):
            return "the run gave other wavelength points than the rest of the grid"
        d["normalised"][index] = result["normalised"]
        d["raw_flux"][index] = result["raw_flux"]
        d["continuum_flux"][index] = result["continuum_flux"]
        return None

    def errors(self) -> dict[int, str]:
        return {int(i): self.d["error"][i].decode() for i in np.flatnonzero(self.status == FAILED)}

    def close(self) -> None:
        self.f.close()


# ---------------------------------------------------------------- progress

class _Bar:
    """A progress line on stderr: redrawn in place on a terminal, otherwise
    one line per tenth of the grid."""

    def __init__(self, total: int, stream=None):
        self.stream = stream or sys.stderr
        self.tty = self.stream.isatty()
        self.total, self.start = total, time.monotonic()
        self.last_draw, self.last_tenth, self.computed = 0.0, -1, 0

    def __call__(self, done: int, failed: int, total: int) -> None:
        self.computed += 1
        finished = done + failed
        now = time.monotonic()
        tenth = 10 * finished // total
        if self.tty and (now - self.last_draw > 0.1 or finished == total):
            self.last_draw = now
            bar = "#" * (30 * finished // total)
            # "\033[K" clears what a longer previous line left behind.
            self.stream.write(f"\r[{bar:<30}] {finished}/{total} {self._detail(failed, now)}\033[K")
        elif not self.tty and tenth != self.last_tenth:
            self.last_tenth = tenth
            self.stream.write(f"{finished}/{total} points {self._detail(failed, now)}\n")
        self.stream.flush()

    def _detail(self, failed: int, now: float) -> str:
        rate = self.computed / max(now - self.start, 1e-9)
        return (f"({failed} failed) " if failed else "") + f"{rate:.1f} spectra/s"

    def close(self) -> None:
        if self.tty and self.computed:
            self.stream.write("\n")
            self.stream.flush()


# ---------------------------------------------------------------- running

@dataclass
class GridSummary:
    """What a run of a grid did. computed counts the points run now (failed
    ones included), done_before those found finished in the file; seconds
    is the time from sending the first task to the last result (without
    starting the cluster); errors maps failed points to their messages."""

    output: Path
    points: int
    done_before: int
    computed: int
    failed: int
    seconds: float
    workers: int
    errors: dict[int, str] = field(default_factory=dict)

    @property
    def rate(self) -> float:
        """Spectra per second of this run."""
        return self.computed / self.seconds if self.seconds > 0 else 0.0

    def __str__(self) -> str:
        text = (f"{self.output}: {self.points} points, {self.computed} computed, "
                f"{self.done_before} done before, {self.failed} failed")
        if self.computed:
            text += (f" ({self.rate:.1f} spectra/s on {self.workers} "
                     f"worker{'s' if self.workers != 1 else ''})")
        return text


def _local_cluster(workers: int | None):
    from distributed import LocalCluster
    n = workers if workers is not None else len(os.sched_getaffinity(0))
    if n < 1:
        raise ValueError(f"workers must be at least 1, got {n}")
    # One single-threaded process per core: the points are independent, so
    # running them side by side beats threading each one. Nothing listens
    # beyond this machine: host covers the scheduler's and the workers'
    # connections, but the scheduler and every worker also run a small HTTP
    # server (health, metrics) even without a dashboard, which would listen
    # on all interfaces unless given an address. (The worker processes find
    # this package as this process does: they start with its sys.path.)
    return LocalCluster(n_workers=n, threads_per_worker=1, processes=True, host="127.0.0.1",
                        dashboard_address=None,
                        scheduler_kwargs={"dashboard_address": "127.0.0.1:0"},
                        worker_dashboard_address="127.0.0.1:0",
                        silence_logs=logging.ERROR)


def _ignore_interrupts(client) -> None:
    """Ctrl-C in a terminal reaches every process of the group. The workers
    of the local cluster leave it to the process running the grid, which
    records what is done and then closes them (they also exit when it
    dies); a plugin, so that a worker started again after a crash does too."""
    from distributed.diagnostics.plugin import WorkerPlugin

    class IgnoreInterrupts(WorkerPlugin):
        def setup(self, worker):
            signal.signal(signal.SIGINT, signal.SIG_IGN)

    client.register_worker_plugin(IgnoreInterrupts(), name="ltesynth-ignore-interrupts")


def run_grid(grid: str | os.PathLike | Mapping | Grid, output: str | os.PathLike, *,
             scheduler: str | None = None, workers: int | None = None, client=None,
             threads: int = 1, overwrite: bool = False,
             progress: bool | Callable[[int, int, int], None] = True) -> GridSummary:
    """Computes a grid of spectra into the HDF5 file output.

    grid is a TOML description (file, dict or Grid from load_grid). The
    tasks run on client if given (a distributed.Client, left open), else on
    the scheduler at the address scheduler, else on a local cluster of
    workers processes (default one per CPU) listening on 127.0.0.1 only,
    closed at the end. threads: threads of each synthesis.

    If output holds this grid partly done (an earlier run interrupted, or
    with failed points), only the points not done are computed; overwrite
    starts over. A point whose run fails is recorded with its message and
    the grid goes on. progress: a bar on stderr, False for none, or a
    function called as progress(done, failed, total) after each point.

    Output layout: parameters/{model, vmac, offsets/<axis>,
    abundance_offsets}, models/{path, title}, wavelength, normalised,
    raw_flux, continuum_flux, status (0 pending, 1 done, 2 failed), error,
    completed_at (Unix time).
    """
    if not isinstance(grid, Grid):
        grid = load_grid(grid)
    if client is not None and (scheduler or workers):
        raise ValueError("give either client or scheduler/workers")
    if scheduler and workers:
        raise ValueError("workers applies to the local cluster; the scheduler has its own")
    points = list(grid.points())
    output = Path(output)
    store = _Store(output, grid, points, overwrite)
    with ExitStack() as stack:
        stack.callback(store.close)
        pending = np.flatnonzero(store.status != DONE)
        summary = GridSummary(output, len(points), len(points) - len(pending), 0, 0, 0.0, 0)
        if len(pending):
            if client is None:
                from distributed import Client
                if scheduler:
                    client = stack.enter_context(Client(scheduler))
                else:
                    cluster = stack.enter_context(_local_cluster(workers))
                    client = stack.enter_context(Client(cluster))
                    _ignore_interrupts(client)
            _compute(client, grid, points, pending, store, threads, progress, summary, stack)
        summary.errors = store.errors()
        summary.failed = len(summary.errors)
    return summary


def _compute(client, grid: Grid, points: list, pending: np.ndarray, store: _Store, threads: int,
             progress, summary: GridSummary, stack: ExitStack) -> None:
    from distributed import as_completed
    client.wait_for_workers(1)
    try:
        client.run(_worker_check)
    except Exception as e:  # noqa: BLE001
        raise RuntimeError(f"the workers cannot run ltesynth ({type(e).__name__}: {e}); "
                           f"they need the package on their Python path") from None
    summary.workers = len(client.scheduler_info()["workers"])
    done, failed, total = int(np.sum(store.status == DONE)), 0, len(points)
    if progress is True:
        bar = _Bar(total)
        stack.callback(bar.close)
        progress = bar

    # Keys of this run only: a resumed run must not meet the keys of tasks
    # an interrupted run is still releasing.
    token = uuid.uuid4().hex[:12]
    lines = client.submit(_hold, grid.line_list_text, key=f"ltesynth-line-list-{token}")
    futures: dict = {}
    # Whatever ends this (an interruption included), nothing is left
    # running for this grid on the cluster.
    stack.callback(lambda: client.cancel([f for _, f in futures.values()] + [lines]))
    model_texts: dict = {}
    abundance_texts: dict = {}
    start = time.monotonic()
    for i in pending:
        m, combo, vmac = points[i]
        if (m, vmac) not in model_texts:
            model_texts[m, vmac] = grid.model_text(m, vmac)
        if combo not in abundance_texts:
            abundance_texts[combo] = _encode(Abundances(grid.offsets(combo)).to_text())
        future = client.submit(_synthesize_point, model_texts[m, vmac], lines, grid.line_list_name,
                               abundance_texts[combo], threads, key=f"ltesynth-point-{i}-{token}")
        futures[future.key] = (int(i), future)

    for future in as_completed([f for _, f in futures.values()]):
        if future.cancelled():
            # Not the point's fault (the scheduler was lost or shut down, or
            # someone cancelled the tasks): the points stay pending.
            raise RuntimeError(f"the tasks were cancelled on the cluster; {len(futures)} points "
                               f"are not done; run the grid again to resume")
        index, _ = futures.pop(future.key)
        try:
            result = future.result()
        except Exception as e:  # noqa: BLE001 - e.g. KilledWorker after repeated worker deaths
            result = {"error": f"{type(e).__name__}: {e}"}
        future.release()
        if store.write(index, result):
            done += 1
        else:
            failed += 1
        summary.computed += 1
        summary.seconds = time.monotonic() - start
        if progress:
            progress(done, failed, total)
