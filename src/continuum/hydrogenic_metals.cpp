#include "continuum/hydrogenic_metals.h"

#include <algorithm>
#include <cmath>

#include "atmosphere/saha.h"

namespace lte {

using namespace codata;

double kramers_constant() {
  // Formed once (a constant of nature; read-only after the first call).
  static const double k = [] {
    const double e2 = kElementaryCharge * kElementaryCharge;
    const double h3 = kPlanck * kPlanck * kPlanck;
    return 64 * std::pow(kPi, 4) * kElectronMass * (e2 * e2 * e2 * e2 * e2) /
           (3 * std::sqrt(3.0) * kSpeedOfLight * h3 * h3);
  }();
  return k;
}

double kramers_free_free_constant() {
  static const double k = [] {
    const double e2 = kElementaryCharge * kElementaryCharge;
    return 4 * e2 * e2 * e2 / (3 * kElectronMass * kPlanck * kSpeedOfLight) *
           std::sqrt(2 * kPi / (3 * kBoltzmann * kElectronMass));
  }();
  return k;
}

double hydrogenic_levels_bf(double t, double nu, double max_binding_ev) {
  const double kt = kBoltzmann * t;  // [erg]
  const double e_max = std::min(kPlanck * nu, max_binding_ev * kElectronVolt);
  if (!(e_max > 0)) return 0;
  // Phi = (h^2 / 2 pi m_e k T)^(3/2) [cm^3]: the Saha factor of one electron.
  const double phi = 1.0 / electron_quantum_density(t);
  return phi * kramers_constant() / (nu * nu * nu) * (kt / (2 * kRydbergEv * kElectronVolt)) *
         std::expm1(e_max / kt);
}

double hydrogenic_free_free(double t, double nu) {
  return kramers_free_free_constant() / std::sqrt(t) / (nu * nu * nu);
}

}  // namespace lte
