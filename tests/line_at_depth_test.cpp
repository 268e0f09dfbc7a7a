// Tests of a line at one depth in the full setting (lines/line_at_depth.h):
// Doppler width, damping parameter and line-centre opacity, the last held to
// the exact absorption constant pi e^2 / (m_e c) through the integral of the
// whole profile.
#include "lines/line_at_depth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/air_to_vacuum.h"
#include "lines/voigt_full.h"

namespace lte {
namespace {

constexpr double kFe = 55.845;

FullLine fe_line() {
  // Fe I 5000 A (air), E_low 3.0 eV, log gf -1.2, chi 7.9025 eV.
  return {5000.0, 0, 3.0, -1.2, kFe, 7.9025, damping_from_list_values(8.0, -5.5, -7.5)};
}

// The constant in frequency units: 0.026540 cm^2 s^-1 (reference note,
// section 3), from CODATA 2018 e = 4.80320471e-10 statC, m_e =
// 9.1093837015e-28 g, c = 2.99792458e10 cm/s: 0.02654008855.
constexpr double kPiE2OverMeC = 0.02654008855;

// Doppler width by hand: sqrt(2 k 5000 / (55.845 u) + (1 km/s)^2) =
// 1.5776078e5 cm/s, times 5000 A / c: 0.0263116660 A.
TEST(LineAtDepth, DopplerWidthOnTheAirScale) {
  const LineDepth depth{5000, 1e5, 1e13, 1e16, 1e15, 1e12};
  const LineAtDepth l = line_at_depth(fe_line(), depth, 1e10, 25.0);
  EXPECT_NEAR(l.dlamd, 0.0263116660, 1e-9 * 0.0263116660);
}

// a = Gamma_tot / (4 pi Delta nu_D), Delta nu_D = speed / lambda_vac, with
// the widths of the list values (checked in line_damping_test.cpp).
TEST(LineAtDepth, DampingParameter) {
  const FullLine line = fe_line();
  const LineDepth depth{5000, 1e5, 1e13, 1e16, 1e15, 1e12};
  const LineAtDepth l = line_at_depth(line, depth, 1e10, 25.0);
  const double dnu_d = 1.5776078036e5 / (air_to_vacuum(5000.0) * 1e-8);
  const double gamma = 1e8 + std::pow(10.0, -5.5) * 1e13 * std::pow(0.5, 1.0 / 6) +
                       std::pow(10.0, -7.5) * std::pow(0.5, 0.3) * (1e16 + 0.41336e15 + 0.85e12);
  EXPECT_NEAR(l.a, gamma / (4 * std::numbers::pi * dnu_d), 1e-9 * l.a);
  EXPECT_NEAR(line_damping(line, depth).total(), gamma, 1e-12 * gamma);
}

// The line's opacity integrated over wavelength is the classical oscillator's
// (pi e^2 / (m_e c)) g f (n / U) exp(-E_low / kT) (1 - exp(-h nu / kT)) per
// unit frequency, that is times lambda_vac lambda_air / c per unit of the air
// wavelength the grid runs in. The profile is added over +-40 Doppler widths
// at 1/40 of one (trapezoid error far below 1e-10 on this smooth curve) and
// the wings beyond from the first two terms of the asymptotic series of H,
// atan(a / V) / sqrt(pi) + a / (2 sqrt(pi) V^3) on each side (the next is
// O(a / V^5), 1e-10 here). Tolerance 1e-9.
TEST(LineAtDepth, IntegratedOpacityIsTheOscillatorStrength) {
  const double temperatures[] = {3500, 5000, 9000, 20000};
  for (double t : temperatures) {
    FullLine line = fe_line();
    const LineDepth depth{t, 1.5e5, 1e14, 1e17, 1e16, 1e13};
    const double n_stage = 3.2e11, u_stage = 27.1;
    const LineAtDepth l = line_at_depth(line, depth, n_stage, u_stage);

    constexpr double kHalfWidth = 40, kPerWidth = 40;
    const int n = static_cast<int>(2 * kHalfWidth * kPerWidth) + 1;
    std::vector<double> lambda(n), kappa(n, 0.0);
    for (int i = 0; i < n; ++i) {
      lambda[i] = line.lambda_air + (i / kPerWidth - kHalfWidth) * l.dlamd;
    }
    add_voigt_profile(kappa.data(), lambda.data(), n, line.lambda_air, l.dlamd, l.a, l.xk, 1.0);
    double sum = 0.5 * (kappa[0] + kappa[n - 1]);
    for (int i = 1; i < n - 1; ++i) sum += kappa[i];
    const double wings = 2 * l.xk * l.dlamd / std::sqrt(std::numbers::pi) *
                         (std::atan(l.a / kHalfWidth) + l.a / (2 * std::pow(kHalfWidth, 3)));
    const double integral_angstrom = sum * l.dlamd / kPerWidth + wings;  // cm^-1 A

    const double kt = 1.380649e-16 * t / 1.602176634e-12;  // eV
    const double lambda_vac = air_to_vacuum(line.lambda_air);
    const double h_nu = 12398.41984 / lambda_vac;  // eV
    const double per_hz = kPiE2OverMeC * std::pow(10.0, line.log_gf) * n_stage / u_stage *
                          std::exp(-line.e_low / kt) * (1 - std::exp(-h_nu / kt));
    const double expected =
        per_hz * lambda_vac * line.lambda_air * 1e-8 / 2.99792458e10;  // cm^-1 A
    EXPECT_NEAR(integral_angstrom, expected, 1e-9 * expected) << "T = " << t;
  }
}

// Stimulated emission: xk falls with 1 - exp(-h nu / kT); everything else
// kept, two stage densities scale xk linearly and leave dlamd and a alone.
TEST(LineAtDepth, LinearInTheStageDensity) {
  const LineDepth depth{6000, 1e5, 1e13, 1e16, 1e15, 1e12};
  const LineAtDepth one = line_at_depth(fe_line(), depth, 1e10, 25.0);
  const LineAtDepth two = line_at_depth(fe_line(), depth, 2e10, 25.0);
  EXPECT_NEAR(two.xk, 2 * one.xk, 1e-15 * two.xk);
  EXPECT_EQ(two.a, one.a);
  EXPECT_EQ(two.dlamd, one.dlamd);
}

// Air and vacuum (reference note, section 1): 5000 A in air is 5001.3948 A
// in vacuum, the round trip is within 1e-8 A, and below 2000 A wavelengths
// are vacuum already.
TEST(AirToVacuum, KnownValueAndRoundTrip) {
  EXPECT_NEAR(air_to_vacuum(5000.0), 5001.3948, 5e-5);
  for (double l = 2000.0; l < 3e5; l *= 1.07) {
    EXPECT_NEAR(vacuum_to_air(air_to_vacuum(l)), l, 1e-8) << l;
  }
  EXPECT_EQ(air_to_vacuum(1500.0), 1500.0);
  EXPECT_EQ(vacuum_to_air(1500.0), 1500.0);
}

}  // namespace
}  // namespace lte
