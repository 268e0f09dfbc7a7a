#include "broadening/instrumental.h"

#include <cmath>

namespace lte {

namespace {

// The Gaussian holds 6.4e-14 of its area beyond 7.5 standard deviations.
constexpr double kReachSigmas = 7.5;

KernelFactor gaussian(double fwhm, WidthScale scale) {
  return {gaussian_cumulative, kReachSigmas / kGaussianFwhmPerSigma, fwhm, scale};
}

}  // namespace

double gaussian_cumulative(double u) {
  // erfc keeps the relative precision of the far left tail.
  return 0.5 * std::erfc(-u * kGaussianFwhmPerSigma / std::sqrt(2.0));
}

KernelFactor gaussian_resolving_power(double resolving_power) {
  return gaussian(kSpeedOfLightKms / resolving_power, WidthScale::kVelocity);
}

KernelFactor gaussian_fwhm_kms(double fwhm_kms) {
  return gaussian(fwhm_kms, WidthScale::kVelocity);
}

KernelFactor gaussian_fwhm_angstrom(double fwhm_angstrom) {
  return gaussian(fwhm_angstrom, WidthScale::kWavelength);
}

}  // namespace lte
