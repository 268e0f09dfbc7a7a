/*
 * Collects the continuum ratio of each depth, turns the ratios into a logarithmic depth scale and
 * has flux2 integrate over it, which fixes the Planck values if no earlier call did.
 */
#include "transfer/continuum_flux.h"

#include <vector>

#include "transfer/synthesis.h"

namespace lte {

double conflx(const ModelState& s, ContinuumState& cont, Flux2State& planck, RunLog& log) {
  const int nd = s.nnn1.ndepth;
  std::vector<double> ratio(static_cast<std::size_t>(nd));
  std::vector<double> logtau(static_cast<std::size_t>(nd));
  for (int d = 1; d <= nd; ++d)
    ratio[static_cast<std::size_t>(d - 1)] = window_continuum(s, cont, d).ratio;
  log_depth_scale(s, ratio.data(), ratio.data(), logtau.data());  // the continuum is its own floor
  return flux2(s, planck, log, logtau.data());
}

}  // namespace lte
