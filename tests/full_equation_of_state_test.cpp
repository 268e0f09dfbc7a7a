// The full setting's equation of state: a hydrogen gas against the analytic
// Saha solution; conservation of charge, nuclei and pressure on every depth of
// the bundled solar model and of two MARCS models; the electron pressure
// solved from the MARCS gas pressure against the model's own, and its
// hydrogen species against the model's partial pressures; Fe ionisation
// against the classic setting at the same T and P_e.
#include "atmosphere/full_equation_of_state.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "atmosphere/abundances.h"
#include "atmosphere/partition.h"
#include "atmosphere/partition_bc16.h"
#include "atmosphere/periodic_table.h"
#include "core/errors.h"
#include "lines/line_opacity.h"
#include "marcs_test_model.h"
#include "test_support.h"

namespace {

using lte::Abundances;
using lte::FullDepthState;
using lte::kMaxZ;

constexpr double kBoltzmann = 1.380649e-16;  // erg/K, CODATA 2018 (exact)

// T [K] and n_e [cm^-3] of each depth of the bundled solar model.
struct DepthTNe {
  double t, ne;
};

std::vector<DepthTNe> bundled_solar_model() {
  std::istringstream in(lte::testing::solar_model_text());
  std::string title;
  std::getline(in, title);
  int n = 0;
  in >> n;
  std::vector<DepthTNe> v;
  for (int d = 0; d < n; ++d) {
    double tau, t, log_ne, vt;
    in >> tau >> t >> log_ne >> vt;
    v.push_back({t, std::pow(10.0, log_ne)});
  }
  return v;
}

lte::testing::MarcsModel marcs(const std::string& name) {
  return lte::testing::read_marcs_test_model(lte::testing::source_path("tests/data/marcs/" + name));
}

// Largest relative violation of charge, nuclei (per element) and pressure
// conservation, recomputed from the densities the state reports.
struct Violations {
  double charge = 0, nuclei = 0, pressure = 0;
  std::string where_nuclei;
};

Violations violations(const Abundances& ab, const FullDepthState& s) {
  Violations v;
  double charge = s.density(1, 2) - s.h_minus + s.h2_plus;
  double particles = s.density(1, 1) + s.density(1, 2) + s.h_minus + s.h2 + s.h2_plus;
  const double h_nuclei = s.density(1, 1) + s.density(1, 2) + s.h_minus + 2 * s.h2 + 2 * s.h2_plus;
  v.nuclei = std::abs(h_nuclei / s.hydrogen_nuclei - 1);
  v.where_nuclei = "H";
  for (int z = 2; z <= kMaxZ; ++z) {
    const double n1 = s.density(z, 1), n2 = s.density(z, 2), n3 = s.density(z, 3);
    charge += n2 + 2 * n3;
    particles += n1 + n2 + n3;
    const double expected = ab.per_hydrogen(z) * s.hydrogen_nuclei;
    if (expected == 0) {
      EXPECT_EQ(n1 + n2 + n3, 0.0) << "absent element " << z;
      continue;
    }
    const double e = std::abs((n1 + n2 + n3) / expected - 1);
    if (e > v.nuclei) v.nuclei = e, v.where_nuclei = std::string(lte::element(z).symbol);
  }
  v.charge = std::abs(charge / s.electron_density - 1);
  v.pressure =
      std::abs((particles + s.electron_density) * kBoltzmann * s.temperature / s.gas_pressure - 1);
  return v;
}

// A gas of hydrogen alone, far from H2 and H- (each checked below 1e-6 of the
// atoms), must follow the one-element Saha equation: with
// y = S k T / P_g, S = n(H+) n_e / n(H I), the ionised fraction is
// x = sqrt(y / (1 + y)) and n_e = x P_g / ((1 + x) k T). S is written here
// with its constants as published (CODATA 2018): (2 pi m_e k / h^2)^(3/2) =
// 2.414683040e15 cm^-3 K^-3/2, e / k = 11604.51812 K/eV.
TEST(FullEquationOfState, HydrogenGasFollowsTheSahaEquation) {
  std::array<double, kMaxZ + 1> t;
  t.fill(lte::kAbsentAbundance);
  t[1] = 12.0;
  const Abundances hydrogen(t);
  struct Case {
    double t, pg;
  };
  const Case cases[] = {{8000, 1e2}, {9000, 1e3}, {10000, 1e3}, {10000, 1e4}, {12000, 1e4}};
  for (const Case& c : cases) {
    const FullDepthState s = lte::full_state_from_gas_pressure(hydrogen, c.t, c.pg);
    const double u1 = lte::partition_bc16(1, 1, c.t), u2 = lte::partition_bc16(1, 2, c.t);
    const double saha =
        2 * u2 / u1 * 2.414683040e15 * std::pow(c.t, 1.5) * std::exp(-13.5984 * 11604.51812 / c.t);
    const double y = saha * kBoltzmann * c.t / c.pg;
    const double x = std::sqrt(y / (1 + y));
    const double ne = x * c.pg / ((1 + x) * kBoltzmann * c.t);
    const std::string at = std::to_string(c.t) + " K, " + std::to_string(c.pg) + " dyn/cm2";
    ASSERT_LT(s.h2 / s.density(1, 1), 1e-6) << at;
    ASSERT_LT(s.h_minus / s.density(1, 1), 1e-6) << at;
    // The neglected H2 and H- shift n_e by less than their share; the constants
    // above carry 10 digits.
    EXPECT_NEAR(s.electron_density / ne, 1, 2e-6) << at << ", ionised fraction " << x;
    EXPECT_NEAR(s.density(1, 2) / s.hydrogen_nuclei, x, 2e-6) << at;
  }
}

TEST(FullEquationOfState, ConservesChargeAndNucleiOnTheBundledSolarModel) {
  const Abundances sun = lte::solar_abundances_asplund2009();
  const auto model = bundled_solar_model();
  ASSERT_EQ(model.size(), 41u);
  for (std::size_t d = 0; d < model.size(); ++d) {
    const FullDepthState s = lte::full_state_from_electron_density(sun, model[d].t, model[d].ne);
    EXPECT_EQ(s.electron_density, model[d].ne);
    const Violations v = violations(sun, s);
    // Sums of positive terms: a few ulp per term.
    EXPECT_LT(v.charge, 1e-12) << "depth " << d + 1;
    EXPECT_LT(v.nuclei, 1e-12) << "depth " << d + 1 << ", " << v.where_nuclei;
    EXPECT_LT(v.pressure, 1e-12) << "depth " << d + 1;
    EXPECT_NEAR(s.mass_density / (s.hydrogen_nuclei * sun.mass_per_hydrogen_g()), 1, 1e-15);
  }
}

// On the MARCS models, solved from their gas pressure: the pressure is met,
// charge and nuclei conserved, and solving again from the P_e found gives the
// same state.
TEST(FullEquationOfState, GasPressureSolutionIsConsistent) {
  for (const char* name : {"sun.mod", "giant_t5000_g2.0.mod"}) {
    const auto m = marcs(name);
    const Abundances ab = lte::abundances_from_table(m.log_eps);
    for (std::size_t d = 0; d < m.depths.size(); ++d) {
      const auto& x = m.depths[d];
      const FullDepthState s = lte::full_state_from_gas_pressure(ab, x.t, x.pg);
      const std::string at = std::string(name) + " depth " + std::to_string(d + 1);
      EXPECT_NEAR(s.gas_pressure / x.pg, 1, 1e-12) << at;
      const Violations v = violations(ab, s);
      EXPECT_LT(v.charge, 1e-12) << at;
      EXPECT_LT(v.nuclei, 1e-12) << at << ", " << v.where_nuclei;
      EXPECT_LT(v.pressure, 1e-12) << at;
      const FullDepthState back =
          lte::full_state_from_electron_pressure(ab, x.t, s.electron_pressure);
      EXPECT_NEAR(back.gas_pressure / x.pg, 1, 1e-11) << at;
      EXPECT_NEAR(back.density(26, 2) / s.density(26, 2), 1, 1e-11) << at;
    }
  }
}

// P_e solved from P_g with the models' own abundances (their headers) against
// the P_e the models give. Measured: Sun +0.06 % at the top, within 0.08 %
// down to 6000 K, then falling to -1.35 % at 9930 K; giant within 0.07 % down
// to 6000 K and -0.49 % at 9170 K. Below 6000 K the metals supply the
// electrons and the two equations of state agree; deeper, hydrogen's own
// ionisation takes over. The tolerances round the measured figures up.
// With the Asplund et al. (2009) mixture instead, P_e is 10 % higher at the
// top (more Na, Mg, Al, Fe than the models' Grevesse et al. 2007 mixture).
TEST(FullEquationOfState, ElectronPressureFromGasPressureMatchesTheModel) {
  struct Case {
    const char* name;
    double below_6000K, anywhere;
  };
  const Case cases[] = {{"sun.mod", 0.001, 0.015}, {"giant_t5000_g2.0.mod", 0.001, 0.006}};
  for (const Case& c : cases) {
    const auto m = marcs(c.name);
    const Abundances ab = lte::abundances_from_table(m.log_eps);
    for (std::size_t d = 0; d < m.depths.size(); ++d) {
      const auto& x = m.depths[d];
      const FullDepthState s = lte::full_state_from_gas_pressure(ab, x.t, x.pg);
      const double err = std::abs(s.electron_pressure / x.pe - 1);
      const std::string at = std::string(c.name) + " depth " + std::to_string(d + 1) + ", " +
                             std::to_string(x.t) + " K";
      EXPECT_LT(err, x.t < 6000 ? c.below_6000K : c.anywhere) << at;
    }
  }
}

// The hydrogen species against the partial pressures printed by the models
// (two decimals, so +-0.005 dex of rounding). Measured over both models: H I
// within 0.005 dex, H- within 0.014 dex (its binding energy 0.754195 eV; the
// classic 0.747 eV would be 0.01 dex lower at 4000 K), H2 within 0.023 dex.
// The mass density sits 0.79 % below the models' at every depth: the models'
// mean molecular weight (1.267) is 0.8 % above that of their own X, Y, Z (a
// neutral gas of the header composition has 1.257); ours is the header's.
TEST(FullEquationOfState, HydrogenSpeciesMatchTheModelPartialPressures) {
  for (const char* name : {"sun.mod", "giant_t5000_g2.0.mod"}) {
    const auto m = marcs(name);
    const Abundances ab = lte::abundances_from_table(m.log_eps);
    for (std::size_t d = 0; d < m.depths.size(); ++d) {
      const auto& x = m.depths[d];
      const FullDepthState s = lte::full_state_from_gas_pressure(ab, x.t, x.pg);
      const double kt = kBoltzmann * x.t;
      const std::string at = std::string(name) + " depth " + std::to_string(d + 1);
      EXPECT_NEAR(std::log10(s.density(1, 1) * kt), x.log_p_h1, 0.01) << at;
      EXPECT_NEAR(std::log10(s.h_minus * kt), x.log_p_hminus, 0.02) << at;
      EXPECT_NEAR(std::log10(s.h2 * kt), x.log_p_h2, 0.03) << at;
      EXPECT_LT(s.h2_plus / s.hydrogen_nuclei, 2e-6) << at;
      EXPECT_NEAR(s.mass_density / x.rho, 1 - 0.0079, 0.001) << at;
    }
  }
}

// Fe ionisation against the classic setting at the same T and P_e (the
// bundled solar model solved the classic way). The two Saha equations differ
// only in the partition functions (Barklem & Collet vs Irwin's fits), the
// ionisation energy (7.9025 vs 7.87 eV) and the constants of the decimal form
// (5039.778 and 0.477057 from CODATA vs 5040 and 0.4772): n(Fe II)/n(Fe I) of
// the two must differ by exactly those factors.
TEST(FullEquationOfState,
     IronIonisationDiffersFromTheClassicByIonisationEnergyAndPartitionFunctions) {
  const auto run = lte::testing::solved_run(lte::testing::line_list(6705, 6715));
  const lte::ModelState& ms = run->s;
  const Abundances sun = lte::solar_abundances_asplund2009();
  for (int d = 1; d <= ms.nnn1.ndepth; ++d) {
    const double t = ms.model.temp(d), pe = ms.model.pe(d);
    const lte::SpeciesAtDepth classic = lte::species_at_depth(ms, d, 26);
    const double r_classic = classic.absorbers[1] / classic.absorbers[0];
    const FullDepthState s = lte::full_state_from_electron_pressure(sun, t, pe);
    const double r_full = s.density(26, 2) / s.density(26, 1);
    const double u_ratio = (lte::partition_bc16(26, 2, t) / lte::partition_bc16(26, 1, t)) /
                           (lte::part(t, 26, 2) / lte::part(t, 26, 1));
    const double log_constants =
        (-0.4770565856 + double(0.4772f)) - (5039.778185 * 7.9025 - 5040 * double(7.87f)) / t;
    const double predicted = u_ratio * std::pow(10.0, log_constants);
    EXPECT_NEAR(r_full / r_classic / predicted, 1, 1e-8) << "depth " << d << ", " << t << " K";
  }
}

TEST(FullEquationOfState, HydrogenLevelsFollowBoltzmann) {
  const Abundances sun = lte::solar_abundances_asplund2009();
  for (double t : {4500.0, 6000.0, 9500.0}) {
    const FullDepthState s = lte::full_state_from_electron_pressure(sun, t, 10.0);
    const double n_h1 = s.density(1, 1);
    double sum = 0;
    for (int n = 1; n <= 5; ++n) {
      // g_n = 2 n^2, E_n = 13.5984 eV (1 - 1/n^2), k = 8.617333262e-5 eV/K.
      const double boltzmann =
          2.0 * n * n * std::exp(-13.5984 * (1 - 1.0 / (n * n)) / (8.617333262e-5 * t));
      EXPECT_NEAR(s.h_level[n] / n_h1, boltzmann / lte::partition_bc16(1, 1, t), 1e-9 * boltzmann)
          << t << " K, n = " << n;
      sum += s.h_level[n];
    }
    // Levels 1-5 hold all but the n >= 6 population (2e-5 of it at 9500 K),
    // to within the 6 digits of the tabulated U(H I) (2.00000 at 4500 K).
    EXPECT_LT(sum, n_h1 * (1 + 5e-6)) << t << " K";
    EXPECT_GT(sum, n_h1 * (1 - 1e-4)) << t << " K";
  }
}

TEST(FullEquationOfState, ReportsPartitionFunctionsAndAbsentElements) {
  const Abundances sun = lte::solar_abundances_asplund2009();
  const FullDepthState s = lte::full_state_from_electron_pressure(sun, 5777, 30);
  for (int z = 1; z <= kMaxZ; ++z)
    for (int st = 1; st <= 3; ++st) {
      if (z == 1 && st == 3) continue;
      EXPECT_EQ(s.partition(z, st), lte::partition_bc16(z, st, 5777)) << z << " stage " << st;
    }
  EXPECT_EQ(s.partition(1, 3), 1.0);
  EXPECT_EQ(s.density(1, 3), 0.0);
  for (int st = 1; st <= 3; ++st) EXPECT_EQ(s.density(43, st), 0.0);  // Tc
  EXPECT_GT(s.density(3, 1), 0.0);                                    // Li I
  EXPECT_EQ(s.number_density[0].size(), static_cast<std::size_t>(kMaxZ + 1));
}

TEST(FullEquationOfState, RefusesUnphysicalInput) {
  const Abundances sun = lte::solar_abundances_asplund2009();
  EXPECT_THROW(lte::full_state_from_electron_pressure(sun, 0, 10), lte::InputError);
  EXPECT_THROW(lte::full_state_from_electron_pressure(sun, -5000, 10), lte::InputError);
  EXPECT_THROW(lte::full_state_from_electron_pressure(sun, 5000, 0), lte::InputError);
  EXPECT_THROW(lte::full_state_from_electron_density(sun, 5000, std::nan("")), lte::InputError);
  EXPECT_THROW(lte::full_state_from_gas_pressure(sun, 5000, -1), lte::InputError);
  EXPECT_THROW(lte::full_state_from_gas_pressure(sun, INFINITY, 1e5), lte::InputError);
  // A gas far too cold for any Saha factor to be representable.
  EXPECT_THROW(lte::full_state_from_electron_pressure(sun, 100, 1e-3), lte::InputError);
}

}  // namespace
