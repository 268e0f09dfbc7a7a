// Exponential integrals E_n(x) = int_1^inf exp(-x t) t^-n dt, x >= 0, for
// the flux and intensity integrals over a source function that is linear
// in optical depth between the depths of a model.
#pragma once

#include <cmath>

namespace lte {

// E1 by the approximations of Abramowitz & Stegun (1964), 5.1.53 for
// 0 < x <= 1 (polynomial in x plus -ln x, absolute error below 2e-7) and
// 5.1.56 for x >= 1 (rational in x times exp(-x) / x, relative error below
// 5e-8 with the four-term form). x = 0 gives +infinity.
// E1 given exp(-x) (ex), for callers that need both.
inline double expint_e1_with(double x, double ex) {
  if (x <= 1.0) {
    if (x <= 0.0) return HUGE_VAL;
    return -std::log(x) - 0.57721566 +
           x * (0.99999193 +
                x * (-0.24991055 + x * (0.05519968 + x * (-0.00976004 + x * 0.00107857))));
  }
  const double num =
      (((x + 8.5733287401) * x + 18.0590169730) * x + 8.6347608925) * x + 0.2677737343;
  const double den =
      (((x + 9.5733223454) * x + 25.6329561486) * x + 21.0996530827) * x + 3.9584969228;
  return ex / x * (num / den);
}

inline double expint_e1(double x) { return expint_e1_with(x, std::exp(-x)); }

// E2 to E6 at x from E1 and exp(-x) by the recurrence
// E_{n+1}(x) = (exp(-x) - x E_n(x)) / n; at x = 0, E_n = 1 / (n - 1).
// The recurrence loses precision relative to E_n at large x, where the
// functions (below exp(-x) / x) no longer matter to a flux.
struct ExpintSet {
  double e2, e3, e4, e5, e6;
};

inline ExpintSet expint_e2_e4(double x) {
  if (x <= 0.0) return {1.0, 0.5, 1.0 / 3.0, 0.25, 0.2};
  const double ex = std::exp(-x);
  const double e1 = expint_e1_with(x, ex);
  const double e2 = ex - x * e1;
  const double e3 = (ex - x * e2) / 2;
  const double e4 = (ex - x * e3) / 3;
  const double e5 = (ex - x * e4) / 4;
  const double e6 = (ex - x * e5) / 5;
  return {e2, e3, e4, e5, e6};
}

}  // namespace lte
