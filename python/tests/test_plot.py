"""Plots: the strongest lines are identified, and image files are written at
the size asked for, by the function and by the command line."""

from __future__ import annotations

import os
import shutil
import struct
import subprocess
import sys
from pathlib import Path

import pytest

import ltesynth
from conftest import EXAMPLES, OBSERVED_SUN, console_binary, run_console, small_run_dir


def png_size(path: Path) -> tuple[int, int]:
    """Width and height from the IHDR chunk, after checking the signature."""
    data = path.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG file"
    assert data[12:16] == b"IHDR"
    return struct.unpack(">II", data[16:24])


@pytest.fixture(scope="module")
def sun_result(tmp_path_factory):
    lines = small_run_dir(tmp_path_factory.mktemp("plot"), "sun_vald", (6710.0, 6711.0))
    return ltesynth.synthesize(lines.parent / "MODEL.DAT", lines)


@pytest.mark.parametrize("example, window, strongest", [
    ("sun_vald", (6710.0, 6711.0), "Fe I 6710.32"),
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
    lines = small_run_dir(tmp_path, "sun_vald", (6710.0, 6711.0))
    assert run_console(tmp_path, lines.name).returncode == 0
    p = subprocess.run(
        [sys.executable, "-m", "ltesynth", "plot", "SYNROT.DAT", "-o", "spectrum.png",
         "--lines", lines.name, "--observed", str(OBSERVED_SUN)],
        cwd=tmp_path, capture_output=True, text=True,
        env=os.environ | {"PYTHONPATH": str(Path(ltesynth.__file__).parents[1])})
    assert p.returncode == 0, p.stderr
    assert "rms" in p.stdout
    assert png_size(tmp_path / "spectrum.png") == (1000, 600)


# ---------------------------------------------------------------- figure contents

@pytest.fixture(scope="module")
def sun_10a(tmp_path_factory):
    """The solar example's 10 A, reference and iron lowered by 0.3 dex with
    vmac 3 km/s."""
    d = tmp_path_factory.mktemp("plot10")
    lines = small_run_dir(d, "sun_vald", (6705.0, 6715.0))
    return (ltesynth.synthesize(d / "MODEL.DAT", lines),
            ltesynth.synthesize(d / "MODEL.DAT", lines, {"Fe": -0.3}, vmac=3.0))


def _labels(fig):
    """The line labels ("Fe I 6710.32") of the spectrum panel."""
    ax = fig.axes[0]
    return [t for t in ax.texts if t.get_text().split(" ")[0] in ltesynth.ELEMENT_SYMBOLS]


@pytest.mark.parametrize("figsize", [(10, 4.5), (6, 4)], ids=["wide", "narrow"])
def test_labels_do_not_overlap(sun_10a, figsize):
    fig = ltesynth.plot_spectrum(sun_10a[0], figsize=figsize, labels=10)
    fig.canvas.draw()
    renderer = fig.canvas.get_renderer()
    boxes = [t.get_window_extent(renderer) for t in _labels(fig)]
    assert 5 <= len(boxes) <= 10
    for i, a in enumerate(boxes):
        for b in boxes[i + 1:]:
            assert not a.overlaps(b), (a, b)
    panel = fig.axes[0].get_window_extent(renderer).padded(0.5)  # pixels, for rounding
    assert all(panel.x0 <= b.x0 and b.x1 <= panel.x1 and b.y1 <= panel.y1 for b in boxes)
    # The deepest line of the window is among them.
    assert "Fe I 6713.05" in {t.get_text() for t in _labels(fig)}


PLACEMENTS = {
    # positions, widths, rows, count -> (index, row) placed
    "apart: one row": ([1.0, 5.0, 9.0], [2.0, 2.0, 2.0], 3, 10, [(0, 0), (1, 0), (2, 0)]),
    "overlapping: the next row, the third left out": (
        [5.0, 6.5, 5.4], [2.0, 2.0, 2.0], 2, 10, [(0, 0), (1, 1)]),
    "at most count": ([1.0, 5.0, 9.0], [2.0, 2.0, 2.0], 3, 2, [(0, 0), (1, 0)]),
    # A label above another would have its leader cross that one.
    "no leader through a label": ([5.0, 5.5, 7.0], [3.0, 0.5, 2.0], 3, 10, [(0, 0), (2, 1)]),
    # Nor may a label placed later cover the leader of a higher one.
    "no label over a leader": ([5.0, 6.8, 6.9], [3.0, 2.0, 0.6], 3, 10, [(0, 0), (1, 1)]),
}


@pytest.mark.parametrize("positions, widths, rows, count, expected", PLACEMENTS.values(),
                         ids=PLACEMENTS.keys())
def test_label_placement(positions, widths, rows, count, expected):
    from ltesynth.labels import place_labels
    placed = place_labels(positions, widths, (0.0, 10.0), rows, count)
    assert [(k, row) for k, row, _ in placed] == expected
    for k, row, centre in placed:  # within the panel
        assert 0.0 <= centre - widths[k] / 2 and centre + widths[k] / 2 <= 10.0


def test_several_spectra_are_all_in_view(sun_10a):
    reference, _ = sun_10a
    brighter = (reference.wavelength, reference.normalised * 1.2)  # up to 120 %
    deeper = (reference.wavelength, reference.normalised - 40.0)
    fig = ltesynth.plot_spectrum([reference, brighter, deeper])
    ax = fig.axes[0]
    bottom, top = ax.get_ylim()
    assert bottom < float(deeper[1].min()) and top > float(brighter[1].max())
    assert len([ln for ln in ax.lines if len(ln.get_xdata()) == len(reference.wavelength)]) == 3


def test_title_names_the_runs_inputs(sun_10a):
    fig = ltesynth.plot_spectrum(sun_10a[1])
    text = " ".join(t.get_text() for t in fig.texts).replace("\n", " ")
    assert "MARCS 2008 sun" in text and "lines.lst" in text
    assert "Fe -0.30" in text and "vmac 3.0 km/s" in text
    assert "Teff 5777 K" in text


def test_observed_is_a_line_with_residuals_and_rms(sun_10a):
    fig = ltesynth.plot_spectrum(list(sun_10a), observed=OBSERVED_SUN)
    observed = [ln for ln in fig.axes[0].lines if ln.get_label() == "observed"]
    assert len(observed) == 1
    assert observed[0].get_marker() in ("None", "", None) and observed[0].get_linestyle() == "-"
    legend = [t.get_text() for t in fig.axes[1].get_legend().get_texts()]
    expected = [f"{ltesynth.residual_rms(r, OBSERVED_SUN):.2f} %" for r in sun_10a]
    assert all(any(e in text for text in legend) for e in expected), legend
    # The two spectra differ in abundances and broadening: that names them.
    assert [t.get_text() for t in fig.axes[0].get_legend().get_texts()][:2] == [
        "reference abundances, vmac 2.0 km/s", "offsets Fe -0.30, vmac 3.0 km/s"]


def test_radial_velocity_brings_the_observed_spectrum_to_rest(sun_10a):
    reference = sun_10a[0]
    rv = 12.0  # km/s, away: every wavelength longer by 1 + rv/c
    observed = (reference.wavelength * (1 + rv / 299792.458), reference.normalised)
    at_rest = ltesynth.residual_rms(reference, observed, rv=rv)
    # Only the interpolation between the 0.01 A grid points remains.
    assert at_rest < 0.05
    # The wrong sign doubles the shift (0.54 A at 6710 A): far off.
    assert ltesynth.residual_rms(reference, observed, rv=-rv) > 20 * max(at_rest, 0.01)
    assert ltesynth.residual_rms(reference, observed) > 20 * max(at_rest, 0.01)


def test_command_line_plots_several_runs(tmp_path, sun_10a):
    for k, r in enumerate(sun_10a):
        (tmp_path / f"run{k}").mkdir()
        r.write(tmp_path / f"run{k}")
    p = subprocess.run(
        [sys.executable, "-m", "ltesynth", "plot", "run0/SYNROT.DAT", "run1/SYNROT.DAT",
         "-o", "both.png", "--observed", str(OBSERVED_SUN), "--rv", "0.3"],
        cwd=tmp_path, capture_output=True, text=True)
    assert p.returncode == 0, p.stderr
    assert p.stdout.count("rms of observed - synthetic") == 2
    assert png_size(tmp_path / "both.png") == (1000, 600)


def test_readme_solar_picture_names_mixture_and_broadening(tmp_path):
    """The README's commands: the console run of examples/sun with the solar
    broadening, then the plot of its files; the note names the Asplund et
    al. 2009 mixture that the offsets make and the broadening the log
    records, and the residual panel gives the rms the README quotes."""
    sun = EXAMPLES / "sun"
    for name in ("MODEL.DAT", "ELMNT.txt", "galah_6490-6510.lst"):
        shutil.copy(sun / name, tmp_path / name)
    p = subprocess.run([str(console_binary()), "--vmac", "3.5", "--vsini", "1.9", "--resolution",
                        "70000", "galah_6490-6510.lst"], cwd=tmp_path, capture_output=True,
                       text=True)
    assert p.returncode == 0 and p.stderr == "", p.stderr
    fig = ltesynth.plot_spectrum(tmp_path / "SYNROT.DAT", observed=sun / "sun_uves_6485-6515.txt",
                                 lines=sun / "galah_6490-6510.lst")
    text = " ".join(t.get_text() for t in fig.texts).replace("\n", " ")
    assert "MARCS 2008 sun" in text and "galah_6490-6510.lst" in text, text
    assert "Asplund et al. 2009 abundances ·" in text, text
    assert "radial-tangential 3.50 km/s, v sin i 1.90 km/s" in text, text
    assert "resolving power 70000" in text and "Gaussian" not in text, text
    legend = [t.get_text() for t in fig.axes[1].get_legend().get_texts()]
    assert legend == ["rms 2.17 %"], legend


def test_mixture_is_named_by_what_differs_from_asplund_2009():
    from ltesynth.plot_notes import _offsets_text
    solar = ltesynth.read_abundances(EXAMPLES / "sun" / "ELMNT.txt")
    offsets = {ltesynth.ELEMENT_SYMBOLS[z + 1]: v for z, v in enumerate(solar.offsets) if v}
    assert _offsets_text(offsets) == "Asplund et al. 2009 abundances"
    # An offset of an element no line has changes nothing and is not named.
    assert _offsets_text({**offsets, "Li": 1.0}) == "Asplund et al. 2009 abundances"
    assert _offsets_text({**offsets, "Fe": offsets["Fe"] + 0.1}) == (
        "Asplund et al. 2009 abundances but A(Fe) = 7.60")
    assert _offsets_text({"Fe": -0.3}) == "offsets Fe -0.30"
    assert _offsets_text({}) == "reference abundances"
