// Damping widths of an atomic line in the full physics setting: radiative,
// quadratic Stark (electron collisions) and van der Waals (collisions with
// neutral H, He and H2), each a full width at half maximum Gamma of the
// Lorentzian in angular frequency [rad s^-1]. Their sum enters the damping
// parameter a = Gamma / (4 pi Delta nu_D) (lines/line_at_depth.h).
// Formulas and sources: docs/full-physics.md, "Line damping".
#pragma once

namespace lte {

/// How a line's damping constants are given, as a line list states them.
/// Each kind falls back to an approximation when its value is absent.
struct LineDamping {
  enum class Radiative {
    kClassical,  // absent: the classical oscillator, 8 pi^2 e^2 / (3 m_e c lambda^2)
    kLogGamma,   // log10 Gamma_rad [rad s^-1]
  };
  enum class Stark {
    kApproximate,    // absent: Cowley (1971) from the effective quantum number
    kLogGammaPerNe,  // log10 (Gamma_4 / n_e) at 10^4 K [rad s^-1 cm^3]
  };
  enum class VanDerWaals {
    kUnsoeld,        // Unsoeld's hydrogenic C6, times unsoeld_factor (1 when absent)
    kLogGammaPerNH,  // log10 (Gamma_6 / N_H) at 10^4 K [rad s^-1 cm^3]
    kAbo,            // ABO cross-section sigma [a0^2] at 10 km/s and velocity exponent alpha
  };

  Radiative radiative = Radiative::kClassical;
  double log_gamma_rad = 0;
  Stark stark = Stark::kApproximate;
  double log_gamma4_per_ne = 0;
  VanDerWaals vdw = VanDerWaals::kUnsoeld;
  double log_gamma6_per_nh = 0;
  double abo_sigma = 0;       // [bohr radius^2]
  double abo_alpha = 0;       // dimensionless
  double unsoeld_factor = 1;  // multiplies the Unsoeld Gamma_6
};

/// The kinds from a line list's three damping numbers in the convention of
/// VALD and of most lists converted from it: rad = log10 Gamma_rad, 0 when
/// absent; stark = log10 (Gamma_4 / n_e), 0 when absent; waals < 0:
/// log10 (Gamma_6 / N_H) at 10^4 K; waals >= 20: ABO sigma.alpha packed as
/// int(waals) = sigma [a0^2], waals - int(waals) = alpha; 0 < waals < 20: an
/// enhancement factor on Unsoeld's Gamma_6; waals = 0: absent (Unsoeld).
LineDamping damping_from_list_values(double rad, double stark, double waals);

/// What the damping widths need of the line.
struct DampingLine {
  double lambda_vac;  // [A]
  int charge;         // 0 neutral, 1 singly ionised, ...
  double e_low;       // lower level [eV]
  double chi;         // ionisation energy of the line's stage [eV]
  double mass;        // absorber [u]
  LineDamping damping;
};

/// What the damping widths need of the depth (number densities [cm^-3]).
struct DampingDepth {
  double t;      // [K]
  double n_e;    // electrons
  double n_h1;   // neutral atomic hydrogen (all levels)
  double n_he1;  // neutral helium
  double n_h2;   // molecular hydrogen
};

/// The three widths [rad s^-1] and their sum.
struct DampingWidths {
  double radiative, stark, vdw;
  double total() const { return radiative + stark + vdw; }
};

DampingWidths damping_widths(const DampingLine& line, const DampingDepth& depth);

// The parts, each a FWHM [rad s^-1].
namespace damping_detail {

/// 8 pi^2 e^2 / (3 m_e c lambda^2), lambda the vacuum wavelength [A].
double classical_radiative(double lambda_vac);

/// Cowley (1971) per electron at 10^4 K [rad s^-1 cm^3]:
/// 2.26e-7 n*^4 for neutrals, 5.42e-7 n*^4 / (charge + 1)^2 for ions, with
/// n*^2 = R (charge + 1)^2 / (chi - E_up); 0 where E_up >= chi.
double cowley_stark_per_ne(int charge, double chi, double e_up);

/// Mean relative speed of the absorber and a hydrogen atom,
/// sqrt(8 k T / (pi mu)) [cm s^-1], mu the reduced mass.
double mean_relative_speed(double t, double mass);

/// Anstee & O'Mara width per hydrogen atom, Gamma_6 / N_H [rad s^-1 cm^3]:
/// 2 (4/pi)^(alpha/2) Gamma(2 - alpha/2) v sigma (v / 1e6 cm/s)^-alpha.
double abo_per_nh(double sigma, double alpha, double t, double mass);

/// Unsoeld's C6 [rad s^-1 cm^6] of a line between e_low and e_up of a stage
/// of ionisation energy chi [eV]; 0 where either level lies at or above chi.
double unsoeld_c6(int charge, double chi, double e_low, double e_up);

/// 8.08 C6^(2/5) v^(3/5) per hydrogen atom [rad s^-1 cm^3].
double unsoeld_per_nh(double c6, double t, double mass);

/// N(H I) + 0.41336 N(He I) + 0.85 N(H2) [cm^-3]: the perturbers in units of
/// hydrogen atoms.
double vdw_perturbers(double n_h1, double n_he1, double n_h2);

}  // namespace damping_detail
}  // namespace lte
