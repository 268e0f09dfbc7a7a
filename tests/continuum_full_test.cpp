// Tests of the full setting's continuous opacity: the H- bound-free
// cross-section of McLaughlin et al. (2017) against its data file and the fit
// of John (1988), the H- free-free fit of John (1988) by its own consistency
// and against the classic fit, H- as a whole against the classic abnegh,
// the hydrogenic metals against textbook constants and an explicit sum over
// levels, and the sum of the sources.
#include "continuum/continuum_full.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "continuum/hminus_bound_free.h"
#include "continuum/hminus_free_free.h"
#include "continuum/hydrogenic_metals.h"
#include "continuum/negative_hydrogen.h"
#include "core/codata.h"

namespace lte {
namespace {

constexpr double kC = codata::kSpeedOfLight;
constexpr double kEvToHz = codata::kElectronVolt / codata::kPlanck;

double nu_of_um(double lambda_um) { return kC / (lambda_um * 1e-4); }

struct TablePoint {
  double e, sigma;  // [eV], [Mb]
};

// The data file itself, read here independently of the generated table.
std::vector<TablePoint> mclaughlin_file() {
  std::ifstream in(std::string(LTESYNTH_SOURCE_DIR) + "/data/continuum/McLaughlin2017Hminusbf.dat");
  EXPECT_TRUE(in.is_open());
  std::vector<TablePoint> t;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    TablePoint p{};
    f >> p.e >> p.sigma;
    t.push_back(p);
  }
  return t;
}

// At every 97th point of the file and half-way to the next: the point's own
// value, and the mean of the two (linear in energy). The tolerance, 1e-12
// relative, covers turning the energy into a frequency and back.
TEST(HminusBoundFree, InterpolatesTheDataFileLinearly) {
  const std::vector<TablePoint> t = mclaughlin_file();
  ASSERT_EQ(t.size(), 35908u);
  for (std::size_t i = 0; i + 1 < t.size(); i += 97) {
    const double at = hminus_bf_cross_section(t[i].e * kEvToHz);
    EXPECT_NEAR(at, t[i].sigma * 1e-18, 1e-12 * t[i].sigma * 1e-18 + 1e-40) << "E = " << t[i].e;
    const double mid = hminus_bf_cross_section(0.5 * (t[i].e + t[i + 1].e) * kEvToHz);
    const double want = 0.5 * (t[i].sigma + t[i + 1].sigma) * 1e-18;
    EXPECT_NEAR(mid, want, 1e-9 * want + 1e-40) << "between E = " << t[i].e << " and the next";
  }
}

// Nothing below the detachment energy, a continuous rise from it to the
// first tabulated point, nothing beyond the last.
TEST(HminusBoundFree, ThresholdAndEnds) {
  EXPECT_EQ(hminus_bf_cross_section(0.75 * kEvToHz), 0.0);
  EXPECT_EQ(hminus_bf_cross_section(kHminusBindingEv * kEvToHz), 0.0);
  const double first = hminus_bf_cross_section(0.7543 * kEvToHz);
  EXPECT_NEAR(first, 4.3343033993211870e-4 * 1e-18, 1e-9 * first);
  const double inside = hminus_bf_cross_section(0.75425 * kEvToHz);
  EXPECT_GT(inside, 0.0);
  EXPECT_LT(inside, first);
  EXPECT_EQ(hminus_bf_cross_section(2e5 * kEvToHz), 0.0);
}

// John's fit (to an earlier calculation) reproduces the cross-section within
// 2.2 % from 0.125 to 1.5 um (largest 2.18 % at 0.159 um; 1.6 % at most from
// 0.25 um on); close to the threshold the two part, by 5 % at 1.6 um, where
// the cross-section is a tenth of its peak. Tolerance 2.5 %, "a few per cent".
TEST(HminusBoundFree, AgreesWithTheFitOfJohn1988) {
  double worst = 0, at = 0;
  for (double l = 0.125; l <= 1.5; l += 0.005) {
    const double r = hminus_bf_cross_section_john(l) / hminus_bf_cross_section(nu_of_um(l));
    if (std::fabs(r - 1) > worst) worst = std::fabs(r - 1), at = l;
  }
  EXPECT_LT(worst, 0.025) << "worst at " << at << " um";
  EXPECT_EQ(hminus_bf_cross_section_john(1.7), 0.0);
}

// The Saha ratio against the classic run's H- factor 4.158e-10 theta^2.5
// exp(1.737 theta) per unit electron pressure (n(H-) / (n_H P_e)): the same
// physics with rounded constants; its 1.737 theta is a detachment energy of
// 0.75440 eV against 0.754195, 0.05 % at 5000 K. Tolerance 0.2 %.
TEST(HminusBoundFree, SahaRatioMatchesTheClassicFactor) {
  for (double t : {3500.0, 5000.0, 6500.0, 9000.0}) {
    const double theta = 5040 / t;
    const double classic = 4.158e-10 * std::pow(theta, 2.5) * std::exp(1.737 * theta);
    const double mine = hminus_saha_ratio(t) / (codata::kBoltzmann * t);
    EXPECT_NEAR(mine / classic, 1.0, 0.002) << "T = " << t;
  }
}

// The free-free fit checked by what the physics demands of it:
//  - its two sets of coefficients join at 0.3645 um within 0.6 % (largest
//    0.57 %, at 1970 K) over the temperatures it was fitted to;
//  - it is positive from 0.1823 to 20 um and rises with wavelength from
//    0.25 um on;
//  - it grows as lambda^2 in the infrared (classical free-free): K(20 um) /
//    K(10 um) within 0.5 % of 4 (measured 3.993-3.997).
TEST(HminusFreeFree, JoinsPositiveAndGrowsAsLambdaSquared) {
  for (double t = 1400; t <= 10080; t += 280) {
    const double below = hminus_ff_john(0.3645, t);
    const double above = hminus_ff_john(std::nextafter(0.3645, 1.0), t);
    EXPECT_NEAR(above / below, 1.0, 0.006) << "T = " << t;
    double last = 0;
    for (double l = 0.1823; l < 20; l *= 1.01) {
      const double k = hminus_ff_john(l, t);
      EXPECT_GT(k, 0.0) << "T = " << t << ", lambda = " << l;
      if (l > 0.25) EXPECT_GT(k, last) << "T = " << t << ", lambda = " << l;
      last = k;
    }
    EXPECT_NEAR(hminus_ff_john(20, t) / hminus_ff_john(10, t), 4.0, 0.02) << "T = " << t;
  }
  EXPECT_EQ(hminus_ff_john(0.18, 5000), 0.0);
}

// Against the classic setting's free-free fit (its a, b, c terms, per H atom
// and unit electron pressure in 1e-26 cm^4/dyn), made for the optical:
// within 4 % over 0.5-1 um at 5000-6500 K (largest 3.7 %) and within 10 %
// over 0.4-1 um at 4000-10080 K (largest 8.8 %, at 10080 K).
TEST(HminusFreeFree, AgreesWithTheClassicFitInTheOptical) {
  const auto classic = [](double lambda_um, double t) {
    const double theta = 5040 / t, x = lambda_um * 10;  // x in 1000 A
    const double a = (0.027039 * theta - 0.011493) * theta + 0.0053666;
    const double b = (11.924 - 5.939 * theta) * theta - 3.2062;
    const double c = (7.0355 - 0.34592 * theta) * theta - 0.40192;
    return (((c * x + b) * x) / 1000 + a) * 1e-26;
  };
  struct Range {
    double l0, l1, t0, t1, tolerance;
  } ranges[] = {{0.5, 1.0, 5000, 6500, 0.04}, {0.4, 1.0, 4000, 10080, 0.10}};
  for (const Range& r : ranges) {
    for (double t = r.t0; t <= r.t1; t += 20) {
      for (double l = r.l0; l <= r.l1 + 1e-9; l += 0.01) {
        EXPECT_NEAR(hminus_ff_john(l, t) / classic(l, t), 1.0, r.tolerance)
            << "T = " << t << ", lambda = " << l << " um";
      }
    }
  }
}

// A photosphere-like input: every population given, the H- density from
// Saha.
ContinuumInput photosphere(double t) {
  ContinuumInput in{};
  in.t = t;
  in.n_e = 3e13;
  in.n_h1_ground = 1e17;
  in.n_hplus = 2e13;
  in.n_hminus = hminus_saha_ratio(t) * in.n_h1_ground * in.n_e;
  in.n_h2 = 3e13;
  in.n_c1 = 3e13;
  in.n_na1 = 2e10;
  in.n_al1 = 3e10;
  in.n_ion_cores = 1e13;
  in.n_ions_z2 = 3e13;
  return in;
}

// H- bound-free plus free-free, per H atom and unit electron pressure,
// against the classic abnegh at 5000 and 6710 A over 5000-6500 K.
// With John's bound-free fit in place of McLaughlin's cross-section, the
// ratio is 1.031 at 5000 A and 1.014-1.016 at 6710 A: the 3.2 % and 1.4 %
// by which the classic fits fall below John (1988) in the solar photosphere,
// found when the full physics was first assessed; held within 0.3 %. The
// McLaughlin cross-section lies 0.5 % below John's fit at these
// wavelengths: the ratios then are 1.027 and 1.009-1.011, held within 0.6 %
// of the John ones.
TEST(HminusTotal, AgainstTheClassicFits) {
  const double issue[] = {0.032, 0.014};
  const double lambdas[] = {5000.0, 6710.0};
  for (double t = 5000; t <= 6500; t += 250) {
    for (int k = 0; k < 2; ++k) {
      const double nu = kC / (lambdas[k] * 1e-8);
      ContinuumInput in = photosphere(t);
      ContinuumFullState st;
      const ContinuumSources s = continuum_sources_full(st, in, nu);
      const double per = in.n_h1_ground * in.n_e * codata::kBoltzmann * t;  // n_H P_e
      AbneghState ab;
      const double classic = abnegh(ab, t, nu) * 1e-26;
      const double stimulated = -std::expm1(-codata::kPlanck * nu / (codata::kBoltzmann * t));
      const double john_bf =
          hminus_bf_cross_section_john(lambdas[k] * 1e-4) * stimulated * in.n_hminus;
      const double with_john = (john_bf + s.hminus_ff) / per / classic;
      const double with_mclaughlin = (s.hminus_bf + s.hminus_ff) / per / classic;
      EXPECT_NEAR(with_john, 1 + issue[k], 0.003) << "T = " << t << ", " << lambdas[k] << " A";
      EXPECT_NEAR(with_mclaughlin, with_john, 0.006) << "T = " << t << ", " << lambdas[k] << " A";
    }
  }
}

// The opacity is the sum of its sources, each of which is the source's own
// function times its population; a state reused at the same frequency gives
// the doubles of a fresh one.
TEST(ContinuumFull, SumOfItsSources) {
  const double t = 5800;
  const ContinuumInput in = photosphere(t);
  for (double lambda : {1300.0, 3000.0, 3646.0, 5000.0, 8204.0, 12000.0, 16000.0, 25000.0}) {
    const double nu = kC / (lambda * 1e-8);
    ContinuumFullState st;
    const ContinuumSources s = continuum_sources_full(st, in, nu);
    const ContinuumOpacity o = continuous_opacity_full(st, in, nu);
    EXPECT_EQ(o.absorption, s.hminus_bf + s.hminus_ff + s.hydrogen + s.h2_plus + s.carbon +
                                s.metals + s.metal_levels + s.ion_ff);
    EXPECT_EQ(o.scattering, s.rayleigh_h1 + s.rayleigh_h2 + s.thomson);

    const double stimulated = -std::expm1(-codata::kPlanck * nu / (codata::kBoltzmann * t));
    const double lambda_vac = kC / nu * 1e8;  // what the sources see, lambda to rounding
    const double pe = in.n_e * codata::kBoltzmann * t;
    EXPECT_EQ(s.hminus_bf, hminus_bf_cross_section(nu) * stimulated * in.n_hminus);
    EXPECT_EQ(s.hminus_ff, hminus_ff_john(lambda_vac * 1e-4, t) * pe * in.n_h1_ground);
    AbhydState hyd;
    EXPECT_EQ(s.hydrogen, abhyd(hyd, t, nu) * in.n_h1_ground);
    H2plopState h2p;
    EXPECT_EQ(s.h2_plus, h2plop(h2p, t, nu) * in.n_h1_ground * in.n_hplus);
    EXPECT_EQ(s.carbon, avcar(5040 / t, nu) * 1e-26 * in.n_c1);
    AvmetState met;
    EXPECT_EQ(s.metals, avmet(met, 5040 / t, nu, in.n_al1, in.n_na1) * 1e-26);
    EXPECT_EQ(s.metal_levels, hydrogenic_levels_bf(t, nu) * stimulated * in.n_ion_cores * in.n_e);
    EXPECT_EQ(s.ion_ff, hydrogenic_free_free(t, nu) * stimulated * in.n_ions_z2 * in.n_e);
    EXPECT_EQ(s.rayleigh_h1, rayleigh_h1(lambda_vac) * in.n_h1_ground);
    EXPECT_EQ(s.rayleigh_h2, rayleigh_h2(lambda_vac) * in.n_h2);
    EXPECT_EQ(s.thomson, 6.6524587321e-25 * in.n_e);

    const ContinuumSources again = continuum_sources_full(st, in, nu);
    EXPECT_EQ(again.absorption(), s.absorption());
  }
}

// Zero populations give zero opacity of that source; the electron
// scattering does not depend on frequency.
TEST(ContinuumFull, EachSourceScalesWithItsPopulation) {
  const ContinuumInput in = photosphere(6000);
  ContinuumInput none = in;
  none.n_hminus = none.n_c1 = none.n_na1 = none.n_al1 = none.n_h2 = none.n_hplus = 0;
  none.n_ion_cores = none.n_ions_z2 = 0;
  ContinuumFullState st;
  const ContinuumSources s = continuum_sources_full(st, none, kC / 5e-5);
  EXPECT_EQ(s.hminus_bf, 0.0);
  EXPECT_EQ(s.carbon + s.metals + s.h2_plus + s.rayleigh_h2 + s.metal_levels + s.ion_ff, 0.0);
  ContinuumInput twice = in;
  twice.n_hminus *= 2;
  ContinuumFullState a, b;
  EXPECT_DOUBLE_EQ(continuum_sources_full(a, twice, kC / 5e-5).hminus_bf,
                   2 * continuum_sources_full(b, in, kC / 5e-5).hminus_bf);
  EXPECT_EQ(continuum_sources_full(a, in, kC / 4e-5).thomson,
            continuum_sources_full(b, in, kC / 9e-5).thomson);
}

// Rayleigh cross-sections at 5000 A by hand from the series: H 1.0259e-27
// cm^2 (5.799e-13 / 6.25e14 + 1.422e-6 / 1.5625e22 + 2.784 / 3.90625e29),
// H2 1.3884e-27; held at their Lyman-alpha values below 1215.7 A.
TEST(ContinuumFull, RayleighCrossSections) {
  EXPECT_NEAR(rayleigh_h1(5000), 9.2784e-28 + 9.1008e-29 + 7.1270e-30, 2e-31);
  EXPECT_NEAR(rayleigh_h2(5000), 1.3024e-27 + 8.192e-29 + 4.1216e-30, 2e-31);
  EXPECT_EQ(rayleigh_h1(1000), rayleigh_h1(1215.7));
}

// Kramers' bound-free constant and the free-free constant, made from CODATA,
// against their textbook values: 2.815e29 cm^2 Hz^3 (Gray 2005, eq. 8.4) and
// 3.69e8 cgs (Rybicki & Lightman 1979, eq. 5.18b, gives 3.7e8).
TEST(HydrogenicMetals, ConstantsAgreeWithTheTextbooks) {
  EXPECT_NEAR(kramers_constant() / 2.815e29, 1.0, 2e-4);
  EXPECT_NEAR(kramers_free_free_constant() / 3.69e8, 1.0, 1e-3);
}

// The quasi-continuum of levels against the explicit sum over hydrogenic
// levels n >= N, each with its Saha-Boltzmann population per core and
// electron, Phi n^2 exp(E_n / kT), and Kramers' cross-section K / (n^5 nu^3):
// by Euler-Maclaurin, sum_{n >= N} f(n) = integral_N^inf f + f(N) / 2 +
// O(f'(N)), so integral = sum - f(N) / 2 to 1 / (2 N^2) = 1.3e-5 at N = 200.
// Levels bound by more than the photon's energy do not absorb: at 2 um
// (0.62 eV) only those with n >= 5 count, whatever the cap above it.
TEST(HydrogenicMetals, QuasiContinuumIsTheSumOverLevels) {
  using namespace codata;
  const int n0 = 200;
  const double rydberg = kRydbergEv * kElectronVolt;
  for (double t : {4000.0, 6000.0, 9000.0}) {
    const double kt = kBoltzmann * t;
    const double phi = std::pow(kPlanck * kPlanck / (2 * kPi * kElectronMass * kt), 1.5);
    for (double lambda : {3000.0, 6710.0, 20000.0}) {
      const double nu = kC / (lambda * 1e-8);
      auto level = [&](int n) {
        const double e = rydberg / (double(n) * n);
        return phi * n * n * std::exp(e / kt) * 2.8154e29 / std::pow(n, 5) / (nu * nu * nu);
      };
      double sum = 0;
      for (int n = n0; n < 2000000; ++n) sum += level(n);
      const double expected = sum - level(n0) / 2;
      const double cap = kRydbergEv / (double(n0) * n0);
      EXPECT_NEAR(hydrogenic_levels_bf(t, nu, cap) / expected, 1.0, 1e-4)
          << "T = " << t << ", lambda = " << lambda;
    }
  }
  // Below the cap the photon's energy decides.
  const double nu = kC / 2e-4;
  EXPECT_EQ(hydrogenic_levels_bf(6000, nu, 3.0), hydrogenic_levels_bf(6000, nu, 1.0));
  EXPECT_LT(hydrogenic_levels_bf(6000, nu, 0.3), hydrogenic_levels_bf(6000, nu, 1.0));
}

}  // namespace
}  // namespace lte
