// Line absorption coefficient: damping by mode, the hydrogenic approximations
// for missing Stark and van der Waals constants, the ionisation balance of an
// ionised line, and the reuse of the per-(depth, line) set-up between calls.
#include "lines/line_opacity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "lines/voigt.h"
#include "test_support.h"

namespace {

using lte::line_setup;
using lte::opline;
using lte::OplineState;
using lte::testing::line_list;
using lte::testing::line_record;
using lte::testing::solved_run;

constexpr int kMid = 30;  // a depth near optical depth unity in the solar model

// Iron lines at 5005 A from a 2 eV level, log gf -1, on the solar model:
// 1 Fe I without damping constants (mode 1), 2 Fe II without them,
// 3 Fe I with radiative, Stark and van der Waals constants (mode 3),
// 4 Ca I at another wavelength (mode 3).
std::unique_ptr<lte::Run> iron_run() {
  return solved_run(line_list(5000, 5010,
                              line_record(26.00, 5005.0, 2.0, -1.0) +
                                  line_record(26.01, 5005.0, 2.0, -1.0) +
                                  line_record(26.00, 5005.0, 2.0, -1.0, 8.0, -5.5, -7.5) +
                                  line_record(20.00, 5008.0, 1.5, -0.5, 7.9, -5.0, -7.6)));
}

TEST(LineOpacity, ModeOneDampingIsTenTimesRadiativeWithoutStarkOrVanDerWaals) {
  auto run = iron_run();
  lte::ModelState& s = run->s;
  ASSERT_EQ(s.lin2.idamp(1), 1);
  const double mode1 = line_setup(s, kMid, 1).aa;
  // Strong Stark and van der Waals constants must not enter mode 1.
  s.lin1.gstark(1) = 1e-2;
  s.lin1.gvdw(1) = 1e-5;
  EXPECT_EQ(line_setup(s, kMid, 1).aa, mode1);
  // Mode 3 with zero collisional constants is the radiative damping alone.
  s.lin2.idamp(1) = 3;
  s.lin1.gstark(1) = 0;
  s.lin1.gvdw(1) = 0;
  EXPECT_DOUBLE_EQ(mode1, 10 * line_setup(s, kMid, 1).aa);
}

// A Stark or van der Waals constant of exactly 1.0 (log 0 in the line list:
// missing) is replaced by the hydrogenic estimate from the effective principal
// quantum number of the upper level, zksi = Z_eff^2 * 13.595 eV / E_up with
// Z_eff^2 = 1 for a neutral and 4 for a singly ionised absorber. With the
// other collisional constant and the radiative one set to zero, the damping
// equals that of the estimate given explicitly.
TEST(LineOpacity, MissingStarkOrVanDerWaalsConstantUsesTheHydrogenicEstimate) {
  struct Case {
    int line;  // 1 neutral, 2 singly ionised
    bool stark;
  };
  for (const Case c : {Case{1, true}, Case{1, false}, Case{2, true}, Case{2, false}}) {
    auto run = iron_run();
    lte::ModelState& s = run->s;
    const int k = c.line;
    s.lin2.idamp(k) = 3;
    s.lin1.grad(k) = 0;
    const double zeff2 = c.line == 1 ? 1 : 4;
    const double e_up = 2.0 + 12398.5 / 5005.0;  // lower level + photon energy, eV
    const double zksi = zeff2 * 13.595 / e_up;
    const double estimate = c.stark ? std::pow(zksi, 2.5) * 1e-8 : std::pow(zksi, 0.8) * 6.5e-9;
    double& missing = c.stark ? s.lin1.gstark(k) : s.lin1.gvdw(k);
    (c.stark ? s.lin1.gvdw(k) : s.lin1.gstark(k)) = 0;
    missing = 1.0;
    const double approximated = line_setup(s, kMid, k).aa;
    missing = estimate;
    const double explicit_value = line_setup(s, kMid, k).aa;
    // The constants are held in single precision: agreement to 1e-7.
    EXPECT_NEAR(approximated / explicit_value, 1.0, 1e-7)
        << (c.stark ? "Stark" : "van der Waals") << ", line " << k;
  }
}

// For two lines of one element at the same wavelength, level energy and gf,
// the ionised line over the neutral one is N(II)/U(II) over N(I)/U(I); by the
// Saha equation that is 2 T^2.5 10^(-0.4772 - 5040 chi1 / T) / Pe, free of
// the partition functions. Using U(I) or the neutral fraction for the
// ionised line breaks the ratio.
TEST(LineOpacity, IonisedLineCountsSinglyIonisedAtomsInTheirOwnPartitionFunction) {
  auto run = iron_run();
  const lte::ModelState& s = run->s;
  const double chi1 = s.elem2.chi1(26);
  for (int d = 1; d <= s.nnn1.ndepth; d += 5) {
    const double t = s.model.temp(d);
    const double saha =
        2 * std::pow(t, 2.5) * std::pow(10.0, -0.4772 - 5040 * chi1 / t) / s.model.pe(d);
    EXPECT_NEAR(line_setup(s, d, 2).xk / line_setup(s, d, 1).xk / saha, 1.0, 1e-8) << "depth " << d;
  }
}

// At one depth and line only the Voigt function changes from call to call;
// the Doppler width is written to the caller's holder by the call that sets
// the line up and read back from it by every later call.
TEST(LineOpacity, RepeatedCallsReuseTheSetupAndReadTheDopplerWidthBack) {
  auto run = iron_run();
  const lte::ModelState& s = run->s;
  const int k = 4;
  const lte::LineSetup setup = line_setup(s, kMid, k);
  ASSERT_GT(setup.aa, 0);
  OplineState st;
  double holder = 0;
  const double centre = opline(s, st, kMid, k, 0.0, holder);
  EXPECT_EQ(holder, setup.dopplr);
  EXPECT_DOUBLE_EQ(centre, setup.xk * lte::voigt(setup.aa, 0));

  holder = 2 * setup.dopplr;  // a later call must neither rewrite nor ignore it
  for (double dlam : {0.0, 0.01, 0.05, 0.3, 2.0}) {
    const double h = lte::voigt(setup.aa, dlam / holder) / lte::voigt(setup.aa, 0);
    EXPECT_DOUBLE_EQ(opline(s, st, kMid, k, dlam, holder), centre * h) << "dlam " << dlam;
    EXPECT_EQ(holder, 2 * setup.dopplr);
  }
}

// Whenever the depth or the line differs from the previous call, the set-up
// is redone: each call in a sequence gives what a first call would give.
TEST(LineOpacity, ChangeOfLineOrDepthRecomputes) {
  auto run = iron_run();
  const lte::ModelState& s = run->s;
  const std::pair<int, int> calls[] = {{kMid, 3}, {kMid, 4}, {kMid, 3}, {kMid - 9, 3},
                                       {kMid, 3}, {kMid, 1}, {kMid, 2}};
  OplineState st;
  double holder = 0;
  for (auto [d, k] : calls) {
    OplineState fresh;
    double fresh_holder = 0;
    const double expected = opline(s, fresh, d, k, 0.02, fresh_holder);
    EXPECT_EQ(opline(s, st, d, k, 0.02, holder), expected) << "depth " << d << " line " << k;
    EXPECT_EQ(holder, fresh_holder);
  }
}

TEST(LineOpacity, UndampedLineCentreIsTheCentreCoefficient) {
  auto run = iron_run();
  lte::ModelState& s = run->s;
  s.lin1.grad(1) = 0;  // mode 1: no damping at all
  const lte::LineSetup setup = line_setup(s, kMid, 1);
  EXPECT_EQ(setup.aa, 0);
  OplineState st;
  double holder = 0;
  EXPECT_EQ(opline(s, st, kMid, 1, 0.0, holder), setup.xk);
  EXPECT_GT(setup.xk, 0);
}

}  // namespace
