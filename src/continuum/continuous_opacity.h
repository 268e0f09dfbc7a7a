// Continuous opacity per gram (cm^2/g) at one depth and wavelength.
#pragma once

#include "continuum/carbon_metals.h"
#include "continuum/h2_plus.h"
#include "continuum/hydrogen.h"
#include "continuum/negative_hydrogen.h"
#include "core/model_state.h"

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

// The continuum of depth d as the opacity stage and the continuum flux use
// it: opacity per gram (scattering included) at 5000 A, and the ratio of the
// opacity at the window middle (wstart + wend) / 2 to it, which stands for
// the continuum at every point of the window.
struct WindowContinuum {
  double op500;
  double ratio;
};
WindowContinuum window_continuum(const ModelState& s, ContinuumState& cs, int d);

}  // namespace lte
