"""Grids run in this process, the checks made before any point is
computed, and the grid file: self-describing, and read back by read_grid
into arrays of the grid's shape holding the spectra of single runs."""

from __future__ import annotations

import math
import subprocess
import sys
from datetime import datetime, timedelta, timezone

import numpy as np
import pytest

h5py = pytest.importorskip("h5py")
distributed = pytest.importorskip("distributed")
psutil = pytest.importorskip("psutil")

import ltesynth  # noqa: E402
from conftest import EXAMPLES  # noqa: E402
from ltesynth import grid as ltegrid  # noqa: E402
from ltesynth.model_title import stellar_parameters  # noqa: E402
from test_grid import (  # noqa: E402, F401 - fixtures shared with the cluster's tests
    FE, METALS, VMAC, _check_against, _children, _left_over, _point_parameters, grid_dir,
    reference,
)

pytestmark = pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")


def _new_children(before: set) -> set:
    return _children() - before


def test_in_this_process_equals_single_runs(grid_dir, reference, tmp_path):
    before = _children()
    summary = ltesynth.run_grid(grid_dir / "grid.toml", tmp_path / "grid.h5", workers=0,
                                progress=False)
    assert summary.in_process and (summary.computed, summary.failed) == (12, 0)
    assert not _new_children(before)  # no cluster, no worker process
    assert "in this process" in str(summary)
    _check_against(tmp_path / "grid.h5", reference)


def test_small_grid_runs_here_by_default(grid_dir, reference, tmp_path):
    before = _children()
    summary = ltesynth.run_grid(grid_dir / "grid.toml", tmp_path / "grid.h5", progress=False)
    assert summary.in_process and summary.computed == 12
    assert not _new_children(before)
    _check_against(tmp_path / "grid.h5", reference)


def test_larger_grid_goes_to_a_cluster_after_its_first_point(grid_dir, reference, tmp_path,
                                                             monkeypatch):
    # Any grid counts as large when the limit is nothing.
    monkeypatch.setattr(ltegrid, "IN_PROCESS_SECONDS", 0.0)
    before = _children()
    summary = ltesynth.run_grid(grid_dir / "grid.toml", tmp_path / "grid.h5", progress=False)
    assert not summary.in_process and summary.workers >= 1 and summary.computed == 12
    assert not _left_over(before)
    _check_against(tmp_path / "grid.h5", reference)


def test_interrupted_grid_in_this_process_resumes(grid_dir, reference, tmp_path):
    output = tmp_path / "grid.h5"

    def interrupt(done, failed, total):
        if done == 4:
            raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        ltesynth.run_grid(grid_dir / "grid.toml", output, workers=0, progress=interrupt)
    assert int(np.sum(ltesynth.read_grid(output).status == ltegrid.DONE)) == 4
    summary = ltesynth.run_grid(grid_dir / "grid.toml", output, workers=0, progress=False)
    assert (summary.done_before, summary.computed) == (4, 8)
    _check_against(output, reference)


@pytest.fixture(scope="module")
def grid_file(grid_dir, tmp_path_factory):
    path = tmp_path_factory.mktemp("file") / "grid.h5"
    started = datetime.now(timezone.utc)
    ltesynth.run_grid(grid_dir / "grid.toml", path, workers=0, progress=False)
    return path, started


def test_file_describes_itself(grid_file):
    path, started = grid_file
    with h5py.File(path, "r") as f:
        datasets = []
        f.visititems(lambda name, item: datasets.append(item)
                     if isinstance(item, h5py.Dataset) else None)
        assert len(datasets) > 15
        for d in datasets:
            assert "units" in d.attrs and d.attrs["description"], d.name
        assert f["wavelength"].attrs["units"] == "Angstrom"
        assert f["normalised"].attrs["units"] == "percent"
        assert f["parameters/vmac"].attrs["units"] == "km/s"
        assert f.attrs["version"] == ltesynth.VERSION
        created = datetime.fromisoformat(f.attrs["created"].replace("Z", "+00:00"))
        assert created.tzinfo is not None and created.utcoffset() == timedelta(0)
        assert started - timedelta(seconds=1) <= created <= datetime.now(timezone.utc)
        columns = f["parameters/abundance_offsets"].attrs["elements"]
        assert len(columns) == 82 and columns[25] == "Fe" and columns[0] == "H"
        # The models in file order (the folder sorted: giant, sun), their
        # parameters as their titles state them.
        assert list(f["models/teff"][:]) == [5000.0, 5777.0]
        assert list(f["models/logg"][:]) == [2.0, 4.44]
        assert list(f["models/metallicity"][:]) == [0.0, 0.0]


def test_read_grid_gives_the_grids_shape(grid_file, reference):
    g = ltesynth.read_grid(grid_file[0])
    assert [a.name for a in g.axes] == ["model", "metals", "Fe", "vmac"]
    assert g.shape == (2, len(METALS), 1, len(VMAC))
    assert [a.unit for a in g.axes] == ["", "dex", "dex", "km/s"]
    assert list(g.axis("metals").values) == list(METALS)
    n = len(g.wavelength)
    assert g.normalised.shape == g.raw_flux.shape == g.shape + (n,)
    assert g.abundance_offsets.shape == g.shape + (82,)
    assert g.units["wavelength"] == "Angstrom" and g.units["normalised"] == "percent"
    assert (g.status == ltegrid.DONE).all()
    # Each point where the grid's order puts it, by its parameters.
    for (model, metals, vmac), r in zip(_point_parameters(), reference):
        index = g.index(model=f"{model}.mod", metals=metals, Fe=FE, vmac=vmac)
        np.testing.assert_array_equal(g.normalised[index], r.normalised)
        np.testing.assert_array_equal(g.raw_flux[index], r.raw_flux)
        assert g.vmac[index] == vmac
        assert g.abundance_offsets[index][g.elements.index("Fe")] == pytest.approx(metals + FE)
    assert g.models[1].teff == 5777.0 and g.models[0].logg == 2.0
    assert g.normalised[g.index(metals=0.0)].shape == (2, 1, len(VMAC), n)


# ---------------------------------------------------------------- checks before any work

def _bad_grid(grid_dir, tmp_path, text: str, lines=None):
    if lines is not None:
        ltesynth.write_line_list(lines, grid_dir / "bad.lst")
    path = grid_dir / "bad.toml"
    path.write_text(text)
    with pytest.raises(ltesynth.GridError) as raised:
        ltesynth.run_grid(path, tmp_path / "grid.h5", progress=False)
    assert not (tmp_path / "grid.h5").exists()  # nothing was sent out or written
    return str(raised.value)


def test_points_the_program_would_refuse_are_listed(grid_dir, tmp_path):
    # An offset of 400 dex makes the abundance overflow (10^(log eps - 12)).
    message = _bad_grid(grid_dir, tmp_path, 'line_list = "lines.lst"\nmodels = "models"\n'
                                            'vmac = [1.0, 2.0]\n[offsets]\nmetals = [0.0, 400.0]\n')
    assert "bad.toml: 4 of 8 points cannot be run" in message, message
    assert "points 2-3, 6-7 (offsets metals = +400.00): the offset" in message, message


def test_window_beyond_a_run_is_refused(grid_dir, tmp_path):
    message = _bad_grid(grid_dir, tmp_path, 'line_list = "lines.lst"\nmodels = "models"\n'
                                            'window = [6600.0, 6715.0]\n')
    assert "2 of 2 points cannot be run" in message
    assert "all points: the window 6600.00-6715.00 A has 11501 wavelength points" in message


def test_list_longer_than_a_run_keeps_is_refused(grid_dir, tmp_path):
    full = ltesynth.read_line_list(next((EXAMPLES / "sun_vald").glob("*.lst")))
    doubled = ltesynth.LineList(full.window, full.lines * 2, full.title)
    kept = sum(line.treated for line in doubled.lines)
    assert kept > 999
    message = _bad_grid(grid_dir, tmp_path, 'line_list = "bad.lst"\nmodels = "models"\n',
                        lines=doubled)
    assert "2 of 2 points cannot be run" in message
    assert f"holds {kept} lines the program computes" in message, message
    assert "more than the 999 one run keeps" in message, message


def test_command_line_runs_here_with_workers_0(grid_dir, reference, tmp_path):
    output = tmp_path / "grid.h5"
    p = subprocess.run([sys.executable, "-m", "ltesynth", "grid", str(grid_dir / "grid.toml"),
                        "-o", str(output), "--workers", "0"], capture_output=True, text=True)
    assert p.returncode == 0, p.stderr
    assert "12 computed" in p.stdout and "in this process" in p.stdout
    _check_against(output, reference)


# ---------------------------------------------------------------- model titles

TITLES = {
    "MARCS sun": ("MARCS 2008 sun Teff=5777 logg=4.44 [Fe/H]=0.00 vt=1.0 (Gustafsson+2008)",
                  (5777.0, 4.44, 0.0)),
    # M=1 is the mass, not the metallicity.
    "MARCS giant": ("MARCS 2008 spherical Teff=5000 logg=2.0 M=1 [Fe/H]=0.00 vt=2.0",
                    (5000.0, 2.0, 0.0)),
    "keywords with spaces": ("TEFF   5750.  GRAVITY 4.50000 LTE", (5750.0, 4.5, math.nan)),
    "words and signs": ("Teff = 4500 K, log g = 1.5, [M/H] = -1.0", (4500.0, 1.5, -1.0)),
    # A file-name code states nothing clearly.
    "file-name code": ("s5000_g+2.0_m1.0_t02_st_z+0.00", (math.nan, math.nan, math.nan)),
    "free text": ("the Sun, a quiet model", (math.nan, math.nan, math.nan)),
}


@pytest.mark.parametrize("title, expected", TITLES.values(), ids=TITLES.keys())
def test_parameters_stated_in_a_model_title(title, expected):
    found = stellar_parameters(title)
    np.testing.assert_array_equal([found.teff, found.logg, found.metallicity], expected)


def test_readme_grid_opens_in_its_shape(tmp_path):
    """The grid of the README (examples/grid.toml), run as it says."""
    summary = ltesynth.run_grid(EXAMPLES / "grid.toml", tmp_path / "grid.h5", workers=0,
                                progress=False)
    assert (summary.computed, summary.failed) == (24, 0)
    g = ltesynth.read_grid(tmp_path / "grid.h5")
    assert g.shape == (2, 3, 2, 2) and g.normalised.shape == (2, 3, 2, 2, len(g.wavelength))
    assert np.isfinite(g.normalised).all()
    assert g.units["wavelength"] == "Angstrom"
    assert [a.unit for a in g.axes] == ["", "dex", "dex", "km/s"]


def test_failed_points_name_their_model_file(grid_dir, tmp_path, monkeypatch):
    real = ltegrid._synthesize_point

    def refusing(model_text, *args):
        if model_text.startswith(b"MARCS 2008 spherical"):
            return {"error": "InputError: MODEL.DAT, line 7, columns 11-20: a refusal"}
        return real(model_text, *args)

    monkeypatch.setattr(ltegrid, "_synthesize_point", refusing)
    summary = ltesynth.run_grid(grid_dir / "grid.toml", tmp_path / "grid.h5", workers=0,
                                progress=False)
    assert summary.failed == 6
    giant = str(grid_dir / "models" / "giant.mod")
    assert set(summary.errors.values()) == {
        f"InputError: {giant}, line 7, columns 11-20: a refusal"}
