"""ltesynth.broaden: a synthesis result broadened again from its raw flux."""

from __future__ import annotations

import os
import subprocess

import numpy as np
import pytest

import ltesynth
from conftest import console_binary, small_run_dir


@pytest.fixture(scope="module")
def sun(tmp_path_factory):
    """3 A of the solar example (Fe I 6710.32 and its neighbours), once with
    the classic Gaussian of 3 km/s and once without broadening, and the run
    directory."""
    d = tmp_path_factory.mktemp("sun")
    lines = small_run_dir(d, "sun_vald", (6709.0, 6712.0))
    model = ltesynth.read_model(d / "MODEL.DAT")
    return (ltesynth.synthesize(model, lines, d / "ELMNT.txt", vmac=3.0),
            ltesynth.synthesize(model, lines, d / "ELMNT.txt", vmac=0.0), d)


def test_no_kernel_is_the_run_without_broadening(sun):
    # The same arithmetic as the run's normalisation, (flux / continuum) * 100,
    # and the same file, to the byte.
    broadened, plain, _ = sun
    r = ltesynth.broaden(broadened)
    assert np.array_equal(r.normalised, plain.normalised)
    assert r.normalised_file == plain.normalised_file
    assert np.array_equal(r.raw_flux, broadened.raw_flux)


def test_a_gaussian_of_the_classic_width_gives_the_classic_spectrum(sun):
    # The run's Gaussian: sigma = 0.588705 v lambda_end / 299793 km/s, one
    # width over the window, sampled at the grid points (not integrated over
    # them) and cut at 15 points without renormalising. The same FWHM in
    # Angstrom agrees away from the ends to 0.05 per cent of the continuum
    # (measured 0.038): the cut tails hold 1.5e-4 of the area (0.015 per
    # cent) and the pixel integration adds 1/12 step^2 to the variance of a
    # 4-step sigma (0.27 % on the width).
    broadened, _, _ = sun
    sigma = 0.588705 * 3.0 * 6712.0 / 299793
    r = ltesynth.broaden(broadened, fwhm=2 * np.sqrt(2 * np.log(2)) * sigma)
    inner = slice(20, -20)
    diff = np.abs(r.normalised[inner] - broadened.normalised[inner])
    assert diff.max() < 0.05, f"{diff.max():.3f} per cent at {broadened.wavelength[inner][diff.argmax()]:.2f} A"
    assert diff.max() > 0  # not the same computation


def test_rebroadening_starts_from_the_raw_flux(sun):
    broadened, _, _ = sun
    once = ltesynth.broaden(broadened, vmac=3.5, vsini=1.9, resolution=80000)
    twice = ltesynth.broaden(ltesynth.broaden(broadened, vsini=30), vmac=3.5, vsini=1.9,
                             resolution=80000)
    assert np.array_equal(once.normalised, twice.normalised)
    # The lines become shallower; their area stays (the equivalent widths
    # are checked on isolated lines in tests/broadening_test.cpp).
    _, plain, _ = sun
    assert once.normalised.min() > plain.normalised.min() + 1
    assert np.mean(once.normalised) == pytest.approx(np.mean(plain.normalised), abs=0.05)


def test_vmac_pair_and_radial_fraction(sun):
    broadened, _, _ = sun
    equal = ltesynth.broaden(broadened, vmac=4.0)
    pair = ltesynth.broaden(broadened, vmac=(4.0, 4.0), radial_fraction=0.3)
    np.testing.assert_allclose(pair.normalised, equal.normalised, rtol=0, atol=1e-12)
    # Averaged over a disk without limb darkening, the radial and the
    # tangential part have the same profile: all radial is the same kernel.
    radial = ltesynth.broaden(broadened, vmac=(4.0, 0.0), radial_fraction=1.0)
    np.testing.assert_allclose(radial.normalised, equal.normalised, rtol=0, atol=1e-12)
    # Half the surface without motion leaves half of the spectrum unbroadened
    # (beyond the kernel's reach of the ends, 5 zeta = 0.45 A, where each
    # kernel is renormalised over the points that exist).
    half = ltesynth.broaden(broadened, vmac=(4.0, 0.0), radial_fraction=0.5)
    plain = ltesynth.broaden(broadened)
    inner = slice(50, -50)
    np.testing.assert_allclose(half.normalised[inner],
                               (plain.normalised[inner] + equal.normalised[inner]) / 2,
                               rtol=0, atol=1e-9)


@pytest.mark.parametrize("kwargs, message", [
    (dict(vsini=-1.0), "v sin i must be at least 0"),
    (dict(vmac=-0.5), "macroturbulence"),
    (dict(limb_darkening=1.5), "limb-darkening coefficient must lie in [0, 1]"),
    (dict(resolution=0), "resolving power must be a finite number above 0"),
    (dict(resolution=50000, fwhm=0.1), "give one instrumental width"),
    (dict(radial_fraction=-0.1), "radial fraction"),
])
def test_bad_values_are_refused(sun, kwargs, message):
    with pytest.raises(ltesynth.InputError, match=message.replace("[", r"\[").replace("]", r"\]")):
        ltesynth.broaden(sun[0], **kwargs)
    with pytest.raises(ValueError):
        ltesynth.broaden(sun[0], **kwargs)


# synthesize(..., macroturbulence=, vsini=, ...): the broadening chosen for the
# run itself, as the console options choose it.

def _console_with_options(directory, args):
    binary = console_binary()
    if not binary.exists():
        pytest.skip(f"console program not built: {binary}")
    env = {k: v for k, v in os.environ.items() if k not in ("LC_ALL", "LC_CTYPE")}
    env["LANG"] = "C"
    return subprocess.run([str(binary), *args, "lines.lst"], cwd=directory, env=env,
                          capture_output=True, text=True, timeout=300)


@pytest.mark.parametrize("options, keywords", [
    (["--vmac", "3.5", "--vsini", "1.9", "--resolution", "80000"],
     dict(macroturbulence=3.5, vsini=1.9, resolution=80000)),
    (["--vmac-radial", "3", "--vmac-tangential", "5.5", "--radial-fraction", "0.3",
      "--vsini", "12", "--limb-darkening", "0.8", "--fwhm-kms", "4"],
     dict(macroturbulence=(3, 5.5), radial_fraction=0.3, vsini=12, limb_darkening=0.8,
          fwhm_kms=4)),
    (["--vmac", "2", "--vmac-radial", "6", "--fwhm", "0.12"],
     dict(macroturbulence=(6, 2), fwhm=0.12)),
    (["--vmac", "0"], dict(macroturbulence=0)),
], ids=["solar", "parts-apart", "radial-over-vmac", "none"])
def test_keywords_give_the_files_of_the_console_options(tmp_path, monkeypatch, options, keywords):
    lines = small_run_dir(tmp_path, "sun_vald", (6709.0, 6712.0))
    console = _console_with_options(tmp_path, options)
    assert console.returncode == 0, console.stderr
    monkeypatch.chdir(tmp_path)
    r = ltesynth.synthesize("MODEL.DAT", lines.name, "ELMNT.txt", **keywords)
    assert r.normalised_file == (tmp_path / "SYNROT.DAT").read_text()
    assert r.raw_flux_file == (tmp_path / "SYNFLX.DAT").read_text()
    assert r.log == (tmp_path / "log.txt").read_text()
    assert " BROADENING: " in r.log and "replaces the Gaussian of the model's velocity" in r.log


def test_keywords_and_rebroadening_agree(sun):
    # The run's broadening and ltesynth.broaden of the classic result are the
    # same computation on the same raw flux and continuum value.
    classic, _, d = sun
    model = ltesynth.read_model(d / "MODEL.DAT")
    run = ltesynth.synthesize(model, classic.line_list, d / "ELMNT.txt", macroturbulence=3.5,
                              vsini=1.9, limb_darkening=0.5, resolution=60000)
    again = ltesynth.broaden(classic, vmac=3.5, vsini=1.9, limb_darkening=0.5, resolution=60000)
    assert np.array_equal(run.normalised, again.normalised)
    assert run.normalised_file == again.normalised_file
    assert np.array_equal(run.raw_flux, classic.raw_flux)
    assert not np.array_equal(run.normalised, classic.normalised)
    # Without a broadening keyword the run keeps its Gaussian (of 3 km/s).
    assert ltesynth.synthesize(model, classic.line_list, d / "ELMNT.txt",
                               vmac=3.0).normalised_file == classic.normalised_file


@pytest.mark.parametrize("keywords, error, message", [
    (dict(limb_darkening=0.5), ValueError, "limb_darkening needs vsini"),
    (dict(radial_fraction=0.3), ValueError, "radial_fraction needs macroturbulence"),
    (dict(resolution=50000, fwhm_kms=3), ltesynth.InputError, "give one instrumental width"),
    (dict(vsini=-2), ltesynth.InputError, "v sin i must be at least 0"),
])
def test_keyword_rules_are_those_of_the_console(sun_small, keywords, error, message):
    d = sun_small.parent
    with pytest.raises(error, match=message):
        ltesynth.synthesize(d / "MODEL.DAT", sun_small, d / "ELMNT.txt", **keywords)
