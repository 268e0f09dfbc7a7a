"""Spectrum fitting: recovery of known parameters from the program's own
spectra, the uncertainties against the analytic covariance of a linear
fit, the derivatives and what each one computes again, and the failures a
fit must report (a parameter no line responds to, a bound, no convergence).
The statistical recovery figures (noise realisations) are measured by
bench/fit_recovery.py, not here."""

from __future__ import annotations

import json
import os
import subprocess
import warnings

import numpy as np
import pytest
from scipy.interpolate import CubicSpline

import ltesynth
from ltesynth.fitting import FitWarning
from ltesynth.observed import C_KM_S

from conftest import REPO, console_binary

MODEL = REPO / "tests/data/marcs/sun.mod"
LINES = REPO / "tests/data/fit/galah_5700-5720.lst"
# Mg I 5711.09 and Fe I 5709.38, 5709.93, 5711.85, 5712.13 within it.
WINDOW = (5708.5, 5713.5)
TRUTH = {"Fe": -0.10, "Mg": 0.15, "vsini": 8.0, "rv": 12.3}
HELD = {"vmac": 3.0, "resolution": 50000.0}
START = {"Fe": 0.0, "Mg": 0.0, "vsini": 5.0, "rv": 10.0}
FREE = ["Fe", "Mg", "vsini", "rv", "continuum"]
SLOPE = 0.01  # the true continuum: 1 + SLOPE x over the window


def make_observed(truth=TRUTH, held=HELD, window=WINDOW, pixel=0.04):
    """The program's spectrum on observed pixels: shifted by rv, times a
    linear continuum, as the fit models it (no noise)."""
    a, b = window
    prepared = ltesynth.PreparedSynthesis(MODEL, LINES, (a - 1.0, b + 1.0), extra=2.0)
    scale = {z: truth.get("metals", 0.0) for z in range(3, 93)}
    for element in ("Fe", "Mg"):
        scale[ltesynth.ELEMENT_SYMBOLS.index(element)] += truth.get(element, 0.0)
    raw = prepared.raw(scale, vturb=truth.get("vturb"))
    both = {**held, **truth}
    s = prepared.broaden(raw, macroturbulence=both["vmac"], vsini=both["vsini"],
                         resolution=both["resolution"])
    wavelength = np.arange(a, b + 1e-9, pixel)
    x = (wavelength - 0.5 * (a + b)) / (0.5 * (b - a))
    flux = CubicSpline(s.wavelength, s.normalised)(wavelength / (1 + truth["rv"] / C_KM_S))
    return wavelength, flux * (1 + SLOPE * x)


@pytest.fixture(scope="module")
def observed():
    return make_observed()


def fit(observed, **options):
    kwargs = dict(snr=100, free=FREE, values={**START, **HELD})
    kwargs.update(options)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", FitWarning)
        return ltesynth.fit_spectrum(observed, MODEL, LINES, [WINDOW], **kwargs)


@pytest.fixture(scope="module")
def noiseless_fit(observed):
    return fit(observed)


def test_recovers_the_parameters_of_a_noiseless_spectrum(noiseless_fit):
    # Without noise the minimum is the truth itself; the tolerance is the
    # minimiser's stopping rule (relative changes of 1e-8 of the cost),
    # far below the uncertainties at S/N 100 (Fe 0.02 dex, rv 0.08 km/s).
    r = noiseless_fit
    assert r.converged, r.message
    for name, tolerance in {"Fe": 2e-4, "Mg": 2e-4, "vsini": 2e-3, "rv": 1e-3}.items():
        assert abs(r[name].value - TRUTH[name]) < tolerance, (name, r[name].value)
    assert abs(r["continuum[0].c0"].value - 1.0) < 1e-4
    assert abs(r["continuum[0].c1"].value - SLOPE) < 1e-4
    assert r.chi2 < 1e-3
    # A(Fe) on the scale of the composition: Asplund et al. (2009) 7.50 - 0.10.
    assert r["Fe"].reference == pytest.approx(7.50)
    assert r["Fe"].abundance == pytest.approx(7.40, abs=2e-4)
    assert r["vmac"].status == "held" and np.isnan(r["vmac"].uncertainty)
    assert r.warnings == []


@pytest.mark.parametrize("truth, start", [
    ({"metals": -0.2}, {"metals": 0.0}),
    ({"vturb": 1.4}, {"vturb": 1.0}),
    ({"resolution": 42000.0}, {"resolution": 50000.0}),
    ({"vmac": 4.2}, {"vmac": 3.0}),
], ids=["metals", "vturb", "resolution", "vmac"])
def test_recovers_each_kind_of_parameter(truth, start):
    # [M/H] as one scale on every metal line, the microturbulence (a new
    # unbroadened spectrum), the resolving power and macroturbulence (the
    # broadening only), each with rv and the continuum, from a noiseless
    # spectrum made with the rest held at TRUTH.
    base = {"Fe": 0.0, "Mg": 0.0, "vsini": TRUTH["vsini"], "rv": TRUTH["rv"]}
    name = next(iter(truth))
    observed = make_observed({**base, **truth}, held={k: v for k, v in HELD.items() if k != name})
    values = {**base, **HELD, **start}
    r = fit(observed, free=[name, "rv", "continuum"], values=values)
    assert r.converged
    assert r[name].value == pytest.approx(truth[name], rel=1e-3, abs=2e-4), r.summary()


def test_uncertainties_of_a_linear_fit_are_the_analytic_covariance(observed):
    # With every synthesis parameter held the model is linear in the
    # continuum coefficients, m = S(lambda) (c0 L0 + c1 L1): the covariance
    # of weighted least squares is exactly sigma^2 (A^T A)^-1 with the
    # columns A_k = S L_k.
    wavelength, flux = observed
    sigma = 0.01
    rng = np.random.default_rng(5)
    noisy = flux + rng.normal(0.0, sigma, flux.size)
    r = fit((wavelength, noisy), snr=None, sigma=sigma, free=["continuum"],
            values={**TRUTH, **HELD}, scale_errors="never")
    w = r.windows[0]
    lines = w.model / w.continuum
    x = (wavelength - 0.5 * sum(WINDOW)) / (0.5 * (WINDOW[1] - WINDOW[0]))
    a = np.stack([lines, lines * x], axis=1) / sigma
    expected = np.linalg.inv(a.T @ a)
    np.testing.assert_allclose(r.covariance, expected, rtol=1e-6)
    assert r["continuum[0].c1"].uncertainty == pytest.approx(np.sqrt(expected[1, 1]), rel=1e-6)
    assert r.correlation[0, 1] == pytest.approx(expected[0, 1] / np.sqrt(expected[0, 0] * expected[1, 1]), rel=1e-6)


def test_too_small_errors_scale_the_uncertainties_by_the_reduced_chi_square(observed):
    # Noise of 0.01 stated as 0.005: reduced chi2 near 4, uncertainties
    # doubled in "auto"; the unscaled ones are kept beside them.
    wavelength, flux = observed
    noisy = flux + np.random.default_rng(6).normal(0.0, 0.01, flux.size)
    r = fit((wavelength, noisy), snr=200)
    assert 3.0 < r.reduced_chi2 < 5.0
    assert r.errors_scaled
    for name in ("Fe", "rv"):
        p = r[name]
        assert p.uncertainty == pytest.approx(p.uncertainty_from_errors * np.sqrt(r.reduced_chi2))
    assert any("reduced chi2" in w for w in r.warnings)
    kept = fit((wavelength, noisy), snr=200, scale_errors="never")
    assert not kept.errors_scaled
    assert kept["Fe"].uncertainty == pytest.approx(kept["Fe"].uncertainty_from_errors)


def _forward(observed, free_names):
    """The forward model of a fit set up as fit_spectrum sets it up."""
    from ltesynth.fit_data import ObservedSpectrum, fitted_pixels
    from ltesynth.fit_model import ModelWindow, SpectrumModel
    from ltesynth.fitting import _specs
    obs = ObservedSpectrum.make(observed, snr=100)
    (index, fitted), = fitted_pixels(obs, [WINDOW])
    specs = _specs(free_names, {**START, **HELD}, {}, 1, 1)
    prepared = ltesynth.PreparedSynthesis(MODEL, LINES, (WINDOW[0] - 0.5, WINDOW[1] + 0.5), extra=2.0)
    win = ModelWindow(*WINDOW, index, fitted, obs.wavelength[index], prepared, str(LINES), 1)
    return SpectrumModel([win], specs), specs


def test_each_derivative_computes_again_only_what_it_changes(observed):
    forward, specs = _forward(observed, FREE + ["vmac"])
    values = np.array([s.value for s in specs])
    forward.evaluate(values)
    assert (forward.counters.syntheses, forward.counters.broadenings) == (1, 1)
    cases = [  # name, new syntheses, new broadenings (one-sided differences)
        ("rv", 0, 0), ("continuum[0].c1", 0, 0), ("vmac", 0, 1), ("vsini", 0, 1), ("Fe", 1, 1),
        ("Mg", 1, 1)]
    names = [s.name for s in specs]
    for name, syntheses, broadenings in cases:
        before = (forward.counters.syntheses, forward.counters.broadenings)
        forward.derivatives(values, [names.index(name)])
        after = (forward.counters.syntheses, forward.counters.broadenings)
        assert (after[0] - before[0], after[1] - before[1]) == (syntheses, broadenings), name


def test_the_analytic_rv_derivative_matches_differences_of_the_model(observed):
    forward, specs = _forward(observed, FREE)
    values = np.array([s.value for s in specs])
    i = [s.name for s in specs].index("rv")
    analytic = forward.derivatives(values, [i])[0][:, 0]
    h = 1e-3  # km/s: the spline is smooth, so central differences hold to h^2
    up, down = values.copy(), values.copy()
    up[i] += h
    down[i] -= h
    numeric = (forward.evaluate(up)[0] - forward.evaluate(down)[0]) / (2 * h)
    scale = np.max(np.abs(analytic))
    assert np.max(np.abs(analytic - numeric)) < 1e-5 * scale


def test_a_parameter_without_lines_is_held_and_said(observed):
    # The list holds no Li line (the program's lists carry 39 elements,
    # Li not among them): no pixel can respond.
    with pytest.warns(FitWarning, match="Li: no fitted pixel changes"):
        r = ltesynth.fit_spectrum(observed, MODEL, LINES, [WINDOW], snr=100,
                                  free=FREE + ["Li"], values={**START, **HELD})
    assert r["Li"].status == "insensitive (held)"
    assert "Li" not in r.free
    assert abs(r["Fe"].value - TRUTH["Fe"]) < 2e-4


def test_a_fit_that_ends_on_a_bound_says_so(observed):
    # Fe is truly -0.10 dex; bounded to [0, 0.5] it stops at 0.
    with pytest.warns(FitWarning, match="Fe ended at its lower bound"):
        r = ltesynth.fit_spectrum(observed, MODEL, LINES, [WINDOW], snr=100, free=FREE,
                                  values={**START, **HELD, "Fe": 0.2}, bounds={"Fe": (0.0, 0.5)})
    assert r["Fe"].status == "at lower bound"
    assert r["Fe"].value == pytest.approx(0.0, abs=1e-6)


def test_a_fit_stopped_early_is_not_called_converged(observed):
    with pytest.warns(FitWarning, match="did not converge"):
        r = ltesynth.fit_spectrum(observed, MODEL, LINES, [WINDOW], snr=100, free=FREE,
                                  values={**START, **HELD}, max_evaluations=2)
    assert not r.converged
    assert r.to_dict()["converged"] is False


def test_masks_choose_the_fitted_pixels(observed):
    wavelength, flux = observed
    flux = flux.copy()
    flux[10] = np.nan  # a bad pixel
    r = fit((wavelength, flux), free=["Fe", "continuum"], values={**TRUTH, **HELD},
            exclude=[(5709.0, 5709.5)], lines=None)
    w = r.windows[0]
    expect = ~((wavelength >= 5709.0) & (wavelength <= 5709.5))
    expect[10] = False
    np.testing.assert_array_equal(w.fitted, expect)
    around = fit((wavelength, flux), free=["Fe", "continuum"], values={**TRUTH, **HELD},
                 lines=[5711.09, 5712.13], line_half_width=0.2, continuum_degree=0)
    f = around.windows[0].fitted
    near = (np.abs(wavelength - 5711.09) <= 0.2) | (np.abs(wavelength - 5712.13) <= 0.2)
    np.testing.assert_array_equal(f, near)
    assert around.pixels == int(near.sum())


def test_the_result_file_and_the_plot(noiseless_fit, tmp_path):
    r = noiseless_fit
    r.write_json(tmp_path / "fit.json")
    d = json.loads((tmp_path / "fit.json").read_text())
    assert d["free"] == r.free
    assert d["parameters"]["Fe"]["value"] == pytest.approx(r["Fe"].value)
    assert d["parameters"]["Fe"]["abundance"] == pytest.approx(r["Fe"].abundance)
    assert d["parameters"]["vmac"]["uncertainty"] is None  # held: NaN as null
    assert len(d["correlation"]) == len(r.free)
    assert d["syntheses"] == r.syntheses > 0
    assert len(d["windows"][0]["model"]) == len(r.windows[0].wavelength)
    r.plot(tmp_path / "fit.png")
    assert (tmp_path / "fit.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


@pytest.mark.parametrize("bad, message", [
    (dict(free=["Fe", "Fe"]), "named twice"),
    (dict(free=["Xx"]), "element symbol"),
    (dict(windows=[(4000.0, 4010.0)]), "no pixel there"),
    (dict(snr=None), "no uncertainties"),
    (dict(values={"Fe": 5.0}), "outside its bounds"),
    (dict(free=["resolution"], values={}), "resolution"),
], ids=["twice", "unknown", "window", "no-sigma", "start-outside", "resolution-value"])
def test_refused_requests_name_the_fault(observed, bad, message):
    kwargs = dict(snr=100, free=FREE, values={**START, **HELD}, windows=[WINDOW])
    kwargs.update(bad)
    with pytest.raises(ltesynth.InputError, match=message):
        ltesynth.fit_spectrum(observed, MODEL, LINES, kwargs.pop("windows"), **kwargs)


def test_many_fits_keep_their_order_and_their_failures(observed):
    good = dict(observed=observed, model=MODEL, line_list=LINES, windows=[WINDOW], snr=100,
                free=["Fe", "continuum"], values={**TRUTH, **HELD})
    bad = dict(good, windows=[(4000.0, 4010.0)])
    results = ltesynth.fit_spectra([good, bad])
    assert abs(results[0]["Fe"].value - TRUTH["Fe"]) < 2e-4
    assert isinstance(results[1], str) and "no pixel there" in results[1]


def test_the_console_command_writes_the_result_and_the_plot(observed, tmp_path):
    binary = console_binary()
    if not binary.exists():
        pytest.skip(f"console program not built: {binary}")
    wavelength, flux = observed
    np.savetxt(tmp_path / "star.txt", np.column_stack([wavelength, flux]))
    args = [str(binary), "fit", "--observed", "star.txt", "--model", str(MODEL),
            "--lines", str(LINES), "--window", str(WINDOW[0]), str(WINDOW[1]),
            "--free", "Fe,Mg,vsini,rv,continuum", "--snr", "100",
            "--set", "vsini=5", "--set", "rv=10", "--set", "vmac=3", "--set", "resolution=50000",
            "-o", "out.json", "--plot", "out.png"]
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}  # found beside the program
    p = subprocess.run(args, cwd=tmp_path, capture_output=True, text=True, env=env, timeout=300)
    assert p.returncode == 0, p.stderr
    assert "A(Fe) = 7.400" in p.stdout
    d = json.loads((tmp_path / "out.json").read_text())
    assert d["parameters"]["Mg"]["value"] == pytest.approx(TRUTH["Mg"], abs=2e-4)
    assert (tmp_path / "out.png").stat().st_size > 0
    # Input refused: status 1 and the reason; help names the command.
    p = subprocess.run(args[:-4] + ["--window", "4000", "4010"], cwd=tmp_path,
                       capture_output=True, text=True, env=env, timeout=300)
    assert p.returncode == 1 and p.stderr.startswith("ltesynth: error: ")
    p = subprocess.run([str(binary), "fit", "--help"], capture_output=True, text=True, env=env)
    assert p.returncode == 0 and p.stdout.startswith("usage: ltesynth fit")
    # Stopped early: the files are written and the status says so.
    p = subprocess.run(args + ["--max-evaluations", "2"], cwd=tmp_path, capture_output=True,
                       text=True, env=env, timeout=300)
    assert p.returncode == 3 and "did not converge" in p.stderr


def test_an_observed_file_gives_its_uncertainties_in_continuum_units(tmp_path):
    # Three columns in per cent: flux and sigma both divided by 100; a
    # sigma of 0 or a missing flux marks the pixel bad; snr= replaces the
    # column.
    from ltesynth.fit_data import ObservedSpectrum
    path = tmp_path / "star.txt"
    path.write_text("# wavelength flux sigma\n5000.02 98.0 1.0\n5000.00 100.0 2.0\n"
                    "5000.01 nan 1.0\n5000.03 97.0 0\n")
    obs = ObservedSpectrum.make(path)
    np.testing.assert_array_equal(obs.wavelength, [5000.00, 5000.01, 5000.02, 5000.03])
    np.testing.assert_allclose(obs.flux[[0, 2]], [1.00, 0.98])
    np.testing.assert_allclose(obs.sigma[[0, 2]], [0.02, 0.01])
    np.testing.assert_array_equal(obs.bad, [False, True, False, True])
    assert obs.sigma_from == "file"
    assert np.all(ObservedSpectrum.make(path, snr=50).sigma == 0.02)
