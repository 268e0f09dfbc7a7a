// Gaussian broadening of the raw spectrum, normalisation to the continuum in
// per cent, and the normalised spectrum file.
#pragma once

#include <string>

#include "continuum/continuous_opacity.h"
#include "core/model_state.h"
#include "core/run_log.h"
#include "transfer/flux_quadrature.h"

namespace lte {

// Number of kernel points for a Gaussian width gwid (milli-Angstrom).
int kernel_points(double gwid);

// Convolves fspec(1..n) into out(1..n) (sized here); the spectrum is
// continued beyond both ends by its end values. The weights are the normal
// density times the grid step, not renormalised.
void instr(const ModelState& s, int n, double gwid, WaveVec& out);

// The sum of instr()'s weights for the Gaussian that macro() makes of the
// model's velocity vmac (km/s) over a window ending at wend (A): the factor
// by which the broadening scales a flat spectrum. It is 1 for a Gaussian the
// 0.01 A grid resolves; below about 0.5 km/s the Gaussian is narrower than
// the grid, its samples overshoot its area and the whole spectrum is scaled
// (1.56 at 0.2 km/s and 6500 A). Exactly 1 for vmac 0 (no broadening).
double gaussian_weight_sum(double vmac, double wend);

struct Normalised {
  std::string text;  // the normalised spectrum file
  double fcont = 0;  // continuum flux of the window middle
};

// Broadens fspec with the Gaussian of the model's velocity, normalises it
// to the continuum flux in per cent, leaves the result in fspec and returns
// the file's text.
Normalised macro(ModelState& s, ContinuumState& cont, Flux2State& flux2, RunLog& log);

}  // namespace lte
