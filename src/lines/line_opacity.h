// Absorption coefficient per gram of one line at one depth (LTE): absorbers
// from the ionisation balance over three stages and the Boltzmann factor,
// Doppler width from thermal and microturbulent motion, damping from
// radiation, quadratic Stark and van der Waals broadening, Voigt profile.
#pragma once

#include "core/model_state.h"

namespace lte {

// What depends only on the (depth, line) pair.
struct LineSetup {
  double aa = 0;      // damping parameter, in Doppler widths
  double xk = 0;      // line-centre coefficient, cm^2/g per unit of the profile
  double dopplr = 0;  // Doppler width, Angstrom
};

LineSetup line_setup(const ModelState& s, int d, int k);

// What depends only on the depth and the element: the Doppler velocity, the
// partition functions of the three stages and the absorbers per gram in each
// stage (up to the Boltzmann factor of the lower level). Computed once per
// (depth, element), it gives line_setup's values bit for bit.
struct SpeciesAtDepth {
  double vel = 0;           // thermal and microturbulent velocity, km/s
  double u[3] = {0, 0, 0};  // partition functions, stages I, II, III
  double absorbers[3] = {0, 0, 0};
  double vdw_temperature = 0;  // (T / 10^4 K)^0.3 of the van der Waals width
};

SpeciesAtDepth species_at_depth(const ModelState& s, int d, int z);

// What depends only on the line: the Stark and van der Waals constants, the
// values of the line list or, where the list gave none, the estimates from
// the effective principal quantum number of the upper level.
struct LineConstants {
  double c44 = 0;  // quadratic Stark, s^-1 cm^3
  double c66 = 0;  // van der Waals, s^-1 cm^3
};

LineConstants line_constants(const ModelState& s, int k);

// The set-up from its parts, each computed once: bit for bit the set-up
// above.
LineSetup line_setup(const ModelState& s, const SpeciesAtDepth& sp, const LineConstants& lc, int d,
                     int k);

// The set-up of the previous call, reused while depth and line stay the same.
struct OplineState {
  int idold = -1;
  int noold = -1;
  double aa = 0;
  double xk = 0;
};

// Line k at depth d, at distance dlam >= 0 (Angstrom) from its centre. On a
// new (depth, line) pair the Doppler width is written to dopplr; on every
// call it is read back from there.
double opline(const ModelState& s, OplineState& st, int d, int k, double dlam, double& dopplr);

}  // namespace lte
