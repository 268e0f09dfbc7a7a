"""Grids of spectra on a local Dask cluster: every spectrum is the one a
single run gives, a dead worker does not stop the grid, an interrupted or
partly failed grid resumes without recomputing finished points, and no
process is left behind."""

from __future__ import annotations

import os
import shutil
import signal
import subprocess
import sys
import time
import uuid
import warnings

import numpy as np
import pytest

h5py = pytest.importorskip("h5py")
distributed = pytest.importorskip("distributed")
psutil = pytest.importorskip("psutil")

import ltesynth  # noqa: E402
from conftest import EXAMPLES, small_run_dir  # noqa: E402
from ltesynth import grid as ltegrid  # noqa: E402

# distributed 2022.12 with Python 3.11 warns of its own use of tornado.
pytestmark = pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")

MODELS = ("sun", "giant")
METALS = (-0.5, 0.0, 0.3)
VMAC = (1.0, 3.5)
FE = 0.1  # an element axis of one value: iron gets the metals' offset plus this

DESCRIPTION = f"""
line_list = "lines.lst"
models = "models"
vmac = {list(VMAC)}

[offsets]
metals = {list(METALS)}
"26" = {FE}
"""


def _children() -> set:
    """Child processes of this one, but for multiprocessing's resource
    tracker, which lives as long as this interpreter."""
    children = set()
    for p in psutil.Process().children(recursive=True):
        try:
            if ("resource_tracker" not in " ".join(p.cmdline())
                    and p.status() != psutil.STATUS_ZOMBIE):
                children.add(p)
        except psutil.Error:
            pass
    return children


def _left_over(before: set, timeout: float = 10.0) -> set:
    """Child processes started since before and still running after timeout seconds."""
    deadline = time.monotonic() + timeout
    while (left := _children() - before) and time.monotonic() < deadline:
        time.sleep(0.1)
    return left


@pytest.fixture(scope="module")
def grid_dir(tmp_path_factory):
    """grid.toml: the two examples' models (a folder, sorted: giant, sun) x 3
    metallicities x 2 vmac over the 10 A of the solar line list: long enough
    (some 0.1 s a point) that a worker is still busy when the first point
    comes back, for the test that kills one."""
    d = tmp_path_factory.mktemp("grid")
    small_run_dir(d, "sun_vald", (6705.0, 6715.0))
    (d / "models").mkdir()
    for name in MODELS:
        shutil.copy(EXAMPLES / name / "MODEL.DAT", d / "models" / f"{name}.mod")
    (d / "grid.toml").write_text(DESCRIPTION)
    return d


def _point_parameters():
    """The points in the order the file is to hold them."""
    return [(model, metals, vmac) for model in sorted(MODELS) for metals in METALS for vmac in VMAC]


@pytest.fixture(scope="module")
def reference(grid_dir):
    """The spectrum of each point from a single run in this process."""
    spectra = []
    for model, metals, vmac in _point_parameters():
        offsets = {z: metals for z in range(3, 83)}
        offsets["Fe"] = metals + FE
        with warnings.catch_warnings():
            # The metals offset also goes to elements no run uses, as the
            # grid's metals axis does; the run says so.
            warnings.simplefilter("ignore", ltesynth.SynthesisWarning)
            spectra.append(ltesynth.synthesize(grid_dir / "models" / f"{model}.mod",
                                               grid_dir / "lines.lst", offsets, vmac))
    return spectra


@pytest.fixture(scope="module")
def client():
    """Two worker processes on 127.0.0.1, made as run_grid makes its own."""
    before = _children()
    with ltegrid._local_cluster(2) as cluster, distributed.Client(cluster) as c:
        yield c
    assert not _left_over(before)


def _check_against(path, reference):
    with h5py.File(path, "r") as f:
        assert (f["status"][:] == ltegrid.DONE).all(), f["error"][:]
        models = [os.path.basename(p).split(".")[0] for p in f["models/path"].asstr()[:]]
        points = list(zip([models[m] for m in f["parameters/model"][:]],
                          f["parameters/offsets/metals"][:], f["parameters/vmac"][:]))
        assert points == _point_parameters()
        for i, r in enumerate(reference):
            np.testing.assert_array_equal(f["wavelength"][:], r.wavelength)
            np.testing.assert_array_equal(f["normalised"][i], r.normalised)
            np.testing.assert_array_equal(f["raw_flux"][i], r.raw_flux)
            assert f["continuum_flux"][i] == r.continuum_flux
        # The spectra differ from point to point (else the check above could
        # not tell a mixed-up point).
        assert len({f["normalised"][i].tobytes() for i in range(len(reference))}) == len(reference)


def test_grid_equals_single_runs(grid_dir, reference, client, tmp_path):
    output = tmp_path / "grid.h5"
    summary = ltesynth.run_grid(grid_dir / "grid.toml", output, client=client, progress=False)
    assert (summary.points, summary.computed, summary.failed) == (12, 12, 0)
    _check_against(output, reference)


def test_dead_worker_does_not_stop_the_grid(grid_dir, reference, tmp_path):
    killed = []

    def kill_a_busy_worker(done, failed, total):
        if not killed:
            pids = c.run(os.getpid)
            busy = [address for address, keys in c.processing().items() if keys]
            assert busy, "no point left running to lose"
            os.kill(pids[busy[0]], signal.SIGKILL)
            killed.append(pids[busy[0]])

    before = _children()
    with ltegrid._local_cluster(2) as cluster, distributed.Client(cluster) as c:
        summary = ltesynth.run_grid(grid_dir / "grid.toml", tmp_path / "grid.h5", client=c,
                                    progress=kill_a_busy_worker)
        assert killed and summary.failed == 0 and summary.computed == 12
        # The nanny replaced the worker.
        c.wait_for_workers(2, timeout=30)
        assert killed[0] not in c.run(os.getpid).values()
    assert not _left_over(before)
    _check_against(tmp_path / "grid.h5", reference)


def test_local_cluster_listens_on_loopback_only(client):
    addresses = set()
    for p in [psutil.Process(), *_children()]:
        addresses |= {(c.laddr.ip, p.pid) for c in p.connections(kind="inet")
                      if c.status == psutil.CONN_LISTEN}
    assert len({pid for _, pid in addresses}) == 3  # this process (scheduler), two workers
    assert {ip for ip, _ in addresses} == {"127.0.0.1"}


def test_interrupted_grid_resumes(grid_dir, reference, client, tmp_path):
    output = tmp_path / "grid.h5"

    def interrupt(done, failed, total):
        if done == 4:
            raise KeyboardInterrupt  # as a Ctrl-C in the middle of the grid

    with pytest.raises(KeyboardInterrupt):
        ltesynth.run_grid(grid_dir / "grid.toml", output, client=client, progress=interrupt)
    with h5py.File(output, "r") as f:
        finished = f["status"][:] == ltegrid.DONE
        stamps = f["completed_at"][:]
    assert finished.sum() == 4

    # Another grid is not mixed into this file.
    other = grid_dir / "other.toml"
    other.write_text(DESCRIPTION.replace("vmac = [1.0, 3.5]", "vmac = [1.0, 3.0]"))
    with pytest.raises(ltesynth.GridError, match="holds another grid"):
        ltesynth.run_grid(other, output, client=client, progress=False)

    calls = []
    summary = ltesynth.run_grid(grid_dir / "grid.toml", output, client=client,
                                progress=lambda *a: calls.append(a))
    assert (summary.done_before, summary.computed, len(calls)) == (4, 8, 8)
    with h5py.File(output, "r") as f:
        np.testing.assert_array_equal(f["completed_at"][:][finished], stamps[finished])
    _check_against(output, reference)


def test_failed_points_are_recorded_and_retried(grid_dir, reference, client, tmp_path,
                                                monkeypatch):
    real = ltegrid._synthesize_point

    # Defined here, it goes to the workers by value: the giant's runs fail.
    def failing(model_text, *args):
        if model_text.startswith(b"MARCS 2008 spherical"):
            raise RuntimeError("the giant refuses")
        return real(model_text, *args)

    output = tmp_path / "grid.h5"
    monkeypatch.setattr(ltegrid, "_synthesize_point", failing)
    summary = ltesynth.run_grid(grid_dir / "grid.toml", output, client=client, progress=False)
    assert summary.failed == 6 and summary.computed == 12
    with h5py.File(output, "r") as f:
        giant = f["parameters/model"][:] == 0
        assert (f["status"][:] == np.where(giant, ltegrid.FAILED, ltegrid.DONE)).all()
        assert set(f["error"].asstr()[giant]) == {"RuntimeError: the giant refuses"}
        stamps = f["completed_at"][:]

    monkeypatch.setattr(ltegrid, "_synthesize_point", real)
    summary = ltesynth.run_grid(grid_dir / "grid.toml", output, client=client, progress=False)
    assert (summary.done_before, summary.computed, summary.failed) == (6, 6, 0)
    with h5py.File(output, "r") as f:
        np.testing.assert_array_equal(f["completed_at"][:][~giant], stamps[~giant])
        assert set(f["error"].asstr()[:]) == {""}
    _check_against(output, reference)


def test_command_line(grid_dir, reference, tmp_path):
    # Its own local cluster; the token finds any of its processes left over.
    token = uuid.uuid4().hex
    env = dict(os.environ, LTESYNTH_GRID_TEST=token)
    output = tmp_path / "grid.h5"
    p = subprocess.run([sys.executable, "-m", "ltesynth", "grid", str(grid_dir / "grid.toml"),
                        "-o", str(output), "--workers", "2"],
                       env=env, capture_output=True, text=True, timeout=120)
    assert p.returncode == 0, p.stderr
    assert "12 computed" in p.stdout
    _check_against(output, reference)

    def ours(proc):
        try:
            return proc.environ().get("LTESYNTH_GRID_TEST") == token
        except psutil.Error:
            return False
    deadline = time.monotonic() + 5
    while (left := [proc for proc in psutil.process_iter() if ours(proc)]) and \
            time.monotonic() < deadline:
        time.sleep(0.1)
    assert not left


@pytest.mark.parametrize("text, message", [
    ('line_list = "lines.lst"\nmodels = "models"\nvmacro = 2.0', "unknown key 'vmacro'"),
    ('line_list = "lines.lst"\nmodels = ["models/sun.mod", "none.mod"]',
     'models: cannot open input file ".*none.mod"'),
    ('line_list = "models/sun.mod"\nmodels = "models"', "line_list: .*sun.mod, line 2"),
    ('line_list = "lines.lst"\nmodels = "models"\nvmac = "fast"',
     "vmac: expected a \\(finite\\) number"),
    ('line_list = "lines.lst"\nmodels = "models"\nvmac = [2.25]', "vmac: 2.25 has more decimals"),
    ('line_list = "lines.lst"\nmodels = "models"\n[offsets]\nFe = [0.1]\n"26" = [0.2]',
     "offsets.26: Fe is given twice"),
    ('line_list = "lines.lst"\nmodels = "models"\n[offsets]\nXy = 0.1',
     "offsets.Xy: 'Xy' is neither"),
])
def test_bad_description(grid_dir, tmp_path, text, message):
    path = grid_dir / "bad.toml"
    path.write_text(text)
    with pytest.raises(ltesynth.GridError, match=f"bad.toml: {message}"):
        ltesynth.run_grid(path, tmp_path / "grid.h5")
    assert not (tmp_path / "grid.h5").exists()
