// Tests of the full setting's damping widths (lines/damping.h) against
// published check values and hand calculations.
#include "lines/damping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace lte {
namespace {

using namespace damping_detail;

constexpr double kFe = 55.845, kCa = 40.078;  // atomic masses [u]

// Anstee & O'Mara theory with the packed sigma.alpha of a line list. Check
// values of the reference note (/work/shared/REFERENCES.md, section 3; two
// decimals, hence the tolerance of half a unit in the second decimal):
// X = 321.247 for Fe at 10^4 K gives log10(Gamma_6 / N_H) = -7.63 with a
// mean relative speed of 1.462e6 cm/s, -7.74 at 5000 K; Ca II 234.223 -7.76.
TEST(AboDamping, ReproducesPublishedCheckValues) {
  struct Case {
    const char* what;
    double x, mass, t, log_width;
  } cases[] = {
      {"Fe 321.247, 10^4 K", 321.247, kFe, 1e4, -7.63},
      {"Fe 321.247, 5000 K", 321.247, kFe, 5000, -7.74},
      {"Ca II 234.223, 10^4 K", 234.223, kCa, 1e4, -7.76},
  };
  for (const Case& c : cases) {
    const LineDamping d = damping_from_list_values(0, 0, c.x);
    ASSERT_EQ(d.vdw, LineDamping::VanDerWaals::kAbo) << c.what;
    EXPECT_NEAR(std::log10(abo_per_nh(d.abo_sigma, d.abo_alpha, c.t, c.mass)), c.log_width, 0.005)
        << c.what;
  }
  EXPECT_NEAR(mean_relative_speed(1e4, kFe), 1.462e6, 0.0005e6);
}

// The ABO width goes as v^(1 - alpha), T^((1 - alpha) / 2), exactly.
TEST(AboDamping, TemperatureExponentIsHalfOfOneMinusAlpha) {
  const double alpha = 0.247;
  const double ratio = abo_per_nh(321, alpha, 8000, kFe) / abo_per_nh(321, alpha, 4000, kFe);
  EXPECT_NEAR(ratio, std::pow(2.0, (1 - alpha) / 2), 1e-14);
}

// Unsoeld's approximation by hand for Fe I 5000 A (air; 5001.3948 A in
// vacuum), E_low = 3.0 eV, chi = 7.9025 eV, at 5000 K (values computed with
// the formulas of the reference note and CODATA 2018 constants, 10 digits):
// E_up = 5.478992405 eV, C6 = 2.405366743e-31 cm^6 s^-1,
// Gamma_6 / N_H = 8.08 C6^0.4 v^0.6 = 1.856093032e-8 rad s^-1 cm^3.
TEST(UnsoeldDamping, MatchesHandCalculation) {
  const double e_up = 5.478992405;
  const double c6 = unsoeld_c6(0, 7.9025, 3.0, e_up);
  EXPECT_NEAR(c6, 2.405366743e-31, 2e-9 * c6);
  EXPECT_NEAR(unsoeld_per_nh(c6, 5000, kFe), 1.856093032e-8, 2e-9 * 1.856093032e-8);

  // Through damping_widths: E_up from E_low and the vacuum wavelength, one
  // hydrogen atom per cm^3, factor 1 when absent and as given otherwise.
  DampingLine line{5001.39484863807, 0, 3.0, 7.9025, kFe, {}};
  const DampingDepth depth{5000, 0, 1, 0, 0};
  EXPECT_NEAR(damping_widths(line, depth).vdw, 1.856093032e-8, 2e-9 * 1.856093032e-8);
  line.damping = damping_from_list_values(0, 0, 2.5);
  EXPECT_NEAR(damping_widths(line, depth).vdw, 2.5 * 1.856093032e-8, 2e-9 * 4.64e-8);
}

// No hydrogenic estimate for a level at or above the ionisation limit.
TEST(UnsoeldDamping, NoneForLevelsAboveTheLimit) {
  EXPECT_EQ(unsoeld_c6(0, 7.9, 3.0, 7.9), 0.0);
  EXPECT_EQ(unsoeld_c6(0, 7.9, 3.0, 8.2), 0.0);
  EXPECT_EQ(unsoeld_per_nh(0.0, 5000, kFe), 0.0);
  const DampingLine line{3000.0, 0, 5.0, 7.9, kFe, {}};  // E_up = 9.13 eV > chi
  EXPECT_EQ(damping_widths(line, {5000, 1e14, 1e17, 1e16, 1e12}).vdw, 0.0);
}

// Perturbers in units of hydrogen atoms: 0.41336 per He atom and 0.85 per
// H2 molecule. The He factor is the polarisability and speed scaling of the
// impact width, (alpha_He / alpha_H)^(2/5) (m_H / m_He)^(3/10) with
// alpha = 1.38375 and 4.5 a0^3: 0.41255, within 0.2 %; for H2 the same
// scaling with 5.4 a0^3 gives 0.874, within 3 % of the adopted 0.85.
TEST(VanDerWaalsPerturbers, WeightsHeliumAndMolecularHydrogen) {
  EXPECT_EQ(vdw_perturbers(1, 0, 0), 1.0);
  EXPECT_EQ(vdw_perturbers(0, 1, 0), 0.41336);
  EXPECT_EQ(vdw_perturbers(0, 0, 1), 0.85);
  EXPECT_NEAR(vdw_perturbers(0, 1, 0),
              std::pow(1.38375 / 4.5, 0.4) * std::pow(1.008 / 4.002602, 0.3), 0.002);
  EXPECT_NEAR(vdw_perturbers(0, 0, 1), std::pow(5.4 / 4.5, 0.4) * std::pow(0.5, 0.3), 0.03);
}

// Tabulated widths scale with temperature as the impact theory says:
// Gamma_6 / N_H as T^0.3, Gamma_4 / n_e as T^(1/6), both from 10^4 K.
TEST(TabulatedDamping, ScaledWithTemperature) {
  DampingLine line{6000, 0, 2.0, 7.9, kFe, damping_from_list_values(8.0, -5.5, -7.5)};
  const DampingDepth depth{6400, 1e14, 1e17, 1e16, 1e13};
  const DampingWidths w = damping_widths(line, depth);
  EXPECT_NEAR(w.radiative, 1e8, 1e-6);
  EXPECT_NEAR(w.stark, std::pow(10.0, -5.5) * 1e14 * std::pow(0.64, 1.0 / 6), 1e-15 * w.stark);
  const double perturbers = 1e17 + 0.41336e16 + 0.85e13;
  EXPECT_NEAR(w.vdw, std::pow(10.0, -7.5) * std::pow(0.64, 0.3) * perturbers, 1e-14 * w.vdw);
  EXPECT_EQ(w.total(), w.radiative + w.stark + w.vdw);
}

// Classical radiative damping 8 pi^2 e^2 / (3 m_e c lambda^2) = 0.2223 /
// lambda^2 [cm] s^-1 (reference note, section 3): 2.2234e15 / lambda^2 [A].
TEST(RadiativeDamping, ClassicalWhenAbsent) {
  EXPECT_NEAR(classical_radiative(5000), 2.2234e15 / 25e6, 1e-4 * 2.2234e15 / 25e6);
  const DampingLine line{5000, 0, 2.0, 7.9, kFe, {}};
  EXPECT_EQ(damping_widths(line, {5000, 0, 0, 0, 0}).radiative, classical_radiative(5000));
}

// Cowley (1971): 2.26e-7 n*^4 (neutral), 5.42e-7 n*^4 / (charge + 1)^2
// (ions), n*^2 = R (charge + 1)^2 / (chi - E_up). By hand for the Fe I line
// above (n*^2 = 13.6057 / 2.4235 = 5.614: 7.123e-6) and for Ca II 8542.09 A
// (air; E_low 1.7 eV, E_up 3.151052 eV, chi 11.871 eV: 5.278e-6).
TEST(StarkDamping, CowleyWhenAbsent) {
  EXPECT_NEAR(cowley_stark_per_ne(0, 7.9025, 5.478992405), 7.122968e-6, 1e-6 * 7.122968e-6);
  EXPECT_NEAR(cowley_stark_per_ne(1, 11.871, 3.1510517154), 5.278042e-6, 1e-6 * 5.278042e-6);
  EXPECT_EQ(cowley_stark_per_ne(0, 7.9, 7.95), 0.0);
  // In damping_widths, at 10^4 K and one electron per cm^3.
  const DampingLine line{5001.39484863807, 0, 3.0, 7.9025, kFe, {}};
  EXPECT_NEAR(damping_widths(line, {1e4, 1, 0, 0, 0}).stark, 7.122968e-6, 1e-6 * 7.122968e-6);
}

TEST(DampingFromListValues, ReadsEachConvention) {
  using R = LineDamping::Radiative;
  using S = LineDamping::Stark;
  using W = LineDamping::VanDerWaals;
  struct Case {
    const char* what;
    double rad, stark, waals;
    R r;
    S s;
    W w;
    double factor, sigma, alpha;
  } cases[] = {
      {"all absent", 0, 0, 0, R::kClassical, S::kApproximate, W::kUnsoeld, 1, 0, 0},
      {"all given, log vdW", 8.1, -5.9, -7.6, R::kLogGamma, S::kLogGammaPerNe, W::kLogGammaPerNH, 1,
       0, 0},
      {"ABO", 8.1, 0, 321.247, R::kLogGamma, S::kApproximate, W::kAbo, 1, 321, 0.247},
      {"ABO at 20", 0, 0, 20.0, R::kClassical, S::kApproximate, W::kAbo, 1, 20, 0},
      {"Unsoeld factor", 0, 0, 1.5, R::kClassical, S::kApproximate, W::kUnsoeld, 1.5, 0, 0},
      {"Unsoeld factor below 20", 0, 0, 19.99, R::kClassical, S::kApproximate, W::kUnsoeld, 19.99,
       0, 0},
  };
  for (const Case& c : cases) {
    const LineDamping d = damping_from_list_values(c.rad, c.stark, c.waals);
    EXPECT_EQ(d.radiative, c.r) << c.what;
    EXPECT_EQ(d.stark, c.s) << c.what;
    EXPECT_EQ(d.vdw, c.w) << c.what;
    EXPECT_EQ(d.unsoeld_factor, c.factor) << c.what;
    EXPECT_EQ(d.abo_sigma, c.sigma) << c.what;
    EXPECT_NEAR(d.abo_alpha, c.alpha, 1e-12) << c.what;
    if (c.r == R::kLogGamma) EXPECT_EQ(d.log_gamma_rad, c.rad) << c.what;
    if (c.s == S::kLogGammaPerNe) EXPECT_EQ(d.log_gamma4_per_ne, c.stark) << c.what;
    if (c.w == W::kLogGammaPerNH) EXPECT_EQ(d.log_gamma6_per_nh, c.waals) << c.what;
  }
}

}  // namespace
}  // namespace lte
