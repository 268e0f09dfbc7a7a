// Flux at the window middle without lines: the normalisation of the spectrum.
#pragma once

#include "run/run.h"

namespace lte {

double conflx(Run& run);

}  // namespace lte
