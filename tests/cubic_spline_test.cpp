// The not-a-knot cubic spline: exact for cubic polynomials (which the natural
// spline is not), through its nodes, fourth-order accurate on smooth
// functions, and refusing tables it cannot interpolate.
#include "core/cubic_spline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

using lte::CubicSpline;

// Unevenly spaced nodes, as a partition-function table in ln T has them.
const std::vector<double> kNodes = {-3.0, -2.2, -1.9, -0.4, 0.0, 0.3, 1.7, 2.0, 3.5};

TEST(CubicSpline, ReproducesCubicPolynomialsExactly) {
  struct Case {
    const char* why;
    double c0, c1, c2, c3;
  };
  const Case cases[] = {
      {"constant", 2.5, 0, 0, 0},
      {"line", 1, -0.7, 0, 0},
      {"parabola", 0.2, 0.5, 1.3, 0},
      {"cubic", -1, 0.3, -0.8, 0.45},
  };
  for (const Case& c : cases) {
    auto p = [&](double x) { return c.c0 + x * (c.c1 + x * (c.c2 + x * c.c3)); };
    auto dp = [&](double x) { return c.c1 + x * (2 * c.c2 + x * 3 * c.c3); };
    std::vector<double> y;
    for (double x : kNodes) y.push_back(p(x));
    const CubicSpline s(kNodes, y);
    for (double x = -3.0; x <= 3.5; x += 0.0625) {
      // Rounding only: values of order 10 carry errors of order 1e-14.
      EXPECT_NEAR(s(x), p(x), 1e-12) << c.why << " at x = " << x;
      EXPECT_NEAR(s.derivative(x), dp(x), 1e-11) << c.why << " at x = " << x;
    }
  }
}

TEST(CubicSpline, PassesThroughItsNodes) {
  std::vector<double> y;
  for (double x : kNodes) y.push_back(std::exp(std::sin(3 * x)));
  const CubicSpline s(kNodes, y);
  for (std::size_t i = 0; i < kNodes.size(); ++i)
    EXPECT_NEAR(s(kNodes[i]), y[i], 1e-14 * std::abs(y[i]) + 1e-15) << "node " << i;
}

// Halving the spacing must cut the largest error by about 2^4 = 16 (a natural
// spline's end curvature error would only fall by 4); a wrong end condition or
// interval search shows up as an order lost.
TEST(CubicSpline, IsFourthOrderAccurate) {
  auto f = [](double x) { return std::sin(x) + 0.3 * x * x; };
  auto max_error = [&](int n) {
    std::vector<double> x, y;
    for (int i = 0; i <= n; ++i) {
      x.push_back(4.0 * i / n);
      y.push_back(f(x.back()));
    }
    const CubicSpline s(x, y);
    double worst = 0;
    for (int k = 0; k <= 4000; ++k) worst = std::max(worst, std::abs(s(k * 1e-3) - f(k * 1e-3)));
    return worst;
  };
  const double e1 = max_error(20), e2 = max_error(40), e3 = max_error(80);
  EXPECT_GT(e1 / e2, 12.0) << e1 << " " << e2;
  EXPECT_GT(e2 / e3, 12.0) << e2 << " " << e3;
}

TEST(CubicSpline, RefusesTablesItCannotInterpolate) {
  const std::vector<double> three = {0, 1, 2};
  const std::vector<double> four = {0, 1, 2, 3};
  const std::vector<double> repeated = {0, 1, 1, 3};
  const std::vector<double> decreasing = {3, 2, 1, 0};
  EXPECT_THROW(CubicSpline(three, three), std::invalid_argument);
  EXPECT_THROW(CubicSpline(four, three), std::invalid_argument);
  EXPECT_THROW(CubicSpline(repeated, four), std::invalid_argument);
  EXPECT_THROW(CubicSpline(decreasing, four), std::invalid_argument);
  EXPECT_NO_THROW(CubicSpline(four, four));
}

}  // namespace
