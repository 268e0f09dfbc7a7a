// The full setting's element table and abundances: the compiled table is the
// data file, the solar mixture has the published mass fractions, and [M/H],
// [alpha/M], offsets and explicit tables change exactly the elements they name.
#include "atmosphere/periodic_table.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "atmosphere/abundances.h"
#include "core/errors.h"
#include "test_support.h"

namespace {

using lte::Abundances;
using lte::element;
using lte::kAbsentAbundance;
using lte::kMaxZ;

// Every row of data/atomic/elements.txt, read as the C++ library reads a
// decimal, must be the compiled row: same symbol, same doubles.
TEST(PeriodicTable, IsTheDataFile) {
  std::ifstream in(lte::testing::source_path("data/atomic/elements.txt"));
  ASSERT_TRUE(in);
  int rows = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    int z;
    std::string symbol, mass, ie[3], logeps;
    f >> z >> symbol >> mass >> ie[0] >> ie[1] >> ie[2] >> logeps;
    ASSERT_TRUE(f) << line;
    const lte::ElementData& e = element(z);
    EXPECT_EQ(e.z, z);
    EXPECT_EQ(e.symbol, symbol);
    EXPECT_EQ(e.mass_u, std::strtod(mass.c_str(), nullptr)) << symbol;
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(e.ionisation_ev[i], std::strtod(ie[i].c_str(), nullptr))
          << symbol << " IE" << i + 1;
    if (logeps == "-5.00")
      EXPECT_EQ(e.solar_log_eps, kAbsentAbundance) << symbol;
    else
      EXPECT_EQ(e.solar_log_eps, std::strtod(logeps.c_str(), nullptr)) << symbol;
    ++rows;
  }
  EXPECT_EQ(rows, kMaxZ);
}

TEST(PeriodicTable, HoldsTheReferenceValues) {
  // Fe: NIST ionisation energies as compiled by Barklem & Collet 2016;
  // A(Fe) = 7.50 (Asplund et al. 2009).
  EXPECT_EQ(element(26).symbol, "Fe");
  EXPECT_EQ(element(26).ionisation_ev[0], 7.9025);
  EXPECT_EQ(element(26).ionisation_ev[1], 16.199);
  EXPECT_EQ(element(26).ionisation_ev[2], 30.651);
  EXPECT_EQ(element(26).solar_log_eps, 7.50);
  EXPECT_EQ(element(3).solar_log_eps, 1.05);  // photospheric Li
  // Stages that do not exist.
  EXPECT_EQ(element(1).ionisation_ev[1], lte::kNoIonisation);
  EXPECT_EQ(element(2).ionisation_ev[2], lte::kNoIonisation);
  EXPECT_GT(element(2).ionisation_ev[1], 0);
  // Elements without a solar value.
  for (int z : {43, 61, 84, 85, 86, 87, 88, 89, 91})
    EXPECT_EQ(element(z).solar_log_eps, kAbsentAbundance) << element(z).symbol;
  EXPECT_THROW(element(0), std::out_of_range);
  EXPECT_THROW(element(93), std::out_of_range);
}

TEST(PeriodicTable, SymbolsNameTheirAtomicNumbers) {
  for (int z = 1; z <= kMaxZ; ++z) EXPECT_EQ(lte::atomic_number(element(z).symbol), z);
  EXPECT_EQ(lte::atomic_number("Xx"), 0);
  EXPECT_EQ(lte::atomic_number("fe"), 0);
}

// Asplund et al. 2009, Table 4, present-day photosphere: X = 0.7381,
// Y = 0.2485, Z/X = 0.0181. Rounding A(He) to 0.01 dex moves Y by 0.003 and
// Z/X is given to 3 digits: the tolerances.
TEST(Abundances, SolarMixtureHasThePublishedMassFractions) {
  const Abundances a = lte::solar_abundances_asplund2009();
  const double m_u = 1.66053906660e-24;
  const double mass = a.mass_per_hydrogen_g();
  const double x = element(1).mass_u * m_u / mass;
  const double y = a.per_hydrogen(2) * element(2).mass_u * m_u / mass;
  EXPECT_NEAR(x, 0.7381, 0.003);
  EXPECT_NEAR(y, 0.2485, 0.003);
  EXPECT_NEAR((1 - x - y) / x, 0.0181, 0.0005);

  EXPECT_EQ(a.per_hydrogen(1), 1.0);
  EXPECT_NEAR(a.per_hydrogen(26), 3.16227766e-5, 1e-13);
  EXPECT_EQ(a.per_hydrogen(43), 0.0);  // Tc absent
  double sum = 0;
  for (int z = 1; z <= kMaxZ; ++z) sum += a.per_nucleus(z);
  EXPECT_NEAR(sum, 1.0, 1e-15);
  EXPECT_NEAR(a.nuclei_per_hydrogen(), 1 / a.per_nucleus(1), 1e-15);
}

TEST(Abundances, ChangesMoveExactlyTheElementsTheyName) {
  const Abundances sun = lte::solar_abundances_asplund2009();
  struct Case {
    const char* why;
    lte::AbundanceChanges changes;
    int z;
    double expected_shift;  // dex
  };
  const std::vector<Case> cases = {
      {"[M/H] leaves H", {-1.0, 0, {}}, 1, 0.0},
      {"[M/H] leaves He", {-1.0, 0, {}}, 2, 0.0},
      {"[M/H] moves Li (heavier than He)", {-1.0, 0, {}}, 3, -1.0},
      {"[M/H] moves Fe", {-1.0, 0, {}}, 26, -1.0},
      {"[M/H] moves U", {-1.0, 0, {}}, 92, -1.0},
      {"[alpha/M] moves O", {-1.0, 0.4, {}}, 8, -0.6},
      {"[alpha/M] moves Ne", {0, 0.4, {}}, 10, 0.4},
      {"[alpha/M] moves Mg", {0, 0.4, {}}, 12, 0.4},
      {"[alpha/M] moves Si", {0, 0.4, {}}, 14, 0.4},
      {"[alpha/M] moves S", {0, 0.4, {}}, 16, 0.4},
      {"[alpha/M] moves Ar", {0, 0.4, {}}, 18, 0.4},
      {"[alpha/M] moves Ca", {0, 0.4, {}}, 20, 0.4},
      {"[alpha/M] moves Ti", {0, 0.4, {}}, 22, 0.4},
      {"[alpha/M] leaves C", {0, 0.4, {}}, 6, 0.0},
      {"[alpha/M] leaves Fe", {-0.5, 0.4, {}}, 26, -0.5},
      {"[alpha/M] leaves He", {0, 0.4, {}}, 2, 0.0},
      {"offset after both", {-0.5, 0.4, {{12, 0.25}}}, 12, 0.15},
      {"offset of Li alone", {0, 0, {{3, 2.2}}}, 3, 2.2},
      {"offset leaves its neighbour", {0, 0, {{3, 2.2}}}, 4, 0.0},
      {"two offsets add", {0, 0, {{26, 0.1}, {26, 0.05}}}, 26, 0.15},
  };
  for (const Case& c : cases) {
    const Abundances a = lte::changed_abundances(sun, c.changes);
    EXPECT_NEAR(a.log_eps(c.z) - sun.log_eps(c.z), c.expected_shift, 1e-12) << c.why;
  }
  // An absent element stays absent whatever is added.
  const Abundances a = lte::changed_abundances(sun, {0.5, 0.4, {{43, 1.0}}});
  EXPECT_FALSE(a.present(43));
  EXPECT_EQ(a.per_hydrogen(43), 0.0);
}

TEST(Abundances, MeanMassPerHydrogenFollowsTheComposition) {
  // Pure hydrogen: one H atom per H nucleus. Adding helium at He/H = 0.1 adds
  // 0.1 helium masses.
  std::array<double, kMaxZ + 1> t;
  t.fill(kAbsentAbundance);
  t[1] = 12.0;
  const Abundances h(t);
  const double m_h = element(1).mass_u * 1.66053906660e-24;
  EXPECT_NEAR(h.mass_per_hydrogen_g() / m_h, 1.0, 1e-15);
  t[2] = 11.0;
  const Abundances he(t);
  EXPECT_NEAR(he.mass_per_hydrogen_g() / m_h, 1 + 0.1 * element(2).mass_u / element(1).mass_u,
              1e-14);
  EXPECT_NEAR(he.per_nucleus(2), 0.1 / 1.1, 1e-15);
}

TEST(Abundances, FromAnExplicitTable) {
  // The header of the bundled MARCS solar model: 92 values, -99.00 absent.
  std::vector<double> marcs(kMaxZ, 1.0);
  marcs[0] = 12.00;
  marcs[1] = 10.93;
  marcs[25] = 7.45;
  marcs[42] = -99.00;  // Tc
  const Abundances a = lte::abundances_from_table(marcs);
  EXPECT_EQ(a.log_eps(26), 7.45);
  EXPECT_FALSE(a.present(43));
  EXPECT_NEAR(a.per_hydrogen(26), std::pow(10.0, 7.45 - 12), 1e-15);

  // Hydrogen not at 12: ratios are still to hydrogen.
  std::vector<double> shifted = marcs;
  shifted[0] = 11.5;
  EXPECT_NEAR(lte::abundances_from_table(shifted).per_hydrogen(26), std::pow(10.0, 7.45 - 11.5),
              1e-15);
}

TEST(Abundances, RefusesMalformedInput) {
  std::vector<double> ok(kMaxZ, 5.0);
  ok[0] = 12;
  std::vector<double> short_table(ok.begin(), ok.end() - 1);
  std::vector<double> nan = ok;
  nan[25] = std::nan("");
  std::vector<double> no_h = ok;
  no_h[0] = -99;
  EXPECT_NO_THROW(lte::abundances_from_table(ok));
  EXPECT_THROW(lte::abundances_from_table(short_table), lte::InputError);
  EXPECT_THROW(lte::abundances_from_table(nan), lte::InputError);
  EXPECT_THROW(lte::abundances_from_table(no_h), lte::InputError);

  const Abundances sun = lte::solar_abundances_asplund2009();
  EXPECT_THROW(lte::changed_abundances(sun, {0, 0, {{93, 0.1}}}), lte::InputError);
  EXPECT_THROW(lte::changed_abundances(sun, {0, 0, {{0, 0.1}}}), lte::InputError);
  EXPECT_THROW(lte::changed_abundances(sun, {std::nan(""), 0, {}}), lte::InputError);
  EXPECT_THROW(lte::changed_abundances(sun, {0, 0, {{26, INFINITY}}}), lte::InputError);
  EXPECT_THROW(sun.with_log_eps(93, 1.0), lte::InputError);
  try {
    lte::abundances_from_table(nan);
  } catch (const lte::InputError& e) {
    EXPECT_NE(std::string(e.what()).find("Fe (Z = 26)"), std::string::npos) << e.what();
  }
}

TEST(Abundances, WithOneValueReplaced) {
  const Abundances sun = lte::solar_abundances_asplund2009();
  const Abundances li = sun.with_log_eps(3, 3.26);
  EXPECT_EQ(li.log_eps(3), 3.26);
  EXPECT_EQ(li.log_eps(26), sun.log_eps(26));
  EXPECT_FALSE(sun.with_log_eps(3, kAbsentAbundance).present(3));
}

}  // namespace
