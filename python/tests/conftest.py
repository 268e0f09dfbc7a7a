"""Shared fixtures: small run directories cut from the bundled examples, and
the built console program run as a user runs it."""

from __future__ import annotations

import os
import shutil
import subprocess
from dataclasses import dataclass
from pathlib import Path

import pytest

import ltesynth

REPO = Path(__file__).resolve().parents[2]
EXAMPLES = REPO / "examples"
OBSERVED_SUN = EXAMPLES / "sun_vald" / "sun_uves_6700-6720.txt"


def console_binary() -> Path:
    """The program of the same build: given by ctest, else next to the
    package in the build tree (<build>/python/ltesynth -> <build>/ltesynth)."""
    given = os.environ.get("LTESYNTH_BINARY")
    return Path(given) if given else Path(ltesynth.__file__).resolve().parents[2] / "ltesynth"


@dataclass
class ConsoleRun:
    returncode: int
    stderr: str
    directory: Path

    def text(self, name: str) -> str:
        return (self.directory / name).read_text()

    @property
    def message(self) -> str:
        """The error message without the program's "ltesynth: error: " prefix."""
        prefix = "ltesynth: error: "
        assert self.stderr.startswith(prefix) and self.stderr.endswith("\n"), self.stderr
        return self.stderr[len(prefix):-1]


def run_console(directory: Path, line_list_name: str) -> ConsoleRun:
    binary = console_binary()
    if not binary.exists():
        pytest.skip(f"console program not built: {binary}")
    env = {k: v for k, v in os.environ.items() if k not in ("LC_ALL", "LC_CTYPE")}
    env["LANG"] = "C"
    p = subprocess.run([str(binary)], cwd=directory, input=line_list_name + "\n", env=env,
                       capture_output=True, text=True, errors="replace", timeout=300)
    return ConsoleRun(p.returncode, p.stderr, directory)


def small_run_dir(directory: Path, example: str, window: tuple[float, float],
                  margin: float = 0.2) -> Path:
    """A run directory with an example's model and offsets and its line list
    cut to window plus margin (the lines just outside still reach in with
    their wings). Returns the path of the line list, "lines.lst"."""
    src = EXAMPLES / example
    shutil.copy(src / "MODEL.DAT", directory / "MODEL.DAT")
    shutil.copy(src / "ELMNT.txt", directory / "ELMNT.txt")
    full = ltesynth.read_line_list(next(src.glob("*.lst")))
    lines = [ln for ln in full.lines if window[0] - margin <= ln.wavelength <= window[1] + margin]
    path = directory / "lines.lst"
    ltesynth.write_line_list(ltesynth.LineList(window, lines, full.title), path)
    return path


@pytest.fixture
def sun_small(tmp_path: Path) -> Path:
    """1 A of the solar example around the Fe I line at 6710.32 A."""
    return small_run_dir(tmp_path, "sun_vald", (6710.0, 6711.0))
