// H- free-free absorption of the full physics setting (an electron passing a
// neutral hydrogen atom): the fit of John (1988, A&A 193, 189), which
// reproduces the calculation of Bell & Berrington (1987, J. Phys. B 20, 801).
// The opacity [cm^-1] is K_ff P_e n(H I, n = 1); stimulated emission is
// included in K_ff. The classic setting keeps its own fit
// (continuum/negative_hydrogen.h).
#pragma once

namespace lte {

/// K_ff [cm^4 dyn^-1] per ground-state hydrogen atom and unit electron
/// pressure at wavelength lambda [um] and temperature t [K]:
///   1e-29 sum_{n=1..6} theta^((n+1)/2)
///         (A_n lambda^2 + B_n + C_n / lambda + D_n / lambda^2 + E_n / lambda^3 + F_n / lambda^4),
/// theta = 5040 / T, with one set of coefficients above 0.3645 um and one
/// from 0.1823 to 0.3645 um; 0 below 0.1823 um, where the fit ends (there
/// the bound-free term is larger by three orders). John fitted T from 1400 to
/// 10080 K; outside, the fit is evaluated all the same.
double hminus_ff_john(double lambda_um, double t);

}  // namespace lte
