#include "lines/damping.h"

#include <cmath>
#include <numbers>

#include "core/codata.h"

namespace lte {

using namespace codata;

LineDamping damping_from_list_values(double rad, double stark, double waals) {
  LineDamping d;
  if (rad != 0) {
    d.radiative = LineDamping::Radiative::kLogGamma;
    d.log_gamma_rad = rad;
  }
  if (stark != 0) {
    d.stark = LineDamping::Stark::kLogGammaPerNe;
    d.log_gamma4_per_ne = stark;
  }
  if (waals < 0) {
    d.vdw = LineDamping::VanDerWaals::kLogGammaPerNH;
    d.log_gamma6_per_nh = waals;
  } else if (waals >= 20) {
    // sigma.alpha: the integer part is sigma in a0^2, the fraction alpha.
    d.vdw = LineDamping::VanDerWaals::kAbo;
    d.abo_sigma = std::trunc(waals);
    d.abo_alpha = waals - d.abo_sigma;
  } else if (waals > 0) {
    d.unsoeld_factor = waals;
  }
  return d;
}

namespace damping_detail {

double classical_radiative(double lambda_vac) {
  // 8 pi^2 e^2 / (3 m_e c) = (8 pi / 3) pi e^2 / (m_e c) = 0.22234 cm^2 s^-1.
  const double lambda_cm = lambda_vac * 1e-8;
  return 8.0 * std::numbers::pi / 3.0 * kPiE2OverMeC / (lambda_cm * lambda_cm);
}

double cowley_stark_per_ne(int charge, double chi, double e_up) {
  const double binding = chi - e_up;  // of the upper level [eV]
  if (!(binding > 0)) return 0;       // autoionising: no hydrogenic n*
  const double z = charge + 1;        // charge of the core the electron sees
  const double n2 = kRydbergEv * z * z / binding;
  const double n4 = n2 * n2;
  return charge == 0 ? 2.26e-7 * n4 : 5.42e-7 * n4 / (z * z);
}

double mean_relative_speed(double t, double mass) {
  constexpr double kHydrogenMass = 1.008;  // [u], IUPAC standard atomic weight
  const double mu = mass * kHydrogenMass / (mass + kHydrogenMass) * kAtomicMassUnit;
  return std::sqrt(8.0 * kBoltzmann * t / (std::numbers::pi * mu));
}

double abo_per_nh(double sigma, double alpha, double t, double mass) {
  constexpr double kV0 = 1e6;  // [cm s^-1], the speed sigma is given at
  const double v = mean_relative_speed(t, mass);
  const double sigma_cm2 = sigma * kBohrRadius * kBohrRadius;
  // Half width per perturber (Anstee & O'Mara 1995, eq. 3); the full width is twice it.
  const double half = std::pow(4.0 / std::numbers::pi, alpha / 2) * std::tgamma(2.0 - alpha / 2) *
                      v * sigma_cm2 * std::pow(v / kV0, -alpha);
  return 2.0 * half;
}

double unsoeld_c6(int charge, double chi, double e_low, double e_up) {
  const double bl = chi - e_low, bu = chi - e_up;  // binding energies [eV]
  if (!(bu > 0) || !(bl > 0)) return 0;
  const double z = charge + 1;
  // 1.01e-32 cm^6 s^-1 = (45/4) e^2 a0^5 / hbar with alpha_H = 4.5 a0^3 and
  // <r^2> = (5/2) n*^4 a0^2 / Z^2 (Unsoeld 1955), to two digits.
  constexpr double kC6 = 1.01e-32;
  const double r = kRydbergEv * z;
  return kC6 * r * r * (1.0 / (bu * bu) - 1.0 / (bl * bl));
}

double unsoeld_per_nh(double c6, double t, double mass) {
  if (!(c6 > 0)) return 0;
  return 8.08 * std::pow(c6, 0.4) * std::pow(mean_relative_speed(t, mass), 0.6);
}

double vdw_perturbers(double n_h1, double n_he1, double n_h2) {
  // Widths scale with the perturber's polarisability alpha_p and the mean
  // speed as alpha_p^(2/5) mu^(-3/10): He (1.38 a0^3 against H's 4.5, four
  // times the mass) comes to 0.413, H2 (5.4 a0^3, twice the mass) to 0.87.
  // The factors are the ones adopted in the literature the full setting is
  // compared with (docs/full-physics.md, "Line damping").
  return n_h1 + 0.41336 * n_he1 + 0.85 * n_h2;
}

}  // namespace damping_detail

DampingWidths damping_widths(const DampingLine& line, const DampingDepth& depth) {
  using namespace damping_detail;
  const LineDamping& d = line.damping;
  DampingWidths w{};

  w.radiative = d.radiative == LineDamping::Radiative::kLogGamma
                    ? std::pow(10.0, d.log_gamma_rad)
                    : classical_radiative(line.lambda_vac);

  // Impact theory: Gamma_4 grows as the electrons' speed^(1/3), T^(1/6).
  const double e_up = line.e_low + kHcEvAngstrom / line.lambda_vac;
  const double stark_per_ne = d.stark == LineDamping::Stark::kLogGammaPerNe
                                  ? std::pow(10.0, d.log_gamma4_per_ne)
                                  : cowley_stark_per_ne(line.charge, line.chi, e_up);
  w.stark = stark_per_ne * depth.n_e * std::pow(depth.t / 1e4, 1.0 / 6.0);

  double per_nh = 0;
  switch (d.vdw) {
    case LineDamping::VanDerWaals::kLogGammaPerNH:
      // Gamma_6 grows as speed^(3/5), T^(3/10).
      per_nh = std::pow(10.0, d.log_gamma6_per_nh) * std::pow(depth.t / 1e4, 0.3);
      break;
    case LineDamping::VanDerWaals::kAbo:
      per_nh = abo_per_nh(d.abo_sigma, d.abo_alpha, depth.t, line.mass);
      break;
    case LineDamping::VanDerWaals::kUnsoeld:
      per_nh =
          d.unsoeld_factor *
          unsoeld_per_nh(unsoeld_c6(line.charge, line.chi, line.e_low, e_up), depth.t, line.mass);
      break;
  }
  w.vdw = per_nh * vdw_perturbers(depth.n_h1, depth.n_he1, depth.n_h2);
  return w;
}

}  // namespace lte
