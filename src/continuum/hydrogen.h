// Neutral hydrogen: bound-free from levels 1..9, levels from 10 upward as an
// integral, and free-free; cross-section per neutral H atom (cm^2), corrected
// for stimulated emission.
#pragma once

namespace lte {

// Frequency-dependent values kept from the last new frequency.
struct AbhydState {
  double fr = 0;   // frequency of the kept values, Hz
  int m0 = 0;      // lowest level summed
  double w = 0;    // wavelength, micrometres
  int j = 0;       // 1: free-free Gaunt factor 1; 2: from the polynomial
  double g[10]{};  // bound-free Gaunt factor of level m in g[m], m = m0..9
};

double abhyd(AbhydState& st, double t, double nu);

// Bound-free Gaunt factor of level trunc(xm) at frequency nu (Hz).
double gaunt(double nu, double xm);

}  // namespace lte
