// Continuous opacity of the full physics setting [cm^-1] at one frequency and
// depth, one source per line: H- bound-free and free-free, neutral hydrogen
// bound-free and free-free, H2+, neutral carbon and the metals (edges, the
// hydrogenic excited levels and the ions' free-free) as absorbers;
// Rayleigh scattering by H and H2 and Thomson scattering by electrons,
// returned apart. The number densities come from the caller (the full
// equation of state) rather than from the classic model state, and the
// classic sources keep their per-frequency values in a state object the
// caller owns (one per thread). Sources and formulas: docs/full-physics.md.
#pragma once

#include "continuum/carbon_metals.h"
#include "continuum/h2_plus.h"
#include "continuum/hydrogen.h"

namespace lte {

/// The populations the continuum needs at one depth [cm^-3].
struct ContinuumInput {
  double t;            // temperature [K]
  double n_e;          // electrons (the electron pressure is n_e k T)
  double n_h1_ground;  // neutral hydrogen in n = 1 (2 n(H I) / U(H I) in LTE)
  double n_hplus;      // protons
  double n_hminus;     // H- ions (hminus_saha_ratio(t) n_h1_ground n_e in LTE)
  double n_h2;         // H2 molecules
  double n_c1;         // neutral carbon
  double n_na1;        // neutral sodium
  double n_al1;        // neutral aluminium
  // Singly charged ions of He..U, the cores of the neutral atoms' hydrogenic
  // levels: sum of n(X II).
  double n_ion_cores = 0;
  // Sum over the ions of He..U of Z^2 n: n(X II) + 4 n(X III).
  double n_ions_z2 = 0;
};

/// Each source [cm^-1], absorption corrected for stimulated emission.
struct ContinuumSources {
  double hminus_bf;     // H- photodetachment (McLaughlin et al. 2017)
  double hminus_ff;     // H- free-free (John 1988)
  double hydrogen;      // H I bound-free (all levels, in LTE with n = 1) and H+ free-free
  double h2_plus;       // H2+ (H + H+ pairs)
  double carbon;        // C I photoionisation
  double metals;        // Mg, Si, Al, Na, Ca, Fe, ... edges in two population groups
  double metal_levels;  // hydrogenic excited levels of the neutral atoms (hydrogenic_metals.h)
  double ion_ff;        // free-free of the ions of He..U (hydrogenic)
  double rayleigh_h1;   // Rayleigh scattering by ground-state H
  double rayleigh_h2;   // Rayleigh scattering by H2
  double thomson;       // Thomson scattering by electrons

  double absorption() const {
    return hminus_bf + hminus_ff + hydrogen + h2_plus + carbon + metals + metal_levels + ion_ff;
  }
  double scattering() const { return rayleigh_h1 + rayleigh_h2 + thomson; }
};

/// Values kept between calls at the same frequency; a fresh state gives the
/// same results, only more slowly. One per thread.
struct ContinuumFullState {
  AbhydState hydrogen;
  H2plopState h2_plus;
  AvmetState metals;
  double nu = 0;            // frequency of hminus_sigma [Hz]
  double hminus_sigma = 0;  // H- photodetachment cross-section there [cm^2]
};

/// Every source at frequency nu [Hz] (nu = c / lambda_vac).
ContinuumSources continuum_sources_full(ContinuumFullState& st, const ContinuumInput& in,
                                        double nu);

/// Their sums [cm^-1].
struct ContinuumOpacity {
  double absorption, scattering;
};
ContinuumOpacity continuous_opacity_full(ContinuumFullState& st, const ContinuumInput& in,
                                         double nu);

/// Rayleigh cross-sections [cm^2] at vacuum wavelength lambda [A], held at
/// their value at Lyman alpha (1215.7 A) below it, where the series diverge:
/// per H atom (Dalgarno 1962), 5.799e-13 / l^4 + 1.422e-6 / l^6 + 2.784 / l^8;
/// per H2 molecule (Dalgarno & Williams 1962),
/// 8.14e-13 / l^4 + 1.28e-6 / l^6 + 1.61 / l^8.
double rayleigh_h1(double lambda);
double rayleigh_h2(double lambda);

}  // namespace lte
