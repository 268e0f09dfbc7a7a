#include "transfer/linear_source_transfer.h"

#include <cmath>

#include "transfer/exponential_integrals.h"

namespace lte {

double logarithmic_mean(double a, double b) {
  // With u = (b - a) / (b + a), ln(b / a) = 2 atanh(u), so the mean is
  // (a + b) / 2 / (atanh(u) / u). The series of atanh(u) / u to u^14 leaves
  // out less than u^16 / 17, below 2e-11 for |u| < 0.25 (adjacent depths
  // whose r tau5 differ by up to a factor 1.67, as most do); beyond that the
  // logarithm is taken.
  const double u = (b - a) / (b + a);
  const double u2 = u * u;
  if (u2 < 0.0625) {
    const double series =
        1.0 + u2 * (1.0 / 3 + u2 * (1.0 / 5 + u2 * (1.0 / 7 + u2 * (1.0 / 9 + u2 * (1.0 / 11 + u2 * (1.0 / 13 + u2 / 15))))));
    return 0.5 * (a + b) / series;
  }
  return (b - a) / std::log(b / a);
}

std::vector<double> log_steps_of(std::span<const double> tau5) {
  std::vector<double> h(tau5.size(), 0.0);
  for (std::size_t d = 1; d < tau5.size(); ++d) h[d] = std::log(tau5[d] / tau5[d - 1]);
  return h;
}

void optical_depths(std::span<const double> tau5, std::span<const double> log_steps,
                    std::span<const double> ratio, std::span<double> tau) {
  const std::size_t n = tau5.size();
  if (n == 0) return;
  tau[0] = ratio[0] * tau5[0];
  double a = tau[0];  // r tau5 at the depth above
  for (std::size_t d = 1; d < n; ++d) {
    // With r tau5 = a at one depth and b at the next, h = ln(tau5_b /
    // tau5_a): the step is h times the logarithmic mean of a and b,
    // (b - a) / ln(b / a), which tends to their mean as b -> a.
    const double b = ratio[d] * tau5[d];
    tau[d] = tau[d - 1] + log_steps[d] * logarithmic_mean(a, b);
    a = b;
  }
}

void optical_depths(std::span<const double> tau5, std::span<const double> ratio,
                    std::span<double> tau) {
  optical_depths(tau5, log_steps_of(tau5), ratio, tau);
}

double surface_flux(std::span<const double> tau, std::span<const double> source) {
  const std::size_t n = tau.size();
  // Above the first depth: S constant, int_0^t1 S E2 = S (E3(0) - E3(t1)).
  ExpintSet ea = expint_e2_e4(tau[0]);
  double sum = source[0] * (0.5 - ea.e3);
  double slope = 0.0;
  constexpr double kDeep = 40.0;  // E3, E4 < 1e-19 beyond
  for (std::size_t d = 1; d < n; ++d) {
    if (tau[d - 1] > kDeep) return 2.0 * M_PI * sum;
    const ExpintSet eb = expint_e2_e4(tau[d]);
    const double h = tau[d] - tau[d - 1];
    slope = h > 0 ? (source[d] - source[d - 1]) / h : 0.0;
    // int_a^b (S_a + s (t - a)) E2 dt = S_a (E3(a) - E3(b)) + s (E4(a) - E4(b) - (b - a) E3(b))
    sum += source[d - 1] * (ea.e3 - eb.e3) + slope * (ea.e4 - eb.e4 - h * eb.e3);
    ea = eb;
  }
  // Below the last depth the last interval's line goes on:
  // int_b^inf (S_b + s (t - b)) E2 dt = S_b E3(b) + s E4(b).
  sum += source[n - 1] * ea.e3 + slope * ea.e4;
  return 2.0 * M_PI * sum;
}

double emergent_intensity(std::span<const double> tau, std::span<const double> source, double mu) {
  const std::size_t n = tau.size();
  double ea = std::exp(-tau[0] / mu);
  double sum = source[0] * (1.0 - ea);
  double slope = 0.0;
  for (std::size_t d = 1; d < n; ++d) {
    if (tau[d - 1] > 40.0 * mu) return sum;  // exp(-t / mu) < 5e-18 beyond
    const double eb = std::exp(-tau[d] / mu);
    const double h = tau[d] - tau[d - 1];
    slope = h > 0 ? (source[d] - source[d - 1]) / h : 0.0;
    // int_a^b (S_a + s (t - a)) e^(-t/mu) dt / mu
    //   = S_a (e_a - e_b) + s (mu (e_a - e_b) - (b - a) e_b)
    sum += source[d - 1] * (ea - eb) + slope * (mu * (ea - eb) - h * eb);
    ea = eb;
  }
  sum += (source[n - 1] + slope * mu) * ea;
  return sum;
}

}  // namespace lte
