// Rotation: the flux profile of a rigidly rotating, linearly limb-darkened
// sphere (Gray, The Observation and Analysis of Stellar Photospheres, 3rd
// ed. 2005, eq. 18.14), and the profile of one annulus of the projected
// disk (for the disk integration of intensities, disk_integration.h).
// Offsets are in units of the equatorial Doppler shift
// Delta lambda_L = lambda v sin i / c.
#pragma once

#include "broadening/convolution.h"

namespace lte {

// Fraction of the area of the rotation profile
//   G(x) = [2 (1 - eps) sqrt(1 - x^2) + (pi eps / 2) (1 - x^2)] / [pi (1 - eps / 3)], |x| <= 1,
// below x, for the linear limb-darkening law I(mu) = I(1) (1 - eps + eps mu).
double rotation_cumulative(double x, double limb_darkening);

// The rotation profile for v sin i [km/s] and limb-darkening coefficient
// eps in [0, 1].
KernelFactor rotation_kernel(double vsini_kms, double limb_darkening);

// Fraction of the projected area of the annulus r_inner <= r <= r_outer
// (radii in units of the stellar radius, 0 <= r_inner < r_outer <= 1) at
// line-of-sight velocities below x v sin i; its density is the chord length
//   2 [sqrt(r_outer^2 - x^2) - sqrt(r_inner^2 - x^2)] / [pi (r_outer^2 - r_inner^2)]
// (the second root only for |x| < r_inner).
double ring_cumulative(double x, double r_inner, double r_outer);

// The profile of one annulus of a disk rotating with v sin i [km/s].
KernelFactor ring_kernel(double vsini_kms, double r_inner, double r_outer);

}  // namespace lte
