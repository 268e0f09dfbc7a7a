// The opacity stage: fixes the wavelength grid and writes, depth by depth,
// the ratio of continuous plus line opacity to the continuous opacity at
// 5000 A at every grid point to the scratch file.
#pragma once

#include "core/wavelength_grid.h"
#include "run/run.h"

namespace lte {

// Whether line k contributes at distance dlamd: lines of elements beyond
// atomic number 31 and weak lines (gf below the single-precision 0.1) only
// within 5 A of their centre, the others everywhere.
bool line_contributes(int nan, double gf, double dlamd);

// Returns false when the window has more than 11000 points (logged; no table
// is written).
bool kappa(Run& run);

}  // namespace lte
