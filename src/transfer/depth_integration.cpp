/*
 * Integrates a tabulated function from 0 to each abscissa. integ_guarded first calls integ, which
 * sums exact integrals of the parabolas from parcoe; monotone_scale then decides whether that
 * result stands or a trapezoid sum over floored values replaces it. Neighbouring abscissae must
 * differ, since parcoe divides by their differences.
 */
#include "transfer/depth_integration.h"

#include <cmath>
#include <stdexcept>

namespace lte {

void parcoe(const double* f_, const double* x_, double* a_, double* b_, double* c_, int n) {
  // 1-based views.
  auto f = [f_](int i) { return f_[i - 1]; };
  auto x = [x_](int i) { return x_[i - 1]; };
  auto a = [a_](int i) -> double& { return a_[i - 1]; };
  auto b = [b_](int i) -> double& { return b_[i - 1]; };
  auto c = [c_](int i) -> double& { return c_[i - 1]; };

  c(1) = 0;
  b(1) = (f(2) - f(1)) / (x(2) - x(1));
  a(1) = f(1) - b(1) * x(1);
  if (n == 2) return;

  for (int j = 2; j <= n - 1; ++j) {
    const double s = (f(j) - f(j - 1)) / (x(j) - x(j - 1));
    // The second divided difference of three points: x = 0, 1, 2 with f = 0, 1, 4 gives 4/2 - 1/1
    // + 0 = 1, and then b = a = 0, which is t^2.
    c(j) = f(j + 1) / ((x(j + 1) - x(j)) * (x(j + 1) - x(j - 1))) -
           f(j) / ((x(j) - x(j - 1)) * (x(j + 1) - x(j))) +
           f(j - 1) / ((x(j) - x(j - 1)) * (x(j + 1) - x(j - 1)));
    b(j) = s - c(j) * (x(j - 1) + x(j));
    a(j) = f(j - 1) - x(j - 1) * s + c(j) * x(j - 1) * x(j);
  }
  // Blend the two parabolas that span each inner interval, the less curved
  // one weighing more.
  for (int j = 2; j <= n - 2; ++j) {
    // Skipping c(j) = 0 avoids 0 / 0 and keeps a straight set as it is. Curvatures of 1 and 3 give
    // w = 0.75, the share set j keeps. Going upward matters, as set j + 1 must still be unblended
    // when it is read.
    if (c(j) != 0) {
      const double w = std::fabs(c(j + 1)) / (std::fabs(c(j + 1)) + std::fabs(c(j)));
      a(j) = a(j + 1) + (a(j) - a(j + 1)) * w;
      b(j) = b(j + 1) + (b(j) - b(j + 1)) * w;
      c(j) = c(j + 1) + (c(j) - c(j + 1)) * w;
    }
  }
}

void integ(const double* x_, const double* f, double* fint_, int n) {
  if (n > kIntegMax) throw std::length_error("integ: more depths than its work arrays hold");
  double a_[kIntegMax], b_[kIntegMax], c_[kIntegMax];
  parcoe(f, x_, a_, b_, c_, n);
  auto x = [x_](int i) { return x_[i - 1]; };
  auto a = [&a_](int i) { return a_[i - 1]; };
  auto b = [&b_](int i) { return b_[i - 1]; };
  auto c = [&c_](int i) { return c_[i - 1]; };
  auto fint = [fint_](int i) -> double& { return fint_[i - 1]; };

  fint(1) = ((c(1) / 3 * x(1) + b(1) / 2) * x(1) + a(1)) * x(1);
  // Set 1 serves all of 0..x(2), so this integral also starts at 0 and does not build on fint(1).
  fint(2) = ((c(1) / 3 * x(2) + b(1) / 2) * x(2) + a(1)) * x(2);
  for (int i = 3; i <= n; ++i) {
    fint(i) = fint(i - 1) +
              (x(i) - x(i - 1)) * (a(i - 1) + b(i - 1) / 2 * (x(i) + x(i - 1)) +
                                   c(i - 1) / 3 * ((x(i) + x(i - 1)) * x(i) + x(i - 1) * x(i - 1)));
  }
}

bool monotone_scale(const double* fint, int n) {
  // The negated comparison makes a NaN fail; a test for <= 0 would let it pass.
  if (!(fint[0] > 0)) return false;
  for (int i = 1; i < n; ++i) {
    if (!(fint[i] > fint[i - 1])) return false;
  }
  return true;
}

bool integ_guarded(const double* x, const double* f, const double* floor, double* fint, int n) {
  integ(x, f, fint, n);
  if (monotone_scale(fint, n)) return false;
  double g[kIntegMax] = {};  // n <= kIntegMax, checked by integ
  // A ratio that is not at least its floor (a NaN included) takes the floor.
  for (int i = 0; i < n; ++i) g[i] = f[i] >= floor[i] ? f[i] : floor[i];
  // From 0 to the first point g is held constant at g[0].
  fint[0] = g[0] * x[0];
  for (int i = 1; i < n; ++i) {
    fint[i] = fint[i - 1] + (x[i] - x[i - 1]) * (g[i - 1] + g[i]) / 2;
  }
  return true;
}

}  // namespace lte
