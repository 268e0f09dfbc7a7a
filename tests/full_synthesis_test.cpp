// The full setting's synthesis: where a line's contribution is left out,
// a spectrum without lines, and lines of an element made stronger as if its
// abundance had changed.
#include "run/full_synthesis.h"

#include <gtest/gtest.h>

#include <cmath>

#include "lines/voigt_full.h"

namespace lte {
namespace {

// Beyond the reach x H(a, v) stays below 1 (the contribution below the cut),
// for dampings from pure Doppler to Lorentzian and centre-to-cut ratios from
// just above 1 to 1e12: the bound behind the reach holds.
TEST(FullSynthesis, BeyondItsReachALineStaysBelowTheCut) {
  for (double a : {0.0, 1e-4, 1e-3, 0.003, 0.01, 0.02, 0.05, 0.1, 0.2, 0.35, 0.5, 0.7, 1.0, 1.5, 3.0, 10.0, 50.0}) {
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

}  // namespace
}  // namespace lte
