"""Grids in the full physics setting and with broadening axes: every point
is the spectrum a single run of ltesynth.synthesize gives with the same
physics, abundances and broadening keywords, though the points that differ
only in broadening share one synthesis; the checks made before any work;
the file saying which physics made it."""

from __future__ import annotations

import subprocess
import sys
import warnings

import numpy as np
import pytest

h5py = pytest.importorskip("h5py")
distributed = pytest.importorskip("distributed")
psutil = pytest.importorskip("psutil")

import ltesynth  # noqa: E402
from conftest import REPO  # noqa: E402
from ltesynth import grid as ltegrid  # noqa: E402
from test_grid import client  # noqa: E402, F401 - the two-worker cluster

pytestmark = pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")

DATA = REPO / "tests" / "data"
SUN = DATA / "marcs" / "sun.mod"
GIANT = DATA / "marcs" / "giant_t5000_g2.0.mod"
LINES = DATA / "peers" / "vald_6705-6715.lst"  # the program's layout: it states its window
VALD = DATA / "formats" / "linelists" / "vald3_extract_all_6700-6720.txt"  # molecules too
WINDOW = (6707.0, 6712.0)  # holds Fe I 6710.32

# The widest broadening (vsini 8, R 50000) reaches furthest; a point with it
# is computed over exactly the extra points its own run computes.
BROADENING = dict(vsini=[0.0, 8.0], resolution=[80000.0, 50000.0])
WIDEST = dict(vsini=8.0, resolution=50000.0)


def _description(physics: str, metals, iron, **keys) -> dict:
    d = {"physics": physics, "line_list": str(LINES), "window": list(WINDOW),
         "models": [str(GIANT), str(SUN)], "offsets": {"metals": list(metals), "Fe": list(iron)}}
    d.update(keys)
    return d


def _points(g: ltesynth.GridData):
    """(model index, {axis: value}, index into the arrays) of every point."""
    names = [a.name for a in g.axes]
    for index in np.ndindex(g.shape):
        values = {name: g.axes[k].values[i] for k, (name, i) in enumerate(zip(names, index))}
        yield int(values.pop("model")), values, index


def _single_run(physics: str, model, values: dict):
    """The point's spectrum from ltesynth.synthesize, its broadening as keywords."""
    keywords = {k: float(values[k]) for k in ("vsini", "resolution", "macroturbulence")
                if k in values}
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        if physics == "full":
            return ltesynth.synthesize(model, LINES, physics="full", window=WINDOW,
                                       abundances={"Fe": values["Fe"]},
                                       metallicity=values["metals"], **keywords)
        lines = ltesynth.read_line_list(LINES)
        lines.window = WINDOW
        offsets = {z: values["metals"] for z in range(3, 83)}
        offsets["Fe"] = values["metals"] + values["Fe"]
        return ltesynth.synthesize(model, lines, offsets, **keywords)


def _count_syntheses(monkeypatch) -> list:
    """Records each classic synthesis the grid runs in this process."""
    calls = []
    real = ltegrid._synthesize_point

    def counted(*args):
        calls.append(args[-1])
        return real(*args)

    monkeypatch.setattr(ltegrid, "_synthesize_point", counted)
    return calls


# ---------------------------------------------------------------- classic

def test_classic_broadening_axes_give_the_runs_with_those_keywords(tmp_path, monkeypatch):
    syntheses = _count_syntheses(monkeypatch)
    d = _description("classic", [-0.3, 0.0], [0.0], macroturbulence=3.5, **BROADENING)
    summary = ltesynth.run_grid(d, tmp_path / "grid.h5", workers=0, progress=False)
    assert (summary.computed, summary.failed) == (16, 0)
    # Two models x two metallicities: one synthesis each, the other three
    # broadenings of each made from its raw flux.
    assert len(syntheses) == 4

    g = ltesynth.read_grid(tmp_path / "grid.h5")
    assert g.physics == "classic" and g.vmac is None
    assert [a.name for a in g.axes] == ["model", "metals", "Fe", "macroturbulence", "vsini",
                                        "resolution"]
    assert [a.unit for a in g.axes[3:]] == ["km/s", "km/s", ""]
    for m, values, index in _points(g):
        run = _single_run("classic", [GIANT, SUN][m], values)
        where = f"point {values} of model {m}"
        assert np.array_equal(g.normalised[index], run.normalised), where
        assert np.array_equal(g.raw_flux[index], run.raw_flux), where
        assert g.continuum_flux[index] == run.continuum_flux, where
        assert g.broadening["vsini"][index] == values["vsini"]
    # Each broadening makes its own spectrum (else the check could not tell
    # two points apart).
    spectra = g.normalised.reshape(-1, len(g.wavelength))
    assert len({s.tobytes() for s in spectra}) == len(spectra)


def test_group_interrupted_within_resumes(tmp_path):
    d = _description("classic", [0.0], [0.0], **BROADENING)
    output = tmp_path / "grid.h5"

    def interrupt(done, failed, total):
        if done == 3:  # the last point of the first model's group is left
            raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        ltesynth.run_grid(d, output, workers=0, threads=0, progress=interrupt)
    assert int(np.sum(ltesynth.read_grid(output).status == ltegrid.DONE)) == 3
    summary = ltesynth.run_grid(d, output, workers=0, progress=False)
    assert (summary.done_before, summary.computed) == (3, 5)
    g = ltesynth.read_grid(output)
    for m, values, index in _points(g):
        run = _single_run("classic", [GIANT, SUN][m], values)
        assert np.array_equal(g.normalised[index], run.normalised), (m, values)


# ---------------------------------------------------------------- full

@pytest.fixture(scope="module")
def full_grid(tmp_path_factory):
    """A full-setting grid: two MARCS models x [M/H] x iron x broadening."""
    path = tmp_path_factory.mktemp("full") / "grid.h5"
    d = _description("full", [-0.5, 0.0], [0.0, 0.3], limb_darkening=0.6, **BROADENING)
    summary = ltesynth.run_grid(d, path, workers=0, progress=False)
    assert (summary.computed, summary.failed) == (32, 0)
    return path


def test_full_points_are_single_full_runs(full_grid):
    g = ltesynth.read_grid(full_grid)
    assert g.physics == "full" and g.raw_flux is None and g.vmac is None
    assert [a.name for a in g.axes] == ["model", "metals", "Fe", "vsini", "limb_darkening",
                                        "resolution"]
    widest = 0
    for m, values, index in _points(g):
        run = _single_run("full", [GIANT, SUN][m], values)
        where = f"point {values} of model {m}"
        if all(values[k] == v for k, v in WIDEST.items()):
            # Computed over the same extra points as its own run: the same numbers.
            widest += 1
            assert np.array_equal(g.wavelength, run.wavelength)
            assert np.array_equal(g.normalised[index], run.normalised), where
            assert np.array_equal(g.flux[index], run.flux), where
            assert np.array_equal(g.continuum[index], run.continuum), where
        else:
            # Computed beyond the window by the widest reach instead of its
            # own, so the continuum nodes, placed where interpolation stays
            # within 1e-5 (docs/full-physics.md), may sit elsewhere: within
            # twice that of the continuum; the points start from another
            # place, which moves them by rounding (1e-12 A).
            np.testing.assert_allclose(g.wavelength, run.wavelength, rtol=0, atol=1e-9)
            np.testing.assert_allclose(g.normalised[index], run.normalised, rtol=0, atol=2e-5,
                                       err_msg=where)
            np.testing.assert_allclose(g.continuum[index], run.continuum, rtol=2e-5,
                                       err_msg=where)
    assert widest == 8


def test_full_axes_reach_the_composition(full_grid):
    g = ltesynth.read_grid(full_grid)
    assert g.abundance_offsets.shape == g.shape + (92,)
    assert g.elements[25] == "Fe" and g.elements[91] == "U"
    poor_iron = g.abundance_offsets[g.index(model="sun.mod", metals=-0.5, Fe=0.3)]
    np.testing.assert_array_equal(poor_iron[..., :2], 0.0)          # H, He: not metals
    np.testing.assert_allclose(poor_iron[..., 25], -0.2, atol=1e-15)  # Fe: [M/H] + its own
    np.testing.assert_array_equal(poor_iron[..., 26:], -0.5)        # Co..U: [M/H]


def test_full_file_says_what_made_it(full_grid):
    with h5py.File(full_grid, "r") as f:
        assert f.attrs["format"] == "ltesynth grid 3"
        assert f.attrs["physics"] == "full"
        assert "Asplund" in f.attrs["physics_description"]
        assert f["normalised"].attrs["units"] == "1"
        assert f["flux"].attrs["units"] == f["continuum"].attrs["units"] == \
            "erg s-1 cm-2 Angstrom-1"
        assert "raw_flux" not in f and "vmac" not in f["axes"]
        assert f["axes/vsini"].attrs["units"] == "km/s"
        assert list(f["parameters/broadening"]) == ["limb_darkening", "resolution", "vsini"]
        datasets = []
        f.visititems(lambda name, item: datasets.append(item)
                     if isinstance(item, h5py.Dataset) else None)
        for d in datasets:
            assert "units" in d.attrs and d.attrs["description"], d.name
    g = ltesynth.read_grid(full_grid)
    assert g.units["normalised"] == "1" and g.units["flux"] == "erg s-1 cm-2 Angstrom-1"
    assert 0.3 < np.nanmin(g.normalised) and np.nanmax(g.normalised) <= 1.0 + 1e-9


def test_full_grid_on_a_cluster_is_the_grid_here(full_grid, client, tmp_path):
    # The workers get the files' contents, not their paths.
    d = _description("full", [-0.5, 0.0], [0.0, 0.3], limb_darkening=0.6, **BROADENING)
    summary = ltesynth.run_grid(d, tmp_path / "grid.h5", client=client, progress=False)
    assert (summary.computed, summary.failed) == (32, 0)
    here, there = ltesynth.read_grid(full_grid), ltesynth.read_grid(tmp_path / "grid.h5")
    for name in ("normalised", "flux", "continuum"):
        assert np.array_equal(getattr(here, name), getattr(there, name)), name


def test_full_grid_without_limits_of_a_classic_run(tmp_path):
    # 115 A and a list of 1738 lines: beyond a classic run, not a full one
    # (only checked here, not computed).
    full = ltesynth.read_line_list(LINES)
    ltesynth.write_line_list(ltesynth.LineList(full.window, full.lines * 2, full.title),
                             tmp_path / "doubled.lst")
    d = {"line_list": str(tmp_path / "doubled.lst"), "window": [6600.0, 6715.0],
         "models": [str(SUN)]}
    with pytest.raises(ltesynth.GridError, match="11501 wavelength points") as refused:
        ltegrid.load_grid(d)
    assert "more than the 999 one run keeps" in str(refused.value)
    grid = ltegrid.load_grid(dict(d, physics="full"))
    assert grid.size == 1 and grid.window == (6600.0, 6715.0)


@pytest.fixture(scope="module")
def vald_grid(tmp_path_factory):
    """A full-setting grid from a VALD extract (with molecules and stages
    above II) over the Li I 6707.8 doublet: lithium x v sin i."""
    d = tmp_path_factory.mktemp("vald")
    (d / "grid.toml").write_text(
        f'physics = "full"\nline_list = "{VALD}"\nwindow = [6706.5, 6709.0]\n'
        f'models = "{SUN}"\nvsini = [0.0, 3.0]\n[offsets]\nLi = [0.0, 1.0]\n')
    with pytest.warns(UserWarning, match="of TiO \\(molecule\\)"):
        summary = ltesynth.run_grid(d / "grid.toml", d / "grid.h5", workers=0, progress=False)
    assert summary.computed == 4
    return d, summary


def test_warnings_of_the_full_setting(vald_grid, tmp_path):
    """Lines a full run leaves out (molecules, stages above II) are said
    once each: as Python warnings, in the summary, the file and the
    command's messages."""
    d, summary = vald_grid
    assert any("ionisation stage above II" in w for w in summary.warnings)
    assert len(set(summary.warnings)) == len(summary.warnings)
    assert ltesynth.read_grid(d / "grid.h5").warnings == tuple(summary.warnings)
    p = subprocess.run([sys.executable, "-m", "ltesynth", "grid", str(d / "grid.toml"),
                        "-o", str(tmp_path / "again.h5"), "--workers", "0"],
                       capture_output=True, text=True)
    assert p.returncode == 0, p.stderr
    assert "ltesynth: warning: skipped 309 line(s) of TiO (molecule)" in p.stderr.splitlines()


def test_lithium_axis_changes_the_lithium_doublet(vald_grid):
    g = ltesynth.read_grid(vald_grid[0] / "grid.h5")
    spectra = g.normalised[g.index(vsini=0.0)][0]  # (Li, wavelength)
    li = np.argmin(np.abs(g.wavelength - 6707.76))
    assert 1 - spectra[1, li] > 1.5 * (1 - spectra[0, li]), spectra[:, li]
    # Only the doublet's own points change (its 7Li and 6Li components lie
    # within 6707.7-6708.0 A; 0.5 A beyond, its wings are below 1e-4).
    far = np.abs(g.wavelength - 6707.85) > 0.5
    np.testing.assert_allclose(spectra[1, far], spectra[0, far], rtol=0, atol=1e-4)


# ---------------------------------------------------------------- refused

@pytest.mark.parametrize("keys, message", [
    (dict(physics="fast"), "physics: \"classic\" or \"full\", not 'fast'"),
    (dict(physics="full", vmac=2.0), "vmac: the full setting has no Gaussian"),
    (dict(vmac=2.0, vsini=3.0), "vmac: the broadening keys \\(vsini\\) replace the Gaussian"),
    (dict(limb_darkening=0.5), "limb_darkening: needs vsini"),
    (dict(radial_fraction=0.3, vsini=2.0), "radial_fraction: needs macroturbulence"),
    (dict(resolution=50000, fwhm_kms=3.0), "resolution, fwhm_kms: give one instrumental width"),
    (dict(vsini="fast"), "vsini: expected a \\(finite\\) number"),
    (dict(vsini=[2.0, -1.0], resolution=[50000, 0]),
     "3 of 4 points cannot be run, so none was computed:\n"
     "  point 1 \\(broadening vsini = 2, resolution = 0\\): broadening: the resolving power"
     ".*\n  point 2 \\(broadening vsini = -1, resolution = 50000\\): broadening: v sin i"),
    (dict(physics="full", line_list=str(VALD)), "window: the full setting needs a window"),
    (dict(physics="full", models=str(DATA / "formats" / "models" / "sun.krz")),
     "models: .*sun.krz: the model .* gives no optical depths at 5000 A"),
    (dict(offsets={"U": 0.5}), "offsets.U: 'U' is neither \"metals\" nor an element "
                               "\\(symbol or Z = 1..82\\)"),
], ids=["physics", "vmac-full", "vmac-and-broadening", "limb-darkening-alone",
        "radial-fraction-alone", "two-instruments", "not-a-number", "bad-values",
        "full-without-window", "krz-in-full", "uranium-in-classic"])
def test_bad_description(tmp_path, keys, message):
    d = {"line_list": str(LINES), "models": str(SUN), **keys}
    with pytest.raises(ltesynth.GridError, match=f"^grid: {message}"):
        ltesynth.run_grid(d, tmp_path / "grid.h5", progress=False)
    assert not (tmp_path / "grid.h5").exists()


def test_files_of_an_older_version_are_refused(tmp_path):
    path = tmp_path / "grid.h5"
    with h5py.File(path, "w") as f:
        f.attrs["format"] = "ltesynth grid 2"
    with pytest.raises(ltesynth.GridError, match="another version of ltesynth "
                                                 "\\('ltesynth grid 2'\\); overwrite it"):
        ltesynth.run_grid({"line_list": str(LINES), "models": str(SUN)}, path, progress=False)
    with pytest.raises(ltesynth.GridError, match="not a grid file of this version"):
        ltesynth.read_grid(path)
