// Gaussian broadening of the raw spectrum, normalisation to the continuum in
// per cent, and the normalised spectrum file.
#pragma once

#include <string>

#include "run/run.h"

namespace lte {

// Number of kernel points for a Gaussian width gwid (milli-Angstrom).
int kernel_points(double gwid);

// Convolves fspec(1..n) into out(1..n); the spectrum is continued beyond both
// ends by its end values. The weights are the normal density times the grid
// step, not renormalised.
void instr(const ModelState& s, int n, double gwid, WaveVec& out);

// Broadens, normalises, leaves the result in fip and fspec and returns the
// text of the normalised spectrum file.
std::string macro(Run& run);

}  // namespace lte
