// The full setting's Planck function against values computed to 30 digits
// (mpmath) from the CODATA 2018 constants, the Stefan-Boltzmann law and its
// two limits.
#include "transfer/planck_full.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(PlanckFull, KnownValues) {
  // 5000 A (vacuum), 5777 K: B_nu = 2.19758570360906e-5 erg s^-1 cm^-2 Hz^-1 sr^-1,
  // B_lambda = 2.63527847900247e14 erg s^-1 cm^-2 cm^-1 sr^-1.
  EXPECT_NEAR(lte::planck_nu_at_angstrom(5000, 5777) / 2.19758570360906e-5, 1, 1e-13);
  EXPECT_NEAR(lte::planck_nu(2.99792458e10 / 5000e-8, 5777) / 2.19758570360906e-5, 1, 1e-13);
  EXPECT_NEAR(lte::planck_lambda(5000e-8, 5777) / 2.63527847900247e14, 1, 1e-13);
}

// The integral over all wavelengths is sigma T^4 / pi (sigma = 5.670374419e-5,
// CODATA 2018). Midpoint rule in u = ln(lambda) over 1e-7..1 cm: the integrand
// B_lambda lambda is smooth and negligible at both ends, so the rule
// converges geometrically; 1e-9 is far above its error.
TEST(PlanckFull, IntegratesToTheStefanBoltzmannLaw) {
  for (double t : {3000.0, 5777.0, 20000.0}) {
    const double a = std::log(1e-7), b = std::log(1.0);
    const int n = 20000;
    const double h = (b - a) / n;
    double sum = 0;
    for (int i = 0; i < n; ++i) {
      const double lambda = std::exp(a + (i + 0.5) * h);
      sum += lte::planck_lambda(lambda, t) * lambda;
    }
    const double expected = 5.670374419e-5 * std::pow(t, 4) / M_PI;
    EXPECT_NEAR(sum * h / expected, 1, 1e-9) << t << " K";
  }
}

TEST(PlanckFull, LimitsAndConsistency) {
  const double c = 2.99792458e10, k = 1.380649e-16;
  // Rayleigh-Jeans: B_lambda -> 2 c k T / lambda^4 when h c / (lambda k T) << 1
  // (at 10 cm and 10^4 K the ratio is 1 - x/2 with x = 1.4e-5).
  const double rj = 2 * c * k * 1e4 / std::pow(10.0, 4);
  EXPECT_NEAR(lte::planck_lambda(10.0, 1e4) / rj, 1 - 0.5 * 1.4387769e-5, 1e-10);
  // Wien: at x = h c / (lambda k T) = 50 the -1 changes B by e^-50.
  const double lambda = 1.4387769 / (50 * 3000);  // cm
  const double wien = 2 * 6.62607015e-27 * c * c / std::pow(lambda, 5) * std::exp(-50.0);
  EXPECT_NEAR(lte::planck_lambda(lambda, 3000) / wien, 1, 1e-6);
  // B_lambda = B_nu c / lambda^2.
  for (double l : {1e-5, 5e-5, 2e-4})
    EXPECT_NEAR(lte::planck_lambda(l, 6000) / (lte::planck_nu(c / l, 6000) * c / (l * l)), 1,
                1e-13);
}

}  // namespace
