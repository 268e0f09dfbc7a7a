/*
 * Interpolates with one Lagrange polynomial through ntb neighbouring points. hokan searches from
 * the first point for the place where xp is passed and hands that index to hokan_at, which fits
 * the window into the table and forms the sum. Failures are logged and return a sentinel.
 */
#include "transfer/interpolation.h"

#include "fixedformat/fixed_format.h"

namespace lte {

double hokan(RunLog& log, int n, const double* x, const double* y, int ntb, double xp) {
  // 1-based views of the table.
  auto X = [x](int i) { return x[i - 1]; };
  auto Y = [y](int i) { return y[i - 1]; };

  if (ntb > n) {
    const double f = kHokanTooFewPoints;
    log.write(ff::write("(' *ERROR* N .GT. NTB, F=',1PE12.1)", {f}));
    return f;
  }
  // Comparing sides with the first point lets one search serve rising and falling tables.
  const bool s0 = xp - X(1) < 0;
  int j = 0;
  for (int i = 1; i <= n; ++i) {
    const double d = xp - X(i);
    if (d == 0) return Y(i);
    if ((d < 0) != s0) {
      j = i;
      break;
    }
  }
  if (j == 0) {
    const double f = kHokanOutOfRange;
    log.write(ff::write("(' *ERROR* RANGE OUT OF X, F=',1PE12.1)", {f}));
    return f;
  }
  return hokan_at(n, x, y, ntb, xp, j);
}

double hokan_at(int n, const double* x, const double* y, int ntb, double xp, int j) {
  auto X = [x](int i) { return x[i - 1]; };
  auto Y = [y](int i) { return y[i - 1]; };
  // With ntb = 4, n = 10 and j = 10 the window would be 8..11, so it is moved back to 7..10.
  int k1 = j - ntb / 2;
  if (k1 < 1) k1 = 1;
  if (k1 + ntb - 1 > n) k1 = n - ntb + 1;
  const int k2 = k1 + ntb - 1;

  // Product form: the factor (xp - x(i)) each term lacks is carried once in p.
  double p = 1;
  double sum = 0;
  for (int i = k1; i <= k2; ++i) {
    double den = 1;
    for (int m = k1; m <= k2; ++m) {
      const double t = (m == i) ? xp - X(i) : X(i) - X(m);
      den = den * t;
    }
    p = p * (xp - X(i));
    sum = sum + Y(i) / den;
  }
  return p * sum;
}

}  // namespace lte
