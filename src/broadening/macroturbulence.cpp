#include "broadening/macroturbulence.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lte {

namespace {

// M_zeta holds 5.6e-14 of its area beyond |u| = 5.
constexpr double kReachDisk = 5.0;
// A Gaussian exp(-u^2) / sqrt(pi) holds 7.2e-14 of its area beyond |u| = 5.3.
constexpr double kReachLocal = 5.3;

// Fraction of the area of exp(-u^2) / sqrt(pi) below u.
double gaussian_1e_cumulative(double u) { return 0.5 * std::erfc(-u); }

// A step at 0: the cumulative distribution of an unbroadened part.
double step(double u) { return u < 0 ? 0.0 : u > 0 ? 1.0 : 0.5; }

// a F(u / ra) + (1 - a) F(u / rt), the widths ra, rt relative to the
// factor's width (one of them 1, a zero width being a step).
KernelFactor two_part(double (*cumulative)(double), double reach, double zeta_a, double zeta_b,
                      double fraction_a, WidthScale scale) {
  const double width = std::max(zeta_a, zeta_b);
  if (!(width > 0)) return {step, 0.0, 0.0, scale};
  const double ra = zeta_a / width, rb = zeta_b / width;
  auto part = [cumulative](double u, double r) { return r > 0 ? cumulative(u / r) : step(u); };
  return {[=](double u) { return fraction_a * part(u, ra) + (1 - fraction_a) * part(u, rb); },
          reach, width, scale};
}

}  // namespace

double radial_tangential_cumulative(double u) {
  const double a = std::fabs(u);
  const double half =
      0.5 * std::erf(a) - a * a * std::erfc(a) + a * std::exp(-a * a) / std::sqrt(std::numbers::pi);
  return u < 0 ? 0.5 - half : 0.5 + half;
}

KernelFactor radial_tangential_kernel(double zeta_radial_kms, double zeta_tangential_kms,
                                      double radial_fraction) {
  return two_part(radial_tangential_cumulative, kReachDisk, zeta_radial_kms, zeta_tangential_kms,
                  radial_fraction, WidthScale::kVelocity);
}

KernelFactor local_radial_tangential_kernel(double zeta_radial_kms, double zeta_tangential_kms,
                                            double radial_fraction, double mu) {
  const double sin_theta = std::sqrt(std::max(0.0, 1 - mu * mu));
  return two_part(gaussian_1e_cumulative, kReachLocal, zeta_radial_kms * mu,
                  zeta_tangential_kms * sin_theta, radial_fraction, WidthScale::kVelocity);
}

}  // namespace lte
