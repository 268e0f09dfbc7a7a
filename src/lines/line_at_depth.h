// One atomic line at one depth of the atmosphere in the full physics
// setting: its Doppler width, damping parameter and line-centre opacity, so
// that its opacity at wavelength lambda (air, as the line) is
//   kappa(lambda) = xk H(a, |lambda - lambda_air| / dlamd)   [cm^-1]
// with H the Voigt function of lines/voigt_full.h (add_voigt_profile adds it
// over a run of grid points). Formulas and sources: docs/full-physics.md.
#pragma once

#include "lines/damping.h"

namespace lte {

/// An atomic line as the full setting uses it.
struct FullLine {
  double lambda_air;  // [A]; below 2000 A a vacuum wavelength (lists' convention)
  int charge;         // 0 neutral, 1 singly ionised, ...
  double e_low;       // lower level [eV]
  double log_gf;      // log10 (g_low f), isotope fraction included
  double mass;        // absorber [u]
  double chi;         // ionisation energy of the line's stage (to charge + 1) [eV]
  LineDamping damping;
};

/// What a line needs of its depth: temperature, microturbulence and the
/// number densities of the damping perturbers [cm^-3].
struct LineDepth {
  double t;      // [K]
  double vturb;  // microturbulent velocity [cm s^-1]
  double n_e;    // electrons
  double n_h1;   // neutral atomic hydrogen (all levels)
  double n_he1;  // neutral helium
  double n_h2;   // molecular hydrogen
};

struct LineAtDepth {
  double dlamd;  // Doppler width lambda_air sqrt(2kT/m + vturb^2) / c [A, air scale]
  double a;      // damping parameter Gamma_tot / (4 pi Delta nu_D)
  double xk;     // line-centre opacity of the Doppler profile [cm^-1] per unit H(a, v)
};

/// The line at one depth, given the number density n_stage [cm^-3] of its
/// ionisation stage (all levels) and that stage's partition function u_stage:
///   xk = (pi e^2 / (m_e c)) g f (n_stage / u_stage) exp(-E_low / kT)
///        (1 - exp(-h nu / kT)) / (sqrt(pi) Delta nu_D),
///   Delta nu_D = nu sqrt(2kT/m + vturb^2) / c,  nu = c / lambda_vac,
///   a = (Gamma_rad + Gamma_4 + Gamma_6) / (4 pi Delta nu_D),
/// so that integral kappa d nu = (pi e^2 / m_e c) g f n_low / ... exactly.
/// dlamd is on the air scale of the grid (the ratio dlamd / lambda is the
/// same in air and vacuum), while nu, Delta nu_D, a and the stimulated
/// emission use the vacuum wavelength.
LineAtDepth line_at_depth(const FullLine& line, const LineDepth& depth, double n_stage,
                          double u_stage);

/// The damping widths of the line at the depth [rad s^-1], as line_at_depth uses them.
DampingWidths line_damping(const FullLine& line, const LineDepth& depth);

}  // namespace lte
