"""Readers and writers of the input files: what is read and written again
must be the same file, and what a file cannot hold is refused."""

from __future__ import annotations

import numpy as np
import pytest

import ltesynth
from conftest import EXAMPLES

# The bundled inputs were laid out by the program's own Fortran-style
# editing; reading and writing them again must reproduce every byte.
FILES = [
    (EXAMPLES / example / name, reader, writer)
    for example, line_list in (("sun", "galah_6490-6510.lst"), ("sun_vald", "vald_6705-6715.lst"),
                               ("giant", "galah_6490-6510.lst"))
    for name, reader, writer in (
        ("MODEL.DAT", ltesynth.read_model, ltesynth.write_model),
        ("ELMNT.txt", ltesynth.read_abundances, ltesynth.write_abundances),
        (line_list, ltesynth.read_line_list, ltesynth.write_line_list),
    )
]


@pytest.mark.parametrize("path, reader, writer", FILES,
                         ids=[f"{p.parent.name}/{p.name}" for p, _, _ in FILES])
def test_read_and_write_reproduce_the_file(tmp_path, path, reader, writer):
    writer(reader(path), tmp_path / "copy")
    assert (tmp_path / "copy").read_bytes() == path.read_bytes()


def test_written_values_read_back_rounded_to_their_fields(tmp_path):
    line = ltesynth.Line(26.01, 6710.31849, 1.48488, -4.8806, 7.274, -6.157, -8.0349)
    ltesynth.write_line_list(ltesynth.LineList((6710.004, 6711.0), [line], "t"), tmp_path / "l")
    back = ltesynth.read_line_list(tmp_path / "l")
    assert back.window == (6710.0, 6711.0)
    assert back.lines == [ltesynth.Line(26.01, 6710.318, 1.485, -4.881, 7.27, -6.16, -8.03)]
    assert back.lines[0].label == "Fe II 6710.32"


def _model(**changes):
    model = ltesynth.read_model(EXAMPLES / "sun_vald" / "MODEL.DAT")
    for name, value in changes.items():
        setattr(model, name, value)
    return model


# Values the fixed-width fields cannot hold: written as asterisks they would
# be refused (or misread) by the program, so the writer refuses them.
UNWRITABLE = {
    "temperature too large for F10.1": (lambda: _model(temperature=np.full(41, 2e9)), "F10.1"),
    "not a number": (lambda: _model(vmac=float("nan")), "broadening velocity"),
    "title over 80 bytes": (lambda: _model(title="x" * 81), "longer than 80"),
    "log gf too small for F8.3": (
        lambda: ltesynth.LineList((1, 2), [ltesynth.Line(26.0, 1.5, 0.0, -1000.0)]), "log gf"),
}


@pytest.mark.parametrize("make, message", UNWRITABLE.values(), ids=UNWRITABLE.keys())
def test_writers_refuse_what_the_fields_cannot_hold(make, message):
    with pytest.raises(ValueError, match=message):
        make().to_text()


@pytest.mark.parametrize("offsets", [{"Xx": 0.1}, {83: 0.1}, np.zeros(81)],
                         ids=["unknown symbol", "beyond Z = 82", "81 values"])
def test_abundances_refuse_other_elements(offsets):
    with pytest.raises((KeyError, ValueError)):
        ltesynth.Abundances(offsets)


def test_solar_example_offsets_make_the_asplund_2009_mixture():
    """examples/sun/ELMNT.txt: each offset is A(X) of Asplund et al. (2009)
    minus the built-in reference value, for the elements the run
    synthesises (both have two decimals, so the difference is exact; the
    built-in values are single-precision numbers, 3e-7 dex off at most), and
    zero for the others, which nothing in the run uses."""
    offsets = ltesynth.read_abundances(EXAMPLES / "sun" / "ELMNT.txt").offsets
    reference = ltesynth._core.REFERENCE_LOG_ABUNDANCES
    solar = ltesynth._core.SOLAR_LOG_ABUNDANCES_A09
    treated = [z - 1 for z in ltesynth._core.TREATED_ELEMENTS]
    np.testing.assert_allclose(reference[treated] + offsets[treated], solar[treated], atol=1e-6)
    others = np.ones(len(offsets), bool)
    others[treated] = False
    assert not offsets[others].any()
    assert offsets[25] == -0.17  # Fe: 7.67 -> 7.50
