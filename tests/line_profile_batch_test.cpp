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

struct Grid {
  std::string name;
  std::vector<double> wvl;
  std::vector<double> dopplrs;  // Doppler widths, Angstrom
};

// The synthesis grid: 0.01 A steps from 5000 A, laid out as the program does
// (float step in double arithmetic).
Grid synthesis_grid(int n) {
  Grid g{"synthesis grid of " + std::to_string(n) + " points", std::vector<double>(n), {0.01, 0.023, 0.05}};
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
    std::vector<double> centres = {wvl[0], wvl[n / 2], wvl[n - 1], wvl[0] - 0.004,
                                   wvl[n - 1] + 0.003, wvl[0] - 40.0, wvl[n - 1] + 700.0};
    if (n >= 2) centres.push_back(0.5 * (wvl[n / 2 - 1] + wvl[n / 2]));

    std::vector<double> start(n);
    for (int i = 0; i < n; ++i) start[i] = 0.1 + 1e-3 * (i % 17);

    for (double wline : centres) {
      for (double dopplr : g.dopplrs) {
        for (double aa : dampings) {
          std::vector<double> expected = start;
          add_literal(expected, wvl, wline, dopplr, aa, xk, op500);
          for (int level = 0; level <= line_profile_detail::available_level(); ++level) {
            std::vector<double> got = start;
            line_profile_detail::add_line_profile_limited(level, got.data(), wvl.data(), n, wline,
                                                          dopplr, aa, xk, op500);
            if (std::memcmp(got.data(), expected.data(), n * sizeof(double)) == 0) continue;
            int i = 0;
            while (std::memcmp(&got[i], &expected[i], sizeof(double)) == 0) ++i;
            ADD_FAILURE() << g.name << ", loops of level " << level << ", wline = " << wline
                          << ", dopplr = " << dopplr << ", aa = " << aa
                          << ": first difference at point " << i << " (v = "
                          << std::fabs(wvl[i] - wline) / dopplr << "): " << got[i]
                          << " instead of " << expected[i];
          }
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
    std::vector<double> expected = start;
    add_literal(expected, g.wvl, wline, dopplr, aa, xk, op500);
    for (int level = 0; level <= line_profile_detail::available_level(); ++level) {
      std::vector<double> got = start;
      line_profile_detail::add_line_profile_limited(level, got.data(), g.wvl.data(), n, wline,
                                                    dopplr, aa, xk, op500);
      EXPECT_EQ(std::memcmp(got.data(), expected.data(), n * sizeof(double)), 0)
          << "loops of level " << level << ", wline = " << wline << ", dopplr = " << dopplr
          << ", aa = " << aa << ", xk = " << xk << ", op500 = " << op500;
    }
  }
}

}  // namespace
}  // namespace lte
