// Equation of state: conservation of nuclei and charge, the
// electron density it writes back, the abundance groups it takes once from
// the converted element table, and independence of earlier calls.
#include "atmosphere/equation_of_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "test_support.h"

namespace {

using lte::Run;
using lte::testing::line_list;
using lte::testing::solar_model_text;
using lte::testing::solved_run;

// Depths of the bundled solar model from the top (log tau5 = -4) through
// tau5 ~ 1 (depth 30, log tau5 = -0.0125) to the bottom (log tau5 = 1.5).
constexpr int kDepths[] = {1, 11, 21, 30, 35, 41};

std::unique_ptr<Run> solar() { return solved_run(line_list(6705, 6715)); }

// 82 "(i3,f7.2)" offset records, all zero except the one given.
std::string offsets_with(int z_changed, double offset) {
  std::string t;
  char buf[16];
  for (int z = 1; z <= 82; ++z) {
    std::snprintf(buf, sizeof buf, "%3d%7.2f\n", z, z == z_changed ? offset : 0.0);
    t += buf;
  }
  return t;
}

// Every value the equation of state writes for depth d.
struct DepthOutputs {
  double hpop[5], hplus, hnuc, cpop, napop, alpop, h2pop, rho, ne;
};

DepthOutputs outputs(const Run& run, int d) {
  const lte::ModelState& s = run.s;
  DepthOutputs o{};
  for (int n = 1; n <= 5; ++n) o.hpop[n - 1] = s.popul.hpop(n, d);
  o.hplus = s.popul.hplus(d);
  o.hnuc = s.popul.hnuc(d);
  o.cpop = s.popul.cpop(d);
  o.napop = s.popul.napop(d);
  o.alpop = s.popul.alpop(d);
  o.h2pop = s.popul.h2pop(d);
  o.rho = s.opac.rho(d);
  o.ne = s.model.ne(d);
  return o;
}

void expect_identical(const DepthOutputs& a, const DepthOutputs& b, int d) {
  for (int n = 0; n < 5; ++n)
    EXPECT_EQ(a.hpop[n], b.hpop[n]) << "depth " << d << " level " << n + 1;
  EXPECT_EQ(a.hplus, b.hplus) << "depth " << d;
  EXPECT_EQ(a.hnuc, b.hnuc) << "depth " << d;
  EXPECT_EQ(a.cpop, b.cpop) << "depth " << d;
  EXPECT_EQ(a.napop, b.napop) << "depth " << d;
  EXPECT_EQ(a.alpop, b.alpop) << "depth " << d;
  EXPECT_EQ(a.h2pop, b.h2pop) << "depth " << d;
  EXPECT_EQ(a.rho, b.rho) << "depth " << d;
  EXPECT_EQ(a.ne, b.ne) << "depth " << d;
}

TEST(EquationOfState, NucleiAreConservedAndF1TimesYIsOne) {
  auto run = solar();
  for (int d : kDepths) {
    const lte::EosFractions f = lte::state_fractions(run->s, run->eos, d);
    EXPECT_GT(f.f1, 0) << "depth " << d;
    EXPECT_GT(f.fze, 0) << "depth " << d;
    EXPECT_NEAR(f.f1 + f.f2 + f.f3 + 2 * f.f4 + 2 * f.f5, 1.0, 1e-12) << "depth " << d;
    EXPECT_NEAR(f.f1 * f.y, 1.0, 1e-12) << "depth " << d;
  }
}

TEST(EquationOfState, ChargeAndMoleculeBalanceHold) {
  auto run = solar();
  for (int d : kDepths) {
    const lte::EosFractions f = lte::state_fractions(run->s, run->eos, d);
    // fze is the electron supply; f2 = g2 f1 etc. are checked through the
    // stored densities: protons and neutral levels 1..5 share the factor hnum.
    const double hnum = run->s.popul.hnuc(d) / f.y;
    EXPECT_NEAR(run->s.popul.hplus(d) / (hnum * f.f2 / f.f1), 1.0, 1e-12) << "depth " << d;
    // The electrons per nucleus times the nuclei give the stored ne.
    EXPECT_NEAR(f.fze * run->s.popul.hnuc(d) / run->s.model.ne(d), 1.0, 1e-14) << "depth " << d;
  }
}

TEST(EquationOfState, NewElectronDensityIsPeOverXkT) {
  auto run = solar();
  const lte::ModelState& s = run->s;
  for (int d = 1; d <= s.nnn1.ndepth; ++d) {
    // xk is the single-precision constant 1.38054e-16f, as every built-in
    // constant (it differs from the decimal by 3e-8 relative).
    const double expect = s.model.pe(d) / (1.38054e-16f * s.model.temp(d));
    EXPECT_NEAR(s.model.ne(d) / expect, 1.0, 1e-12) << "depth " << d;
  }
  // Against the model file: the value read (log10 ne = 13.8414 at depth 30)
  // times the ratio of the driver's constant 1.38066e-16 to xk.
  const double read = std::pow(10.0, 13.8414);
  EXPECT_NEAR(s.model.ne(30) / (read * (static_cast<double>(1.38066e-16f) / 1.38054e-16f)), 1.0,
              1e-12);
  EXPECT_NEAR(s.model.ne(30) / read, 1.0 + 0.00012 / 1.38054, 1e-7);
}

TEST(EquationOfState, DensitiesAreConsistent) {
  auto run = solar();
  const lte::ModelState& s = run->s;
  for (int d : kDepths) {
    // rho = yy * yhnum in exact arithmetic, yy = xmu * 1.67333e-24.
    double xmu = run->eos.as(1);
    for (int j = 2; j <= lte::kNelem; ++j) xmu += run->eos.alfa(j) * run->eos.as(j);
    xmu /= run->eos.as(1);
    EXPECT_NEAR(s.opac.rho(d) / (xmu * 1.67333e-24f * s.popul.hnuc(d)), 1.0, 1e-12) << d;
    // Mean mass per hydrogen nucleus, in units of the H atom: about 1.4 for
    // a helium number ratio of 0.15 and solar metals.
    EXPECT_GT(xmu, 1.5);
    EXPECT_LT(xmu, 1.7);
    // Hydrogen of a solar photosphere is almost all neutral atoms in the
    // ground level (n = 2 lies 10.2 eV up: < 2e-5 of n = 1 below 9600 K).
    EXPECT_GT(s.popul.hpop(1, d), 0.99 * (s.popul.hnuc(d) - s.popul.hplus(d))) << d;
    EXPECT_GT(s.popul.hpop(1, d), 1e4 * s.popul.hpop(2, d)) << d;
    EXPECT_GT(s.popul.hplus(d), 0);
    EXPECT_GT(s.popul.h2pop(d), 0);
  }
}

TEST(EquationOfState, CarbonOffsetChangesCarbonOnly) {
  auto base = solar();
  auto more_carbon = solved_run(line_list(6705, 6715), solar_model_text(), offsets_with(6, 0.30));
  EXPECT_EQ(more_carbon->eos.alfa(3), std::pow(10.0, (static_cast<double>(8.69f) + 0.3) - 12));
  const double alfa_ratio = more_carbon->eos.alfa(3) / base->eos.alfa(3);
  EXPECT_NEAR(alfa_ratio, std::pow(10.0, 0.3), 1e-12);
  for (int d : kDepths) {
    const DepthOutputs a = outputs(*base, d);
    const DepthOutputs b = outputs(*more_carbon, d);
    EXPECT_NE(a.cpop, b.cpop) << "depth " << d;
    // The ionised fraction of carbon depends on T and Pe only; the extra
    // electrons carbon gives lower the nuclei per unit volume at fixed Pe
    // (by up to a few per cent in the photosphere, where metals supply the
    // electrons).
    EXPECT_NEAR(b.cpop / a.cpop / (alfa_ratio * (b.hnuc / a.hnuc)), 1.0, 1e-12) << "depth " << d;
    EXPECT_LT(b.hnuc, a.hnuc) << "depth " << d;
    EXPECT_GT(b.cpop / a.cpop, 1.8) << "depth " << d;
    EXPECT_LT(b.cpop / a.cpop, alfa_ratio) << "depth " << d;
    EXPECT_NE(a.rho, b.rho) << "depth " << d;  // xmu and the nuclei carry the carbon
  }
}

TEST(EquationOfState, HeliumAndPotassiumOffsetsChangeNothing) {
  auto base = solar();
  auto helium = solved_run(line_list(6705, 6715), solar_model_text(), offsets_with(2, 1.50));
  auto potassium = solved_run(line_list(6705, 6715), solar_model_text(), offsets_with(19, -2.00));
  for (const auto* other : {helium.get(), potassium.get()}) {
    for (int j = 1; j <= lte::kNelem; ++j) {
      EXPECT_EQ(other->eos.alfa(j), base->eos.alfa(j)) << "group " << j;
      EXPECT_EQ(other->eos.chi0(j), base->eos.chi0(j)) << "group " << j;
      EXPECT_EQ(other->eos.as(j), base->eos.as(j)) << "group " << j;
    }
    for (int d = 1; d <= base->s.nnn1.ndepth; ++d)
      expect_identical(outputs(*base, d), outputs(*other, d), d);
  }
  // The offsets did reach the element table.
  EXPECT_NE(helium->s.elem2.abund(2), base->s.elem2.abund(2));
  EXPECT_NE(potassium->s.elem2.abund(19), base->s.elem2.abund(19));
}

TEST(EquationOfState, RepeatedCallForOneDepthIsIdentical) {
  auto run = solar();
  for (int d : kDepths) {
    const DepthOutputs first = outputs(*run, d);
    lte::state(run->s, run->eos, d, run->s.popul.hnuc(d));
    expect_identical(first, outputs(*run, d), d);
    // Another depth in between changes nothing either.
    lte::state(run->s, run->eos, d == 1 ? 41 : 1, run->s.popul.hnuc(d == 1 ? 41 : 1));
    lte::state(run->s, run->eos, d, run->s.popul.hnuc(d));
    expect_identical(first, outputs(*run, d), d);
  }
}

TEST(EquationOfState, FirstCallFillsGroupsFromConvertedAbundances) {
  auto run = solar();
  const lte::EosState& eos = run->eos;
  EXPECT_EQ(eos.yn, 10.0);
  // Iron: 10^(7.67 - 12) as a number ratio, the copy of abund(26).
  EXPECT_EQ(eos.alfa(14), run->s.elem2.abund(26));
  EXPECT_EQ(eos.alfa(14), std::pow(10.0, 7.67f - 12.0));
  EXPECT_NEAR(eos.alfa(14) / std::pow(10.0, 7.67 - 12), 1.0, 1e-6);
  EXPECT_EQ(eos.chi0(14), 7.87f);
  EXPECT_EQ(eos.as(14), 55.85f);
  // Fixed groups: H, He, K (the table rows are placeholders).
  EXPECT_EQ(eos.alfa(1), 1.0);
  EXPECT_EQ(eos.chi0(1), 13.595f);
  EXPECT_EQ(eos.as(1), 1.008f);
  EXPECT_EQ(eos.alfa(2), 0.15f);
  EXPECT_EQ(eos.chi0(2), 24.581f);
  EXPECT_EQ(eos.as(2), 4.003f);
  EXPECT_EQ(eos.alfa(11), 5e-08f);
  EXPECT_EQ(eos.chi0(11), 4.339f);
  EXPECT_EQ(eos.as(11), 39.098f);
  // Copied groups.
  const int z_of_group[] = {0, 0, 6, 7, 8, 11, 12, 13, 14, 16, 0, 20, 24, 26};
  for (int j = 1; j <= lte::kNelem; ++j) {
    const int z = z_of_group[j - 1];
    if (z == 0) continue;
    EXPECT_EQ(eos.alfa(j), run->s.elem2.abund(z)) << "group " << j;
    EXPECT_EQ(eos.chi0(j), run->s.elem2.chi1(z)) << "group " << j;
    EXPECT_EQ(eos.as(j), run->s.elem2.amass(z)) << "group " << j;
  }
}

TEST(EquationOfState, GroupsAreNotRefilledAfterTheFirstCall) {
  auto run = solar();
  const DepthOutputs before = outputs(*run, 30);
  const double alfa14 = run->eos.alfa(14);
  run->s.elem2.abund(26) = 1e-2;  // a later change of the table is not seen
  lte::state(run->s, run->eos, 30, run->s.popul.hnuc(30));
  EXPECT_EQ(run->eos.alfa(14), alfa14);
  expect_identical(before, outputs(*run, 30), 30);
  // A fresh state object takes the table as it is now.
  lte::EosState fresh;
  lte::state(run->s, fresh, 30, run->s.popul.hnuc(30));
  EXPECT_EQ(fresh.alfa(14), 1e-2);
  // Iron is a major electron donor: the nuclei per electron change (ne does
  // not, being Pe / (xk T) in exact arithmetic).
  EXPECT_NE(run->s.popul.hnuc(30), before.hnuc);
}

}  // namespace
