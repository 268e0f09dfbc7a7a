"""Plots: the strongest lines are identified, and image files are written at
the size asked for, by the function and by the command line."""

from __future__ import annotations

import os
import struct
import subprocess
import sys
from pathlib import Path

import pytest

import ltesynth
from conftest import OBSERVED_SUN, run_console, small_run_dir


def png_size(path: Path) -> tuple[int, int]:
    """Width and height from the IHDR chunk, after checking the signature."""
    data = path.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG file"
    assert data[12:16] == b"IHDR"
    return struct.unpack(">II", data[16:24])


@pytest.fixture(scope="module")
def sun_result(tmp_path_factory):
    lines = small_run_dir(tmp_path_factory.mktemp("plot"), "sun", (6710.0, 6711.0))
    return ltesynth.synthesize(lines.parent / "MODEL.DAT", lines)


@pytest.mark.parametrize("example, window, strongest", [
    ("sun", (6710.0, 6711.0), "Fe I 6710.32"),
    # The Ca I line sits in a blend with weaker Fe I and Fe II lines.
    ("giant", (6493.5, 6494.5), "Ca I 6493.78"),
])
def test_strongest_line_is_identified(tmp_path, example, window, strongest):
    lines = small_run_dir(tmp_path, example, window)
    r = ltesynth.synthesize(tmp_path / "MODEL.DAT", lines)
    chosen = ltesynth.strongest_lines(r.wavelength, r.normalised, r.line_list, count=3)
    top = chosen[0][0]
    assert top.label == strongest
    # Weaker lines in its wings make no features of their own.
    assert all(abs(line.wavelength - top.wavelength) > 0.1 for line, _ in chosen[1:])


@pytest.mark.parametrize("observed", [None, OBSERVED_SUN], ids=["alone", "with observed"])
def test_plot_file_has_the_requested_size(tmp_path, sun_result, observed):
    out = tmp_path / "spectrum.png"
    ltesynth.plot_spectrum(sun_result, out, observed=observed, figsize=(6, 4), dpi=50)
    assert png_size(out) == (300, 200)


def test_command_line_plots_a_run(tmp_path):
    lines = small_run_dir(tmp_path, "sun", (6710.0, 6711.0))
    assert run_console(tmp_path, lines.name).returncode == 0
    p = subprocess.run(
        [sys.executable, "-m", "ltesynth", "plot", "SYNROT.DAT", "-o", "spectrum.png",
         "--lines", lines.name, "--observed", str(OBSERVED_SUN)],
        cwd=tmp_path, capture_output=True, text=True,
        env=os.environ | {"PYTHONPATH": str(Path(ltesynth.__file__).parents[1])})
    assert p.returncode == 0, p.stderr
    assert "rms" in p.stdout
    assert png_size(tmp_path / "spectrum.png") == (1000, 600)
