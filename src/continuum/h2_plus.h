// Molecular hydrogen ion H2+: two-body absorption coefficient (cm^5) per
// ground-level H atom and per proton, stimulated emission included.
#pragma once

namespace lte {

struct H2plopState {
  double nur = 0;  // frequency of the kept values, Hz
  double x = 0;    // frequency in 1e15 Hz
  double es = 0;   // energy term, eV
  double us = 0;   // logarithmic term
};

double h2plop(H2plopState& st, double t, double nu);

}  // namespace lte
