// The full setting's synthesis: where a line's contribution is left out,
// a spectrum without lines, and lines of an element made stronger as if its
// abundance had changed.
#include "run/full_synthesis.h"

#include <gtest/gtest.h>

#include <cmath>

#include "atmosphere/abundances.h"
#include "core/cubic_spline.h"
#include "formats/format_detection.h"
#include "lines/voigt_full.h"
#include "run/full_inputs.h"
#include "run/full_run.h"
#include "test_support.h"

namespace lte {
namespace {

// Beyond the reach x H(a, v) stays below 1 (the contribution below the cut),
// for dampings from pure Doppler to Lorentzian and centre-to-cut ratios from
// just above 1 to 1e12: the bound behind the reach holds.
TEST(FullSynthesis, BeyondItsReachALineStaysBelowTheCut) {
  for (double a : {0.0, 1e-4, 1e-3, 0.003, 0.01, 0.02, 0.05, 0.1, 0.2, 0.35, 0.5, 0.7, 1.0, 1.5,
                   3.0, 10.0, 50.0}) {
    for (double x = 1.0001; x < 1e12; x *= 1.25) {
      const double reach = reach_in_doppler_widths(a, x);
      ASSERT_GT(reach, 0) << "a " << a << " x " << x;
      for (double f = 1.0; f < 30; f *= 1.02) {
        const double v = reach * f;
        ASSERT_LT(x * voigt_full(a, v), 1.0) << "a " << a << " x " << x << " v " << v;
      }
    }
    EXPECT_EQ(reach_in_doppler_widths(a, 1.0), 0.0);
  }
}

// The staged solar run of 6705-6715 A (tests/data/peers) with some changes.
FullRunRequest solar_request() {
  FullRunRequest r;
  r.model_path = testing::source_path("tests/data/marcs/sun.mod");
  r.lines_path = testing::source_path("tests/data/peers/vald_6705-6715.lst");
  return r;
}

// Without lines every point is the continuum: the flux of each point, from
// the continuum interpolated between nodes, against the continuum flux
// interpolated between the nodes' fluxes (both linear over a few Angstrom).
TEST(FullSynthesis, WithoutLinesTheSpectrumIsTheContinuum) {
  testing::TempDir dir;
  testing::write_file(dir.file("none.lst"), testing::line_list(6705, 6715));
  FullRunRequest r = solar_request();
  r.lines_path = dir.file("none.lst");
  const FullRunResult res = run_full(r);
  ASSERT_EQ(res.wavelength.size(), 1001u);
  for (std::size_t i = 0; i < res.normalised.size(); ++i) {
    ASSERT_NEAR(res.normalised[i], 1.0, 1e-7) << res.wavelength[i];
  }
}

// Lines of an element made stronger are those of a list whose log gf of
// that element is as much higher (the electrons and continuum stay as they
// were in both), also by 3 dex, where a line reaches much farther than it
// did when the run was prepared; microturbulence set afterwards is
// microturbulence given at the start.
TEST(FullSynthesis, ElementScaleEqualsLogGfAndMicroturbulenceMaySetLater) {
  auto list = [](double dex) {
    return testing::line_list(
        6705, 6715,
        testing::line_record(26.00, 6710.318, 1.485, -4.880 + dex, 7.27, -6.15, -8.03) +
            testing::line_record(26.00, 6713.045, 4.607, -1.500 + dex, 8.20, -5.41, -7.47) +
            testing::line_record(14.00, 6712.0, 5.9, -2.0));
  };
  testing::TempDir dir;
  testing::write_file(dir.file("a.lst"), list(0));
  FullRunRequest ra = solar_request();
  ra.lines_path = dir.file("a.lst");
  const ModelAtmosphere model = read_model_any(ra.model_path);
  FullRun a(ra, model, read_line_list_any(ra.lines_path));
  for (double dex : {0.3, 3.0}) {
    testing::write_file(dir.file("b.lst"), list(dex));
    FullRunRequest rb = ra;
    rb.lines_path = dir.file("b.lst");
    FullRun b(rb, model, read_line_list_any(rb.lines_path));
    std::array<double, kMaxZ + 1> scale{};
    scale[26] = dex;
    const FullSpectrum sa = a.spectrum(&scale);
    const FullSpectrum sb = b.spectrum();
    for (std::size_t i = 0; i < sa.flux.size(); ++i) {
      ASSERT_NEAR(sa.normalised[i], sb.normalised[i], 1e-12) << dex << " dex, " << sa.wavelength[i];
    }
  }
  FullRunRequest rc = ra;
  rc.microturbulence_kms = 2.5;
  FullRun c(rc, model, read_line_list_any(rc.lines_path));
  a.set_microturbulence(2.5);
  const FullSpectrum s1 = a.spectrum();
  const FullSpectrum s2 = c.spectrum();
  for (std::size_t i = 0; i < s1.flux.size(); ++i) ASSERT_EQ(s1.flux[i], s2.flux[i]) << i;
}

// A weak line made 3 dex stronger reaches chunks of points that it did not
// reach when the run was prepared: its wings there are computed, as in a
// run prepared with the stronger line (chunks of 16 points).
TEST(FullSynthesis, AStrengthenedLineReachesFartherChunks) {
  const FullModel model =
      full_model_from(read_model_any(testing::source_path("tests/data/marcs/sun.mod")), 1.0,
                      ElectronSource::kModel);
  const Abundances ab = solar_abundances_asplund2009();
  auto line = [](double log_gf) {
    FullLineInput in;
    in.z = 26;
    in.line =
        FullLine{6710.0, 0, 1.0, log_gf, 55.845, 7.9025, damping_from_list_values(7.5, -5.5, -7.5)};
    return std::vector<FullLineInput>{in};
  };
  FullOptions o;
  o.wstart = 6690;
  o.wend = 6730;
  o.points_per_chunk = 16;
  FullSynthesis weak(model, ab, line(-6.0), o);
  FullSynthesis strong(model, ab, line(-3.0), o);
  std::array<double, kMaxZ + 1> scale{};
  scale[26] = 3.0;
  const FullSpectrum a = weak.spectrum(&scale), b = strong.spectrum();
  for (std::size_t i = 0; i < a.flux.size(); ++i) {
    ASSERT_NEAR(a.normalised[i], b.normalised[i], 1e-12) << a.wavelength[i];
  }
}

// No limit on depths: the MARCS Sun interpolated to 300 depths (T and
// log Pe linear in log tau5000 between its own 56) gives the spectrum of its
// 56 depths within 3e-4 of the continuum (the flux integral on 56 depths is
// within 1e-5 of the continuum of a 4x finer model made with cubics, below;
// here the linear interpolation of the finer model adds its own curvature
// error).
TEST(FullSynthesis, ThreeHundredDepthsAgreeWithTheModelsOwn) {
  const ModelAtmosphere m = read_model_any(testing::source_path("tests/data/marcs/sun.mod"));
  auto full = [](const ModelAtmosphere& a) {
    return full_model_from(a, 1.0, ElectronSource::kModel);
  };
  const FullModel coarse = full(m);
  FullModel fine;
  const int n = static_cast<int>(coarse.tau5.size());
  for (int k = 0; k < 300; ++k) {
    const double x = static_cast<double>(k) * (n - 1) / 299.0;
    const int j = std::min(n - 2, static_cast<int>(x));
    const double f = x - j;
    auto lin = [&](const std::vector<double>& v, bool log) {
      const double a = log ? std::log(v[j]) : v[j], b = log ? std::log(v[j + 1]) : v[j + 1];
      const double y = a + f * (b - a);
      return log ? std::exp(y) : y;
    };
    fine.tau5.push_back(lin(coarse.tau5, true));
    fine.temperature.push_back(lin(coarse.temperature, false));
    fine.electron_pressure.push_back(lin(coarse.electron_pressure, true));
    fine.microturbulence.push_back(1.0);
  }
  const LineListData list =
      read_line_list_any(testing::source_path("tests/data/peers/vald_6705-6715.lst"));
  const Abundances ab = solar_abundances_asplund2009();
  const FullLineSelection lines = select_full_lines(list, ab, 6709, 6711, 5);
  FullOptions o;
  o.wstart = 6709;
  o.wend = 6711;
  FullSynthesis a(coarse, ab, lines.lines, o);
  FullSynthesis b(fine, ab, lines.lines, o);
  ASSERT_EQ(b.depths(), 300);
  const FullSpectrum sa = a.spectrum(), sb = b.spectrum();
  for (std::size_t i = 0; i < sa.normalised.size(); ++i) {
    ASSERT_NEAR(sa.normalised[i], sb.normalised[i], 3e-4) << sa.wavelength[i];
  }
}

// The flux integral on the model's own depths: the MARCS Sun's 56 against
// the same atmosphere on four times as many (T and ln Pe natural cubic
// splines in ln tau5), over 5705-5715 A with the strong Fe I 5709.38 line.
// The integration is asked to hold 1e-4 of the flux; measured 1.7e-5 (the
// flux) and 5e-6 of the continuum (flux over continuum). With the optical
// depth a power law between depths alone it was 1.8e-4, in that line's
// inner wings.
TEST(FullSynthesis, FluxOnTheModelsDepthsAgreesWithAFourfoldFinerModel) {
  const ModelAtmosphere m = read_model_any(testing::source_path("tests/data/marcs/sun.mod"));
  const FullModel coarse = full_model_from(m, 1.0, ElectronSource::kModel);
  ASSERT_EQ(coarse.electron_pressure.size(), coarse.tau5.size());
  std::vector<double> x, log_pe;
  for (std::size_t d = 0; d < coarse.tau5.size(); ++d) {
    x.push_back(std::log(coarse.tau5[d]));
    log_pe.push_back(std::log(coarse.electron_pressure[d]));
  }
  const CubicSpline temperature(x, coarse.temperature), pressure(x, log_pe);
  FullModel fine;
  for (std::size_t d = 0; d < x.size(); ++d) {
    for (int j = 0; j < (d + 1 < x.size() ? 4 : 1); ++j) {
      const double at = d + 1 < x.size() ? x[d] + (x[d + 1] - x[d]) * j / 4 : x[d];
      fine.tau5.push_back(std::exp(at));
      fine.temperature.push_back(temperature(at));
      fine.electron_pressure.push_back(std::exp(pressure(at)));
      fine.microturbulence.push_back(1.0);
    }
  }
  ASSERT_EQ(fine.tau5.size(), 4 * x.size() - 3);
  const Abundances ab = solar_abundances_asplund2009();
  const FullLineSelection lines = select_full_lines(
      read_line_list_any(testing::source_path("tests/data/fit/galah_5700-5720.lst")), ab, 5705,
      5715, 5);
  FullOptions o;
  o.wstart = 5705;
  o.wend = 5715;
  FullSynthesis a(coarse, ab, lines.lines, o), b(fine, ab, lines.lines, o);
  const FullSpectrum sa = a.spectrum(), sb = b.spectrum();
  double worst_flux = 0, worst_ratio = 0, deepest = 1;
  for (std::size_t i = 0; i < sa.flux.size(); ++i) {
    worst_flux = std::max(worst_flux, std::fabs(sa.flux[i] / sb.flux[i] - 1));
    worst_ratio = std::max(worst_ratio, std::fabs(sa.normalised[i] - sb.normalised[i]));
    deepest = std::min(deepest, sb.normalised[i]);
  }
  EXPECT_LT(deepest, 0.3);  // the strong line is in the window
  EXPECT_LT(worst_flux, 1e-4);
  EXPECT_LT(worst_ratio, 1e-4);
}

// Every element: the Li I 6707.8 doublet (with its 6Li components) of a VALD
// extract shows in the solar spectrum, deeper with more lithium.
TEST(FullSynthesis, LithiumDoubletShowsAndFollowsItsAbundance) {
  FullRunRequest r;
  r.model_path = testing::source_path("tests/data/marcs/sun.mod");
  r.lines_path =
      testing::source_path("tests/data/formats/linelists/vald3_extract_all_6700-6720.txt");
  r.wstart = 6707.0;
  r.wend = 6709.0;
  auto depth_at = [](const FullRunResult& res, double w) {
    double best = 1;
    for (std::size_t i = 0; i < res.wavelength.size(); ++i) {
      if (std::fabs(res.wavelength[i] - w) < 0.05) best = std::min(best, res.normalised[i]);
    }
    return 1 - best;
  };
  const FullRunResult solar = run_full(r);  // A(Li) = 1.05
  r.composition.changes.offsets.push_back({3, 1.0});
  const FullRunResult rich = run_full(r);
  const double d1 = depth_at(solar, 6707.78), d2 = depth_at(rich, 6707.78);
  EXPECT_GT(d1, 0.005) << "the doublet is absent";
  EXPECT_GT(d2, 3 * d1) << "ten times the lithium: a weak line some ten times deeper";
}

}  // namespace
}  // namespace lte
