// Tests of the Voigt function H(a, v): the tabulated small-damping expansion,
// its branch edges, and the switch to the Faddeeva function for a > 0.5.
//
// References are independent of the code under test: decimal table values
// computed from the defining functions (exp, Dawson's integral), and
// H(a, v) = Re w(v + i a) evaluated with mpmath at 60 digits and stored in
// tests/data/voigt_reference.txt (written by tools/gen_voigt_tables.py).
#include "lines/voigt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace lte {
namespace {

double below(double x) { return std::nextafter(x, 0.0); }

// --- reference fixture ------------------------------------------------------

struct ReferencePoint {
  char kind;  // 'E': a <= 0.5 (expansion), 'A': a > 0.5 (accurate branch)
  double a, v, h;
};

std::vector<ReferencePoint> load_reference(char kind) {
  const std::string path = std::string(LTESYNTH_SOURCE_DIR) + "/tests/data/voigt_reference.txt";
  std::ifstream in(path);
  EXPECT_TRUE(in.is_open()) << "cannot open " << path;
  std::vector<ReferencePoint> points;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    ReferencePoint p{};
    std::string a, v, h;
    fields >> p.kind >> a >> v >> h;
    EXPECT_FALSE(fields.fail()) << "bad fixture line: " << line;
    // strtod: correctly rounded, so a and v are the exact doubles the
    // reference was computed at.
    p.a = std::strtod(a.c_str(), nullptr);
    p.v = std::strtod(v.c_str(), nullptr);
    p.h = std::strtod(h.c_str(), nullptr);
    if (p.kind == kind) points.push_back(p);
  }
  return points;
}

// --- the tables, seen through the expansion ---------------------------------

// In the core H = H0 + a H1 + a^2 H2 is a polynomial in a, so the three
// coefficients at a given v can be read back from three evaluations.
struct Coefficients {
  double h0, h1, h2;
};

Coefficients core_coefficients(double v) {
  const double h0 = voigt_expansion(0.0, v);
  const double plus = voigt_expansion(0.5, v);
  const double minus = voigt_expansion(-0.5, v);
  return {h0, plus - minus, 2.0 * (plus + minus - 2.0 * h0)};
}

// Tabulated values: exp(-v^2), -(2/sqrt(pi)) (1 - 2 v F(v)) and
// (1 - 2 v^2) exp(-v^2), rounded by hand from the defining functions. The
// tolerance is far below one unit in the last tabulated decimal, so a table
// entry off by one unit fails. Entries at v = 4.0 are reached from just
// below 4 (at 4 itself the near-wing branch takes over), h1(12.0) from just
// below 12 (interpolation weight t -> 1).
TEST(VoigtExpansion, TabulatedCoefficients) {
  enum Term { kH0, kH1, kH2 };
  struct Case {
    double v;
    Term term;
    float table;
  };
  const Case cases[] = {
      {0.1, kH0, 0.99005f},
      {1.0, kH0, 0.367879f},
      {below(4.0), kH0, 0.0000001f},
      {0.0, kH1, -1.12838f},
      {0.9, kH1, -0.03012f},
      {1.0, kH1, 0.08594f},
      {1.1, kH1, 0.17789f},
      {below(4.0), kH1, 0.03925f},
      {0.1, kH2, 0.9702f},
      {1.0, kH2, -0.3679f},
      {below(4.0), kH2, 0.0f},
      // H1 entries held one unit in the last place off the rounded value
      // (0.072128, 0.044099, 0.024080, 0.0055029, 0.0047218): they belong to
      // the reference line profiles, reproduced bit for bit.
      {3.1, kH1, 0.072129f},
      {3.8, kH1, 0.044098f},
  };
  for (const Case& c : cases) {
    const Coefficients k = core_coefficients(c.v);
    const double got = c.term == kH0 ? k.h0 : c.term == kH1 ? k.h1 : k.h2;
    EXPECT_NEAR(got, c.table, 1e-12) << "term H" << c.term << " at v = " << c.v;
  }

  // Near wings: only a H1 is kept, so H / a is the interpolated H1.
  struct WingCase {
    double v;
    float h1;
  };
  const WingCase wing[] = {
      {4.0, 0.03925f},    {5.0, 0.024081f},          {10.2, 0.005503f},
      {11.0, 0.0047217f}, {below(12.0), 0.0039595f},
  };
  for (const WingCase& c : wing) {
    EXPECT_NEAR(voigt_expansion(0.25, c.v) / 0.25, c.h1, 1e-12) << "H1 at v = " << c.v;
  }
}

TEST(VoigtExpansion, LineCentre) {
  EXPECT_EQ(voigt_expansion(0.0, 0.0), 1.0);
  // H(a, 0) = H0(0) + a H1(0) + a^2 H2(0) = 1 - (2/sqrt(pi)) a + a^2 with the
  // tabulated 2/sqrt(pi); 5e-8 covers the float representation of 1.12838.
  for (double a : {0.0, 0.01, 0.1, 0.2, 0.3, 0.4, 0.5}) {
    EXPECT_NEAR(voigt_expansion(a, 0.0), 1.0 - 1.12838 * a + a * a, 5e-8) << "a = " << a;
  }
}

TEST(VoigtExpansion, LinearInterpolationBetweenNodes) {
  // Half-way between v = 0.9 and 1.0 the Doppler core is the mean of the
  // tabulated exp(-0.81) and exp(-1), not exp(-0.9025) = 0.40555.
  EXPECT_NEAR(voigt_expansion(0.0, 0.95), (0.444858 + 0.367879) / 2.0, 1e-7);
}

TEST(VoigtExpansion, BranchEdges) {
  for (double a : {0.0, 0.01, 0.1, 0.5}) {
    SCOPED_TRACE(testing::Message() << "a = " << a);
    // v = 4 opens the near-wing branch at its first node: a H1(4) alone, the
    // Doppler core exp(-16) = 1.1e-7 and a^2 H2 are dropped there.
    EXPECT_NEAR(voigt_expansion(a, 4.0), 0.03925 * a, 1e-8 * a + 1e-15);
    // Just below, the core branch has interpolated up to the v = 4 entries.
    EXPECT_NEAR(voigt_expansion(a, below(4.0)), 0.0000001 + 0.03925 * a, 1e-8 * a + 1e-12);

    // v = 12 opens the asymptotic Lorentzian wing. It continues the tabulated
    // H1(12) = 0.0039595 to 2e-4 relative (the asymptotic form gives
    // 0.0039588 there), so the profile has no visible step.
    const double far = a * (0.56419 + 0.846 / 144.0) / 144.0;
    EXPECT_NEAR(voigt_expansion(a, 12.0), far, 1e-7 * far);  // float constants
    EXPECT_NEAR(voigt_expansion(a, 12.0), 0.0039595 * a, 2e-4 * 0.0039595 * a);
    EXPECT_NEAR(voigt_expansion(a, below(12.0)), 0.0039595 * a, 1e-8 * a + 1e-15);
  }
}

TEST(VoigtExpansion, SymmetricAndSafeForAnyOffset) {
  // The profile is even in v; callers pass |v| but a sign must not index the
  // tables out of range.
  for (double v : {0.0, 0.37, 3.99, 4.0, 7.3, 11.99, 12.0, 55.0}) {
    EXPECT_EQ(voigt_expansion(0.3, -v), voigt_expansion(0.3, v)) << "v = " << v;
  }
  // Offsets far beyond any integer range: the Lorentzian wing, no index.
  EXPECT_NEAR(voigt_expansion(0.1, 1e10), 0.1 * 0.56419 / 1e20, 1e-7 * 0.1 * 0.56419 / 1e20);
  EXPECT_EQ(voigt_expansion(0.1, 1e300), 0.0);
  EXPECT_EQ(voigt_expansion(0.1, std::numeric_limits<double>::infinity()), 0.0);
  EXPECT_TRUE(std::isnan(voigt_expansion(0.1, std::numeric_limits<double>::quiet_NaN())));
}

// Accuracy of the expansion against the exact H(a, v) for 0 <= a <= 0.5.
// The bounds are the largest errors found on a dense grid (a step 0.001 in
// [0, 0.5], v step 0.001 in [0, 20]); the fixture points are a subset, with
// the worst points included where they fall on its grid.
TEST(VoigtExpansion, AgreesWithFaddeevaReference) {
  const std::vector<ReferencePoint> points = load_reference('E');
  ASSERT_EQ(points.size(), 315u);

  struct Region {
    const char* what;
    double a_max, v_min, v_max;  // a in (0 or 0, a_max], v in [v_min, v_max)
    bool relative;
    double bound;
  };
  const Region regions[] = {
      // Largest error of the expansion anywhere on a <= 0.5, v <= 20:
      // 0.070120 at a = 0.5, v = 0, the terms from a^3 on that the expansion
      // drops; at the centre H = exp(a^2) erfc(a) = 0.615690 against the
      // expansion's 0.685810.
      {"all a <= 0.5", 0.5, 0.0, 21.0, false, 0.0702},
      // Small damping, core: linear interpolation of exp(-v^2) on a 0.1
      // grid, h^2/8 max|f''| = 0.0025; largest 0.002478 at a = 0, v = 0.05.
      {"a <= 0.1, core", 0.1, 0.0, 4.0, false, 0.0025},
      // Near wings, relative: dropping exp(-v^2) = 1.1e-7 at v = 4 next to
      // a H1 and interpolating H1 on the 0.2 grid; largest 0.31 % at a = 0.1,
      // v = 4.1.
      {"0 < a <= 0.1, near wings", 0.1, 4.0, 12.0, true, 0.0032},
      // Up to a = 0.5 the a^3 term, relative size ~ (a/v)^2, dominates:
      // largest 2.2 % at a = 0.5, v = 4.07.
      {"0 < a <= 0.5, near wings", 0.5, 4.0, 12.0, true, 0.022},
      // Far wings: the truncated asymptotic series; largest 0.16 % at a = 0.5,
      // v = 12 (its next term is of relative order a^2 / v^2).
      {"0 < a <= 0.5, far wings", 0.5, 12.0, 21.0, true, 0.0016},
  };

  double worst = 0.0;
  for (const ReferencePoint& p : points) {
    worst = std::max(worst, std::fabs(voigt_expansion(p.a, p.v) - p.h));
    for (const Region& r : regions) {
      if (p.a > r.a_max || p.v < r.v_min || p.v >= r.v_max) continue;
      if (r.relative && p.a == 0.0) continue;  // pure Gaussian wing, H < 1.2e-7
      const double err = std::fabs(voigt_expansion(p.a, p.v) - p.h);
      const double allowed = r.relative ? r.bound * p.h : r.bound;
      EXPECT_LE(err, allowed) << r.what << ": a = " << p.a << ", v = " << p.v << ", expansion "
                              << voigt_expansion(p.a, p.v) << ", exact " << p.h;
    }
  }
  // The worst point (a = 0.5, v = 0) is on the fixture grid.
  EXPECT_NEAR(worst, 0.070120, 1e-6);
}

// --- the accurate branch: asymptotic series and libcerf -----------------------

// The fast regions, a > 0.5 and v^2 + a^2 < 1e300 (|z| < 1e150). The
// series region 8 <= |z| is sampled on log grids (a from 0.5 to 1e6 and v
// from 1e-3 to 1e150, 0.01 decades apart up to v = 1e8, half decades beyond,
// and v = 0), at random (|z| log-uniform from 8 to 1e8 at any angle, and
// 0.5 < a < 3 near the real axis up to v = 1e4, where Re w is smallest next
// to |w|) and on both sides of every region boundary; the Taylor region
// |z| < 8 densely and at random. Largest relative difference from libcerf
// measured: 2.08e-14, at a = 2.4e6, v = 7.6e6, and 1.4e-14 near the centre.
// That is libcerf's own error, which reaches 2e-14 for a + v between 4e3 and
// 1e7: at that point the series is within 1e-16 of the 40-digit value
// (mpmath), and within 4.2e-16 of it at every one of 4400 points checked that
// way across the region.
TEST(VoigtAccurateFast, MatchesLibcerfWhereverItIsUsed) {
  using voigt_detail::accurate_region;
  double worst = 0.0, worst_a = 0.0, worst_v = 0.0;
  auto check = [&](double a, double v) {
    const double fast = voigt_accurate_fast(a, v);
    const double exact = voigt_accurate(a, v);
    const int region = accurate_region(a, v);
    if (!(a > 0.5) || region == 7) {
      if (fast != exact)
        ADD_FAILURE() << "not libcerf outside the fast regions: a = " << a << ", v = " << v;
      return;
    }
    const double err = std::fabs(fast - exact) / exact;
    if (err > worst) worst = err, worst_a = a, worst_v = v;
  };

  const double a_min = std::nextafter(0.5, 1.0);
  for (double la = std::log10(0.5); la <= 6.0; la += 0.01) {
    const double a = std::max(a_min, std::pow(10.0, la));
    check(a, 0.0);
    for (double lv = -3.0; lv <= 8.0; lv += 0.01) check(a, std::pow(10.0, lv));
    for (double lv = 8.5; lv <= 150.0; lv += 0.5) check(a, std::pow(10.0, lv));
  }

  std::mt19937_64 rng(20240917);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < 400000; ++i) {
    const double r = 8.0 * std::pow(10.0, 7.0 * unit(rng));
    const double angle = 0.5 * std::numbers::pi * unit(rng);
    const double a = r * std::sin(angle);
    if (a > 0.5) check(a, r * std::cos(angle));
  }
  for (int i = 0; i < 200000; ++i) {
    check(0.5 + 2.5 * unit(rng), 8.0 * std::pow(10.0, 3.1 * unit(rng)));
  }

  // Near the centre, r < 8: dense in a and v (steps of 1/512, between and on
  // the Taylor nodes 1/8 apart, and half-way between them, where h is
  // largest), then at random.
  for (double a = 0.5 + 1.0 / 1024; a < 8.0; a += 1.0 / 512) {
    for (double v = 0.0; v * v + a * a < 64.0; v += 1.0 / 512) check(a, v);
  }
  for (int i = 0; i < 400000; ++i) {
    const double a = 0.5 + 7.5 * unit(rng);
    const double v = 8.0 * unit(rng);
    if (a > 0.5 && v * v + a * a < 64.0) check(a, v);
  }

  // Either side of each boundary r^2 = 64, 144, 400, 1600, 1e4, 1e6, 1e300.
  for (double r2 : {64.0, 144.0, 400.0, 1600.0, 1e4, 1e6, 1e300}) {
    for (double a : {a_min, 0.7, 3.0, 7.9}) {
      double v = std::sqrt(r2 - a * a);
      for (int step = 0; step < 4; ++step) v = std::nextafter(v, 0.0);
      for (int step = 0; step < 8; ++step, v = std::nextafter(v, 1e308)) check(a, v);
    }
  }

  EXPECT_LE(worst, 1e-13) << "at a = " << worst_a << ", v = " << worst_v;

  // Left to libcerf: a <= 0.5 (the asymptotic series lacks the Doppler core
  // exp(-v^2), which dominates H for small enough a, and the Taylor nodes
  // start at a = 0.5) and r >= 1e150 (short of where 1 / r^2 would
  // underflow).
  for (double a : {0.0, 0.3, 0.5}) check(a, 100.0);
  for (double a : {0.0, 0.3, 0.5}) check(a, 5.0);
  check(a_min, 2e150);
}

// --- the mended profile -------------------------------------------------------

TEST(Voigt, IsTheExpansionBitForBitUpToHalfDamping) {
  for (double a : {0.0, 1e-4, 0.03, 0.25, below(0.5), 0.5}) {
    for (double v : {0.0, 0.95, 2.0, below(4.0), 4.0, 4.1, 7.77, below(12.0), 12.0, 13.0, 1e6}) {
      EXPECT_EQ(voigt(a, v), voigt_expansion(a, v)) << "a = " << a << ", v = " << v;
    }
  }
}

TEST(Voigt, SwitchesToFaddeevaAboveHalfDamping) {
  // At a = 0.5 the tables still apply: 1 - 1.12838 / 2 + 1 / 4.
  EXPECT_NEAR(voigt(0.5, 0.0), 0.68581, 5e-8);
  // One double further, the exact exp(a^2) erfc(a) at a = 1/2 (mpmath): the
  // step of 0.07 is the expansion's own error at a = 0.5.
  const double next = std::nextafter(0.5, 1.0);
  EXPECT_NEAR(voigt(next, 0.0), 0.61569034419292582, 1e-12);
  // Above a = 0.5 every caller, point by point or a whole line at once, gets
  // voigt_accurate_fast: Taylor series near the centre, the asymptotic series
  // further out.
  for (double a : {next, 2.0, 3000.0}) {
    for (double v : {0.0, 3.0, 8.0, 40.0, 1e4}) {
      EXPECT_EQ(voigt(a, v), voigt_accurate_fast(a, v)) << "a = " << a << ", v = " << v;
    }
  }
}

TEST(Voigt, AccurateBranchAgreesWithFaddeevaReference) {
  // a from just above 0.5 to 1e4 (the Stark-broadened lines deep in the
  // atmosphere), v from 0 to 1e3, on quarter-decade grids.
  const std::vector<ReferencePoint> points = load_reference('A');
  ASSERT_EQ(points.size(), 440u);
  for (const ReferencePoint& p : points) {
    const double h = voigt(p.a, p.v);
    // Both series are within a few units in the last place of the exact
    // value: largest 3.6e-16 on this fixture for the asymptotic series,
    // 4.3e-16 for the Taylor series near the centre.
    EXPECT_NEAR(h, p.h, 1e-15 * p.h) << "a = " << p.a << ", v = " << p.v;
    EXPECT_GT(h, 0.0) << "a = " << p.a << ", v = " << p.v;
  }
}

TEST(Voigt, PositiveAndFallingAwayFromCentreForStrongDamping) {
  // Where the expansion would have gone negative (a > 1.055 at the centre),
  // the profile must stay a positive, single-peaked line shape: H > 0 and
  // non-increasing in v (to rounding) on a fine log grid.
  for (double la = -0.3; la <= 4.0; la += 0.1) {
    const double a = std::pow(10.0, la);
    double previous = voigt(a, 0.0);
    EXPECT_GT(previous, 0.0) << "a = " << a;
    for (double lv = -3.0; lv <= 3.0; lv += 0.05) {
      const double v = std::pow(10.0, lv);
      const double h = voigt(a, v);
      EXPECT_GT(h, 0.0) << "a = " << a << ", v = " << v;
      EXPECT_LE(h, previous * (1.0 + 1e-13)) << "a = " << a << ", v = " << v;
      previous = h;
    }
  }
}

}  // namespace
}  // namespace lte
