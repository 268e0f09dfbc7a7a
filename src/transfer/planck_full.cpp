/*
 * Evaluates the Planck function per unit frequency and per unit wavelength, each as a prefactor
 * divided by expm1 of a dimensionless ratio; the Angstrom form only converts its argument.
 */
#include "transfer/planck_full.h"

#include <cmath>

#include "core/codata.h"

namespace lte {

using codata::kBoltzmann;
using codata::kPlanck;
using codata::kSpeedOfLight;

// expm1 keeps the Rayleigh-Jeans end (h nu << k T) accurate.
double planck_nu(double nu_hz, double t) {
  const double x = kPlanck * nu_hz / (kBoltzmann * t);
  return 2 * kPlanck * nu_hz * nu_hz * nu_hz / (kSpeedOfLight * kSpeedOfLight) / std::expm1(x);
}

double planck_lambda(double lambda_cm, double t) {
  const double x = kPlanck * kSpeedOfLight / (lambda_cm * kBoltzmann * t);
  const double l2 = lambda_cm * lambda_cm;
  return 2 * kPlanck * kSpeedOfLight * kSpeedOfLight / (l2 * l2 * lambda_cm) / std::expm1(x);
}

double planck_nu_at_angstrom(double lambda_angstrom, double t) {
  // 1e-8 cm per Angstrom: 5000 A gives about 6e14 Hz.
  return planck_nu(kSpeedOfLight / (lambda_angstrom * 1e-8), t);
}

}  // namespace lte
