// The flux of a rotating star from its emergent specific intensities: the
// projected disk cut into annuli, one per direction cosine mu_i at which the
// caller computed I(lambda, mu_i); each annulus's intensity convolved with
// the line-of-sight velocities of its points (and, optionally, with the
// radial-tangential macroturbulence seen at its mu), then summed by area:
//   F(lambda) = pi sum_i a_i (I_i * K_i)(lambda),   sum_i a_i = 1,
// the flux 2 pi int_0^1 I mu dmu in the units of I times steradian
// (Valenti & Piskunov 1996, A&AS 118, 595; Gray 2005, ch. 18). Unlike a
// rotation profile with one limb-darkening coefficient, this follows the
// centre-to-limb change of the lines themselves.
#pragma once

#include <span>
#include <vector>

namespace lte {

// Points on the disk: node i, at direction cosine mu[i], stands for the
// annulus holding the fraction area[i] of the projected disk. Without
// rotation the flux is the quadrature pi sum_i area_i I(mu_i), i.e.
// 2 pi int I mu dmu with weights area_i / (2 mu_i) on mu. The annuli are
// laid out from the disk centre outwards in order of decreasing mu, their
// edges at r^2 = cumulative sums of the areas (r^2 = 1 - mu^2).
struct DiskAnnuli {
  std::vector<double> mu;
  std::vector<double> area;
};

// Gauss-Legendre quadrature of n points on mu in [0, 1] (area_i = 2 w_i
// mu_i), disk centre first. Exact without rotation for intensities
// polynomial in mu up to degree 2n - 2 (linear and quadratic limb-darkening
// laws from n = 2); each node lies inside its own annulus. Recommended:
// n = 7 (accuracy figures in docs/broadening.md).
DiskAnnuli gauss_legendre_annuli(int n);

// The motions of the surface: rigid rotation and radial-tangential
// macroturbulence (zeta in km/s; A_R = radial_fraction, A_T = 1 - A_R).
struct DiskMotions {
  double vsini_kms = 0;
  double vmac_radial_kms = 0;
  double vmac_tangential_kms = 0;
  double radial_fraction = 0.5;
};

// The flux F(lambda) [units of I times sr] of the disk whose intensities
// are intensity[i][j] = I(wavelength[j], annuli.mu[i]), on a uniform grid
// (see broaden.h for the grid and the treatment of the ends). With no
// motion it is exactly pi sum_i area_i I_i.
std::vector<double> integrate_rotating_disk(std::span<const double> wavelength,
                                            const DiskAnnuli& annuli,
                                            const std::vector<std::vector<double>>& intensity,
                                            const DiskMotions& motions);

}  // namespace lte
