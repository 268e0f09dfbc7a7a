"""ltesynth.synthesize against the console program, and its inputs given as
files and as objects."""

from __future__ import annotations

import shutil
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path
from types import SimpleNamespace

import numpy as np
import pytest

import ltesynth
from conftest import run_console, small_run_dir


@pytest.mark.parametrize("example, window", [
    ("sun_vald", (6710.0, 6711.0)),  # Fe I 6710.32, weak-line regime
    ("sun", (6494.5, 6495.5)),       # Fe I 6494.98, strong line, A09 offsets
    ("giant", (6493.5, 6494.5)),     # Ca I 6493.78, strong damped line, cool giant
])
def test_same_spectrum_as_console(tmp_path, monkeypatch, example, window):
    lines = small_run_dir(tmp_path, example, window)
    offsets = ltesynth.read_abundances(tmp_path / "ELMNT.txt")
    offsets["Fe"], offsets["Ca"] = -0.25, 0.15  # so that the offsets file takes part
    ltesynth.write_abundances(offsets, tmp_path / "ELMNT.txt")

    console = run_console(tmp_path, lines.name)
    assert console.returncode == 0, console.stderr
    monkeypatch.chdir(tmp_path)
    r = ltesynth.synthesize("MODEL.DAT", lines.name, "ELMNT.txt")

    assert r.normalised_file == console.text("SYNROT.DAT")
    assert r.raw_flux_file == console.text("SYNFLX.DAT")
    assert r.log == console.text("log.txt")
    # The arrays are the numbers behind the files, at full precision.
    rot = ltesynth.read_spectrum("SYNROT.DAT")
    flx = ltesynth.read_spectrum("SYNFLX.DAT")
    assert (rot.kind, flx.kind) == ("normalised", "raw")
    np.testing.assert_allclose(r.wavelength, rot.wavelength, atol=5e-4)
    np.testing.assert_allclose(r.normalised, rot.flux, atol=5e-4)
    np.testing.assert_allclose(r.raw_flux, flx.flux, rtol=5e-3)


def _replace_record(path: Path, number: int, text: str) -> None:
    records = path.read_text().splitlines(keepends=True)
    records[number - 1] = text + "\n"
    path.write_text("".join(records))


def _truncate(path: Path, records: int) -> None:
    path.write_text("".join(path.read_text().splitlines(keepends=True)[:records]))


@pytest.fixture(scope="module")
def edited_files(tmp_path_factory):
    """A run with iron raised by 0.3 dex and vmac 3.0 km/s, as files, and
    the unedited files it came from."""
    d = tmp_path_factory.mktemp("edited")
    lines = small_run_dir(d, "sun_vald", (6710.0, 6711.0))
    # Edited by hand, not by the package's writers, which are under test.
    shutil.copy(d / "MODEL.DAT", d / "MODEL_vmac3.DAT")
    _replace_record(d / "MODEL_vmac3.DAT", 44, "       3.0")
    shutil.copy(d / "ELMNT.txt", d / "ELMNT_fe.txt")
    _replace_record(d / "ELMNT_fe.txt", 26, " 26   0.30")
    f = SimpleNamespace(model=d / "MODEL.DAT", model_vmac3=d / "MODEL_vmac3.DAT", lines=lines,
                        offsets=d / "ELMNT.txt", offsets_fe=d / "ELMNT_fe.txt")
    f.result = ltesynth.synthesize(f.model_vmac3, f.lines, f.offsets_fe)
    # Both edits must show, or the table below could not tell them apart.
    unedited = ltesynth.synthesize(f.model, f.lines, f.offsets)
    assert not np.allclose(f.result.normalised, unedited.normalised, atol=0.01)
    return f


def _fe_offsets():
    offsets = np.zeros(82)
    offsets[25] = 0.3
    return offsets


# Ways of saying "iron +0.3 dex, vmac 3.0 km/s": each must give the spectrum
# of the edited files exactly.
EQUIVALENT_INPUTS = {
    "objects": lambda f: dict(model=ltesynth.read_model(f.model_vmac3),
                              line_list=ltesynth.read_line_list(f.lines),
                              abundances=ltesynth.read_abundances(f.offsets_fe)),
    "offsets by Z": lambda f: dict(model=f.model_vmac3, line_list=f.lines, abundances={26: 0.3}),
    "82 offsets": lambda f: dict(model=f.model_vmac3, line_list=f.lines, abundances=_fe_offsets()),
    "vmac of a model file": lambda f: dict(model=str(f.model), line_list=f.lines,
                                           abundances=f.offsets_fe, vmac=3.0),
    "vmac of a model object": lambda f: dict(model=ltesynth.read_model(f.model), line_list=f.lines,
                                             abundances=ltesynth.Abundances({"Fe": 0.3}), vmac=3.0),
}


@pytest.mark.parametrize("make_inputs", EQUIVALENT_INPUTS.values(), ids=EQUIVALENT_INPUTS.keys())
def test_objects_and_files_agree_exactly(edited_files, make_inputs):
    r = ltesynth.synthesize(**make_inputs(edited_files))
    assert r.normalised_file == edited_files.result.normalised_file
    assert r.raw_flux_file == edited_files.result.raw_flux_file
    assert r.log == edited_files.result.log


def test_raising_one_gf_deepens_only_that_line(sun_small):
    model = ltesynth.read_model(sun_small.parent / "MODEL.DAT")
    lines = ltesynth.read_line_list(sun_small)
    before = ltesynth.synthesize(model, lines)
    lines.nearest(6710.32, "Fe I").loggf += 0.5
    after = ltesynth.synthesize(model, lines)

    distance = np.abs(before.wavelength - 6710.32)
    # A weak line: its core deepens by several per cent; 0.6 A away (many
    # Doppler widths and many broadening widths) nothing changes.
    assert np.all(after.normalised[distance < 0.03] < before.normalised[distance < 0.03] - 3)
    np.testing.assert_allclose(after.normalised[distance > 0.6],
                               before.normalised[distance > 0.6], atol=0.01)


def test_runs_are_independent(sun_small):
    """No state survives a run or is shared between runs in threads."""
    model = ltesynth.read_model(sun_small.parent / "MODEL.DAT")
    other = model.copy()
    other.temperature = other.temperature + 150
    a = (model, sun_small)
    b = (other, sun_small, {"Fe": -0.5}, 4.0)
    first = ltesynth.synthesize(*a)
    second = ltesynth.synthesize(*b)
    assert ltesynth.synthesize(*a).normalised_file == first.normalised_file
    with ThreadPoolExecutor(max_workers=4) as pool:
        runs = list(pool.map(lambda args: ltesynth.synthesize(*args, threads=1), [a, b, a, b]))
    assert [r.normalised_file for r in runs] == [first.normalised_file, second.normalised_file] * 2


# Broken inputs in a run directory: each breaker edits the directory and
# returns the line-list name to type; then the expected exception, and the
# built-in Python class a caller would catch it as.
BROKEN = {
    "depth count out of range": (
        lambda d: _replace_record(d / "MODEL.DAT", 2, f"{50:10d}") or "lines.lst",
        ltesynth.InputError, ValueError),
    "unreadable temperature": (
        lambda d: _replace_record(d / "MODEL.DAT", 3, "   -4.0000    42x1.0   11.0448       1.0") or "lines.lst",
        ltesynth.InputError, ValueError),
    "offsets file too short": (
        lambda d: _truncate(d / "ELMNT.txt", 40) or "lines.lst",
        ltesynth.InputError, ValueError),
    "window ends below its start": (
        lambda d: _replace_record(d / "lines.lst", 2, "   6711.00   6710.00") or "lines.lst",
        ltesynth.InputError, ValueError),
    "missing line list": (lambda d: "absent.lst", ltesynth.InputError, ValueError),
    "window too wide for the grid": (
        lambda d: _replace_record(d / "lines.lst", 2, "   6700.00   6815.00") or "lines.lst",
        ltesynth.RunError, RuntimeError),
}


@pytest.mark.parametrize("breaker, error, builtin", BROKEN.values(), ids=BROKEN.keys())
def test_errors_carry_the_console_message(sun_small, monkeypatch, breaker, error, builtin):
    directory = sun_small.parent
    name = breaker(directory)
    console = run_console(directory, name)
    assert console.returncode == 1
    monkeypatch.chdir(directory)
    with pytest.raises(builtin) as raised:
        ltesynth.synthesize("MODEL.DAT", name, "ELMNT.txt")
    assert type(raised.value) is error
    assert str(raised.value) == console.message
