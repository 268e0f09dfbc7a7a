// The line set-up from per-line and per-depth parts gives what the direct
// formula gives, for every kind of damping constant and a range of depths.
#include "lines/line_setup_full.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lte {
namespace {

TEST(LineSetupFull, PartsGiveTheDirectSetUp) {
  struct Case {
    const char* what;
    LineDamping damping;
  };
  LineDamping given = damping_from_list_values(7.5, -5.9, -7.6);
  LineDamping abo = damping_from_list_values(0, 0, 321.247);
  LineDamping none;
  LineDamping factor = damping_from_list_values(0, 0, 2.5);
  const Case cases[] = {
      {"given", given}, {"ABO", abo}, {"approximations", none}, {"factor", factor}};
  for (const Case& c : cases) {
    const FullLine line{6710.32, 0, 1.485, -4.88, 55.845, 7.9025, c.damping};
    const LineConstantsFull k = line_constants_full(line);
    for (double t : {3500.0, 5000.0, 6500.0, 9800.0}) {
      const LineDepth depth{t, 1.2e5, 1e13 * t / 5000, 1e17, 8e15, 1e12};
      const LineAtDepth direct = line_at_depth(line, depth, 3e9, 30.0);
      const LineAtDepth parts = line_at_depth_from(k, depth_terms_full(depth), 3e9 / 30.0);
      EXPECT_NEAR(parts.dlamd, direct.dlamd, 1e-13 * direct.dlamd) << c.what << " " << t;
      EXPECT_NEAR(parts.a, direct.a, 1e-12 * direct.a) << c.what << " " << t;
      EXPECT_NEAR(parts.xk, direct.xk, 1e-12 * direct.xk) << c.what << " " << t;
    }
  }
}

}  // namespace
}  // namespace lte
