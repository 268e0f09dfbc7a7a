"""Equivalent widths from a synthesis and abundances from measured widths:
the round trip through the curve of growth, its linear (weak-line) part,
blends named, and the table of widths read as written."""

from __future__ import annotations

import json
import os
import re
import subprocess
import warnings

import pytest

import ltesynth
from ltesynth.line_widths import CLASSIC_REFERENCE_ABUNDANCES

from conftest import REPO, console_binary

MODEL = REPO / "tests/data/marcs/sun.mod"
LINES = REPO / "tests/data/fit/galah_5700-5720.lst"

# Lines of the 5700-5720 A list spanning 5 to 150 mA in the Sun once their
# element is changed as below (widths alone): Fe I 5714.55 about 5 mA,
# 5709.93 7, 5705.46 38, 5712.13 50, 5717.83 58, 5709.38 117; Mg I 5711.09
# about 150 mA (full 0.7 dex, classic 0.8 dex: its own reference is lower).
CHANGES = {"full": {"Fe": -0.15, "Mg": 0.7}, "classic": {"Fe": -0.32, "Mg": 0.8}}
ROUND_TRIP = [(5714.551, "Fe I"), (5709.932, "Fe I"), (5705.464, "Fe I"), (5712.131, "Fe I"),
              (5717.833, "Fe I"), (5709.378, "Fe I"), (5711.088, "Mg I")]


@pytest.fixture(autouse=True)
def quiet():
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        yield


@pytest.mark.parametrize("physics", ["full", "classic"])
def test_widths_the_program_computed_give_back_their_abundances(physics):
    # Widths computed with Fe and Mg lines changed; inverted on the
    # unchanged composition they must give those changes back. 0.005 dex is
    # the goal; the curve of growth is solved to 1e-7 dex (full) and
    # interpolated through samples 0.1 dex apart (classic, whose offsets
    # hold 0.01 dex), so the round trip is far closer.
    changes = CHANGES[physics]
    widths = ltesynth.equivalent_widths(MODEL, LINES, lines=ROUND_TRIP, physics=physics,
                                        changes=changes)
    measured = [(w.line.wavelength, w.line.species, w.width) for w in widths]
    assert min(w for *_, w in measured) < 6 and max(w for *_, w in measured) > 140, measured
    result = ltesynth.abundances_from_widths(MODEL, LINES, measured, physics=physics)
    for row in result.lines:
        expected = changes[ltesynth.ELEMENT_SYMBOLS[row.line.z]]
        assert abs(row.offset - expected) < 1e-3, (row.label, row.measured, row.offset)
    fe = result.species["Fe I"]
    assert fe.lines == 6 and fe.scatter < 1e-3
    reference = 7.50 if physics == "full" else CLASSIC_REFERENCE_ABUNDANCES[26]
    assert fe.mean == pytest.approx(reference + changes["Fe"], abs=1e-3)


def test_a_weak_line_grows_in_proportion_to_the_abundance():
    # On the linear part of the curve of growth W is proportional to N: a
    # line of about 1 mA at -1 dex loses a factor 10 more at -2 dex. Its
    # saturation (central depth ~0.01) leaves the ratio within 1 %.
    line = [(5714.551, "Fe I")]
    w1 = ltesynth.equivalent_widths(MODEL, LINES, lines=line, changes={"Fe": -1.0})[0].width
    w2 = ltesynth.equivalent_widths(MODEL, LINES, lines=line, changes={"Fe": -2.0})[0].width
    assert w2 / w1 == pytest.approx(0.1, rel=0.01)


def test_blends_are_named_and_an_isolated_line_has_none():
    ni, fe = ltesynth.equivalent_widths(MODEL, LINES, lines=[(5715.067, "Ni I"), 5717.833])
    names = [name for name, _ in ni.blends]
    # Ni I 5715.07 sits in Fe I 5715.09 (the stronger of the two) and Ti I 5715.12.
    assert names[0].startswith("Fe I 5715.09") and any(n.startswith("Ti I 5715.1") for n in names)
    # Saturated together, the blend absorbs more than either line alone and
    # less than their sum.
    assert max(ni.width, ni.blends[0][1]) < ni.blended_width < ni.width + sum(w for _, w in ni.blends)
    assert fe.blends == []
    assert fe.blended_width == pytest.approx(fe.width, rel=2e-3)


def test_the_width_table_is_read_as_written(tmp_path):
    table = tmp_path / "widths.txt"
    table.write_text("# wavelength species width\n5711.088 Mg I 101.4\n5705.464 FeI 46.7\n"
                     "6516.08 26.01 55.0  # a comment\n")
    assert ltesynth.read_width_table(table) == [(5711.088, "Mg I", 101.4),
                                                (5705.464, "Fe I", 46.7),
                                                (6516.08, "Fe II", 55.0)]
    table.write_text("5711.088 Mg I 101.4\n5705.464 Fe\n")
    with pytest.raises(ltesynth.InputError, match=r"widths.txt, line 2"):
        ltesynth.read_width_table(table)


def test_an_unmatched_line_is_refused():
    with pytest.raises(ltesynth.InputError, match="no Ca I line within 0.05 A of 5711.088"):
        ltesynth.abundances_from_widths(MODEL, LINES, [(5711.088, "Ca I", 50.0)])


def test_the_classic_reference_abundances_are_those_documented():
    text = (REPO / "docs/file-formats.md").read_text()
    rows = re.findall(r"^\| (\d+) \| [A-Z][a-z]? \| [\d.]+ \| [\d.]+ \| [\d.]+ \| ([\d.]+) \|$",
                      text, re.M)
    documented = {int(z): float(v) for z, v in rows}
    assert documented == CLASSIC_REFERENCE_ABUNDANCES


def test_the_console_command_gives_abundances_from_a_table(tmp_path):
    binary = console_binary()
    if not binary.exists():
        pytest.skip(f"console program not built: {binary}")
    width = ltesynth.equivalent_widths(MODEL, LINES, lines=[5712.131],
                                       changes={"Fe": 0.1})[0].width
    (tmp_path / "widths.txt").write_text(f"5712.131 Fe I {width:.6f}\n")
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}  # found beside the program
    p = subprocess.run([str(binary), "widths", "--model", str(MODEL), "--lines", str(LINES),
                        "--measured", "widths.txt", "-o", "out.json"], cwd=tmp_path,
                       capture_output=True, text=True, env=env, timeout=300)
    assert p.returncode == 0, p.stderr
    assert "Fe I 5712.131" in p.stdout and "A = 7.600" in p.stdout
    d = json.loads((tmp_path / "out.json").read_text())
    assert d["lines"][0]["offset"] == pytest.approx(0.1, abs=1e-5)
