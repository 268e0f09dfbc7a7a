"""Errors reached from Python name what the user gave: the path of their
file or the keyword of their argument, never a file name of the program's
run directory (MODEL.DAT, ELMNT.txt) that they did not name themselves."""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
import sysconfig
from pathlib import Path

import numpy as np
import pytest

import ltesynth
from conftest import EXAMPLES, OBSERVED_SUN, small_run_dir

PACKAGE = Path(ltesynth.__file__).parent


@pytest.fixture(scope="module")
def run_dir(tmp_path_factory):
    """A run's inputs under names of the user's choosing, a junk file, and
    the spectrum files of a run."""
    d = tmp_path_factory.mktemp("errors")
    lines = small_run_dir(d, "sun_vald", (6710.0, 6711.0))
    (d / "MODEL.DAT").rename(d / "sun.model")
    (d / "ELMNT.txt").rename(d / "solar.offsets")
    (d / "junk.txt").write_text("hello\n")
    result = ltesynth.synthesize(d / "sun.model", lines)
    result.write(d)
    return d


def _model(d: Path, **changes) -> ltesynth.Model:
    model = ltesynth.read_model(d / "sun.model")
    for name, value in changes.items():
        getattr(model, name)[0] = value
    return model


def _bottom_up(d: Path) -> ltesynth.Model:
    """The model with its depths in reverse order: log tau5000 decreasing."""
    model = ltesynth.read_model(d / "sun.model")
    for name in ("log_tau5", "temperature", "log_ne", "vturb"):
        setattr(model, name, getattr(model, name)[::-1])
    return model


def _bottom_up_file(d: Path) -> Path:
    ltesynth.write_model(_bottom_up(d), d / "bottom_up.model")
    return d / "bottom_up.model"


def _wide(d: Path) -> ltesynth.LineList:
    lines = ltesynth.read_line_list(d / "lines.lst")
    lines.window = (6700.0, 6815.0)  # 11501 points, more than a run holds
    return lines


def _synthesize(model="sun.model", lines="lines.lst", abundances=None, **options):
    def call(d: Path):
        def at(value):
            return d / value if isinstance(value, str) else value
        return ltesynth.synthesize(at(model), at(lines), at(abundances), **options)
    return call


def _plot(**options):
    def call(d: Path):
        return ltesynth.plot_spectrum(options.pop("spectrum", d / "SYNROT.DAT"), None,
                                      **{k: d / v if isinstance(v, str) else v
                                         for k, v in options.items()})
    return call


# name: (call with the run directory, exception, what the message must name)
BAD_INPUTS = {
    "model file of junk": (_synthesize(model="junk.txt"), ltesynth.InputError, "junk.txt"),
    "model file of junk, vmac given": (_synthesize(model="junk.txt", vmac=3.0),
                                       ltesynth.InputError, "junk.txt"),
    "model file missing": (_synthesize(model="absent.model"), ltesynth.InputError,
                           "absent.model"),
    "offsets file of junk": (_synthesize(abundances="junk.txt"), ltesynth.InputError,
                             "junk.txt"),
    "line list of junk": (_synthesize(lines="junk.txt"), ltesynth.InputError, "junk.txt"),
    "line list window too wide": (lambda d: ltesynth.synthesize(d / "sun.model", _wide(d)),
                                  ltesynth.RunError, "line_list"),
    "vmac negative": (_synthesize(vmac=-1), ltesynth.InputError, "vmac"),
    "vmac not finite": (_synthesize(vmac=float("nan")), ltesynth.InputError, "vmac"),
    "vmac not a number": (_synthesize(vmac="fast"), TypeError, "vmac"),
    "threads negative": (_synthesize(threads=-2), ltesynth.InputError, "threads"),
    "offset of no element": (_synthesize(abundances={"Xx": 0.1}), ltesynth.InputError,
                             "abundances"),
    "offset out of range": (_synthesize(abundances={"Fe": 1000.0}), ltesynth.InputError,
                            "abundances"),
    "offset not finite": (_synthesize(abundances={"Fe": float("nan")}), ltesynth.InputError,
                          "abundances"),
    "81 offsets": (_synthesize(abundances=np.zeros(81)), ltesynth.InputError, "abundances"),
    "model object the core refuses": (
        lambda d: ltesynth.synthesize(_model(d, temperature=-5.0), d / "lines.lst"),
        ltesynth.InputError, "model"),
    "model object the file cannot hold": (
        lambda d: ltesynth.synthesize(_model(d, temperature=2e9), d / "lines.lst"),
        ltesynth.InputError, "model"),
    "model of another type": (_synthesize(model=41), TypeError, "model"),
    "model file written bottom-up": (
        lambda d: ltesynth.synthesize(_bottom_up_file(d), d / "lines.lst"), ltesynth.InputError,
        "bottom_up.model, line 4, columns 1-10: log10 of the optical depth at depth 2"),
    "model object written bottom-up": (
        lambda d: ltesynth.synthesize(_bottom_up(d), d / "lines.lst"), ltesynth.InputError,
        "model (a Model, as MODEL.DAT), line 4, columns 1-10: log10 of the optical depth at "
        "depth 2"),
    "read_model of junk": (lambda d: ltesynth.read_model(d / "junk.txt"), ltesynth.InputError,
                           "junk.txt"),
    "read_abundances of junk": (lambda d: ltesynth.read_abundances(d / "junk.txt"),
                                ltesynth.InputError, "junk.txt"),
    "observed file of junk": (_plot(observed="junk.txt"), ltesynth.InputError, "junk.txt"),
    "observed file missing": (_plot(observed="absent.txt"), ltesynth.InputError, "absent.txt"),
    "observed elsewhere": (_plot(observed=OBSERVED_SUN, rv=3000.0), ltesynth.InputError,
                           OBSERVED_SUN.name),
    "plot of the raw flux file": (_plot(spectrum="SYNFLX.DAT"), ltesynth.InputError,
                                  "SYNFLX.DAT"),
    "plot of a spectrum file of junk": (_plot(spectrum="junk.txt"), ltesynth.InputError,
                                        "junk.txt"),
    "plot labelled by a junk line list": (_plot(lines="junk.txt"), ltesynth.InputError,
                                          "junk.txt"),
    "residuals against a junk file": (
        lambda d: ltesynth.residual_rms(d / "SYNROT.DAT", d / "junk.txt"), ltesynth.InputError,
        "junk.txt"),
}


@pytest.mark.parametrize("call, error, named", BAD_INPUTS.values(), ids=BAD_INPUTS.keys())
def test_error_names_the_users_input(run_dir, monkeypatch, call, error, named):
    # From another folder, where a MODEL.DAT or ELMNT.txt is nothing the user gave.
    monkeypatch.chdir(run_dir.parent)
    with pytest.raises(error) as raised:
        call(run_dir)
    message = str(raised.value)
    assert named in message, message
    assert "MODEL.DAT," not in message and "ELMNT.txt," not in message, message
    assert not message.startswith(("MODEL.DAT", "ELMNT.txt")), message


def test_command_line_names_a_bad_observed_file(run_dir):
    p = subprocess.run([sys.executable, "-m", "ltesynth", "plot", "SYNROT.DAT", "-o", "x.png",
                        "--observed", "junk.txt"], cwd=run_dir, capture_output=True, text=True)
    assert p.returncode == 1
    assert p.stderr.startswith("ltesynth: error: ") and "junk.txt" in p.stderr, p.stderr
    assert not (run_dir / "x.png").exists()


# ---------------------------------------------------------------- the interpreter

def _import_in_subprocess(path: Path, cwd: Path, extra: Path | None = None):
    """import ltesynth from path, in a folder holding no package (python -c
    looks in the working directory first)."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(
        str(p) for p in (extra, path) if p is not None))
    return subprocess.run([sys.executable, "-c", "import ltesynth"], env=env, cwd=cwd,
                          capture_output=True, text=True)


def _last_line(stderr: str) -> str:
    return stderr.strip().splitlines()[-1]


def test_interpreter_without_numpy_is_told_what_to_do(tmp_path):
    # An interpreter without numpy, as far as this import goes.
    (tmp_path / "fake").mkdir()
    (tmp_path / "fake" / "numpy.py").write_text(
        "raise ModuleNotFoundError(\"No module named 'numpy'\", name='numpy')\n")
    p = _import_in_subprocess(PACKAGE.parent, cwd=tmp_path, extra=tmp_path / "fake")
    assert p.returncode != 0
    message = _last_line(p.stderr)
    assert message.startswith("ImportError: ltesynth needs numpy"), message
    assert sys.executable in message  # the interpreter at fault
    assert "/usr/bin/python3" in message or "pip install numpy" in message, message


def test_core_built_for_another_python_is_named(tmp_path):
    copy = tmp_path / "package" / "ltesynth"
    shutil.copytree(PACKAGE, copy, ignore=shutil.ignore_patterns("__pycache__", "_core.*"))
    suffix = sysconfig.get_config_var("EXT_SUFFIX")
    core = PACKAGE / f"_core{suffix}"
    shutil.copy(core, copy / "_core.cpython-39-x86_64-linux-gnu.so")
    p = _import_in_subprocess(tmp_path / "package", cwd=tmp_path)
    assert p.returncode != 0
    message = _last_line(p.stderr)
    assert "built for another Python" in message and "cpython-39" in message, message
    assert sys.version.split()[0] in message  # this interpreter's version
