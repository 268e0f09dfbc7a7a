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
  DepthVec bnu;     // Planck function per depth, erg s^-1 cm^-2 Hz^-1 sr^-1
};

inline constexpr int kNtau = 18;
extern const float kQuadTau[kNtau];   // nodes, log10 optical depth
extern const float kQuadCoef[kNtau];  // weights

// logtau: log10 optical depth at the wavelength per depth, increasing.
double flux2(const ModelState& s, Flux2State& st, RunLog& log, const double* logtau);

}  // namespace lte
