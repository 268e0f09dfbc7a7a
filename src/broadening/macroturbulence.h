// Radial-tangential macroturbulence (Gray, The Observation and Analysis of
// Stellar Photospheres, 3rd ed. 2005, ch. 17): a fraction A_R of the surface
// moves along the local vertical, A_T = 1 - A_R along the surface, each with
// Gaussian speeds of 1/e half-width zeta (zeta_R, zeta_T). At a disk point
// of direction cosine mu the line of sight sees
//   Theta(dl) = A_R exp(-(dl / zeta_R mu)^2) / (sqrt(pi) zeta_R mu)
//             + A_T exp(-(dl / zeta_T sin theta)^2) / (sqrt(pi) zeta_T sin theta),
// sin theta = sqrt(1 - mu^2), zeta in Angstrom = lambda zeta_v / c.
// Averaged over a disk without limb darkening (weight mu dmu), each part
// becomes in closed form
//   M_zeta(dl) = (2 / (sqrt(pi) zeta)) [exp(-u^2) - sqrt(pi) u erfc(u)], u = |dl| / zeta,
// (substitute t = u / mu in 2 int_0^1 mu Theta_R dmu; the tangential part
// is the same integral in sin theta).
#pragma once

#include "broadening/convolution.h"

namespace lte {

// Fraction of the area of M_zeta below u = dl / zeta:
//   1/2 + sign(u) [erf(U) / 2 - U^2 erfc(U) + U exp(-U^2) / sqrt(pi)], U = |u|.
double radial_tangential_cumulative(double u);

// The disk-averaged profile A_R M_zeta_R + (1 - A_R) M_zeta_T, zeta in km/s
// (a part with zeta = 0 leaves its share of the spectrum unbroadened).
KernelFactor radial_tangential_kernel(double zeta_radial_kms, double zeta_tangential_kms,
                                      double radial_fraction);

// Theta at one disk point mu in (0, 1]: the two Gaussians above, for the
// integration of intensities over the disk.
KernelFactor local_radial_tangential_kernel(double zeta_radial_kms, double zeta_tangential_kms,
                                            double radial_fraction, double mu);

}  // namespace lte
