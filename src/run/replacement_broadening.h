// The broadening an observer applies (radial-tangential macroturbulence,
// rotation, the instrument), in place of the classic Gaussian of the model's
// velocity: the run's last stage when RunSettings.broadening is set.
#pragma once

#include <string>

#include "broadening/broaden.h"
#include "continuum/continuous_opacity.h"
#include "core/model_state.h"
#include "core/run_log.h"
#include "transfer/broadening.h"
#include "transfer/flux_quadrature.h"

namespace lte {

// The log record that announces it, written after the input echo (without
// its line end), e.g.
// " BROADENING: radial-tangential 3.50 km/s, v sin i 1.90 km/s (limb
// darkening 0.60), resolving power 80000; replaces the Gaussian of the
// model's velocity 2.00 km/s".
std::string broadening_log_record(const BroadeningSettings& settings, double model_vmac_kms);

// What macro() does with the Gaussian, with the given kernels instead: the
// raw flux fspec(1..nwave) and the continuum flux of the window middle (the
// classic run's one continuum value, at every point) are broadened alike by
// lte::broaden() (edges renormalised over the points that exist); the
// normalised spectrum is their ratio in per cent. It is left in fspec, and the
// text of "SYNROT.DAT" is returned with the classic record layout.
Normalised broaden_and_normalise(ModelState& s, ContinuumState& cont, Flux2State& flux2,
                                 RunLog& log, const BroadeningSettings& settings);

}  // namespace lte
