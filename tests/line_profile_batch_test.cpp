// A whole line added over the wavelength grid at once must give the same
// doubles, bit for bit, as adding it point by point through voigt(): the
// opacity tables, and so the spectra, are compared byte for byte with that
// literal evaluation.
#include "lines/line_profile_batch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "lines/voigt.h"

namespace lte {
namespace {

void add_literal(std::vector<double>& acc, const std::vector<double>& wvl, double wline,
                 double dopplr, double aa, double xk, double op500) {
  for (std::size_t i = 0; i < wvl.size(); ++i) {
    acc[i] = acc[i] + (xk * voigt(aa, std::fabs(wvl[i] - wline) / dopplr)) / op500;
  }
}

// Adds the line to start with every kind of loop the processor has and holds
// each result to the literal loop's doubles, naming the first difference.
void expect_literal_with_every_loop(const std::vector<double>& start,
                                    const std::vector<double>& wvl, double wline, double dopplr,
                                    double aa, double xk, double op500, const std::string& what) {
  const int n = static_cast<int>(wvl.size());
  std::vector<double> expected = start;
  add_literal(expected, wvl, wline, dopplr, aa, xk, op500);
  for (int level = 0; level <= line_profile_detail::available_level(); ++level) {
    std::vector<double> got = start;
    line_profile_detail::add_line_profile_limited(level, got.data(), wvl.data(), n, wline, dopplr,
                                                  aa, xk, op500);
    if (std::memcmp(got.data(), expected.data(), n * sizeof(double)) == 0) continue;
    int i = 0;
    while (std::memcmp(&got[i], &expected[i], sizeof(double)) == 0) ++i;
    ADD_FAILURE() << what << ", loops of level " << level << ", wline = " << wline
                  << ", dopplr = " << dopplr << ", aa = " << aa << ", xk = " << xk
                  << ", op500 = " << op500 << ": first difference at point " << i
                  << " (v = " << std::fabs(wvl[i] - wline) / dopplr << "): " << got[i]
                  << " instead of " << expected[i];
  }
}

struct Grid {
  std::string name;
  std::vector<double> wvl;
  std::vector<double> dopplrs;  // Doppler widths, Angstrom
};

// The synthesis grid: 0.01 A steps from 5000 A, laid out as the program does
// (float step in double arithmetic).
Grid synthesis_grid(int n) {
  Grid g{"synthesis grid of " + std::to_string(n) + " points",
         std::vector<double>(n),
         {0.01, 0.023, 0.05}};
  for (int i = 0; i < n; ++i) g.wvl[i] = 5000.0 + i * static_cast<double>(0.01f);
  return g;
}

std::vector<Grid> grids() {
  std::vector<Grid> out = {synthesis_grid(1), synthesis_grid(2), synthesis_grid(100),
                           synthesis_grid(11000)};

  // Steps of 1/64 A with a Doppler width of 1/16 A: every v = |i - k| / 4 is
  // exact, so points fall exactly on the branch edges v = 4 and v = 12 and,
  // for a = 12, on r^2 = v^2 + a^2 = 144 (v = 0) and 400 (v = 16).
  Grid exact{"1/64 A steps", std::vector<double>(400), {0.0625}};
  for (int i = 0; i < 400; ++i) exact.wvl[i] = 1000.0 + i / 64.0;
  out.push_back(exact);

  // Uneven steps, some points repeated: any non-decreasing grid.
  Grid uneven{"uneven grid with repeated points", {}, {0.01, 0.05}};
  double w = 6000.0;
  for (int i = 0; i < 3000; ++i) {
    uneven.wvl.push_back(w);
    if (i % 7 != 3) w += 0.001 * (1 + (i * 37) % 23);
  }
  out.push_back(uneven);
  return out;
}

TEST(AddLineProfile, BitIdenticalToThePointByPointLoop) {
  const double next_above_half = std::nextafter(0.5, 1.0);
  // Damping: pure Doppler, weak, at the edge of the tables and one double
  // above it (Taylor series near the centre, the asymptotic series further
  // out), then strong lines whose every point lies in the series region
  // (a >= 8). Every kind of loop the processor has is held to the literal
  // doubles: dividing, and dividing through reciprocals in 256- and 512-bit
  // vectors.
  const double dampings[] = {0.0, 1e-4, 0.3, 0.5, next_above_half, 2.0, 12.0, 50.0, 3000.0};
  const double xk = 2.7e-3;
  const double op500 = 0.37;

  for (const Grid& g : grids()) {
    const std::vector<double>& wvl = g.wvl;
    const int n = static_cast<int>(wvl.size());
    // Line centres on the first, a middle and the last point, between two
    // points, just outside either edge and far outside (v up to ~1e5).
    std::vector<double> centres = {
        wvl[0],        wvl[n / 2],        wvl[n - 1], wvl[0] - 0.004, wvl[n - 1] + 0.003,
        wvl[0] - 40.0, wvl[n - 1] + 700.0};
    if (n >= 2) centres.push_back(0.5 * (wvl[n / 2 - 1] + wvl[n / 2]));

    std::vector<double> start(n);
    for (int i = 0; i < n; ++i) start[i] = 0.1 + 1e-3 * (i % 17);

    for (double wline : centres) {
      for (double dopplr : g.dopplrs) {
        for (double aa : dampings) {
          expect_literal_with_every_loop(start, wvl, wline, dopplr, aa, xk, op500, g.name);
        }
      }
    }
  }
}

// Random lines of every strength on the synthesis grid, with the scales of
// real runs and far beyond (where the reciprocal loops must step aside for
// the dividing ones): Doppler widths, damping, line strengths and reference
// opacities over many decades.
TEST(AddLineProfile, RandomLinesBitIdenticalWithEveryKindOfLoop) {
  const Grid g = synthesis_grid(3000);
  const int n = static_cast<int>(g.wvl.size());
  std::mt19937_64 rng(77);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  auto decades = [&](double lo, double hi) { return std::pow(10.0, lo + (hi - lo) * unit(rng)); };
  for (int trial = 0; trial < 1500; ++trial) {
    const double wline = g.wvl[0] - 5.0 + 40.0 * unit(rng);
    const double dopplr = trial % 50 == 0 ? decades(-25, 25) : decades(-2.5, -0.5);
    const double aa = trial % 3 == 0 ? decades(-3, -0.3) : decades(-0.5, trial % 40 == 0 ? 120 : 4);
    const double xk = trial % 30 == 0 ? decades(-320, 300) : decades(-6, 6);
    const double op500 = trial % 45 == 0 ? decades(-30, 30) : decades(-3, 1);
    std::vector<double> start(n);
    for (int i = 0; i < n; ++i) start[i] = 0.5 + unit(rng);
    expect_literal_with_every_loop(start, g.wvl, wline, dopplr, aa, xk, op500,
                                   "random line " + std::to_string(trial));
  }
}

// The far wing of a weak line falls below half the gap between the doubles
// around the opacity it is added to, and such points leave the sum as it is.
// Whatever the batch does with them, the sums must stay those of the literal
// loop: contributions on either side of the half gap, sums at powers of two
// (where the gap below is half the gap above), sums that dip into a lower
// binade among the far points, and sums no shortcut may assume anything of
// (zero, negative, subnormal, infinite, NaN).
TEST(AddLineProfile, FarWingBelowTheRoundingOfTheSumBitIdentical) {
  const Grid g = synthesis_grid(3000);
  const int n = static_cast<int>(g.wvl.size());
  const double op500 = 0.37;
  const double aa = 0.02;
  const double dopplr = 0.03;
  std::vector<std::vector<double>> starts;
  starts.push_back(std::vector<double>(n, 1.0));
  starts.push_back(std::vector<double>(n, std::nextafter(1.0, 0.0)));
  starts.push_back(std::vector<double>(n, 0.75));
  std::vector<double> dips(n, 1.0);
  for (int i = 0; i < n; i += 97) dips[i] = 0.6;  // a lower binade here and there
  starts.push_back(dips);
  for (double odd : {0.0, -1.0, 1e-310, HUGE_VAL, std::nan("")}) {
    std::vector<double> s(n, 1.0);
    s[n - 3] = odd;
    s[2] = odd;
    starts.push_back(s);
  }
  // Far points at v ~ 1300 .. 2300 (500 for the line in the middle): xk puts the
  // contribution at v = 2000 near
  // half the gap above 1 (2^-53), times a spread of factors.
  const double xk_half_gap = 0x1p-53 * op500 * 4e6 / (aa * 0.56419);
  for (const std::vector<double>& start : starts) {
    for (double factor : {1e-3, 0.3, 0.99, 1.0, 1.01, 3.0, 1e3}) {
      for (double wline : {g.wvl[0] - 40.0, g.wvl[n - 1] + 40.0, g.wvl[n / 2]}) {
        expect_literal_with_every_loop(start, g.wvl, wline, dopplr, aa, xk_half_gap * factor, op500,
                                       "sums starting at " + std::to_string(start[2]));
      }
    }
  }
}

}  // namespace
}  // namespace lte
