"""Grids of spectra, computed in this process or on Dask distributed and
gathered into one HDF5 file.

The grid is described in TOML (see grid_description). The points that
share a synthesis (those differing only in their broadening) are one task
(grid_tasks); the results are written into the output file as they arrive,
with the completion of each point, so that running the same grid again into
the same file computes only what is missing (and retries the points that
failed). The file's layout is in grid_file.
"""

from __future__ import annotations

import hashlib
import logging
import os
import signal
import sys
import time
import uuid
import warnings
from collections.abc import Callable, Mapping
from contextlib import ExitStack
from dataclasses import dataclass, field
from pathlib import Path

import numpy as np

from . import _core, grid_file
from .formats import Abundances, _encode
from .grid_description import Grid, GridPoint, load_grid
from .grid_file import CLASSIC, DONE, FAILED, FORMAT, FULL, SPECTRA, GridData, GridError, read_grid
from .grid_tasks import classic_group, full_group
from .grid_tasks import synthesize_point as _synthesize_point
from .synthesis import core_names, renamed_message

__all__ = ["Grid", "GridData", "GridError", "GridSummary", "load_grid", "read_grid", "run_grid"]

# Starting a local cluster takes some seconds; a grid whose first point shows
# that all of it takes less than this [s] in this process is run here.
IN_PROCESS_SECONDS = 10.0

# ---------------------------------------------------------------- the tasks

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
    h.update(grid.physics.encode())
    h.update(np.array(grid.window, dtype=float).tobytes())
    h.update(grid.line_list_text)
    for text in grid.model_texts:
        h.update(hashlib.sha256(text).digest())
    h.update(repr(list(grid.broadening)).encode())
    for p in points:
        h.update(np.array([p.model, -1.0 if p.vmac is None else p.vmac, *p.broadening],
                          dtype=float).tobytes())
        h.update((grid.offsets(p.offsets) if grid.physics == CLASSIC
                  else grid.element_offsets(p.offsets)).tobytes())
    return h.hexdigest()


class _Store:
    """The output file: parameters written when it is created, then each
    point's spectrum and state as it arrives (flushed at once, so that an
    interruption loses at most the point being written)."""

    def __init__(self, path: Path, grid: Grid, points: list, overwrite: bool):
        import h5py
        self.path, self.physics = path, grid.physics
        fingerprint = _fingerprint(grid, points)
        if path.exists() and not overwrite:
            try:
                self.f = h5py.File(path, "r+")
            except OSError as e:
                raise GridError(f"{path}: cannot be opened as an HDF5 file ({e}); remove it or "
                                f"choose another output to start over") from None
            found = self.f.attrs.get("format")
            if found != FORMAT:
                self.f.close()
                if isinstance(found, str) and found.startswith("ltesynth grid"):
                    raise GridError(f"{path}: was written by another version of ltesynth "
                                    f"({found!r}); overwrite it to start over")
                raise GridError(f"{path}: is not a grid file of ltesynth; choose another output")
            if self.f.attrs.get("fingerprint") != fingerprint:
                self.f.close()
                raise GridError(f"{path}: holds another grid (other models, line list or "
                                f"parameters); choose another output or overwrite it")
            self._open_datasets()
            return
        self.f = h5py.File(path, "w")
        grid_file.create(self.f, grid, points, fingerprint)
        self.f.flush()
        self._open_datasets()

    def _open_datasets(self) -> None:
        # Handles and the states are kept: looking a dataset up by name
        # costs as much as writing to it.
        f = self.f
        self.spectra = [name for name, *_ in SPECTRA[self.physics]]
        self.d = {name: f[name] for name in ("status", "error", "completed_at", "wavelength",
                                             *self.spectra) if name in f}
        self.status = self.d["status"][:]
        self.wavelength = self.d["wavelength"][:] if "wavelength" in f else None
        self.warnings = list(f.attrs.get("warnings", ()))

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
            d.update(grid_file.create_spectra(self.f, self.physics, wavelength, len(self.status)))
            self.wavelength = wavelength
        if not np.array_equal(self.wavelength, wavelength):
            return "the run gave other wavelength points than the rest of the grid"
        for name in self.spectra:
            d[name][index] = result[name]
        new = [w for w in result.get("warnings", ()) if w not in self.warnings]
        if new:
            self.warnings += new
            self.f.attrs["warnings"] = self.warnings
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
    is the time spent computing, from sending the first task to the last
    result (without starting a cluster); workers is the number of Dask
    workers, or of threads when in_process; errors maps failed points to
    their messages; warnings are the full setting's (lines not
    synthesised), once each."""

    output: Path
    points: int
    done_before: int
    computed: int
    failed: int
    seconds: float
    workers: int
    errors: dict[int, str] = field(default_factory=dict)
    in_process: bool = False
    warnings: list[str] = field(default_factory=list)

    @property
    def rate(self) -> float:
        """Spectra per second of this run."""
        return self.computed / self.seconds if self.seconds > 0 else 0.0

    def __str__(self) -> str:
        text = (f"{self.output}: {self.points} points, {self.computed} computed, "
                f"{self.done_before} done before, {self.failed} failed")
        if self.computed:
            where = (f"in this process on {self.workers} thread{'s' if self.workers != 1 else ''}"
                     if self.in_process else
                     f"on {self.workers} worker{'s' if self.workers != 1 else ''}")
            text += f" ({self.rate:.1f} spectra/s {where})"
        return text


class _Tally:
    """Records each result as it arrives: into the file, the summary and
    the progress report."""

    def __init__(self, grid: Grid, points: list, store: _Store, summary: GridSummary, progress,
                 stack: ExitStack):
        self.grid, self.points = grid, points
        self.store, self.summary = store, summary
        self.done, self.failed, self.total = int(np.sum(store.status == DONE)), 0, summary.points
        if progress is True:
            progress = _Bar(self.total)
            stack.callback(progress.close)
        self.progress = progress
        self.spent, self.since = 0.0, None

    def named(self, index: int, message: str) -> str:
        """A point's error ("InputError: MODEL.DAT, line 5, ...") naming the
        point's model file and offsets instead of the classic core's file
        names (the full setting's name the files as given)."""
        if self.grid.physics != CLASSIC:
            return message
        p = self.points[index]
        offsets = ", ".join(f"{name} = {value:+.2f}"
                            for name, value in zip(self.grid.axes, p.offsets))
        names = core_names(self.grid.model_paths[p.model],
                           f"the offsets of the point ({offsets or 'the base offsets'})")
        kind, sep, text = message.partition(": ")
        return kind + sep + renamed_message(text, names) if sep else message

    def start(self) -> None:
        """The clock runs from here to the next result recorded."""
        self.since = time.monotonic()

    def pause(self) -> None:
        if self.since is not None:
            self.spent += time.monotonic() - self.since
            self.since = None

    def record(self, index: int, result: dict) -> None:
        if "error" in result:
            result = {"error": self.named(index, result["error"])}
        if self.store.write(index, result):
            self.done += 1
        else:
            self.failed += 1
        self.summary.computed += 1
        now = time.monotonic()
        self.summary.seconds = self.spent + (now - self.since if self.since is not None else 0.0)
        if self.progress:
            self.progress(self.done, self.failed, self.total)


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

    grid is a TOML description (file, dict or Grid from load_grid); every
    point is checked first, and a grid with points the program would refuse
    is refused whole (GridError listing them) before anything is computed.
    Its physics is "classic" or "full" (grid_description); points that
    differ only in their broadening are synthesised once and broadened for
    each.

    Where the points run:
      client     an open distributed.Client (left open)
      scheduler  the address of a running Dask scheduler
      workers=0  this process, without Dask: the runs side by side on
                 threads (one per CPU, or one when threads is 0)
      workers=N  a local cluster of N worker processes on 127.0.0.1 only,
                 closed at the end
      default    the first point here, timed; the rest here too when all of
                 it would take under IN_PROCESS_SECONDS, else on a local
                 cluster of one worker per CPU
    threads: threads of each synthesis (0: all cores).

    If output holds this grid partly done (an earlier run interrupted, or
    with failed points), only the points not done are computed; overwrite
    starts over. A point whose run fails is recorded with its message and
    the grid goes on. progress: a bar on stderr, False for none, or a
    function called as progress(done, failed, total) after each point.
    The full setting's warnings (lines not synthesised, by reason) are
    issued once each as Python warnings, and kept in the summary and file.

    The file (see grid_file, and read_grid to read it) holds per point the
    parameters, the spectra, state, error and time of completion, each
    dataset with its units and description.
    """
    if not isinstance(grid, Grid):
        grid = load_grid(grid)
    if workers is not None and workers < 0:
        raise ValueError(f"workers must be 0 (this process) or more, got {workers}")
    if client is not None and (scheduler or workers is not None):
        raise ValueError("give either client or scheduler/workers")
    if scheduler and workers is not None:
        raise ValueError("workers applies to the local cluster; the scheduler has its own")
    if threads < 0:
        raise ValueError(f"threads must be 0 (all cores) or more, got {threads}")
    points = grid.points()
    output = Path(output)
    store = _Store(output, grid, points, overwrite)
    with ExitStack() as stack:
        stack.callback(store.close)
        pending = np.flatnonzero(store.status != DONE)
        summary = GridSummary(output, len(points), len(points) - len(pending), 0, 0, 0.0, 0)
        if len(pending):
            tally = _Tally(grid, points, store, summary, progress, stack)
            if client is None and not scheduler and not workers:
                limit = None if workers == 0 else IN_PROCESS_SECONDS
                pending = _compute_here(grid, points, pending, threads, tally, limit)
            if len(pending):
                if client is None:
                    from distributed import Client
                    if scheduler:
                        client = stack.enter_context(Client(scheduler))
                    else:
                        cluster = stack.enter_context(_local_cluster(workers))
                        client = stack.enter_context(Client(cluster))
                        _ignore_interrupts(client)
                _compute(client, grid, points, pending, threads, tally, stack)
        summary.errors = store.errors()
        summary.failed = len(summary.errors)
        summary.warnings = list(store.warnings)
    for message in summary.warnings:
        warnings.warn(message, stacklevel=2)
    return summary


def _groups(points: list[GridPoint], pending: np.ndarray) -> list[list[int]]:
    """The pending points by the synthesis they share, in grid order."""
    groups: dict = {}
    for i in pending:
        groups.setdefault(points[int(i)].synthesis, []).append(int(i))
    return list(groups.values())


class _Tasks:
    """The function and arguments of each group's task, the inputs made
    once per grid (model texts per vmac, offsets per combination)."""

    def __init__(self, grid: Grid, points: list[GridPoint], threads: int):
        self.grid, self.points, self.threads = grid, points, threads
        self.cache: dict = {}
        self.extra = grid.full_extra() if grid.physics == FULL else None

    def __call__(self, group: list[int], lines) -> tuple:
        """(function, *arguments) of a group; lines is the line list's text,
        or a future holding it."""
        grid, p = self.grid, self.points[group[0]]
        broadenings = [grid.broadening_settings(self.points[i].broadening) for i in group]
        if grid.physics == FULL:
            offsets, metallicity = grid.composition(p.offsets)
            options = {"window": grid.window, "offsets": offsets, "metallicity": metallicity,
                       "extra": self.extra, "threads": self.threads}
            return (full_group, grid.model_paths[p.model], grid.model_texts[p.model],
                    grid.line_list_name, lines, options, broadenings)
        if (p.model, p.vmac) not in self.cache:
            self.cache[p.model, p.vmac] = grid.model_text(p.model, p.vmac)
        if p.offsets not in self.cache:
            self.cache[p.offsets] = _encode(Abundances(grid.offsets(p.offsets)).to_text())
        # The point's function as this module holds it when the task is
        # made (a test may put another in its place).
        return (classic_group, _synthesize_point, self.cache[p.model, p.vmac], lines,
                grid.line_list_name, self.cache[p.offsets], self.threads, broadenings)


def _threads_here(threads: int) -> int:
    """Runs side by side in this process: one per CPU, each of threads
    threads; a single one when each run takes all cores (threads 0)."""
    cpus = len(os.sched_getaffinity(0))
    return max(1, cpus // threads) if threads else 1


def _record(tally: _Tally, group: list[int], results) -> None:
    """Records a group's results, point by point; a task that died records
    its message for each."""
    if isinstance(results, dict):
        results = [results] * len(group)
    for index, result in zip(group, results):
        tally.record(index, result)


def _compute_here(grid: Grid, points: list, pending: np.ndarray, threads: int, tally: _Tally,
                  limit: float | None) -> np.ndarray:
    """Computes points in this process, on threads (a run releases the GIL
    and shares no state with another). With a limit [s], the first group of
    points is run alone and timed, and the rest only when all of it would
    take less than limit; returns the points left."""
    from concurrent.futures import FIRST_COMPLETED, ThreadPoolExecutor, wait
    side_by_side = _threads_here(threads)
    tally.summary.workers, tally.summary.in_process = side_by_side, True
    tasks = _Tasks(grid, points, threads)
    groups = _groups(points, pending)

    def run(task: tuple):
        function, *arguments = task
        return function(*arguments)

    if limit is not None:
        first = groups.pop(0)
        tally.start()
        started = time.monotonic()
        results = run(tasks(first, grid.line_list_text))
        seconds = time.monotonic() - started
        _record(tally, first, results)
        tally.pause()
        if seconds * len(groups) / side_by_side > limit:
            tally.summary.in_process = False
            return np.array([i for group in groups for i in group], dtype=int)

    pool = ThreadPoolExecutor(max_workers=side_by_side, thread_name_prefix="ltesynth-grid")
    try:
        # The tasks' inputs are made here, before the threads run them.
        made = [(group, tasks(group, grid.line_list_text)) for group in groups]
        tally.start()
        waiting = {pool.submit(run, task): group for group, task in made}
        while waiting:
            finished, _ = wait(waiting, return_when=FIRST_COMPLETED)
            for future in finished:
                _record(tally, waiting.pop(future), future.result())
        tally.pause()
    finally:
        # An interruption leaves the points not started pending; those
        # running finish (a run cannot be stopped) and are dropped.
        pool.shutdown(wait=True, cancel_futures=True)
    return pending[:0]


def _compute(client, grid: Grid, points: list, pending: np.ndarray, threads: int, tally: _Tally,
             stack: ExitStack) -> None:
    from distributed import as_completed
    client.wait_for_workers(1)
    try:
        client.run(_worker_check)
    except Exception as e:  # noqa: BLE001
        raise RuntimeError(f"the workers cannot run ltesynth ({type(e).__name__}: {e}); "
                           f"they need the package on their Python path") from None
    tally.summary.workers = len(client.scheduler_info()["workers"])

    # Keys of this run only: a resumed run must not meet the keys of tasks
    # an interrupted run is still releasing.
    token = uuid.uuid4().hex[:12]
    lines = client.submit(_hold, grid.line_list_text, key=f"ltesynth-line-list-{token}")
    futures: dict = {}
    # Whatever ends this (an interruption included), nothing is left
    # running for this grid on the cluster.
    stack.callback(lambda: client.cancel([f for _, f in futures.values()] + [lines]))
    tasks = _Tasks(grid, points, threads)
    tally.start()
    for group in _groups(points, pending):
        future = client.submit(*tasks(group, lines), key=f"ltesynth-points-{group[0]}-{token}")
        futures[future.key] = (group, future)

    for future in as_completed([f for _, f in futures.values()]):
        if future.cancelled():
            # Not the points' fault (the scheduler was lost or shut down, or
            # someone cancelled the tasks): the points stay pending.
            left = sum(len(group) for group, _ in futures.values())
            raise RuntimeError(f"the tasks were cancelled on the cluster; {left} points "
                               f"are not done; run the grid again to resume")
        group, _ = futures.pop(future.key)
        try:
            results = future.result()
        except Exception as e:  # noqa: BLE001 - e.g. KilledWorker after repeated worker deaths
            results = {"error": f"{type(e).__name__}: {e}"}
        future.release()
        _record(tally, group, results)
    tally.pause()
