// Flux and intensity with a source function linear in optical depth between
// the depths of a model: exponential integrals against the C++ library's,
// analytic atmospheres (a power-law opacity ratio, a linear source function)
// and the flux as the disk's intensities integrated over mu.
#include "transfer/linear_source_transfer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "transfer/exponential_integrals.h"

namespace lte {
namespace {

// E1 against std::expint (E1(x) = -Ei(-x)) from 1e-8 to 60: the
// approximations are stated to 2e-7 absolute below 1 and 5e-8 relative
// above; measured here 5e-8 relative at worst (near x = 1 from below).
TEST(ExponentialIntegrals, E1MatchesTheLibraryWithinTheStatedError) {
  double worst = 0;
  double at = 0;
  for (double lx = -8; lx <= std::log10(60.0); lx += 0.001) {
    const double x = std::pow(10.0, lx);
    const double ref = -std::expint(-x);
    const double rel = std::fabs(expint_e1(x) - ref) / ref;
    if (rel > worst) worst = rel, at = x;
  }
  EXPECT_LT(worst, 2e-7) << "at x = " << at;
}

// E2..E4 from the recurrence against the same recurrence on the library's
// E1 (exact but for rounding) up to x = 20, where E4 is 1e-10 of its value
// at 0; and their values at 0.
TEST(ExponentialIntegrals, RecurrenceGivesE2ToE4) {
  const ExpintSet zero = expint_e2_e4(0.0);
  EXPECT_EQ(zero.e2, 1.0);
  EXPECT_EQ(zero.e3, 0.5);
  EXPECT_DOUBLE_EQ(zero.e4, 1.0 / 3.0);
  for (double x : {1e-6, 1e-3, 0.1, 0.5, 0.999, 1.0, 1.001, 2.0, 5.0, 10.0, 20.0}) {
    const double ex = std::exp(-x), e1 = -std::expint(-x);
    const double e2 = ex - x * e1, e3 = (ex - x * e2) / 2, e4 = (ex - x * e3) / 3;
    const ExpintSet got = expint_e2_e4(x);
    // Each step of the recurrence multiplies E1's relative error (5e-8) by
    // about x.
    EXPECT_NEAR(got.e2, e2, 1e-6 * e2 + 1e-15) << x;
    EXPECT_NEAR(got.e3, e3, 2e-5 * e3 + 1e-15) << x;
    EXPECT_NEAR(got.e4, e4, 4e-4 * e4 + 1e-15) << x;
  }
}

// The logarithmic mean by its series near a = b and by the logarithm beyond
// agrees with (b - a) / ln(b / a) in long double to 2e-11, and is a at a = b.
TEST(OpticalDepths, LogarithmicMeanOnBothSidesOfTheSeriesLimit) {
  EXPECT_EQ(logarithmic_mean(3.0, 3.0), 3.0);
  double worst = 0;
  for (double r = 1.0 + 1e-9; r < 4.0; r *= 1.001) {
    for (double s : {r, 1.0 / r}) {
      const long double a = 2.5L, b = 2.5L * s;
      const long double exact = (b - a) / std::log(b / a);
      worst = std::max(worst,
                       static_cast<double>(std::fabs(logarithmic_mean(2.5, 2.5 * s) / exact - 1)));
    }
  }
  EXPECT_LT(worst, 2e-11);
}

std::vector<double> log_grid(double lo, double hi, int n) {
  std::vector<double> t(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    t[static_cast<std::size_t>(i)] = std::pow(10.0, lo + (hi - lo) * i / (n - 1));
  return t;
}

// A ratio that is a power of tau5 is integrated exactly: between any two
// depths tau grows by c (b^(g+1) - a^(g+1)) / (g + 1), or c ln(b / a) for
// g = -1 (r tau5 constant), also near it and for a constant ratio (g = 0).
TEST(OpticalDepths, PowerLawRatiosAreIntegratedExactly) {
  const std::vector<double> tau5 = log_grid(-5, 2, 56);
  for (double g : {-1.0, -0.999, -0.5, 0.0, 0.3, 2.0}) {
    std::vector<double> ratio, tau(tau5.size());
    for (double t5 : tau5) ratio.push_back(3.0 * std::pow(t5, g));
    optical_depths(tau5, ratio, tau);
    EXPECT_DOUBLE_EQ(tau[0], ratio[0] * tau5[0]) << g;
    for (std::size_t d = 1; d < tau5.size(); ++d) {
      const double exact =
          g == -1.0 ? 3.0 * std::log(tau5[d] / tau5[d - 1])
                    : 3.0 * (std::pow(tau5[d], g + 1) - std::pow(tau5[d - 1], g + 1)) / (g + 1);
      EXPECT_NEAR(tau[d] - tau[d - 1], exact, 1e-12 * std::fabs(exact) + 1e-300)
          << "g = " << g << ", depth " << d;
    }
  }
}

// A ratio whose power law bends is integrated to fourth order in the depth
// step: halving the step divides the error by about 16 (a power law between
// depths alone would give 4). Two shapes with closed integrals: a ratio that
// steepens near tau5 = 0.1 as an absorber sets in, and one that falls from
// 100 at the top as a line's opacity does.
TEST(OpticalDepths, BendingRatiosAreIntegratedToFourthOrder) {
  struct Shape {
    const char* name;
    double (*ratio)(double);
    double (*integral)(double);
  };
  const Shape shapes[] = {
      {"rising", [](double t) { return 1 + 30 * t / (1 + 10 * t); },
       [](double t) { return 4 * t - 0.3 * std::log1p(10 * t); }},
      {"falling", [](double t) { return 1 + 100 / (1 + 100 * t); },
       [](double t) { return t + std::log1p(100 * t); }},
  };
  for (const Shape& shape : shapes) {
    auto worst_error = [&](int n) {
      const std::vector<double> tau5 = log_grid(-5, 2, n);
      std::vector<double> ratio, tau(tau5.size());
      for (double t5 : tau5) ratio.push_back(shape.ratio(t5));
      optical_depths(tau5, ratio, tau);
      double worst = 0;
      for (std::size_t d = 1; d < tau5.size(); ++d) {
        const double exact = shape.integral(tau5[d]) - shape.integral(tau5[0]);
        worst = std::max(worst, std::fabs((tau[d] - tau[0]) / exact - 1));
      }
      return worst;
    };
    const double coarse = worst_error(71);  // 0.1 dex, as MARCS near tau5 = 1
    const double fine = worst_error(141);
    EXPECT_LT(coarse, 1e-5) << shape.name;
    EXPECT_GT(coarse / fine, 12) << shape.name << ": " << coarse << " then " << fine;
  }
}

// A source function linear in tau is taken exactly: the flux is
// 2 pi (a E3(0) + b E4(0)) = 2 pi (a / 2 + b / 3) and the intensity a + b mu
// (the Eddington-Barbier relations are exact for it), on an uneven grid whose
// first depth is small enough for the constant S above it not to matter.
TEST(SurfaceFlux, LinearSourceFunctionIsExact) {
  const std::vector<double> tau = {1e-9, 1e-4, 0.01, 0.05, 0.3, 0.31, 1.0, 2.5, 7.0, 20.0};
  const double a = 2.0, b = 3.5;
  std::vector<double> s;
  for (double t : tau) s.push_back(a + b * t);
  EXPECT_NEAR(surface_flux(tau, s), 2 * M_PI * (a / 2 + b / 3), 1e-7);
  for (double mu : {1.0, 0.7, 0.3, 0.05}) {
    EXPECT_NEAR(emergent_intensity(tau, s, mu), a + b * mu, 1e-7) << mu;
  }
}

// A source function cubic in tau is taken exactly by the Hermite form (the
// moments of E2 and of exp(-t / mu) up to the third), also with the small
// steps near the surface where the closed forms are replaced: flux
// 2 pi (a / 2 + b / 3 + 2 c / 4 + 6 d / 5), intensity a + b mu + 2 c mu^2 + 6 d mu^3.
TEST(SurfaceFlux, CubicSourceFunctionIsExactWithSlopes) {
  const double a = 1.0, b = 1.5, c = 0.7, d = 0.2;
  std::vector<double> tau, s, slope;
  for (int i = 0; i < 70; ++i) {
    const double t = std::pow(10.0, -9 + 10.5 * i / 69);
    tau.push_back(t);
    s.push_back(a + t * (b + t * (c + t * d)));
    slope.push_back(b + t * (2 * c + t * 3 * d));
  }
  EXPECT_NEAR(surface_flux(tau, s, slope), 2 * M_PI * (a / 2 + b / 3 + 2 * c / 4 + 6 * d / 5),
              1e-8);
  for (double mu : {1.0, 0.4, 0.05}) {
    EXPECT_NEAR(emergent_intensity(tau, s, slope, mu),
                a + b * mu + 2 * c * mu * mu + 6 * d * mu * mu * mu, 1e-8)
        << mu;
  }
}

// Shifting the depths a little shifts the Hermite flux smoothly: no noise
// from the cancellation of the closed-form moments at small steps (a
// square-root source function, steep at the surface, on the 56 depths of a
// MARCS model; second differences of the flux below 1e-10 of it, where the
// cancellation left 1e-5).
TEST(SurfaceFlux, HermiteFluxIsSmoothInTheDepths) {
  std::vector<double> fluxes;
  for (int k = 0; k < 8; ++k) {
    std::vector<double> tau, s, slope;
    for (int i = 0; i < 56; ++i) {
      const double t = (1 + 0.002 * k) * std::pow(10.0, -4.9 + 6.9 * i / 55);
      tau.push_back(t);
      s.push_back(1 + 2 * std::sqrt(t) + 0.3 * t);
      slope.push_back(1 / std::sqrt(t) + 0.3);
    }
    fluxes.push_back(surface_flux(tau, s, slope));
  }
  for (std::size_t k = 1; k + 1 < fluxes.size(); ++k) {
    EXPECT_LT(std::fabs(fluxes[k + 1] - 2 * fluxes[k] + fluxes[k - 1]), 1e-10 * fluxes[k]) << k;
  }
}

// The flux is the intensity integrated over the disk, 2 pi int I mu dmu, for
// a curved source function too (here exp(tau) up to 3 then linear): 40-point
// Gauss-Legendre on mu, agreement 1e-6 relative.
TEST(SurfaceFlux, EqualsTheDiskIntegralOfTheIntensity) {
  const std::vector<double> tau = log_grid(-6, 1.5, 60);
  std::vector<double> s;
  for (double t : tau) s.push_back(t < 3 ? std::exp(t) : std::exp(3.0) * (1 + (t - 3)));
  // Gauss-Legendre nodes on [0, 1] by Newton iteration on P_n.
  const int n = 40;
  double disk = 0;
  for (int i = 1; i <= n; ++i) {
    double x = std::cos(M_PI * (i - 0.25) / (n + 0.5));
    double dp = 0;
    for (int it = 0; it < 100; ++it) {
      double p0 = 1, p1 = x;
      for (int k = 2; k <= n; ++k) {
        const double p2 = ((2 * k - 1) * x * p1 - (k - 1) * p0) / k;
        p0 = p1, p1 = p2;
      }
      dp = n * (x * p1 - p0) / (x * x - 1);
      const double dx = p1 / dp;
      x -= dx;
      if (std::fabs(dx) < 1e-15) break;
    }
    const double w = 2 / ((1 - x * x) * dp * dp);
    const double mu = 0.5 * (x + 1);
    disk += 0.5 * w * mu * emergent_intensity(tau, s, mu);
  }
  disk *= 2 * M_PI;
  const double flux = surface_flux(tau, s);
  EXPECT_NEAR(flux, disk, 1e-6 * flux);
}

}  // namespace
}  // namespace lte
