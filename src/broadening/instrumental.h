// Instrumental profile: the spectrograph's line-spread function as a
// Gaussian, of constant resolving power R (FWHM = lambda / R, fixed in
// velocity: c / R) or of a given FWHM in km/s or in Angstrom.
#pragma once

#include "broadening/convolution.h"

namespace lte {

// FWHM of a Gaussian in units of its standard deviation, 2 sqrt(2 ln 2).
constexpr double kGaussianFwhmPerSigma = 2.3548200450309493;

// Fraction of the area of a Gaussian of unit FWHM below u (u = offset / FWHM).
double gaussian_cumulative(double u);

// The Gaussian of resolving power R > 0: FWHM = lambda / R at every wavelength.
KernelFactor gaussian_resolving_power(double resolving_power);
// The Gaussian of a FWHM fixed in velocity [km/s] or in wavelength [A].
KernelFactor gaussian_fwhm_kms(double fwhm_kms);
KernelFactor gaussian_fwhm_angstrom(double fwhm_angstrom);

}  // namespace lte
