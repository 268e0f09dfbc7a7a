#include "atmosphere/hydrogen_equilibria.h"

#include <cmath>

#include "atmosphere/partition_bc16.h"
#include "atmosphere/saha.h"
#include "core/codata.h"

namespace lte {

double hminus_ne_ratio(double t, double u_h1) {
  return saha_ne_ratio(t, kHMinusBindingEv, kPartitionHMinus, u_h1);
}

// log10 of P(H)^2/P(H2) and P(H) P(H+)/P(H2+) [dyn cm^-2]: the fits of the
// classic setting's equation of state. Their partial pressures of H2 agree with
// those printed in the MARCS solar model (Gustafsson et al. 2008) within
// 0.025 dex at all 56 depths (4070-9930 K); the H2+ ones fall below them by
// up to 0.24 dex at the bottom, where H2+ holds 1.4e-6 of the hydrogen and
// nothing of the charge or pressure balance depends on it
// (tests/full_equation_of_state_test.cpp).
double h2_dissociation_constant(double t) {
  const double theta = 5040 / t;
  const double log_kp =
      12.533505 + theta * (-4.925164 + theta * (0.056191273 - 0.003268766 * theta));
  return std::pow(10.0, log_kp) / (codata::kBoltzmann * t);
}

double h2plus_dissociation_constant(double t) {
  const double theta = 5040 / t;
  const double log_kp =
      11.206998 + theta * (-2.7942767 + theta * (-0.0791968 + 0.024790743 * theta));
  return std::pow(10.0, log_kp) / (codata::kBoltzmann * t);
}

}  // namespace lte
