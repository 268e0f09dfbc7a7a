// Flux at the window middle without lines: the normalisation of the spectrum.
#pragma once

#include "continuum/continuous_opacity.h"
#include "core/model_state.h"
#include "core/run_log.h"
#include "transfer/flux_quadrature.h"

namespace lte {

double conflx(const ModelState& s, ContinuumState& cont, Flux2State& planck, RunLog& log);

}  // namespace lte
