#include "transfer/continuum_flux.h"

#include <cmath>

#include "transfer/synthesis.h"

namespace lte {

double conflx(Run& run) {
  ModelState& s = run.s;
  const int nd = s.nnn1.ndepth;
  double ratio[kMaxDepth];
  double logtau[kMaxDepth];
  for (int d = 1; d <= nd; ++d) ratio[d - 1] = window_continuum(s, run.cont, d).ratio;
  log_depth_scale(s, ratio, ratio, logtau);  // the continuum is its own floor
  return flux2(s, run.flux2, run.log, logtau);
}

}  // namespace lte
