// Interpolating cubic spline through tabulated points with the "not-a-knot"
// end conditions (the third derivative is continuous at the second and the
// last-but-one node; de Boor 1978, A Practical Guide to Splines, ch. IV):
// unlike the natural spline it does not force a zero curvature at the ends,
// and it reproduces every cubic polynomial exactly.
#pragma once

#include <span>
#include <vector>

namespace lte {

class CubicSpline {
 public:
  CubicSpline() = default;

  // Nodes x (strictly increasing, at least 4) and values y of equal length.
  // Throws std::invalid_argument otherwise.
  CubicSpline(std::span<const double> x, std::span<const double> y);

  // Value and first derivative at x within [front(), back()]; outside, the
  // cubic of the nearest end interval is continued.
  double operator()(double x) const;
  double derivative(double x) const;

  double front() const { return x_.front(); }
  double back() const { return x_.back(); }

 private:
  // Index i of the interval [x_i, x_{i+1}] that holds x (end intervals beyond).
  std::size_t interval(double x) const;

  std::vector<double> x_, y_;
  std::vector<double> m_;  // second derivatives at the nodes
};

}  // namespace lte
