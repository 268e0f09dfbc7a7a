"""What a run does silently is said as a SynthesisWarning: lines left out by
reason, offsets that change nothing, a broadening Gaussian that scales the
spectrum, values rounded to the decimals of their file. The warnings change
no byte of the run: its files are the console program's for the same
inputs. The bundled examples give none."""

from __future__ import annotations

import copy
import shutil
import warnings
from pathlib import Path

import pytest

import ltesynth
from conftest import EXAMPLES, run_console

VALD = EXAMPLES / "sun_vald"


def _doubled(d: Path) -> Path:
    """The solar list and a copy 10 A to the red: 1738 lines."""
    full = ltesynth.read_line_list(VALD / "vald_6705-6715.lst")
    shifted = [copy.copy(line) for line in full.lines]
    for line in shifted:
        line.wavelength += 10.0
    ltesynth.write_line_list(ltesynth.LineList((6705.0, 6725.0), full.lines + shifted, full.title),
                             d / "long.lst")
    return d / "long.lst"


def _with_lines(*extra: ltesynth.Line) -> ltesynth.LineList:
    full = ltesynth.read_line_list(VALD / "vald_6705-6715.lst")
    return ltesynth.LineList(full.window, full.lines[:1] + list(extra) + full.lines[1:],
                             full.title)


def _hot_model() -> ltesynth.Model:
    model = ltesynth.read_model(VALD / "MODEL.DAT")
    model.temperature = model.temperature + 10.04  # 0.1 K in the file
    return model


# name: (arguments of synthesize given the run directory d, how the warnings start, in order)
CASES = {
    "a list of 1738 lines": (
        lambda d: dict(line_list=_doubled(d)),
        ["{d}/long.lst: the list is full at 999 lines: line record 1000 (line 1004, S I 6713.888) "
         "and the 738 records after it are not synthesised"]),
    "a Li line": (
        lambda d: dict(line_list=_with_lines(ltesynth.Line(3.00, 6707.761, 0.0, 0.002))),
        ["line_list (a LineList): 1 line record is not synthesised: the run has no data for "
         "its element (Li): Li I 6707.761 (log gf 0.002)"]),
    "a K line in ionisation stage III": (
        lambda d: dict(line_list=_with_lines(ltesynth.Line(19.02, 6707.0, 0.0, -1.0))),
        ["line_list (a LineList): 1 line record is not synthesised: the run treats the "
         "ionisation stages I and II only: K III 6707.000"]),
    "a Li offset": (
        lambda d: dict(abundances={"Li": 2.0}),
        ["abundances (as ELMNT.txt): the offset of Li (Z = 3, +2 dex) changes nothing"]),
    "a Li offset in the user's file": (
        lambda d: dict(abundances=_offsets_file(d, {"Li": 2.0})),
        ["{d}/offsets.txt: the offset of Li (Z = 3, +2 dex) changes nothing"]),
    "vmac 0.2": (
        lambda d: dict(vmac=0.2),
        ["vmac: the broadening velocity 0.2 km/s makes a Gaussian (sigma 0.0026 A) too narrow "
         "for the 0.01 A grid: its weights sum to 1.5150"]),
    "vmac 0.2 in the user's model": (
        lambda d: dict(model=_model_file(d, vmac=0.2)),
        ["{d}/sun.model: the broadening velocity 0.2 km/s"]),
    "an offset with three decimals": (
        lambda d: dict(abundances={"Fe": 0.123}),
        ["abundances: ELMNT.txt holds fewer decimals than given, so the run uses 1 rounded "
         "value: the abundance offset of Fe (Z = 26) 0.123 as 0.12"]),
    "vmac with two decimals": (
        lambda d: dict(vmac=2.05),  # just below 2.05 as a double
        ["vmac: MODEL.DAT holds one decimal of the broadening velocity, so the run uses 2.0 "
         "km/s for the 2.05 given"]),
    "temperatures of a model object": (
        lambda d: dict(model=_hot_model()),
        ["model: MODEL.DAT holds fewer decimals than given, so the run uses 41 rounded values: "
         "the temperature of depth 1 4281.04 as 4281.0"]),
    "a log gf with four decimals": (
        lambda d: dict(line_list=_with_lines(ltesynth.Line(26.00, 6707.5, 4.0, -2.1234))),
        ["line_list: the line-list file holds fewer decimals than given, so the run uses 1 "
         "rounded value: the log gf of line 2 (Fe I 6707.50) -2.1234 as -2.123"]),
}


def _offsets_file(d: Path, offsets: dict) -> Path:
    ltesynth.write_abundances(offsets, d / "offsets.txt")
    return d / "offsets.txt"


def _model_file(d: Path, vmac: float) -> Path:
    model = ltesynth.read_model(VALD / "MODEL.DAT")
    model.vmac = vmac
    ltesynth.write_model(model, d / "sun.model")
    return d / "sun.model"


def _as_files(d: Path, model, line_list, abundances, vmac) -> str:
    """The inputs of a Python run as the console's run directory; returns
    the line list's name."""
    model = model if isinstance(model, ltesynth.Model) else ltesynth.read_model(model)
    if vmac is not None:
        model = model.copy()
        model.vmac = vmac
    ltesynth.write_model(model, d / "MODEL.DAT")
    ltesynth.write_abundances(ltesynth.read_abundances(abundances)
                              if isinstance(abundances, Path) else
                              ltesynth.Abundances.coerce(abundances), d / "ELMNT.txt")
    if isinstance(line_list, Path):
        shutil.copy(line_list, d / "lines.lst")
    else:
        ltesynth.write_line_list(line_list, d / "lines.lst")
    return "lines.lst"


@pytest.mark.parametrize("arguments, said", CASES.values(), ids=CASES.keys())
def test_each_silent_case_is_said_and_the_files_stay_the_consoles(tmp_path, arguments, said):
    given = dict(model=VALD / "MODEL.DAT", line_list=VALD / "vald_6705-6715.lst",
                 abundances=None, vmac=None)
    given.update(arguments(tmp_path))
    with pytest.warns(ltesynth.SynthesisWarning) as caught:
        result = ltesynth.synthesize(**given)
    messages = [str(w.message) for w in caught if w.category is ltesynth.SynthesisWarning]
    assert len(messages) == len(said), messages
    for message, start in zip(messages, said):
        assert message.startswith(start.format(d=tmp_path)), message
    assert result.warnings == messages

    console_dir = tmp_path / "console"
    console_dir.mkdir()
    console = run_console(console_dir, _as_files(console_dir, **given))
    assert console.returncode == 0, console.stderr
    assert result.normalised_file == console.text("SYNROT.DAT")
    assert result.raw_flux_file == console.text("SYNFLX.DAT")
    assert result.log == console.text("log.txt")


def test_result_holds_the_kept_lines_and_says_which_were_dropped_and_why(tmp_path):
    extra = [ltesynth.Line(3.00, 6707.761, 0.0, 0.002), ltesynth.Line(26.02, 6707.0, 0.0, -1.0)]
    given = _with_lines(*extra)
    given.lines += [copy.copy(line) for line in given.lines[3:203]]  # 1071 records
    with pytest.warns(ltesynth.SynthesisWarning):
        result = ltesynth.synthesize(VALD / "MODEL.DAT", given)
    assert len(result.line_list) == 999
    assert all(line.verdict == "kept" for line in result.line_list.lines)
    verdicts = [line.verdict for line in result.dropped_lines]
    assert verdicts[:2] == ["element not synthesised", "ionisation stage above II"]
    assert verdicts[2:] == ["list full (999 lines)"] * (1071 - 999 - 2)
    assert [line.species for line in result.dropped_lines[:2]] == ["Li I", "Fe III"]
    assert len(result.line_list) + len(result.dropped_lines) == len(given)


BUNDLED = {
    "sun, solar broadening": (EXAMPLES / "sun", "galah_6490-6510.lst",
                              dict(macroturbulence=3.5, vsini=1.9, resolution=70000)),
    "sun": (EXAMPLES / "sun", "galah_6490-6510.lst", {}),
    "sun_vald": (VALD, "vald_6705-6715.lst", {}),
    "giant": (EXAMPLES / "giant", "galah_6490-6510.lst", {}),
}


@pytest.mark.parametrize("folder, line_list, broadening", BUNDLED.values(), ids=BUNDLED.keys())
def test_no_warning_on_the_bundled_examples(folder, line_list, broadening):
    with warnings.catch_warnings():
        warnings.simplefilter("error", ltesynth.SynthesisWarning)
        result = ltesynth.synthesize(folder / "MODEL.DAT", folder / line_list,
                                     folder / "ELMNT.txt", **broadening)
    assert result.warnings == [] and result.dropped_lines == []
