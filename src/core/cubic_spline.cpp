#include "core/cubic_spline.h"

#include <algorithm>
#include <stdexcept>

namespace lte {

CubicSpline::CubicSpline(std::span<const double> x, std::span<const double> y)
    : x_(x.begin(), x.end()), y_(y.begin(), y.end()), m_(x.size(), 0.0) {
  const std::size_t n = x_.size();
  if (n != y_.size()) throw std::invalid_argument("CubicSpline: x and y differ in length");
  if (n < 4) throw std::invalid_argument("CubicSpline: fewer than 4 nodes");
  for (std::size_t i = 0; i + 1 < n; ++i)
    if (!(x_[i + 1] > x_[i])) throw std::invalid_argument("CubicSpline: x not increasing");

  std::vector<double> h(n - 1), d(n - 1);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    h[i] = x_[i + 1] - x_[i];
    d[i] = (y_[i + 1] - y_[i]) / h[i];
  }

  // Continuity of the first derivative at the interior nodes i = 1..n-2:
  //   h[i-1] M[i-1] + 2 (h[i-1] + h[i]) M[i] + h[i] M[i+1] = 6 (d[i] - d[i-1]).
  // Not-a-knot eliminates the end values,
  //   M[0]   = ((h0 + h1) M[1] - h0 M[2]) / h1,
  //   M[n-1] = ((h[n-3] + h[n-2]) M[n-2] - h[n-2] M[n-3]) / h[n-3],
  // leaving a diagonally dominant tridiagonal system in M[1..n-2].
  const std::size_t k = n - 2;
  std::vector<double> lower(k), diag(k), upper(k), rhs(k);
  for (std::size_t j = 0; j < k; ++j) {
    const std::size_t i = j + 1;
    lower[j] = h[i - 1];
    diag[j] = 2 * (h[i - 1] + h[i]);
    upper[j] = h[i];
    rhs[j] = 6 * (d[i] - d[i - 1]);
  }
  const double h0 = h[0], h1 = h[1];
  diag[0] = (h0 + h1) * (2 + h0 / h1);
  upper[0] = h1 - h0 * h0 / h1;
  const double ha = h[n - 3], hb = h[n - 2];
  diag[k - 1] = (ha + hb) * (2 + hb / ha);
  lower[k - 1] = ha - hb * hb / ha;
  // Thomas algorithm (no pivoting needed: the system is diagonally dominant).
  for (std::size_t j = 1; j < k; ++j) {
    const double w = lower[j] / diag[j - 1];
    diag[j] -= w * upper[j - 1];
    rhs[j] -= w * rhs[j - 1];
  }
  m_[k] = rhs[k - 1] / diag[k - 1];
  for (std::size_t j = k - 1; j-- > 0;) m_[j + 1] = (rhs[j] - upper[j] * m_[j + 2]) / diag[j];
  m_[0] = ((h0 + h1) * m_[1] - h0 * m_[2]) / h1;
  m_[n - 1] = ((ha + hb) * m_[n - 2] - hb * m_[n - 3]) / ha;
}

std::size_t CubicSpline::interval(double x) const {
  // First node above x, less one, kept within the end intervals.
  const auto it = std::upper_bound(x_.begin() + 1, x_.end() - 1, x);
  return static_cast<std::size_t>(it - x_.begin()) - 1;
}

double CubicSpline::operator()(double x) const {
  const std::size_t i = interval(x);
  const double h = x_[i + 1] - x_[i];
  const double a = (x_[i + 1] - x) / h;
  const double b = (x - x_[i]) / h;
  return a * y_[i] + b * y_[i + 1] +
         ((a * a * a - a) * m_[i] + (b * b * b - b) * m_[i + 1]) * (h * h) / 6;
}

double CubicSpline::derivative(double x) const {
  const std::size_t i = interval(x);
  const double h = x_[i + 1] - x_[i];
  const double a = (x_[i + 1] - x) / h;
  const double b = (x - x_[i]) / h;
  return (y_[i + 1] - y_[i]) / h - (3 * a * a - 1) / 6 * h * m_[i] +
         (3 * b * b - 1) / 6 * h * m_[i + 1];
}

}  // namespace lte
