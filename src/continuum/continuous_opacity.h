// Continuous opacity per gram (cm^2/g) at one depth and wavelength.
#pragma once

#include "continuum/carbon_metals.h"
#include "continuum/h2_plus.h"
#include "continuum/hydrogen.h"
#include "continuum/negative_hydrogen.h"
#include "driver/model_state.h"

namespace lte {

// The frequency-dependent values the sources keep between calls. Reusing
// them never changes a result; it only saves recomputation at a repeated
// frequency.
struct ContinuumState {
  AbhydState hyd;
  AbneghState hminus;
  H2plopState h2plus;
  AvmetState metals;
};

// flag 0: absorption only; any other value: absorption plus Rayleigh
// scattering by H and H2 and Thomson scattering by electrons.
double opcnt(const ModelState& s, ContinuumState& cs, int d, double lambda, int flag);

}  // namespace lte
