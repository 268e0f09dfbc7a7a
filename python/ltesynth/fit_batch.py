"""Many fits at once (stars of a survey, noise realisations of a test): each
task is the keywords of fit_spectrum, run in this process one after the
other, or on Dask distributed like the grids (a local cluster of one
single-threaded worker per core, or a running scheduler). Every fit is
fit_spectrum itself; a task that fails gives its message in place of a
result, and the others go on."""

from __future__ import annotations

from collections.abc import Mapping, Sequence

__all__ = ["fit_spectra"]


def _fit_task(task: Mapping):
    """One fit, on a worker: its result, or the message of what went wrong."""
    from .fitting import fit_spectrum
    import warnings
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")  # kept in the result's warnings
            return fit_spectrum(**task)
    except Exception as e:  # noqa: BLE001 - the task records it
        return f"{type(e).__name__}: {e}"


def fit_spectra(tasks: Sequence[Mapping], *, workers: int | None = 0, client=None,
                scheduler: str | None = None) -> list:
    """fit_spectrum(**task) for every task, in their order: a FitResult, or
    a string with the error of a task that failed.

    workers=0 (default) runs them here, each synthesis on all cores;
    workers=N starts a local Dask cluster of N processes (each fit then on
    one thread: threads=1 is set unless the task says otherwise); client= or
    scheduler= (an address) uses a running one."""
    tasks = [dict(t) for t in tasks]
    if client is None and scheduler is None and not workers:
        return [_fit_task(t) for t in tasks]
    from distributed import Client
    for t in tasks:
        t.setdefault("threads", 1)
    if client is not None:
        return client.gather(client.map(_fit_task, tasks, pure=False))
    if scheduler is not None:
        with Client(scheduler) as c:
            return c.gather(c.map(_fit_task, tasks, pure=False))
    from .grid import _local_cluster
    with _local_cluster(workers) as cluster, Client(cluster) as c:
        return c.gather(c.map(_fit_task, tasks, pure=False))
