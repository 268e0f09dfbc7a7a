/*
 * Smooths flux and continuum with the same kernels, then divides one by the other to get the
 * normalised spectrum in percent. validate() checks the settings, broadening_kernels() turns those
 * in use into a list of factors, and one convolution built from the grid and that list is applied
 * to both arrays. broadening_kernels() checks nothing itself, so broaden() and
 * broadening_reach_angstrom() call validate() first. Input that breaks a rule ends in an
 * InputError that reports what was found.
 */
#include "broadening/broaden.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "broadening/instrumental.h"
#include "broadening/macroturbulence.h"
#include "broadening/rotation.h"
#include "core/errors.h"

namespace lte {

namespace {

std::string number(double x) {
  char buf[32];
  // Nine significant digits need at most 16 characters, sign and exponent included, so the buffer
  // cannot truncate them.
  std::snprintf(buf, sizeof buf, "%.9g", x);
  return buf;
}

// A velocity [km/s]: finite, >= 0 and below c.
void require_velocity(double value, const char* name) {
  // NaN compares false with both bounds, so only the isfinite test stops it.
  if (!std::isfinite(value) || value < 0 || value >= kSpeedOfLightKms) {
    throw InputError(std::string("broadening: ") + name +
                     " must be at least 0 and below the speed of light, found " + number(value) +
                     " km/s");
  }
}

// A width in Angstrom: finite and >= 0.
void require_angstrom(double value, const char* name) {
  if (!std::isfinite(value) || value < 0) {
    throw InputError(std::string("broadening: ") + name + " must be at least 0, found " +
                     number(value) + " A");
  }
}

void require_fraction(double value, const char* name) {
  // The negated range also rejects NaN, for which both comparisons are false.
  if (!(value >= 0 && value <= 1)) {
    throw InputError(std::string("broadening: ") + name + " must lie in [0, 1], found " +
                     number(value));
  }
}

}  // namespace

void validate(const BroadeningSettings& settings) {
  require_velocity(settings.vmac_rt_kms, "the macroturbulence vmac_rt");
  if (settings.vmac_radial_kms) {
    require_velocity(*settings.vmac_radial_kms, "the radial macroturbulence");
  }
  if (settings.vmac_tangential_kms) {
    require_velocity(*settings.vmac_tangential_kms, "the tangential macroturbulence");
  }
  require_fraction(settings.radial_fraction, "the radial fraction A_R of the macroturbulence");
  require_velocity(settings.vsini_kms, "v sin i");
  require_fraction(settings.limb_darkening, "the limb-darkening coefficient");
  if (settings.resolving_power &&
      !(*settings.resolving_power > 0 && std::isfinite(*settings.resolving_power))) {
    throw InputError("broadening: the resolving power must be a finite number above 0, found " +
                     number(*settings.resolving_power));
  }
  require_angstrom(settings.fwhm_angstrom, "the instrumental FWHM");
  require_velocity(settings.fwhm_kms, "the instrumental FWHM");
  // A FWHM of 0 counts as not given, while the resolving power counts by being set. A resolving
  // power of 50000 with a fwhm_kms of 3 gives 1 + 0 + 1 = 2 and is refused.
  const int instruments =
      (settings.resolving_power ? 1 : 0) + (settings.fwhm_angstrom > 0) + (settings.fwhm_kms > 0);
  if (instruments > 1) {
    throw InputError(
        "broadening: give one instrumental width (a resolving power, a FWHM in A or a FWHM in "
        "km/s), not " +
        std::to_string(instruments));
  }
}

std::vector<KernelFactor> broadening_kernels(const BroadeningSettings& settings) {
  std::vector<KernelFactor> k;
  // An explicit 0 is kept and does not fall back: vmac_rt 3 with a radial value of 0 gives zeta_r
  // = 0 and zeta_t = 3, and the kernel is still added.
  const double zeta_r = settings.vmac_radial_kms.value_or(settings.vmac_rt_kms);
  const double zeta_t = settings.vmac_tangential_kms.value_or(settings.vmac_rt_kms);
  if (zeta_r > 0 || zeta_t > 0) {
    k.push_back(radial_tangential_kernel(zeta_r, zeta_t, settings.radial_fraction));
  }
  if (settings.vsini_kms > 0) {
    k.push_back(rotation_kernel(settings.vsini_kms, settings.limb_darkening));
  }
  if (settings.resolving_power) k.push_back(gaussian_resolving_power(*settings.resolving_power));
  if (settings.fwhm_kms > 0) k.push_back(gaussian_fwhm_kms(settings.fwhm_kms));
  if (settings.fwhm_angstrom > 0) k.push_back(gaussian_fwhm_angstrom(settings.fwhm_angstrom));
  return k;
}

double broadening_reach_angstrom(const BroadeningSettings& settings, double wavelength) {
  validate(settings);
  double reach = 0;
  for (const KernelFactor& f : broadening_kernels(settings)) {
    // A velocity width grows with wavelength: 3 km/s at 6000 A is 6000 * 3 / 299792 = 0.06 A. The
    // reaches are summed because convolving kernels in turn adds up their extents.
    const double width =
        f.scale == WidthScale::kVelocity ? wavelength * f.width / kSpeedOfLightKms : f.width;
    reach += f.reach * width;
  }
  return reach;
}

void require_uniform_grid(std::span<const double> wavelength, const char* what) {
  const std::size_t n = wavelength.size();
  if (n < 2) {
    throw InputError(std::string(what) + ": the wavelength grid needs at least 2 points, found " +
                     std::to_string(n));
  }
  // The mean spacing from the two end points; the size check above keeps the divisor from being 0.
  const double step = (wavelength[n - 1] - wavelength[0]) / static_cast<double>(n - 1);
  if (!(step > 0) || !std::isfinite(step) || !(wavelength[0] > 0)) {
    throw InputError(std::string(what) + ": the wavelengths must be positive and increase, from " +
                     number(wavelength[0]) + " to " + number(wavelength[n - 1]) + " A");
  }
  for (std::size_t i = 0; i < n; ++i) {
    const double expected = wavelength[0] + static_cast<double>(i) * step;
    // Each point is compared with its ideal position, not with its neighbour, so small spacing
    // errors cannot build up unnoticed. A step of 0.01 A allows a deviation of 1e-6 A, and a NaN
    // wavelength fails the negated test.
    if (!(std::fabs(wavelength[i] - expected) <= 1e-4 * step)) {
      throw InputError(std::string(what) + ": the wavelength grid must be uniform; point " +
                       std::to_string(i + 1) + " is " + number(wavelength[i]) + " A, " +
                       number(expected) + " A expected from a step of " + number(step) + " A");
    }
  }
}

BroadenedSpectrum broaden(std::span<const double> wavelength, std::span<const double> flux,
                          std::span<const double> continuum, const BroadeningSettings& settings) {
  validate(settings);
  const std::size_t n = wavelength.size();
  if (flux.size() != n || continuum.size() != n) {
    throw InputError("broadening: " + std::to_string(n) + " wavelengths but " +
                     std::to_string(flux.size()) + " flux and " + std::to_string(continuum.size()) +
                     " continuum values");
  }
  for (std::size_t i = 0; i < n; ++i) {
    // The continuum must be above 0 because its smoothed values become the divisor below.
    if (!std::isfinite(flux[i]) || !(continuum[i] > 0) || !std::isfinite(continuum[i])) {
      throw InputError("broadening: point " + std::to_string(i + 1) + " has flux " +
                       number(flux[i]) + " and continuum " + number(continuum[i]) +
                       "; the flux must be finite and the continuum above 0");
    }
  }
  // Spectra of 0 or 1 point skip this check, which would throw for them.
  if (n >= 2) require_uniform_grid(wavelength, "broadening");

  const std::vector<KernelFactor> kernels = broadening_kernels(settings);
  const BroadeningConvolution convolution(wavelength, kernels);
  BroadenedSpectrum out;
  out.flux = convolution.apply(flux);
  // The continuum is smoothed separately because, where it varies across a kernel, the ratio of
  // smoothed arrays differs from a smoothed ratio.
  out.continuum = convolution.apply(continuum);
  out.normalised_percent.resize(n);
  // The classic run's order of operations: (flux / continuum) * 100.
  for (std::size_t i = 0; i < n; ++i) {
    out.normalised_percent[i] = out.flux[i] / out.continuum[i] * 100;
  }
  return out;
}

}  // namespace lte
