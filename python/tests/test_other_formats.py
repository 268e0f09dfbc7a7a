"""Other programs' line lists and models read from Python: the format
recognised and said, the records kept beside the values the program uses,
and the bundled solar example made again from its sources."""

from __future__ import annotations

import math

import numpy as np
import pytest

import ltesynth
from conftest import EXAMPLES, REPO

FORMATS = REPO / "tests" / "data" / "formats"
VALD = FORMATS / "linelists" / "vald3_extract_all_6700-6720.txt"
MARCS = FORMATS / "models" / "sun.mod"


def _title(path) -> str:
    return path.read_text().splitlines()[0]


# (file, format chosen, lines, first line's species and air wavelength)
LINE_LISTS = [
    ("short-extract-all.vald", "vald", 2, "Ti 1", 4998.728989),
    ("long-extract-all-air-wavenumber-noquotes.vald", "vald", 2, "Ti 1", 4998.72899),
    ("5000-5005.vald", "vald", 14, "Fe 1", 4999.111987),
    ("s5eqw_short.moog", "moog", 4, "22.00000", 3729.807),
    ("Turbospectrum_goodlist", "turbospectrum", 3, "this is Li I", 15982.629),
    ("gfallvac08oct17_ba", "kurucz", 23, "56.01", 6141.709112),
]


@pytest.mark.parametrize("name, fmt, count, species, wavelength", LINE_LISTS,
                         ids=[c[0] for c in LINE_LISTS])
def test_read_line_list_recognises_each_format(name, fmt, count, species, wavelength):
    lines = ltesynth.read_line_list(FORMATS / "linelists" / name)
    assert lines.format == fmt
    assert len(lines.lines) == count
    first = lines.lines[0]
    assert first.source.species == species
    assert first.wavelength == pytest.approx(wavelength, abs=5e-7)
    assert first.source.wavelength == first.wavelength


def test_vald_records_keep_the_damping_kinds_and_isotopes():
    lines = ltesynth.read_vald(FORMATS / "linelists" / "5000-5005-not-scaled.vald")
    ti = next(ln for ln in lines.lines if ln.source.source_line == 6)
    assert ti.source.vdw_kind == "ABO"
    assert (ti.source.abo_sigma, ti.source.abo_alpha) == pytest.approx((318, 0.245))
    assert any(reason == "van der Waals ABO" for reason, _ in ti.notes)
    ni62 = next(ln for ln in lines.lines if ln.source.isotope == 62)
    assert ni62.source.log_isotope_fraction == pytest.approx(math.log10(0.036346), abs=1e-12)
    assert ni62.loggf == pytest.approx(-1.869 + math.log10(0.036346), abs=1e-12)
    assert "added here" in lines.isotope_scaling


def test_the_vald_source_of_the_solar_example_gives_its_line_list():
    lines = ltesynth.read_line_list(VALD, window=(6705, 6715))
    assert lines.skipped == {"MgH": 56, "CN": 101, "C2": 238, "TiO": 309, "OH": 62, "CH": 7}
    lines.title = _title(EXAMPLES / "sun_vald" / "vald_6705-6715.lst")
    assert lines.to_text() == (EXAMPLES / "sun_vald" / "vald_6705-6715.lst").read_text()
    written = lines.classic()
    assert len(written.lines) == 869
    verdicts = {ln.verdict for ln in lines.lines}
    assert verdicts == {"kept", "element not synthesised", "ionisation stage above II"}


def test_a_list_of_another_format_needs_a_window():
    lines = ltesynth.read_line_list(VALD)
    with pytest.raises(ValueError, match="needs a window"):
        lines.to_text()
    with pytest.raises(ltesynth.InputError, match="read_line_list"):
        ltesynth.synthesize(EXAMPLES / "sun_vald" / "MODEL.DAT", VALD)


def test_marcs_model_becomes_the_bundled_model_and_runs_as_it():
    bundled = ltesynth.read_model(EXAMPLES / "sun_vald" / "MODEL.DAT")
    model = ltesynth.read_marcs(MARCS, title=bundled.title)
    assert model.format == "marcs" and model.source.teff == 5777
    assert model.source.temperature[0] == 4066.8 and len(model.source.temperature) == 56
    np.testing.assert_array_equal(model.log_tau5, bundled.log_tau5)
    np.testing.assert_array_equal(model.temperature, bundled.temperature)
    # log Ne: the run's Boltzmann constant moves a few fourth decimals.
    np.testing.assert_allclose(model.log_ne, bundled.log_ne, atol=1.00001e-4, rtol=0)
    lines = ltesynth.read_line_list(VALD, window=(6709.5, 6711.0))
    small = ltesynth.read_line_list(EXAMPLES / "sun_vald" / "vald_6705-6715.lst")
    small.window = (6709.5, 6711.0)
    a = ltesynth.synthesize(model, lines)
    b = ltesynth.synthesize(bundled, small)
    assert np.max(np.abs(a.normalised - b.normalised)) < 0.01  # per cent of the continuum


def test_a_deck_is_converted_with_computed_optical_depths():
    model = ltesynth.read_krz(FORMATS / "models" / "sun.krz")
    assert model.format == "krz" and model.ndepth == 41
    assert model.notes[0].startswith("log tau5000 computed")
    assert np.isnan(model.source.log_abundance[42])  # Tc


def test_convert_writes_the_file_and_the_report(tmp_path):
    c = ltesynth.convert(VALD, tmp_path / "l.lst", window=(6705, 6715), report=tmp_path / "r",
                         title=_title(EXAMPLES / "sun_vald" / "vald_6705-6715.lst"))
    assert not c.is_model
    assert (tmp_path / "l.lst").read_bytes() == (EXAMPLES / "sun_vald" / "vald_6705-6715.lst").read_bytes()
    assert "dropped 42: element not synthesised" in c.summary
    assert len(c.report) == len((tmp_path / "r").read_text().splitlines()) - len(c.summary)


def test_refused_files_name_the_line():
    with pytest.raises(ltesynth.InputError, match=r"Turbospectrum_badlines, line 1: the species "
                                                  r"header 3.0000 announces 3 lines"):
        ltesynth.read_line_list(FORMATS / "linelists" / "Turbospectrum_badlines")


def test_classic_verdicts_come_from_the_program():
    lines = ltesynth.read_line_list(EXAMPLES / "sun_vald" / "vald_6705-6715.lst")
    assert {ln.verdict for ln in lines.lines} == {"kept"}
    assert ltesynth.Line(26.02, 5000, 1, 0).treated is False
    assert ltesynth.Line(1.00, 6562.8, 10.2, 0).treated is False
    assert ltesynth.Line(26.01, 5000, 1, 0).treated is True
    assert ltesynth.Line(26.01, 5000, 1, 0).stage == 1
