// Continuous opacity and its sources: the band edges and thresholds of
// every source on both sides, the reuse of the values kept per frequency,
// the assembly and its scattering flag, and checks against independent
// physics (H- photodetachment, hydrogen photoionisation, the solar continuum).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>

#include "continuum/carbon_metals.h"
#include "continuum/continuous_opacity.h"
#include "continuum/h2_plus.h"
#include "continuum/hydrogen.h"
#include "continuum/negative_hydrogen.h"
#include "test_support.h"

namespace {

using namespace lte;
using lte::testing::line_list;
using lte::testing::solved_run;

// Neighbouring doubles on either side of a value, used to test a band edge one rounding step above
// and below it. down steps towards zero, so it gives the smaller neighbour for positive x, as the
// frequencies here are.
double up(double x) { return std::nextafter(x, std::numeric_limits<double>::infinity()); }
double down(double x) { return std::nextafter(x, 0.0); }

// A frequency nu with c / nu == target exactly (c and target the
// single-precision constants of the source); 0 when no double gives it.
double frequency_giving(double c, double target) {
  // The rounded quotient c / target need not give target back when c is divided by it again, so
  // the search below walks outwards from it.
  const double guess = c / target;
  double lo = guess, hi = guess;
  for (int i = 0; i < 64; ++i) {
    // The first hit is returned. Several neighbouring doubles can give the same quotient, so the
    // result is not necessarily the lowest or highest of them.
    if (c / lo == target) return lo;
    if (c / hi == target) return hi;
    lo = down(lo);
    hi = up(hi);
  }
  // Zero cannot be a real result, so callers assert that the frequency is not 0 before they use
  // it.
  return 0;
}

// ---------------------------------------------------------------- abhyd

// The hydrogen cross-section written out with an empty bound-free sum.
double abhyd_without_bf(double t, double nu) {
  // The constants keep their f suffix and the operations their order: the result is compared with
  // EXPECT_EQ, and a double constant or a regrouped product could change the last bits.
  const double u1 = 157786.45f / t;
  // Binding energies go as 1 / n^2, so u1 / 100 is that of level 10 over kT, where the integral
  // that stands for the high levels begins.
  const double u10 = u1 / 100;
  const double ehkt = std::exp(-(nu * (4.799275e-11f / t)));
  // Wavelength in micrometres, from the speed of light in micrometres per second.
  const double w = 2.9979e14f / nu;
  double g2 = 1;
  if (w - 0.545f >= 0) {
    const double aa = 3.729863e-6f * t + 1.084f;
    const double bb = 5.279343e-6f * t + 0.00161f;
    const double cc =
        (((1.13162e-18f * t - 6.11302e-14f) * t + 1.115107e-9f) * t - 7.715657e-6f) * t + 0.0192f;
    // At T = 6000 and w = 0.545: aa = 1.1064, bb = 0.0333 and cc = 0.0013, so g2 is about 1.124.
    // Below 0.545 it stays at 1.
    g2 = aa + w * (bb - cc * w);
  }
  // exp(u10) - 1 is the integral over the levels from 10 up; g2 is the free-free part.
  const double ff = (((std::exp(u10) - 1) + g2) / 2) / u1;
  // The 0 stands for the empty sum over single levels. The factor 1 - ehkt is stimulated emission,
  // and w cubed gives the fall with the third power of frequency.
  return ((0 + ff) * 2.0898e-14f) * std::exp(-u1) * (1 - ehkt) * w * w * w / 2;
}

// m0 is the lowest level that absorbs. At the threshold itself level 1 is still closed (m0 = 2);
// one double higher it opens.
TEST(Abhyd, LymanEdgeExcludesLevelOneExactlyAtItsThreshold) {
  const double nu1 = 3.2880514e15f;
  AbhydState st;
  abhyd(st, 6000, nu1);
  EXPECT_EQ(st.m0, 2);
  const double at = abhyd(st, 6000, nu1);
  abhyd(st, 6000, up(nu1));
  EXPECT_EQ(st.m0, 1);
  EXPECT_GT(abhyd(st, 6000, up(nu1)), 1e6 * at);  // the ground level opens
}

TEST(Abhyd, BelowTheLevelNineThresholdOnlyTheIntegralAndFreeFreeRemain) {
  // The threshold of level n is that of level 1 over n^2, here 81. The cast keeps the
  // single-precision constant but makes the division one of doubles.
  const double nu9 = static_cast<double>(3.2880514e15f) / 81;
  for (double t : {4000.0, 6445.8, 9575.7}) {
    for (double nu : {nu9, down(nu9), nu9 / 2, nu9 / 10}) {
      AbhydState st;
      const double r = abhyd(st, t, nu);
      EXPECT_GE(st.m0, 10) << nu;
      EXPECT_EQ(r, abhyd_without_bf(t, nu)) << "T=" << t << " nu=" << nu;
    }
    // The first frequencies above: 3.2880514e15f / nu may still round to 81
    // for a few steps; then level 9 opens.
    double nu = nu9;
    AbhydState st;
    // Stops as soon as level 9 opens. If eight steps are not enough, m0 is still not 9 and the
    // check after the loop fails.
    for (int i = 0; i < 8 && st.m0 != 9; ++i) {
      nu = up(nu);
      abhyd(st, t, nu);
    }
    EXPECT_EQ(st.m0, 9);
    EXPECT_GT(abhyd(st, t, nu), 1.01 * abhyd_without_bf(t, nu));
  }
}

TEST(Abhyd, FreeFreeGauntFactorStepsAtPoint545Micrometres) {
  // Finds a frequency whose w is exactly 0.545f, so that the equality case of the branch is tested
  // and not just its neighbourhood.
  const double nu = frequency_giving(2.9979e14f, 0.545f);
  ASSERT_NE(nu, 0);
  AbhydState st;
  const double at = abhyd(st, 6000, nu);
  EXPECT_EQ(st.w, static_cast<double>(0.545f));
  EXPECT_EQ(st.j, 2);  // w = 0.545: the polynomial
  // A higher frequency is a shorter wavelength, so up(nu) moves to the side of the step where the
  // factor is 1.
  const double shorter = abhyd(st, 6000, up(nu));
  EXPECT_LT(st.w, static_cast<double>(0.545f));
  EXPECT_EQ(st.j, 1);  // just below 0.545: Gaunt factor 1
  // The free-free Gaunt factor jumps from 1 to about 1.12: a visible step.
  EXPECT_GT(at / shorter - 1, 1e-3);
}

TEST(Gaunt, LevelsSevenAndAboveGiveOneAndTheLevelIsTruncated) {
  for (double nu : {3.2880514e15, 1e15, 5.5e14, 1e14}) {
    EXPECT_EQ(gaunt(nu, 7.0), 1.0);
    EXPECT_EQ(gaunt(nu, 9.0), 1.0);
    const double w = 2.9979e14f / nu;
    const double level2 = (0.4536f * w - 0.7922f) * w + 1.105f;
    EXPECT_EQ(gaunt(nu, 2.0), level2);
    EXPECT_EQ(gaunt(nu, 2.9), level2);
    EXPECT_EQ(gaunt(nu, 6.99), (0.01367f * w - 0.0902f) * w + 1.0986f);
    EXPECT_EQ(gaunt(nu, 1.0), (0.09068f - 25.24f * w) * w + 0.9916f);
    EXPECT_EQ(gaunt(nu, 0.5), gaunt(nu, 1.0));
  }
}

// The first call fills the state at 4500 K, the second reuses it at 8000 K. A value that depends
// on temperature but was kept with the frequency would make the second differ from a fresh state.
TEST(Abhyd, KeptFrequencyValuesGiveTheFreshResult) {
  for (double nu : {4e15, 3.2880514e15, 8e14, 5.5e14, 3e14, 1e13}) {
    AbhydState kept;
    abhyd(kept, 4500, nu);
    const double again = abhyd(kept, 8000, nu);
    AbhydState fresh;
    EXPECT_EQ(again, abhyd(fresh, 8000, nu)) << nu;
    EXPECT_EQ(abhyd(kept, 8000, nu), again) << nu;  // same nu and T: same value
  }
}

// Hydrogenic photoionisation from level n: Kramers' cross-section
// sigma0 / (n^5 nu^3), sigma0 = 64 pi^4 m e^10 / (3 sqrt(3) c h^6) (CGS),
// times the bound-free Gaunt factor, which at the threshold of levels 1 and 2
// is 0.7974 and 0.8763 (Karzas & Latter 1961; the level-1 value gives the
// well-known 6.30e-18 cm^2 at 912 A).
double kramers_sigma0() {
  const double pi = 3.14159265358979;
  const double me = 9.1093837e-28, e = 4.80320471e-10, c = 2.99792458e10, h = 6.62607015e-27;
  return 64 * std::pow(pi, 4) * me * std::pow(e, 10) / (3 * std::sqrt(3.0) * c * std::pow(h, 6));
}

TEST(AbhydPhysics, LymanEdgeJumpIsTheThresholdCrossSection) {
  EXPECT_NEAR(kramers_sigma0() / 2.815e29, 1.0, 1e-3);
  const double t = 6000;
  const double nu1 = 3.2880514e15f;
  AbhydState st;
  // Everything continuous across the edge cancels between two adjacent frequencies, which leaves
  // the ground level's term. Both calls share one state and C++ does not fix their order, so this
  // relies on kept values not altering a result.
  const double jump = abhyd(st, t, up(nu1)) - abhyd(st, t, nu1);
  // abhyd includes stimulated emission, so it is divided out to get a bare cross-section;
  // 4.799243e-11 is h / k in K s. Here h nu / kT is about 26 and the factor is practically 1.
  const double stim = 1 - std::exp(-4.799243e-11 * nu1 / t);
  const double sigma = jump / stim;
  // About 7.92e-18 cm^2; times the Gaunt factor 0.7974 this is 6.31e-18, close to the 6.304e-18 of
  // the check before.
  const double kramers = kramers_sigma0() / std::pow(nu1, 3);
  EXPECT_NEAR(sigma / 6.304e-18, 1.0, 0.015);
  EXPECT_NEAR(sigma / (kramers * 0.7974), 1.0, 0.015);
}

TEST(AbhydPhysics, BalmerEdgeJumpIsBoltzmannTimesKramersTimesGaunt) {
  const double k_ev = 8.617333e-5, chi = 13.59844;  // eV/K, eV (reduced mass)
  for (double t : {5000.0, 6445.8, 9000.0}) {
    // Division by 4 is exact in binary, so nu2 lies precisely on the threshold of level 2, where
    // that level is still closed.
    const double nu2 = static_cast<double>(3.2880514e15f) / 4;  // Balmer edge, 3646 A
    AbhydState st;
    const double below_edge = abhyd(st, t, nu2);
    EXPECT_EQ(st.m0, 3);
    const double above_edge = abhyd(st, t, up(nu2));
    EXPECT_EQ(st.m0, 2);
    // Per neutral H atom (nearly all in n = 1, statistical weight 2): level 2
    // holds (8/2) exp(-0.75 chi / kT) of them.
    const double n2 = 4 * std::exp(-0.75 * chi / (k_ev * t));
    // The 32 is n^5 for n = 2. As nu2 is a quarter of the Lyman edge, its cube is 64 times
    // smaller, so the result is 64 / 32 = 2 times 7.92e-18 times 0.8763, about 1.39e-17 cm^2.
    const double sigma2 = kramers_sigma0() / (32 * std::pow(nu2, 3)) * 0.8763;
    // This factor matters here, unlike at the Lyman edge: at 9000 K h nu / kT is 4.38 and the
    // factor 0.9875, a change larger than the 1 % tolerance.
    const double stim = 1 - std::exp(-4.799243e-11 * nu2 / t);
    EXPECT_NEAR((above_edge - below_edge) / (n2 * sigma2 * stim), 1.0, 0.01) << "T=" << t;
  }
}

// ---------------------------------------------------------------- abnegh

double hminus_free_free(double t, double nu) {
  // The free-free fit is a quadratic in x, the wavelength in 1000 A, with coefficients in theta =
  // 5040 / T. Its unit is 1e-26, which the callers of abnegh multiply in.
  const double theta = 5040 / t;
  const double x = 2.9979e15f / nu;
  const double a = (0.027039f * theta - 0.011493f) * theta + 0.0053666f;
  const double b = (11.924f - 5.939f * theta) * theta - 3.2062f;
  const double c = (7.0355f - 0.34592f * theta) * theta - 0.40192f;
  return ((c * x + b) * x) / 1000 + a;
}

// Bound-free fit for x up to and including 14.2, in 1e-17 cm^2.
double sigma_short(double x) {
  return (((0.000595244f * x - 0.0204842f) * x + 0.16479f) * x + 0.178708f) * x + 0.00680133f;
}
double sigma_threshold(double x) {
  // Distance from the detachment threshold. The polynomial has no constant term, so the
  // cross-section goes to exactly 0 there. At x = 14.2, d = 2.219 gives 1.30 against 1.32 from the
  // short-wavelength fit.
  const double d = 16.419f - x;
  return (((0.00273236f * d - 0.0411288f) * d + 0.22019f) * d + 0.269818f) * d;
}

TEST(Abnegh, AtTheDetachmentThresholdOnlyFreeFreeRemains) {
  const double nu = frequency_giving(2.9979e15f, 16.419f);
  ASSERT_NE(nu, 0);
  for (double t : {4000.0, 6445.8, 9575.7}) {
    AbneghState st;
    const double at = abnegh(st, t, nu);
    EXPECT_EQ(st.x, static_cast<double>(16.419f));
    // The threshold itself still counts as bound: the term is computed but its cross-section is 0,
    // so the total equals the free-free part to the last bit.
    EXPECT_TRUE(st.bound);
    EXPECT_EQ(st.sigma, 0.0);
    EXPECT_EQ(at, hminus_free_free(t, nu));
    const double beyond = abnegh(st, t, down(nu));  // x slightly above 16.419
    EXPECT_FALSE(st.bound);
    EXPECT_EQ(beyond, hminus_free_free(t, down(nu)));
    EXPECT_EQ(abnegh(st, t, 2.9979e15f / 20.0), hminus_free_free(t, 2.9979e15f / 20.0));
  }
}

TEST(Abnegh, FitsChangeAtX14Point2) {
  const double nu = frequency_giving(2.9979e15f, 14.2f);
  ASSERT_NE(nu, 0);
  AbneghState st;
  abnegh(st, 5040, nu);
  EXPECT_EQ(st.x, static_cast<double>(14.2f));
  // x = 14.2 belongs to the short-wavelength fit. The two fits differ by about 0.02 here, so the
  // exact comparison shows which one was used.
  EXPECT_EQ(st.sigma, sigma_short(st.x));
  EXPECT_NEAR(st.sigma, 1.32, 0.01);
  abnegh(st, 5040, down(nu));  // x just above 14.2
  EXPECT_GT(st.x, static_cast<double>(14.2f));
  EXPECT_EQ(st.sigma, sigma_threshold(st.x));
  EXPECT_NEAR(st.sigma, 1.30, 0.01);
  // With sigma known, the whole bound-free term (theta = 1 at T = 5040 K).
  const double theta = 5040 / 5040.0;
  // Saha factor 0.4158 theta^2.5 exp(1.737 theta), about 2.36 at theta = 1. The scale 0.4158 turns
  // sigma in 1e-17 cm^2 into the 1e-26 unit of the free-free part.
  const double s = ((theta * 0.4158f) * theta) * std::sqrt(theta) * std::exp(theta * 1.737f);
  AbneghState fresh;
  EXPECT_EQ(abnegh(fresh, 5040, nu),
            hminus_free_free(5040, nu) +
                (1 - std::exp(-(theta * (nu * 9.5224e-15f)))) * s * sigma_short(2.9979e15f / nu));
}

TEST(Abnegh, KeptFrequencyValuesGiveTheFreshResult) {
  // The wavelengths cover both bound-free fits and the range beyond the threshold. 16419 A gives x
  // of about 16.4189, just inside it, because this speed of light is slightly larger than the
  // 2.9979e15f used for x.
  for (double lambda : {3000.0, 5000.0, 8500.0, 15000.0, 16419.0, 20000.0}) {
    const double nu = 2.997925e18f / lambda;
    AbneghState kept;
    abnegh(kept, 4500, nu);
    const double again = abnegh(kept, 8000, nu);
    AbneghState fresh;
    EXPECT_EQ(again, abnegh(fresh, 8000, nu)) << lambda;
  }
}

// H- photodetachment against the independent fit of John (1988, A&A 193,
// 189) to the calculations of Wishart and of Broad & Reinhardt: peak about
// 4e-17 cm^2 near 8500 A. sigma here is in units of 1e-17 cm^2.
double sigma_john(double x) {  // x in 1000 A
  const double c[6] = {152.519, 49.534, -118.858, 92.536, -34.194, 4.982};
  // l is in micrometres. d must not be negative, as its fractional powers would be NaN, so x has
  // to stay below 16.419; the caller stops at 15.
  const double l = x / 10, d = 1 / l - 1 / 1.6419;
  double f = 0;
  for (int n = 1; n <= 6; ++n) f += c[n - 1] * std::pow(d, (n - 1) / 2.0);
  // The fit is in units of 1e-18 cm^2; dividing by 1e-17 brings it to the unit of st.sigma.
  return 1e-18 * l * l * l * std::pow(d, 1.5) * f / 1e-17;
}

TEST(AbneghPhysics, PhotodetachmentPeaksNear4e17At8500A) {
  double peak = 0, xpeak = 0;
  for (double x = 4.0; x <= 16.0; x += 0.001) {
    AbneghState st;
    abnegh(st, 5040, 2.9979e15f / x);
    if (st.sigma > peak) {
      peak = st.sigma;
      xpeak = st.x;
    }
  }
  EXPECT_NEAR(peak, 3.96, 0.01);
  EXPECT_NEAR(xpeak, 8.5, 0.1);
  EXPECT_NEAR(peak / 4.0, 1.0, 0.02);  // the published ~4e-17 cm^2
  for (double x = 5.0; x <= 15.0; x += 1.0) {
    AbneghState st;
    abnegh(st, 5040, 2.9979e15f / x);
    EXPECT_NEAR(st.sigma / sigma_john(st.x), 1.0, 0.04) << "x=" << x;
  }
}

// ---------------------------------------------------------------- h2plop

TEST(H2plop, KeptFrequencyValuesGiveTheFreshResult) {
  for (double lambda : {1000.0, 3000.0, 5000.0, 6710.0, 20000.0}) {
    const double nu = 2.997925e18f / lambda;
    H2plopState kept;
    h2plop(kept, 4500, nu);
    const double again = h2plop(kept, 8000, nu);
    H2plopState fresh;
    EXPECT_EQ(again, h2plop(fresh, 8000, nu)) << lambda;
  }
}

TEST(H2plop, StimulatedEmissionFactor) {
  // Ratio to the same call without the factor: -> 1 at high nu / T,
  // -> x * 47992.746 / T when nu / T is small.
  for (auto [t, nu, lim] : {std::tuple{3000.0, 3e15, 1.0}, std::tuple{20000.0, 1e13, 0.0}}) {
    H2plopState st;
    const double r = h2plop(st, t, nu);
    // us and es are read from the state that the call above filled, so h2plop must run first.
    // Dividing by this exponential leaves the stimulated emission factor.
    const double bare = std::exp(st.us - st.es / (8.61734e-5f * t));
    const double factor = r / bare;
    if (lim == 1.0) {
      EXPECT_NEAR(factor, 1.0, 1e-12);
    } else {
      // x is the frequency in 1e15 Hz, so the divisor is h nu / kT: 0.01 * 47992.746 / 20000 =
      // 0.024. 1 - exp(-0.024) falls 1.2 % short of it, hence the 2 % tolerance.
      EXPECT_NEAR(factor / (st.x * 47992.746f / t), 1.0, 0.02);
    }
  }
}

// ---------------------------------------------------------------- avcar

TEST(Avcar, BandsStartAtTheirLowerEdges) {
  const double theta = 5040 / 6445.8;
  // log10(e) / theta is kT in eV, here 0.555, so exp(2.56f / dd) is the Boltzmann factor of an
  // excitation of 2.56 eV.
  const double dd = 0.43429f / theta;
  const double e1 = 2.0761081e15f, e2 = 2.4196128e15f, e3 = 2.7253637e15f;
  EXPECT_EQ(avcar(theta, down(e1)), 0.0);
  EXPECT_EQ(avcar(theta, 1e15), 0.0);
  EXPECT_EQ(avcar(theta, e1), 8.98e7f / std::exp(2.56f / dd));
  // The first two bands do not depend on frequency, so the last double below e2 gives the very
  // value found at e1. The third band does vary with it.
  EXPECT_EQ(avcar(theta, down(e2)), 8.98e7f / std::exp(2.56f / dd));
  EXPECT_EQ(avcar(theta, e2), 4.86e8f / std::exp(1.18f / dd));
  EXPECT_EQ(avcar(theta, down(e3)), 4.86e8f / std::exp(1.18f / dd));
  EXPECT_EQ(avcar(theta, e3), 7.5e23f / e3 + 7.76e8f);
  EXPECT_EQ(avcar(theta, 4e15), 7.5e23f / 4e15 + 7.76e8f);
}

// ---------------------------------------------------------------- avmet

constexpr float kEdges[10] = {1.963e15f, 1.847e15f, 1.781e15f, 1.508e15f, 1.443e15f,
                              1.19e15f,  7.99e14f,  7.73e14f,  6e14f,     4.29e14f};

// The metal edge terms, written out independently: band k, then each term.
// a1_form 0 chooses the form of a1 by the frequency rule; 1 and 2 force the
// cube and the square form.
double avmet_by_table(double theta, double nu, double a, double b, int a1_form = 0) {
  const double d = 0.43429f / theta;
  // Photon energy in eV, to be compared with d, which is kT in eV.
  const double e = nu * 4.1352e-15f;
  int k = 11;
  // The edges fall with the index and the loop runs upwards in frequency, so the last match, the
  // highest edge reached, wins. For 7e14: edges 10 and 9 match, 8 (7.73e14) does not, so k = 9.
  // Below every edge k stays 11.
  for (int i = 10; i >= 1; --i)
    if (nu >= kEdges[i - 1]) k = i;
  double a1 = 0, a2 = 0, a3 = 0, a5 = 0, b1 = 0, b2 = 0, b3 = 0, b5 = 0;
  if (k == 1) {
    if (a1_form == 1 || (a1_form == 0 && nu <= 2.22e15f)) {
      a1 = std::pow(nu / 1.963e15f, 3);
    } else {
      const double r = 2.22e15f / nu;
      a1 = 1.446f * (r * r);
    }
  }
  if (k <= 2) b1 = 0.0282f;
  if (k <= 3) a2 = 0.444f / std::exp(0.78f / d);
  if (k <= 4) a3 = (std::sqrt(std::pow(nu / 1.508e15f, 3)) * 0.0628f) / std::exp(1.91f / d);
  if (k <= 6) b2 = (std::pow(1.191e15f / nu, 11) * 2.32f) / std::exp(2.71f / d);
  if (k <= 7) b3 = 0.065f / std::exp(4.33f / d);
  // a4 and b4 are present in every band. They change from a constant to a form that grows with
  // photon energy, a4 below edge 8 and b4 below edge 9, so band 9 has one of each.
  const double a4 =
      k <= 8 ? (d * 0.974f) / std::exp(5 / d) : (d * 0.493f) / std::exp((8.14f - e) / d);
  const double b4 =
      k <= 9 ? (d * 1.9f) / std::exp(5.24f / d) : (d * 0.962f) / std::exp((7.64f - e) / d);
  if (k <= 9) a5 = 0.069f / std::exp(5.7f / d);
  if (k <= 10) b5 = 0.09f / std::exp(5.9f / d);
  const double s1 = a1 + a2 + a3 + a4 + a5;
  const double s2 = b1 + b2 + b3 + b4 + b5;
  const double p = (a * s1) * 0.825f + (b * s2) * 0.725f;
  // Kramers' constant over the cube of the frequency, with 1e26 to match the 1e-26 that the
  // opacity sum applies later, and stimulated emission last.
  return (2.815e29f / nu / nu) * ((1e26f / nu) * p) * (1 - std::exp(-(e / d)));
}

TEST(Avmet, AFrequencyOnAnEdgeBelongsToTheBandAbove) {
  const double theta = 5040 / 6445.8;
  for (int k = 1; k <= 10; ++k) {
    const double edge = kEdges[k - 1];
    AvmetState st;
    const double at = avmet(st, theta, edge, 3e-7, 2e-6);
    EXPECT_EQ(st.k, k) << "edge " << k;
    EXPECT_EQ(at, avmet_by_table(theta, edge, 3e-7, 2e-6)) << "edge " << k;
    // One double lower in the same state must already select the next band, so the values kept for
    // the edge may not be reused.
    const double below = avmet(st, theta, down(edge), 3e-7, 2e-6);
    EXPECT_EQ(st.k, k + 1) << "edge " << k;
    EXPECT_EQ(below, avmet_by_table(theta, down(edge), 3e-7, 2e-6)) << "edge " << k;
    if (k != 5) {
      EXPECT_GT(at, below) << "edge " << k;  // an edge adds absorption
    } else {
      EXPECT_NEAR(at / below, 1.0, 1e-12);  // the fifth edge changes no term
    }
  }
  AvmetState st;
  avmet(st, theta, up(kEdges[0]), 1, 1);
  EXPECT_EQ(st.k, 1);
}

TEST(Avmet, A1ChangesFormAbove2Point22e15) {
  const double theta = 1.0;
  const double nu = 2.22e15f;
  AvmetState st;
  const double at = avmet(st, theta, nu, 1, 0);
  EXPECT_EQ(at, avmet_by_table(theta, nu, 1, 0));
  EXPECT_EQ(at, avmet_by_table(theta, nu, 1, 0, 1));
  // Shows that the two forms differ in double precision at this point; without that, the exact
  // match with the cube would not tell which one was used.
  EXPECT_NE(at, avmet_by_table(theta, nu, 1, 0, 2));
  // Just above, the square form: (2.22/1.963)^3 = 1.4464 against 1.446.
  const double above = avmet(st, theta, up(nu), 1, 0);
  EXPECT_EQ(above, avmet_by_table(theta, up(nu), 1, 0));
  EXPECT_EQ(above, avmet_by_table(theta, up(nu), 1, 0, 2));
  EXPECT_NE(above, avmet_by_table(theta, up(nu), 1, 0, 1));
  EXPECT_GT(at, above);
}

TEST(Avmet, BelowTheLastEdgeOnlyA4AndB4InTheirEnergyForms) {
  for (double theta : {0.5, 0.78, 1.2}) {
    // Starts at the first double below the last edge, so the boundary of band 11 is covered as
    // well as its interior.
    for (double nu : {down(4.29e14f), 3e14, 1e14}) {
      AvmetState st;
      const double r = avmet(st, theta, nu, 4e-7, 3e-6);
      EXPECT_EQ(st.k, 11);
      const double d = 0.43429f / theta;
      const double e = nu * 4.1352e-15f;
      const double a4 = (d * 0.493f) / std::exp((8.14f - e) / d);
      const double b4 = (d * 0.962f) / std::exp((7.64f - e) / d);
      const double p =
          (4e-7 * (0 + 0 + 0 + a4 + 0)) * 0.825f + (3e-6 * (0 + 0 + 0 + b4 + 0)) * 0.725f;
      EXPECT_EQ(r, (2.815e29f / nu / nu) * ((1e26f / nu) * p) * (1 - std::exp(-(e / d))));
    }
  }
}

TEST(Avmet, BandNineMixesTheTwoFormsOfA4AndB4) {
  const double theta = 0.78, nu = 7e14, a = 4e-7, b = 3e-6;
  AvmetState st;
  const double r = avmet(st, theta, nu, a, b);
  EXPECT_EQ(st.k, 9);
  const double d = 0.43429f / theta;
  const double e = nu * 4.1352e-15f;
  const double a4 = (d * 0.493f) / std::exp((8.14f - e) / d);  // energy form
  const double b4 = (d * 1.9f) / std::exp(5.24f / d);          // constant form
  const double a5 = 0.069f / std::exp(5.7f / d);
  const double b5 = 0.09f / std::exp(5.9f / d);
  const double p = (a * (0 + 0 + 0 + a4 + a5)) * 0.825f + (b * (0 + 0 + 0 + b4 + b5)) * 0.725f;
  EXPECT_EQ(r, (2.815e29f / nu / nu) * ((1e26f / nu) * p) * (1 - std::exp(-(e / d))));
}

TEST(Avmet, NoAbsorbersGiveZero) {
  AvmetState st;
  for (double nu : {3e15, 2.22e15, 1.5e15, 7e14, 3e14, 1e13})
    for (double theta : {0.5, 1.0, 2.0}) EXPECT_EQ(avmet(st, theta, nu, 0, 0), 0.0);
}

TEST(Avmet, KeptFrequencyValuesGiveTheFreshResult) {
  for (double nu : {2.5e15, 2.22e15, 1.6e15, 7e14, 5e14, 3e14}) {
    AvmetState kept;
    avmet(kept, 1.1, nu, 1e-7, 1e-6);
    // The two populations change along with theta, so this also fails if a value kept per
    // frequency contains either of them.
    const double again = avmet(kept, 0.6, nu, 2e-7, 5e-6);
    AvmetState fresh;
    EXPECT_EQ(again, avmet(fresh, 0.6, nu, 2e-7, 5e-6)) << nu;
  }
}

// ---------------------------------------------------------------- opcnt

class Opcnt : public ::testing::Test {
 protected:
  // Solving the model is done once for the whole suite. release() takes the run out of its smart
  // pointer, so TearDownTestSuite has to delete it.
  static void SetUpTestSuite() { run_ = solved_run(line_list(6705, 6715)).release(); }
  static void TearDownTestSuite() {
    delete run_;
    run_ = nullptr;
  }
  // Read-only access, so one test cannot change the shared run for the next. Valid between set-up
  // and tear-down of the suite.
  static const ModelState& s() { return run_->s; }
  static lte::Run* run_;
};
lte::Run* Opcnt::run_ = nullptr;

// The absorption sum assembled by hand with fresh source states.
double absorption(const ModelState& s, int d, double lambda) {
  ContinuumState c;
  const double t = s.model.temp(d);
  const double theta = 5040 / t;
  const double nu = 2.997925e18f / lambda;
  const Popul& p = s.popul;
  const double nh = p.hpop(1, d) + p.hpop(2, d) + p.hpop(3, d) + p.hpop(4, d) + p.hpop(5, d);
  // abnegh is per hydrogen atom and unit electron pressure, hence both factors.
  const double t1 = abnegh(c.hminus, t, nu) * nh * s.model.pe(d);
  const double t2 = avcar(theta, nu) * p.cpop(d) + t1;
  // H-, carbon and the metals are summed in units of 1e-26 and converted together here. Hydrogen
  // and H2+ are added afterwards because they need no such factor. The order of the additions
  // matters for the exact comparison.
  const double t3 = (avmet(c.metals, theta, nu, p.alpop(d), p.napop(d)) * nh + t2) * 1e-26f;
  const double t4 = abhyd(c.hyd, t, nu) * nh + t3;
  return (h2plop(c.h2plus, t, nu) * p.hpop(1, d) * p.hplus(d) + t4) / s.opac.rho(d);
}

// The scattering terms assembled by hand with the Rayleigh wavelength given.
double with_scattering(const ModelState& s, int d, double kabs, double lr) {
  const Popul& p = s.popul;
  const double nh = p.hpop(1, d) + p.hpop(2, d) + p.hpop(3, d) + p.hpop(4, d) + p.hpop(5, d);
  const double rho = s.opac.rho(d);
  // q is the square of the wavelength and q4 its eighth power, so the three terms fall as the 4th,
  // 6th and 8th power. At 5000 A for H: (362.44 + 35.55 + 2.78) / 3.906e29 = 1.026e-27 cm^2.
  const double q = lr * lr;
  const double q4 = std::pow(q, 4);
  const double sh = ((5.799e-13f * q + 1.422e-6f) * q + 2.784f) / q4;
  const double sh2 = ((8.14e-13f * q + 1.28e-6f) * q + 1.61f) / q4;
  return ((sh * nh) / rho + kabs) + p.h2pop(d) * sh2 + s.model.ne(d) * 6.655e-25f / rho;
}

TEST_F(Opcnt, FlagZeroIsAbsorptionAndAnyOtherFlagAddsScattering) {
  ContinuumState c;
  for (int d : {1, 21, 30, 41}) {
    for (double lambda : {5000.0, 6710.0, 3000.0, 12000.0}) {
      const double op0 = opcnt(s(), c, d, lambda, 0);
      const double op1 = opcnt(s(), c, d, lambda, 1);
      const double op7 = opcnt(s(), c, d, lambda, 7);
      EXPECT_EQ(op0, absorption(s(), d, lambda)) << d << " " << lambda;
      EXPECT_EQ(op1, op7) << d << " " << lambda;
      // op0 is passed in as the absorption part, so this comparison tests the scattering terms
      // alone.
      EXPECT_EQ(op1, with_scattering(s(), d, op0, lambda)) << d << " " << lambda;
      EXPECT_GT(op1, op0);
      EXPECT_EQ(opcnt(s(), c, d, lambda, -1), op1);
    }
  }
}

TEST_F(Opcnt, Below1215Point7TheRayleighTermsAreThoseOf1215Point7) {
  ContinuumState c;
  for (int d : {1, 30}) {
    const double op0 = opcnt(s(), c, d, 1000.0, 0);
    const double op1 = opcnt(s(), c, d, 1000.0, 1);
    EXPECT_EQ(op0, absorption(s(), d, 1000.0));
    // Guards against raising the wavelength for the absorption too: the limit of 1215.7 A applies
    // to the Rayleigh terms.
    EXPECT_NE(op0, absorption(s(), d, 1215.7f));  // absorption at the true 1000 A
    EXPECT_EQ(op1, with_scattering(s(), d, op0, 1215.7f));
    EXPECT_NE(op1, with_scattering(s(), d, op0, 1000.0));
    // At 1215.7f itself nothing is raised; just above it the true wavelength.
    const double lya = 1215.7f;
    EXPECT_EQ(opcnt(s(), c, d, lya, 1), with_scattering(s(), d, opcnt(s(), c, d, lya, 0), lya));
    EXPECT_EQ(opcnt(s(), c, d, up(lya), 1),
              with_scattering(s(), d, opcnt(s(), c, d, up(lya), 0), up(lya)));
  }
}

TEST_F(Opcnt, KeptValuesOfEarlierCallsChangeNothing) {
  // Filled at three depths and two wavelengths. The loop then begins with 5000 A, the wavelength
  // kept last, at a new depth, and afterwards changes wavelength on every call, so both reuse and
  // replacement are tested.
  ContinuumState used;
  opcnt(s(), used, 1, 5000.0, 1);
  opcnt(s(), used, 41, 6710.0, 1);
  opcnt(s(), used, 21, 5000.0, 1);
  for (int d : {30, 1, 41}) {
    for (double lambda : {5000.0, 6710.0}) {
      ContinuumState fresh;
      EXPECT_EQ(opcnt(s(), used, d, lambda, 1), opcnt(s(), fresh, d, lambda, 1));
    }
  }
}

TEST_F(Opcnt, NegativeHydrogenDominatesTheSolarContinuumAt5000A) {
  // Depth 30: log tau5 = -0.0125, T = 6445.8 K.
  const int d = 30;
  ContinuumState c;
  const double total = opcnt(s(), c, d, 5000.0, 1);
  AbneghState h;
  const double nu = 2.997925e18f / 5000.0;
  const Popul& p = s().popul;
  const double nh = p.hpop(1, d) + p.hpop(2, d) + p.hpop(3, d) + p.hpop(4, d) + p.hpop(5, d);
  const double hminus =
      abnegh(h, s().model.temp(d), nu) * nh * s().model.pe(d) * 1e-26 / s().opac.rho(d);
  // H- must supply over four fifths of the total, yet less than all of it, because the total also
  // holds the other sources and scattering.
  EXPECT_GT(hminus / total, 0.8);
  EXPECT_LT(hminus / total, 1.0);
  // The solar continuum at tau5 = 1: kappa(5000) of a few tenths cm^2/g.
  EXPECT_GT(total, 0.1);
  EXPECT_LT(total, 1.0);
}

}  // namespace
