// Continuum nodes: linear interpolation between nodes placed where it holds
// to the tolerance, closing in on a jump from both sides.
#include "continuum/continuum_nodes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lte {
namespace {

// Two depths of a smooth function with a curvature (a power law, as the H-
// opacity is), and a step at 3646 A (a Balmer-like edge): between nodes the
// interpolation is within the tolerance everywhere but at the step, which
// lies within min_spacing of a node on each side.
TEST(ContinuumNodes, InterpolationHoldsTheToleranceAndClosesInOnAnEdge) {
  const double edge = 3646.0;
  auto f = [&](double x, double* out) {
    for (int d = 0; d < 2; ++d) {
      out[d] = (d + 1) * std::pow(x / 5000, 3.0 + d) * (x < edge ? 2.0 : 1.0);
    }
  };
  NodeRules rules;
  const ContinuumNodes nodes = continuum_nodes(3600, 3700, 2, f, rules);
  ASSERT_EQ(nodes.lambda.front(), 3600);
  ASSERT_EQ(nodes.lambda.back(), 3700);
  for (std::size_t k = 1; k < nodes.lambda.size(); ++k)
    ASSERT_GT(nodes.lambda[k], nodes.lambda[k - 1]);
  double worst = 0;
  for (double x = 3600; x <= 3700; x += 0.0007) {
    if (std::fabs(x - edge) < rules.min_spacing) continue;
    double exact[2];
    f(x, exact);
    const ContinuumNodes::Weights w = nodes.weights(x);
    for (int d = 0; d < 2; ++d)
      worst = std::max(worst, std::fabs(nodes.interpolate(w, d) / exact[d] - 1));
  }
  // The check is at interval middles; elsewhere a parabola's error is at most
  // that at the middle, so the tolerance holds (up to the curvature's change).
  EXPECT_LT(worst, 1.2 * rules.tolerance);
  // Far from the edge the nodes stay sparse.
  EXPECT_LT(nodes.lambda.size(), 200u);
}

}  // namespace
}  // namespace lte
