// Saha ionisation equilibrium in cgs units with CODATA 2018 constants:
//
//   n_upper n_e / n_lower = (2 U_upper / U_lower) (2 pi m_e k T / h^2)^(3/2) exp(-chi / k T)
//
// (Saha 1921, Proc. R. Soc. A 99, 135; Gray 2005, The Observation and Analysis
// of Stellar Photospheres, 3rd ed., ch. 1); the 2 is the electron's spin
// weight. In the customary decimal form, with P_e = n_e k T in dyn cm^-2,
//   log10(n_upper P_e / n_lower) = log10(2 U_upper / U_lower) + 2.5 log10 T
//                                  - 5039.78 chi[eV] / T - 0.47706,
// the same equation (the customary 5040 and 0.4772 come from older, rounded
// constants).
#pragma once

#include <cmath>

#include "core/codata.h"

namespace lte {

// (2 pi m_e k T / h^2)^(3/2) [cm^-3], the electrons' thermal quantum density
// per spin state.
inline double electron_quantum_density(double t) {
  using namespace codata;
  return std::pow(2 * kPi * kElectronMass * kBoltzmann * t / (kPlanck * kPlanck), 1.5);
}

// n_upper n_e / n_lower [cm^-3] for an ionisation energy chi_ev [eV] between a
// lower stage of partition function u_lower and an upper one of u_upper, at T [K].
inline double saha_ne_ratio(double t, double chi_ev, double u_lower, double u_upper) {
  using namespace codata;
  return 2 * u_upper / u_lower * electron_quantum_density(t) *
         std::exp(-chi_ev * kElectronVolt / (kBoltzmann * t));
}

}  // namespace lte
