// Broadening of a synthetic spectrum as observers apply it: radial-
// tangential macroturbulence, rotation with linear limb darkening and the
// instrument's Gaussian, any combination in one call, on the program's
// uniform wavelength grid. Flux and continuum are broadened alike and the
// normalised spectrum is their ratio.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "broadening/convolution.h"

namespace lte {

// What to broaden with. A zero width leaves that kernel out; all zero is
// no broadening at all.
struct BroadeningSettings {
  // Radial-tangential macroturbulence: zeta_R = zeta_T = vmac_rt_kms, or
  // each part given apart (vmac_radial_kms, vmac_tangential_kms replace
  // vmac_rt_kms for their part). radial_fraction = A_R in [0, 1], A_T = 1 - A_R.
  double vmac_rt_kms = 0;
  std::optional<double> vmac_radial_kms;
  std::optional<double> vmac_tangential_kms;
  double radial_fraction = 0.5;
  // Rotation: v sin i [km/s] and the linear limb-darkening coefficient
  // eps in [0, 1] of I(mu) = I(1) (1 - eps + eps mu).
  double vsini_kms = 0;
  double limb_darkening = 0.6;
  // Instrument: at most one of a resolving power R > 0 (FWHM = lambda / R),
  // a FWHM in Angstrom or a FWHM in km/s.
  std::optional<double> resolving_power;
  double fwhm_angstrom = 0;
  double fwhm_kms = 0;
};

struct BroadenedSpectrum {
  std::vector<double> flux;                // the flux convolved, units of the input flux
  std::vector<double> continuum;           // the continuum convolved alike
  std::vector<double> normalised_percent;  // flux / continuum * 100
};

// Checks the settings: finite velocities >= 0, fractions in [0, 1], R > 0, at
// most one instrumental width; throws InputError naming the value otherwise.
void validate(const BroadeningSettings& settings);

// The kernels the settings ask for (macroturbulence, rotation, instrument,
// those present), after validate(settings).
std::vector<KernelFactor> broadening_kernels(const BroadeningSettings& settings);

// How far the broadening reaches at wavelength [A]: the half-width
// of the combined kernel. The broadened spectrum is exact from this far
// inside the ends of the grid; closer to an end it is a one-sided average
// (see BroadeningConvolution). Widen the window by this margin plus one grid
// step and drop the margin to get only exact points.
double broadening_reach_angstrom(const BroadeningSettings& settings, double wavelength);

// Checks that wavelength [A] is a grid of at least two points, finite,
// increasing and uniform to 1e-4 of its step; `what` names the caller in
// the message of the InputError thrown otherwise.
void require_uniform_grid(std::span<const double> wavelength, const char* what);

// Broadens flux and continuum (same grid and length, continuum > 0) with
// every kernel of the settings, each output point with the widths at its own
// wavelength. A single point, or no kernel, returns the inputs unchanged.
BroadenedSpectrum broaden(std::span<const double> wavelength, std::span<const double> flux,
                          std::span<const double> continuum, const BroadeningSettings& settings);

}  // namespace lte
