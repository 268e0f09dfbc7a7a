// Division through a correctly rounded reciprocal and fused multiply-adds
// must round exactly as the division instruction does: the line-profile
// loops rely on it for byte-identical spectra.
#include "lines/reciprocal_quotient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

namespace lte {
namespace {

// Arithmetic of p-bit binary numbers (p <= 12), carried exactly in doubles:
// products and sums of such numbers need at most 3p bits, so every operation
// below is exact in double before the one rounding to p bits.
struct Precision {
  int p;
  // Round to nearest, ties to even, to p significant bits.
  double round(double x) const {
    if (x == 0.0) return x;
    int e = 0;
    std::frexp(x, &e);
    return std::ldexp(std::nearbyint(std::ldexp(x, p - e)), e - p);
  }
  // x / y rounded to nearest: of the two p-bit numbers around the double
  // quotient (which is far more precise), the nearer by the exact residual.
  double divide(double x, double y) const {
    const double q = round(x / y);
    double best = q;
    double best_residual = std::fabs(q * y - x);
    int e = 0;
    std::frexp(q, &e);
    const double step = std::ldexp(1.0, e - p);  // spacing above q; below it may be half
    for (double c : {q - step, q + step, q - step / 2}) {
      if (round(c) != c) continue;
      const double residual = std::fabs(c * y - x);
      if (residual < best_residual) best = c, best_residual = residual;
    }
    return best;
  }
};

// Every pair of significands x, y in [1, 2) at precisions of 6 to 12 bits:
// the sequence of reciprocal_quotient, each step rounded to p bits, gives the
// correctly rounded quotient. (Without the correction step, a quarter of
// these quotients are off by one unit.)
TEST(ReciprocalQuotient, ExhaustiveAtReducedPrecision) {
  for (int p = 6; p <= 12; ++p) {
    const Precision P{p};
    const int m = 1 << (p - 1);
    long wrong = 0;
    long uncorrected_wrong = 0;
    for (int ix = m; ix < 2 * m; ++ix) {
      const double x = std::ldexp(ix, 1 - p);
      for (int iy = m; iy < 2 * m; ++iy) {
        const double y = std::ldexp(iy, 1 - p);
        const double r = P.divide(1.0, y);
        const double q = P.round(x * r);
        const double e = P.round(x - y * q);
        const double corrected = P.round(q + e * r);
        const double exact = P.divide(x, y);
        wrong += corrected != exact;
        uncorrected_wrong += q != exact;
      }
    }
    EXPECT_EQ(wrong, 0) << "precision " << p;
    EXPECT_GT(uncorrected_wrong, 0) << "precision " << p << ": the check would not see an error";
  }
}

double quotient(double x, double y) { return reciprocal_quotient(x, y, 1.0 / y); }

// At full precision against the divider: random pairs over the exponent range
// the callers allow, and pairs whose quotient lies within a few u^2 of a
// midpoint between doubles, the only ones the correction could misround.
TEST(ReciprocalQuotient, AgreesWithTheDivider) {
  std::mt19937_64 rng(2026);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  long checked = 0;
  for (int i = 0; i < 2000000; ++i) {
    const double x = std::ldexp(1.0 + unit(rng), static_cast<int>(unit(rng) * 1800) - 900);
    const double y = std::ldexp(1.0 + unit(rng), static_cast<int>(unit(rng) * 128) - 64);
    ASSERT_EQ(quotient(x, y), x / y) << std::hexfloat << x << " / " << y;
    ++checked;
  }
  for (int i = 0; i < 4000000; ++i) {
    // y in [1, 2), often just below 2 where the margin is thinnest; m a
    // midpoint (k + 1/2) 2^-53 in [1/2, 1); x = RN(y m) in [1, 2), so that
    // x / y is within a few 2^-106 of m.
    std::uint64_t bits = 0x3FF0000000000000ull | (rng() >> 12);
    if (i % 2 == 0) bits |= 0x000FFFFFF0000000ull;
    double y = 0.0;
    std::memcpy(&y, &bits, sizeof y);
    const double k = std::ldexp(static_cast<double>((rng() >> 11) | (1ull << 52)), -53);
    const double x = std::fma(y, k, y * 0x1p-54);
    if (x < 1.0 || x >= 2.0) continue;
    ASSERT_EQ(quotient(x, y), x / y) << std::hexfloat << x << " / " << y;
    // Scaled anywhere in the callers' range, the same.
    ASSERT_EQ(quotient(std::ldexp(x, -700), std::ldexp(y, 40)),
              std::ldexp(x, -700) / std::ldexp(y, 40));
    ++checked;
  }
  EXPECT_GT(checked, 3000000);
  // Zero and exact quotients.
  EXPECT_EQ(quotient(0.0, 3.0), 0.0);
  EXPECT_FALSE(std::signbit(quotient(0.0, 3.0)));
  EXPECT_EQ(quotient(6.0, 3.0), 2.0);
  EXPECT_EQ(quotient(1.0, 1.0), 1.0);
}

}  // namespace
}  // namespace lte
