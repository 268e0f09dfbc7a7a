#include "formats/classic_damping.h"

#include <cmath>
#include <cstdio>

namespace lte {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kBoltzmann = 1.380649e-16;   // erg/K (CODATA 2018, exact)
constexpr double kAmu = 1.66053907e-24;       // g (CODATA 2018, rounded)
constexpr double kBohr = 0.529177210903e-8;   // cm (CODATA 2018)
constexpr double kV0 = 1.0e6;                 // cm/s: the ABO reference speed, 10 km/s
constexpr double kHydrogenMass = 1.008;       // amu
constexpr double kLog2 = 0.3010299956639812;  // log10 2: the run's Gamma_6 is 2 C6 ...

// Mean relative speed of the atom and a hydrogen atom at t, cm/s.
double mean_speed(double mass, double t) {
  const double mu = kHydrogenMass * mass / (kHydrogenMass + mass) * kAmu;
  return std::sqrt(8 * kBoltzmann * t / (kPi * mu));
}

// From log10 Gamma_6/N_H at t_ref to the classic C6 field: the run scales
// with (T/10^4)^0.3 from its C6 at 10^4 K.
double classic_from_log_gamma6(double log_gamma6, double t_ref) {
  return log_gamma6 - kLog2 - 0.3 * std::log10(t_ref / 1e4);
}

std::string number(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

}  // namespace

double abo_log_gamma6(double sigma, double alpha, double mass, double t) {
  const double vbar = mean_speed(mass, t);
  const double cross_section = sigma * kBohr * kBohr;  // cm^2
  const double full_width = 2 * std::pow(4 / kPi, alpha / 2) * std::tgamma(2 - alpha / 2) * kV0 *
                            cross_section * std::pow(vbar / kV0, 1 - alpha);
  return std::log10(full_width);
}

double unsold_log_gamma6(double log_c6, double mass, double t) {
  return std::log10(8.08) + 0.4 * log_c6 + 0.6 * std::log10(mean_speed(mass, t));
}

double classic_vdw(const VdwDamping& vdw, const AtomicLine& line, double mass, double t_ref,
                   std::string& approximation) {
  approximation.clear();
  switch (vdw.kind) {
    case VdwKind::kNone:
      return 0;
    case VdwKind::kLogGammaPerHydrogen:
      // Same convention (per H atom at 10^4 K, T^0.3): exact.
      return vdw.value - kLog2;
    case VdwKind::kAbo: {
      const double alpha = vdw.abo_alpha;
      approximation = "ABO sigma.alpha " + number("%.3f", vdw.value) + " as log gamma6 at " +
                      number("%.0f", t_ref) + " K with the run's T^0.3 in place of T^" +
                      number("%.3f", (1 - alpha) / 2);
      return classic_from_log_gamma6(abo_log_gamma6(vdw.abo_sigma, alpha, mass, t_ref), t_ref);
    }
    case VdwKind::kUnsoldFactor: {
      approximation = "Unsold factor " + number("%.3g", vdw.value) +
                      " applied to the run's own van der Waals estimate";
      const double zeff = (line.charge + 1) * (line.charge + 1);
      const double e_up = line.e_low + 0.000123985 / (line.wavelength * 1e-8);
      const double zksi = zeff * 13.595 / e_up;
      return std::log10(vdw.value * std::pow(zksi, 0.8) * 6.5e-9);
    }
    case VdwKind::kLogC6:
      approximation = "C6 " + number("%.3g", std::pow(10.0, vdw.value)) +
                      " cm^6/s as Unsold's gamma6 at " + number("%.0f", t_ref) + " K";
      return classic_from_log_gamma6(unsold_log_gamma6(vdw.value, mass, t_ref), t_ref);
  }
  return 0;
}

}  // namespace lte
