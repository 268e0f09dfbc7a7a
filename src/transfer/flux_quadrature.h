// Emergent flux of one wavelength from its optical-depth scale: the Planck
// function of the window middle summed over 18 fixed optical depths with
// weights that integrate S(tau) E2(tau) (flux divided by 2 pi).
#pragma once

#include "core/model_state.h"
#include "core/run_log.h"

namespace lte {

struct Flux2State {
  int iq = 1;       // 1 until the Planck values exist, then -1
  double wvv = 0;   // window middle, Angstrom
  double fr = 0;    // its frequency, Hz
  double fr10 = 0;  // fr * 1e-10
  DepthVec bnu;  // Planck function per depth, erg s^-1 cm^-2 Hz^-1 sr^-1 (sized on the first call)
};

inline constexpr int kNtau = 18;
extern const float kQuadTau[kNtau];   // nodes, log10 optical depth
extern const float kQuadCoef[kNtau];  // weights

// Fixes the Planck values of the window middle in st (iq becomes -1).
void planck_at_window_middle(const ModelState& s, Flux2State& st);

// The quadrature with the Planck values of st, which must be fixed.
// logtau: log10 optical depth at the wavelength per depth, increasing.
double flux2_quadrature(const ModelState& s, const Flux2State& st, RunLog& log,
                        const double* logtau);

// The flux of one wavelength; the first call of a run (iq = 1) fixes the
// Planck values.
double flux2(const ModelState& s, Flux2State& st, RunLog& log, const double* logtau);

}  // namespace lte
