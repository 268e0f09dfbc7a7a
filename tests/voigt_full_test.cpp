// Tests of the full setting's Voigt function H(a, v) = Re w(v + i a) for
// every damping a >= 0, and of the loop that adds a line's profile over a
// run of grid points.
//
// References, independent of the code under test: Re w at 60 digits
// (mpmath, tests/data/voigt_full_reference.txt for a <= 0.5 and
// tests/data/voigt_reference.txt for a > 0.5), libcerf's Faddeeva function
// (lte::voigt_accurate) on dense grids, and exp(-v^2) at a = 0.
#include "lines/voigt_full.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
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

struct ReferencePoint {
  double a, v, h;
};

// Lines "a v H" (after an optional kind letter), '#' comments skipped.
std::vector<ReferencePoint> load_reference(const std::string& name, bool with_kind) {
  const std::string path = std::string(LTESYNTH_SOURCE_DIR) + "/tests/data/" + name;
  std::ifstream in(path);
  EXPECT_TRUE(in.is_open()) << "cannot open " << path;
  std::vector<ReferencePoint> points;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string kind, a, v, h;
    if (with_kind) fields >> kind;
    fields >> a >> v >> h;
    EXPECT_FALSE(fields.fail()) << "bad fixture line: " << line;
    // strtod rounds correctly: a and v are the doubles the reference was
    // computed at; values below the double range read as 0 or subnormal.
    points.push_back({std::strtod(a.c_str(), nullptr), std::strtod(v.c_str(), nullptr),
                      std::strtod(h.c_str(), nullptr)});
  }
  return points;
}

// The worst relative error of f over points whose reference is a normal
// double; below that range the result must be below DBL_MIN as well.
struct Worst {
  double error = 0, a = 0, v = 0;
};

template <class F>
Worst worst_relative(const std::vector<ReferencePoint>& points, F f) {
  Worst w;
  for (const ReferencePoint& p : points) {
    const double got = f(p.a, p.v);
    if (p.h < DBL_MIN) {
      EXPECT_LT(got, DBL_MIN) << "a = " << p.a << ", v = " << p.v;
      continue;
    }
    const double e = std::fabs(got - p.h) / p.h;
    if (!(e <= w.error)) w = {e, p.a, p.v};
  }
  return w;
}

// Against 60-digit values. The tolerance, 3e-14, is the Taylor series' own
// error near |z| = 8 for small a (up to 2.6e-14 at a = 1e-4, v = 7.57 on a
// dense check): there Re w ~ a / (sqrt(pi) v^2) is formed from the series'
// first coefficient 2/sqrt(pi) - 2 z0 w(z0), itself a difference of two
// numbers 2 v^2 times larger. The fixture's worst is 1.7e-14.
TEST(VoigtFull, AgreesWithSixtyDigitReference) {
  const auto weak = load_reference("voigt_full_reference.txt", false);
  ASSERT_EQ(weak.size(), 19u * 43u);
  const Worst w = worst_relative(weak, voigt_full);
  EXPECT_LE(w.error, 3e-14) << "worst at a = " << w.a << ", v = " << w.v;

  // a > 0.5 (and the expansion's points, a <= 0.5, v <= 20) of the classic
  // setting's fixture.
  const auto strong = load_reference("voigt_reference.txt", true);
  const Worst s = worst_relative(strong, voigt_full);
  EXPECT_LE(s.error, 3e-14) << "worst at a = " << s.a << ", v = " << s.v;
}

// At a = 0 the profile is the Doppler core exp(-v^2) exactly (to the
// rounding of exp and of v^2: 4 ulp), and underflows to 0 beyond v = 27.3.
TEST(VoigtFull, ZeroDampingIsTheGaussian) {
  for (double v = 0; v < 40; v += 0.0137) {
    const double g = std::exp(-v * v);
    EXPECT_NEAR(voigt_full(0.0, v), g, 4 * DBL_EPSILON * g) << "v = " << v;
  }
  EXPECT_EQ(voigt_full(0.0, 1e4), 0.0);
  EXPECT_EQ(voigt_full(0.0, 1e200), 0.0);
}

// Against libcerf on a dense grid: every a of the list, v from 0 to 10 in
// steps of 1e-3 and from 10 to 1e4 on 1000 points a decade. The tolerance,
// 1e-13, is libcerf's own error where it is largest (measured against
// mpmath: 8.9e-14 at a = 0.12, v = 6.0003, where this function is within
// 3e-16).
TEST(VoigtFull, MatchesLibcerfOnDenseGrid) {
  const double as[] = {0.0,    1e-10, 1e-7, 1e-6, 1e-5,   1e-4, 1e-3, 0.01, 0.03,
                       0.0625, 0.1,   0.12, 0.2,  0.3125, 0.5,  0.6,  1.0,  2.0,
                       5.0,    7.9,   8.0,  10.0, 30.0,   1e2,  1e3,  1e4};
  Worst w;
  for (double a : as) {
    for (int i = 0; i <= 13000; ++i) {
      const double v = i < 10000 ? i * 1e-3 : std::pow(10.0, 1.0 + (i - 10000) * 1e-3);
      const double ref = voigt_accurate(a, v);
      if (ref < DBL_MIN) continue;
      const double e = std::fabs(voigt_full(a, v) - ref) / ref;
      if (!(e <= w.error)) w = {e, a, v};
    }
  }
  EXPECT_LE(w.error, 1e-13) << "worst at a = " << w.a << ", v = " << w.v;
}

// The switches: between node rows (a = 1/16, 3/16, 5/16, 7/16, where the
// new rows meet the shared ones), at |z| = 8 (Taylor to series) and at the
// series tiers, and at the vanishing-damping limit 1e-6. Both sides of each
// edge agree with libcerf within the dense-grid tolerance, so no edge
// leaves a step in the profile.
TEST(VoigtFull, ContinuousAcrossEveryEdge) {
  const double row_edges[] = {0.0625, 0.1875, 0.3125,
                              0.4375, 0.5625, voigt_full_detail::kVanishingDamping};
  for (double a0 : row_edges) {
    for (double a : {std::nextafter(a0, 0.0), a0}) {
      for (double v : {0.0, 0.3, 1.7, 4.4, 7.9}) {
        const double ref = voigt_accurate(a, v);
        EXPECT_NEAR(voigt_full(a, v), ref, 1e-13 * ref) << "a = " << a << ", v = " << v;
      }
    }
  }
  for (double a : {0.0, 1e-3, 0.3, 2.0, 7.0}) {
    for (double top : voigt_detail::kRegionTop) {
      if (top > 1e10 || top <= a * a) continue;
      const double v_edge = std::sqrt(top - a * a);
      for (double v : {std::nextafter(v_edge, 0.0), v_edge, std::nextafter(v_edge, 1e300)}) {
        const double ref = voigt_accurate(a, v);
        if (ref < DBL_MIN) continue;
        EXPECT_NEAR(voigt_full(a, v), ref, 1e-13 * ref) << "a = " << a << ", v = " << v;
      }
    }
  }
}

TEST(VoigtFull, EvenInVAndNaNOutsideItsDomain) {
  for (double a : {0.0, 0.01, 0.7, 30.0}) {
    for (double v : {0.1, 3.0, 7.99, 8.0, 55.0, 1e5}) {
      EXPECT_EQ(voigt_full(a, -v), voigt_full(a, v)) << "a = " << a << ", v = " << v;
    }
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(std::isnan(voigt_full(-0.1, 1.0)));
  EXPECT_TRUE(std::isnan(voigt_full(nan, 1.0)));
  EXPECT_TRUE(std::isnan(voigt_full(0.1, nan)));
  EXPECT_EQ(voigt_full(0.1, std::numeric_limits<double>::infinity()), 0.0);
}

// Normalisation: integral of H dv over the real line is sqrt(pi) for every
// a. Trapezoid on [0, L], L = 400, step 1e-3, plus the wing beyond from the
// first two terms of the asymptotic series, Re[i / (sqrt(pi) z) (1 + 1 / (2 z^2))]:
// atan(a / L) / sqrt(pi) + a / (2 sqrt(pi) L^3), whose next term is
// O(a / L^5). The trapezoid's error, h^2 / 12 |H'(L)|, is below 1e-14; the
// tolerance 1e-12 leaves room for the rounding of 4e5 terms.
TEST(VoigtFull, IntegratesToRootPi) {
  const double root_pi = std::sqrt(std::numbers::pi);
  for (double a : {0.0, 1e-3, 0.05, 0.5, 2.0}) {
    constexpr double kStep = 1e-3, kEnd = 400.0;
    double sum = 0.5 * voigt_full(a, 0.0);
    const int n = static_cast<int>(kEnd / kStep);
    for (int i = 1; i < n; ++i) sum += voigt_full(a, i * kStep);
    sum += 0.5 * voigt_full(a, kEnd);
    const double wing = std::atan(a / kEnd) / root_pi + a / (2 * root_pi * std::pow(kEnd, 3));
    EXPECT_NEAR(2 * (sum * kStep + wing), root_pi, 1e-12) << "a = " << a;
  }
}

// --- the batch ---------------------------------------------------------------

struct Grid {
  const char* what;
  std::vector<double> lambda;
};

std::vector<Grid> grids() {
  std::vector<Grid> g;
  Grid even{"even 0.01 A, 3000 points", {}};
  for (int i = 0; i < 3000; ++i) even.lambda.push_back(6000.0 + 0.01 * i);
  g.push_back(even);
  Grid uneven{"uneven (growing steps), 700 points", {}};
  double x = 6010.0;
  for (int i = 0; i < 700; ++i) {
    uneven.lambda.push_back(x);
    x += 1e-3 * (1 + i % 7) * (1 + i / 100);
  }
  g.push_back(uneven);
  g.push_back({"three points", {6014.99, 6015.0, 6015.01}});
  g.push_back({"one point", {6015.0}});
  Grid repeated{"repeated wavelengths", {}};
  for (int i = 0; i < 40; ++i) repeated.lambda.push_back(6015.0 + 0.01 * (i / 3));
  g.push_back(repeated);
  return g;
}

// Every kind of loop the processor has, every damping regime and every
// placement of the centre (inside, on a point, outside the grid), and the
// runs' edges (found by search from where an even grid would put them):
// the batch adds exactly scale * voigt_full(a, v) to each point, with
// v = |lambda - lambda0| / dlamd as the batch forms it.
TEST(AddVoigtProfile, AddsTheScalarProfileBitForBit) {
  const double dampings[] = {0.0,  1e-9, 1e-6, 0.003, 0.0625, 0.3, 0.5,
                             0.51, 2.0,  7.99, 8.0,   40.0,   3e3};
  const double dlamds[] = {0.003, 0.03, 0.5};
  const double xk = 3.7e-3, op = 0.29;
  const double scale = xk / op;
  for (const Grid& g : grids()) {
    const int n = static_cast<int>(g.lambda.size());
    const double mid = g.lambda[n / 2];
    const double centres[] = {mid, mid + 0.0037, g.lambda[0] - 1.3, g.lambda[n - 1] + 0.02};
    for (int level = 0; level <= voigt_full_detail::available_level(); ++level) {
      for (double a : dampings) {
        for (double dlamd : dlamds) {
          for (double lambda0 : centres) {
            std::vector<double> out(n, 1.0);
            voigt_full_detail::add_voigt_profile_limited(level, out.data(), g.lambda.data(), n,
                                                         lambda0, dlamd, a, xk, op);
            for (int i = 0; i < n; ++i) {
              const double v = std::fabs(g.lambda[i] - lambda0) / dlamd;
              const double want = 1.0 + scale * voigt_full(a, v);
              if (out[i] != want) {
                ADD_FAILURE() << g.what << ", level " << level << ", a = " << a
                              << ", dlamd = " << dlamd << ", lambda0 = " << lambda0 << ": point "
                              << i << " got " << out[i] << ", want " << want;
                break;
              }
            }
          }
        }
      }
    }
  }
}

TEST(AddVoigtProfile, AddsNothingOutsideItsRangeAndNaNForBadDamping) {
  std::vector<double> lambda(50), out(52, 5.0);
  for (int i = 0; i < 50; ++i) lambda[i] = 5000 + 0.01 * i;
  add_voigt_profile(out.data() + 1, lambda.data(), 50, 5000.2, 0.02, 0.1, 1.0, 1.0);
  EXPECT_EQ(out[0], 5.0);
  EXPECT_EQ(out[51], 5.0);
  add_voigt_profile(out.data() + 1, lambda.data(), 0, 5000.2, 0.02, 0.1, 1.0, 1.0);
  add_voigt_profile(out.data() + 1, lambda.data(), 50, 5000.2, 0.02, -1.0, 1.0, 1.0);
  EXPECT_TRUE(std::isnan(out[1]));
  EXPECT_EQ(out[51], 5.0);
}

}  // namespace
}  // namespace lte
