#include "transfer/continuum_flux.h"

#include <cmath>

#include "transfer/depth_integration.h"

namespace lte {

double conflx(Run& run) {
  ModelState& s = run.s;
  const int nd = s.nnn1.ndepth;
  const double w = (s.nnn2.wstart + s.nnn2.wend) / 2;
  double ratio[kMaxDepth];
  double logtau[kMaxDepth];
  for (int d = 1; d <= nd; ++d) {
    ratio[d - 1] = opcnt(s, run.cont, d, w, 1) / opcnt(s, run.cont, d, 5000.0, 1);
  }
  integ_guarded(s.opac.tau5.data(), ratio, ratio, logtau, nd);
  for (int d = 0; d < nd; ++d) logtau[d] = std::log10(logtau[d]);
  return flux2(s, run.flux2, run.log, logtau);
}

}  // namespace lte
