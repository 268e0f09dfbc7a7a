// Tests of the emergent-spectrum stage: the running integral that turns the
// opacity ratios into an optical-depth scale, the Lagrange interpolation, the
// 18-node flux quadrature, the synthesis loop over the scratch tables, the
// continuum flux and the Gaussian broadening.
//
// References are independent of the code under test wherever one exists:
// integrals of polynomials, Lagrange polynomials through chosen points, the
// moments of the second exponential integral, the Planck function from CODATA
// constants, and the exact log lines of the run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "continuum/continuous_opacity.h"
#include "lines/opacity_tables.h"
#include "test_support.h"
#include "transfer/broadening.h"
#include "transfer/continuum_flux.h"
#include "transfer/depth_integration.h"
#include "transfer/flux_quadrature.h"
#include "transfer/interpolation.h"
#include "transfer/synthesis.h"

namespace lte {
namespace {

using testing::TempDir;
using Vec = std::vector<double>;

Vec integ_of(const Vec& x, const Vec& f) {
  Vec fint(x.size());
  integ(x.data(), f.data(), fint.data(), static_cast<int>(x.size()));
  return fint;
}

// The trapezoid rule over ratios raised to their floors, written out here
// as the reference for the mended scale.
Vec trapezoid(const Vec& x, const Vec& f, const Vec& floor) {
  Vec g(f.size()), t(f.size());
  for (std::size_t i = 0; i < f.size(); ++i) g[i] = f[i] >= floor[i] ? f[i] : floor[i];
  t[0] = g[0] * x[0];
  for (std::size_t i = 1; i < f.size(); ++i)
    t[i] = t[i - 1] + (x[i] - x[i - 1]) * (g[i - 1] + g[i]) / 2;
  return t;
}

// ---------------------------------------------------------------- integ

// Polynomials of degree 0 and 1 are integrated exactly from the surface;
// a quadratic exactly on every interval from x(2) on, while the first two
// results come from the chord through the first two points, extended to 0.
// The abscissae and values are binary fractions, so the exact rows hold to
// the last bit; the quadratic's thirds round.
TEST(Integ, PolynomialsAreIntegratedAsTheParabolasAllow) {
  struct Case {
    const char* why;
    Vec x;
    double c0, c1, c2;  // f = c0 + c1 x + c2 x^2
    double tol;         // relative, 0 = bit for bit
  };
  const Vec x6 = {0.25, 0.5, 1, 2, 3, 5};
  const Case cases[] = {
      {"constant, 6 points", x6, 3, 0, 0, 0},
      {"linear, 6 points", x6, 2, 0.5, 0, 0},
      {"linear, 2 points", {1, 2}, 1, 2, 0, 0},
      {"linear, 3 points", {1, 2, 4}, -1, 2, 0, 0},
      {"quadratic, 6 points", x6, 1, -0.5, 0.25, 1e-15},
      {"quadratic, 3 points (one parabola, unblended)", {1, 2, 3}, 0, 0, 1, 1e-15},
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.x.size());
    Vec f(c.x.size());
    for (int i = 0; i < n; ++i) f[i] = c.c0 + c.c1 * c.x[i] + c.c2 * c.x[i] * c.x[i];
    const Vec fint = integ_of(c.x, f);
    auto exact = [&](double t) { return c.c0 * t + c.c1 * t * t / 2 + c.c2 * t * t * t / 3; };
    // The chord through the first two points, integrated from 0.
    const double slope = (f[1] - f[0]) / (c.x[1] - c.x[0]);
    const double at0 = f[0] - slope * c.x[0];
    auto chord = [&](double t) { return at0 * t + slope * t * t / 2; };
    for (int i = 0; i < n; ++i) {
      double want;
      if (c.c2 == 0) {
        want = exact(c.x[i]);
      } else if (i < 2) {
        want = chord(c.x[i]);
      } else {
        want = chord(c.x[1]) + exact(c.x[i]) - exact(c.x[1]);
      }
      if (c.tol == 0) {
        EXPECT_EQ(fint[i], want) << c.why << ", point " << i + 1;
      } else {
        EXPECT_NEAR(fint[i], want, c.tol * std::fabs(want)) << c.why << ", point " << i + 1;
      }
    }
  }
}

// The inner interval x(j)..x(j+1) is a blend of the two parabolas that span
// it, the straighter one weighing more. When the points j..j+2 are collinear
// the interval takes that straight line whole, whatever the curvature of the
// other parabola.
TEST(Integ, AStraightNeighbourTakesTheWholeWeight) {
  const Vec x = {1, 2, 3, 4, 5};
  const Vec f = {5, 1, 2, 3, 4};  // curved through points 1-3, straight from 2 on
  const Vec fint = integ_of(x, f);
  EXPECT_EQ(fint[2] - fint[1], 1.5);  // integral of t - 1 from 2 to 3
  EXPECT_EQ(fint[3] - fint[2], 2.5);  // from 3 to 4
}

// ---------------------------------------------------------------- the guard

// Where the parabolas of integ give a scale that is not positive at the top
// or not increasing, the ratios are raised to their continuum floors and
// integrated by trapezoids; everywhere else integ's scale stands bit for bit.
TEST(IntegGuarded, MendsExactlyTheScalesThatAreNotIncreasing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Vec x4 = {0.25, 0.5, 0.75, 1.0};
  const Vec x5 = {0.25, 0.5, 0.75, 1.0, 1.25};
  const Vec floor = {0.9, 1.0, 1.1, 1.2, 1.3};
  struct Case {
    const char* why;
    const Vec& x;
    Vec f;
    bool mended;
  };
  const Case cases[] = {
      {"ratio rising with depth", x4, {1.0, 1.2, 1.5, 2.0}, false},
      {"constant ratio", x4, {3, 3, 3, 3}, false},
      {"strong at top and bottom: both blended parabolas dip below zero",
       x4,
       {100, 0.5, 0.5, 100},
       true},
      {"steep rise at the top: the chord reaches below zero before x(1)",
       x4,
       {0.5, 40, 40, 40},
       true},
      {"no opacity below the second depth: the scale stops growing", x5, {1, 1, 0, 0, 0}, true},
      {"a NaN ratio takes its floor", x4, {2, nan, 2, 2}, true},
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.x.size());
    const Vec fl(floor.begin(), floor.begin() + n);
    const Vec plain = integ_of(c.x, c.f);
    ASSERT_EQ(monotone_scale(plain.data(), n), !c.mended) << c.why;
    Vec fint(n);
    EXPECT_EQ(integ_guarded(c.x.data(), c.f.data(), fl.data(), fint.data(), n), c.mended) << c.why;
    const Vec want = c.mended ? trapezoid(c.x, c.f, fl) : plain;
    for (int i = 0; i < n; ++i) EXPECT_EQ(fint[i], want[i]) << c.why << ", depth " << i + 1;
    EXPECT_TRUE(monotone_scale(fint.data(), n)) << c.why;
  }
}

// The continuum of the solar model gives an increasing scale on the model's
// own depths: the guard leaves it exactly as integ made it.
TEST(IntegGuarded, SolarContinuumScaleIsUntouched) {
  auto run = testing::solved_run(testing::line_list(6707, 6709));
  const int nd = run->s.nnn1.ndepth;
  Vec ratio(nd);
  for (int d = 1; d <= nd; ++d) {
    ratio[d - 1] = opcnt(run->s, run->cont, d, 6708.0, 1) / opcnt(run->s, run->cont, d, 5000.0, 1);
  }
  const Vec x(run->s.opac.tau5.data(), run->s.opac.tau5.data() + nd);
  const Vec plain = integ_of(x, ratio);
  Vec fint(nd);
  EXPECT_FALSE(integ_guarded(x.data(), ratio.data(), ratio.data(), fint.data(), nd));
  for (int d = 0; d < nd; ++d) EXPECT_EQ(fint[d], plain[d]) << "depth " << d + 1;
}

// ---------------------------------------------------------------- hokan

struct Hokan {
  RunLog log;  // in memory
  double at(const Vec& x, const Vec& y, int ntb, double xp) {
    return hokan(log, static_cast<int>(x.size()), x.data(), y.data(), ntb, xp);
  }
};

TEST(Hokan, ExactHitsReturnTheTabulatedValue) {
  Hokan h;
  const Vec x = {1, 2, 3, 4, 5};
  const Vec y = {1, 7, 2, 9, 4};  // no low polynomial passes through these
  for (int ntb : {2, 3, 5}) {
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(h.at(x, y, ntb, x[i]), y[i]) << "ntb " << ntb << ", point " << i + 1;
  }
  EXPECT_EQ(h.log.text(), "");
}

// The window of ntb points around the bracket slides inwards at the table
// ends. Each table below agrees with the polynomial p only on the points the
// window must use, so a misplaced window shows.
TEST(Hokan, WindowsReproduceThePolynomialThroughTheirPoints) {
  auto cubic = [](double t) { return 0.5 * t * t * t - 2 * t * t + t - 3; };
  auto square = [](double t) { return t * t; };
  auto line = [](double t) { return 3 * t - 1; };
  struct Case {
    const char* why;
    Vec x;
    std::vector<int> on;  // 1-based points where y = p; elsewhere y = p + 50
    double (*p)(double);
    int ntb;
    double xp;
  };
  const Vec up = {1, 2, 3, 4, 5, 6, 7};
  const Vec down = {7, 6, 5, 4, 3, 2, 1};
  const Case cases[] = {
      {"linear between the bracketing points", up, {3, 4}, +line, 2, 3.25},
      {"linear in a decreasing table", down, {4, 5}, +line, 2, 3.25},
      {"odd window: one point before the bracket, two beyond", up, {3, 4, 5}, +square, 3, 3.5},
      {"first interval, wide window uses the first four points", up, {1, 2, 3, 4}, +cubic, 4, 1.5},
      {"last interval, wide window uses the last four points", up, {4, 5, 6, 7}, +cubic, 4, 6.5},
      {"decreasing table, first interval", down, {1, 2, 3, 4}, +cubic, 4, 6.5},
      {"decreasing table, last interval", down, {4, 5, 6, 7}, +cubic, 4, 1.5},
      {"window of the whole table",
       up,
       {1, 2, 3, 4, 5, 6, 7},
       +[](double t) { return t * t * t * t * t * t / 100 - t; },
       7,
       2.5},
  };
  for (const Case& c : cases) {
    Hokan h;
    Vec y(c.x.size());
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = c.p(c.x[i]) + 50;
    for (int k : c.on) y[k - 1] = c.p(c.x[k - 1]);
    const double want = c.p(c.xp);
    EXPECT_NEAR(h.at(c.x, y, c.ntb, c.xp), want, 1e-12 * (1 + std::fabs(want))) << c.why;
    EXPECT_EQ(h.log.text(), "") << c.why;
  }
}

// The two failures return the single-precision sentinels, log one line each
// and let the caller go on.
TEST(Hokan, FailuresReturnTheSentinelsAndLogThem) {
  const Vec up = {1, 2, 3};
  const Vec down = {3, 2, 1};
  const Vec y = {10, 20, 30};
  const std::string too_few = " *ERROR* N .GT. NTB, F=     1.0E+38\n";
  const std::string outside = " *ERROR* RANGE OUT OF X, F=     1.0E-38\n";
  struct Case {
    const char* why;
    const Vec& x;
    int ntb;
    double xp;
    double result;
    const std::string& line;
  };
  const Case cases[] = {
      {"window wider than the table", up, 4, 2.5, 9.999999680285692E37, too_few},
      {"below an increasing table", up, 2, 0.5, 9.999999350456404E-39, outside},
      {"above an increasing table", up, 2, 3.5, 9.999999350456404E-39, outside},
      {"below a decreasing table", down, 2, 0.5, 9.999999350456404E-39, outside},
      {"above a decreasing table", down, 2, 3.5, 9.999999350456404E-39, outside},
  };
  for (const Case& c : cases) {
    Hokan h;
    EXPECT_EQ(h.at(c.x, y, c.ntb, c.xp), c.result) << c.why;
    EXPECT_EQ(h.log.text(), c.line) << c.why;
  }
  Hokan whole;
  EXPECT_DOUBLE_EQ(whole.at(up, y, 3, 2.5), 25) << "a window of exactly the table size is allowed";
  EXPECT_EQ(whole.log.text(), "");
}

// ---------------------------------------------------------------- flux2

// The weights integrate S(tau) E2(tau) over 0..infinity: the sum of
// w_k tau_k^m must be the m-th moment of E2, m! / (m + 2).
TEST(Flux2, QuadratureReproducesTheMomentsOfE2) {
  const double moment[] = {0.5, 1.0 / 3, 0.5, 1.2};
  for (int m = 0; m <= 3; ++m) {
    double sum = 0;
    for (int k = 0; k < kNtau; ++k) sum += kQuadCoef[k] * std::pow(std::pow(10.0, kQuadTau[k]), m);
    EXPECT_NEAR(sum, moment[m], 1e-6) << "moment " << m;
  }
}

// An isothermal atmosphere radiates B/2 (flux over 2 pi) whatever its
// optical depths. Reference: the Planck function from the CODATA 2018
// values of h, c and k; the program's single-precision constants (h/k =
// 4.79943e-11 s K against 4.799243e-11) move it by about 2e-4 here.
TEST(Flux2, IsothermalAtmosphereGivesHalfThePlanckFunction) {
  ModelState s;
  s.set_depths(5);
  s.nnn2.wstart = 5000;  // a wide window: the Planck function is that of its middle
  s.nnn2.wend = 7000;
  for (int d = 1; d <= 5; ++d) s.model.temp(d) = 5800;
  const double nu = 2.99792458e18 / 6000;  // Hz
  const double h = 6.62607015e-27, k = 1.380649e-16, c = 2.99792458e10;
  const double planck = 2 * h * nu * nu * nu / (c * c) / std::expm1(h * nu / (k * 5800));
  struct Case {
    const char* why;
    Vec logtau;
  };
  const Case cases[] = {
      {"nodes straddle the depths", {-3, -2, -1, 0, 1}},
      {"every node below the last depth", {-6, -5, -4, -3, -2}},
      {"every node above the first depth", {2, 3, 4, 5, 6}},
      {"uneven depths", {-2.5, -0.3, 0.01, 0.2, 1.5}},
  };
  Flux2State st;
  RunLog log;
  for (const Case& c : cases) {
    const double fout = flux2(s, st, log, c.logtau.data());
    EXPECT_NEAR(fout, 0.5 * planck, 3e-4 * planck) << c.why;
    EXPECT_NEAR(fout / st.bnu(1), 0.5, 5e-9) << c.why;
  }
  EXPECT_EQ(log.text(), "");
}

// The Planck values are those of the first call: a later change of the
// temperatures or of the window changes nothing.
TEST(Flux2, PlanckValuesAreFixedByTheFirstCall) {
  ModelState s;
  s.set_depths(3);
  s.nnn2.wstart = s.nnn2.wend = 5000;
  s.model.temp(1) = 4500, s.model.temp(2) = 5500, s.model.temp(3) = 7000;
  const Vec logtau = {-2, 0, 1};
  Flux2State st;
  RunLog log;
  const double first = flux2(s, st, log, logtau.data());
  s.model.temp(2) = 9000;
  s.nnn2.wstart = s.nnn2.wend = 8000;
  EXPECT_EQ(flux2(s, st, log, logtau.data()), first);
}

// ---------------------------------------------------------------- synth2

const char* const kFinish =
    "\n\n                    ******************************\n"
    "\n                     SPECTRUM SYNTHESIS  finished \n"
    "\n                    ******************************\n\n";

std::string banner(int ij) {
  char buf[80];
  std::snprintf(buf, sizeof buf, "\n     << NEW WAVE LENGTH AREA, START >>  IJ =%4d\n", ij);
  return buf;
}

// Where the tables of a hand-built run are kept.
enum class Store { kMemory, kScratchFile };

// A run built by hand around tables made by the test: depths at tau5 with
// temperatures temp, nwave points from 5000 A, ratio(d, i) from a function,
// kept in memory or written to the scratch file with the depth headers in
// the given order.
struct HandRun {
  TempDir dir;
  std::unique_ptr<Run> run = make_run();
  int nd;
  Store store;
  Vec1<double> floor;
  std::unique_ptr<OpacityTables> tables;

  HandRun(const Vec& tau5, const Vec& temp, int nwave, Store where)
      : nd(static_cast<int>(tau5.size())), store(where), floor(nd) {
    ModelState& s = run->s;
    s.set_depths(nd);
    s.set_points(nwave);
    s.nnn2.wstart = 5000;
    s.nnn2.wend = 5000 + (nwave - 1) * 0.01;
    for (int d = 1; d <= nd; ++d) {
      s.opac.tau5(d) = tau5[d - 1];
      s.model.temp(d) = temp[d - 1];
      floor(d) = 1;
    }
    run->scratch.create(dir.file("SYNOPA.DAT"));
  }

  template <class Ratio>
  void write_tables(Ratio ratio, std::vector<int> order = {}) {
    if (order.empty()) {
      for (int d = 1; d <= nd; ++d) order.push_back(d);
    }
    const int nwave = run->s.nnn1.nwave;
    if (store == Store::kMemory) {
      Vec values(static_cast<std::size_t>(nd * nwave));
      for (int d = 1; d <= nd; ++d) {
        for (int i = 1; i <= nwave; ++i) values[(d - 1) * nwave + i - 1] = ratio(d, i);
      }
      tables = std::make_unique<TablesInMemory>(nd, nwave, floor, values);
      return;
    }
    Vec table(nwave);
    for (int d : order) {
      for (int i = 1; i <= nwave; ++i) table[i - 1] = ratio(d, i);
      run->scratch.write_header(d, nwave);
      run->scratch.write_table(table.data(), nwave);
    }
    run->scratch.mark_end();
    tables = std::make_unique<TablesOnScratchFile>(nd, nwave, floor, run->scratch);
  }

  bool synthesise() { return synth2(run->s, *tables, run->flux2, run->log, run->pool, 2); }

  // The flux of a scale, by a fresh quadrature of this run's model.
  double flux_of(const Vec& scale) const {
    Vec logtau(scale.size());
    for (std::size_t d = 0; d < scale.size(); ++d) logtau[d] = std::log10(scale[d]);
    Flux2State st;
    RunLog log;
    return flux2(run->s, st, log, logtau.data());
  }
};

class Synth2 : public ::testing::TestWithParam<Store> {};

INSTANTIATE_TEST_SUITE_P(Stores, Synth2, ::testing::Values(Store::kMemory, Store::kScratchFile),
                         [](const auto& p) {
                           return std::string(p.param == Store::kMemory ? "Memory" : "ScratchFile");
                         });

// One banner per block of 100 points, then the finish; every point gets the
// flux of its own column of ratios, across block boundaries.
TEST_P(Synth2, BlocksCoverEveryPointInOrder) {
  for (int nwave : {1, 100, 101, 200, 1001}) {
    HandRun h({0.1, 1.0}, {5000, 6500}, nwave, GetParam());
    auto ratio = [](int d, int i) { return (1 + 0.001 * i) * d; };
    h.write_tables(ratio);
    ASSERT_TRUE(h.synthesise()) << nwave << " points";
    std::string want;
    for (int ij = 1; ij <= nwave; ij += 100) want += banner(ij);
    want += kFinish;
    EXPECT_EQ(h.run->log.text(), want) << nwave << " points";
    for (int i = 1; i <= nwave; ++i) {
      // Ratio r at the top and 2r below, so that a point or a depth taken
      // from the wrong column or row changes the flux.
      const double r = 1 + 0.001 * i;
      const Vec scale = integ_of({0.1, 1.0}, {r, 2 * r});
      EXPECT_EQ(h.run->s.flxx.fspec(i), h.flux_of(scale)) << nwave << " points, point " << i;
    }
  }
}

// A header with another depth than the one expected: the banner, the
// message, and nothing computed; the caller then writes no raw flux file.
TEST(Synth2Scratch, DepthOutOfOrderStopsBeforeAnyPoint) {
  HandRun h({0.01, 0.1, 1.0}, {4500, 5000, 6000}, 150, Store::kScratchFile);
  h.write_tables([](int, int) { return 1.0; }, {1, 3, 2});
  EXPECT_FALSE(h.synthesise());
  EXPECT_EQ(h.run->log.text(),
            banner(1) + "\n\n          ?? DISK(9) DEPTH INDEX TROUBLE !!!\n\n\n");
  for (int i = 1; i <= 150; ++i) EXPECT_EQ(h.run->s.flxx.fspec(i), 0) << "point " << i;
}

// Points whose ratios give a scale that falls somewhere take the trapezoid
// scale over the floored ratios; their neighbours keep integ's scale.
TEST_P(Synth2, OnlyPointsWithAFallingScaleAreMended) {
  const Vec tau5 = {0.25, 0.5, 0.75, 1.0};
  const Vec floor = {0.9, 1.0, 1.1, 1.2};
  const std::vector<Vec> columns = {
      {1.0, 1.2, 1.5, 2.0}, {100, 0.5, 0.5, 100}, {3, 3, 3, 3}, {0.5, 40, 40, 40}, {2, 2, 2.5, 3}};
  const bool mended[] = {false, true, false, true, false};
  HandRun h(tau5, {4500, 5000, 5500, 6000}, 5, GetParam());
  for (int d = 1; d <= 4; ++d) h.floor(d) = floor[d - 1];
  h.write_tables([&](int d, int i) { return columns[i - 1][d - 1]; });
  ASSERT_TRUE(h.synthesise());
  for (int i = 1; i <= 5; ++i) {
    const Vec& f = columns[i - 1];
    const Vec plain = integ_of(tau5, f);
    ASSERT_EQ(monotone_scale(plain.data(), 4), !mended[i - 1]) << "point " << i;
    const Vec scale = mended[i - 1] ? trapezoid(tau5, f, floor) : plain;
    EXPECT_EQ(h.run->s.flxx.fspec(i), h.flux_of(scale)) << "point " << i;
  }
}

// ---------------------------------------------------------------- no lines

// Without lines every point has the continuum's ratios, so the raw spectrum
// is the continuum flux to the last bit; unbroadened it reads 100 per cent.
TEST(ContinuumFlux, WithoutLinesTheSpectrumIsTheContinuum) {
  TempDir dir;
  auto run = testing::solved_run(testing::line_list(6707, 6709));
  run->scratch.create(dir.file("SYNOPA.DAT"));
  ASSERT_TRUE(fix_grid(run->s, run->log));
  auto tables = kappa_fast(run->s, run->pool, 1);
  ASSERT_TRUE(synth2(run->s, *tables, run->flux2, run->log, run->pool, 1));
  const int nwave = run->s.nnn1.nwave;
  ASSERT_EQ(nwave, 201);
  const double fcont = conflx(run->s, run->cont, run->flux2, run->log);
  for (int i = 1; i <= nwave; ++i) EXPECT_EQ(run->s.flxx.fspec(i), fcont) << "point " << i;

  run->s.macvel.vmac = 0;
  const std::string text = macro(run->s, run->cont, run->flux2, run->log).text;
  std::string want = "          6709.00000          6707.00000       201\n";
  for (int i = 1; i <= nwave; ++i) {
    char row[32];
    std::snprintf(row, sizeof row, "%10.3f%10.3f\n", 6707 + (i - 1) * 0.01, 100.0);
    want += row;
    EXPECT_EQ(run->s.flxx.fspec(i), 100) << "point " << i;
  }
  EXPECT_EQ(text, want);
}

// ---------------------------------------------------------------- broadening

TEST(Instr, KernelPointsFollowTheWidth) {
  struct Case {
    double gwid;
    int nk;
  };
  const Case cases[] = {{49.9, 31}, {50, 31}, {55, 37}, {64.9, 37}, {65, 43}};
  for (const Case& c : cases) EXPECT_EQ(kernel_points(c.gwid), c.nk) << "gwid " << c.gwid;
}

// A constant spectrum comes out as the constant times the weight sum at
// every point, the ends included (the spectrum is continued by its end
// values). gwid 200 mA gives sigma = 11.77 steps and 121 points; the sampled
// normal density is a midpoint rule, so its sum is 1 less the two tails
// beyond 60.5 steps (5.14 sigma), 2.77e-7, and 1/sqrt(2 pi) held in single
// precision (0.3989423) adds 2.8e-8.
TEST(Instr, ConstantSpectrumKeepsItsLevelUpToTheEnds) {
  ModelState s;
  const int n = 300;
  s.set_points(n);
  for (int i = 1; i <= n; ++i) s.flxx.fspec(i) = 2.5;
  WaveVec out;
  instr(s, n, 200, out);
  for (int i = 1; i <= n; ++i) {
    EXPECT_EQ(out(i), out(n / 2)) << "point " << i;
  }
  EXPECT_NEAR(out(1) / 2.5, 1 - 2.77e-7 + 2.8e-8, 5e-9);

  // gwid 0: the spectrum passes unchanged.
  for (int i = 1; i <= n; ++i) s.flxx.fspec(i) = i * 0.37;
  instr(s, n, 0, out);
  for (int i = 1; i <= n; ++i) EXPECT_EQ(out(i), i * 0.37) << "point " << i;
}

}  // namespace
}  // namespace lte
