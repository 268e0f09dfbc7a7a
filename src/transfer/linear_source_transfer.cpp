#include "transfer/linear_source_transfer.h"

#include <algorithm>
#include <cmath>

#include "transfer/exponential_integrals.h"

namespace lte {

namespace {

// ln(b / a) and the logarithmic mean (b - a) / ln(b / a) of two positive
// numbers together. With u = (b - a) / (b + a), ln(b / a) = 2 atanh(u), so
// the mean is (a + b) / 2 / (atanh(u) / u). The series of atanh(u) / u to
// u^14 leaves out less than u^16 / 17, below 2e-11 for |u| < 0.25 (adjacent
// depths whose r tau5 differ by up to a factor 1.67, as most do); beyond
// that the logarithm is taken.
struct LogAndMean {
  double log, mean;
};

LogAndMean log_and_mean(double a, double b) {
  const double u = (b - a) / (b + a);
  const double u2 = u * u;
  if (u2 < 0.0625) {
    const double series =
        1.0 +
        u2 * (1.0 / 3 +
              u2 * (1.0 / 5 +
                    u2 * (1.0 / 7 + u2 * (1.0 / 9 + u2 * (1.0 / 11 + u2 * (1.0 / 13 + u2 / 15))))));
    return {2.0 * u * series, 0.5 * (a + b) / series};
  }
  const double log = std::log(b / a);
  return {log, (b - a) / log};
}

// The slopes at the first, middle and last of three nodes of the parabola
// through them, from the chord slopes s1 and s2 of the intervals between
// them (widths h1 and h2).
struct ParabolaSlopes {
  double first, middle, last;
};

ParabolaSlopes parabola_slopes(double h1, double s1, double h2, double s2) {
  return {s1 - h1 * (s2 - s1) / (h1 + h2), (h2 * s1 + h1 * s2) / (h1 + h2),
          s2 + h2 * (s2 - s1) / (h1 + h2)};
}

}  // namespace

double logarithmic_mean(double a, double b) { return log_and_mean(a, b).mean; }

void derivative_on_grid(std::span<const double> x, std::span<const double> f,
                        std::span<double> dfdx) {
  const std::size_t n = x.size();
  if (n < 3) {
    const double s = n == 2 ? (f[1] - f[0]) / (x[1] - x[0]) : 0.0;
    for (std::size_t i = 0; i < n; ++i) dfdx[i] = s;
    return;
  }
  auto chord = [&](std::size_t i) { return (f[i + 1] - f[i]) / (x[i + 1] - x[i]); };
  auto width = [&](std::size_t i) { return x[i + 1] - x[i]; };
  dfdx[0] = parabola_slopes(width(0), chord(0), width(1), chord(1)).first;
  for (std::size_t i = 1; i + 1 < n; ++i)
    dfdx[i] = parabola_slopes(width(i - 1), chord(i - 1), width(i), chord(i)).middle;
  dfdx[n - 1] = parabola_slopes(width(n - 3), chord(n - 3), width(n - 2), chord(n - 2)).last;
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
  if (n < 3) {
    for (std::size_t d = 1; d < n; ++d) {
      tau[d] = tau[d - 1] +
               log_steps[d] * logarithmic_mean(ratio[d - 1] * tau5[d - 1], ratio[d] * tau5[d]);
    }
    return;
  }
  // f = r tau5 against x = ln tau5, g = ln f. Over a step of length h the
  // power law (g linear) gives h times the logarithmic mean of f at its
  // ends. Where g bends, the cubic through g and its slopes at the ends
  // (each from the parabola through the depth and its neighbours) departs
  // from the chord by q(t), q(1/2) = h (g'_a - g'_b) / 8, and
  // int f dx = int exp(chord) (1 + q) dx to second order in q; Simpson's
  // rule on the second term (zero at both ends) gives
  //   h^2 sqrt(f_a f_b) (g'_a - g'_b) / 12.
  // The step is then exact to fourth order in h, and still exact for a
  // power law (equal slopes). Where g turns abruptly (a line's opacity
  // setting in) the correction is held within half the power law's step.
  double f_b = ratio[1] * tau5[1];  // f at the step's lower end
  double h = log_steps[1];
  LogAndMean lm = log_and_mean(ratio[0] * tau5[0], f_b);
  double s = lm.log / h;              // the step's chord slope
  double h_prev = 0.0, s_prev = 0.0;  // the step above's
  double slope_a = 0.0;               // g' at the upper end
  double root_a = std::sqrt(ratio[0] * tau5[0]);
  for (std::size_t d = 1; d < n; ++d) {
    double slope_b, s_next = 0.0, h_next = 0.0, f_c = 0.0;
    LogAndMean lm_next{};
    if (d + 1 < n) {
      f_c = ratio[d + 1] * tau5[d + 1];
      h_next = log_steps[d + 1];
      lm_next = log_and_mean(f_b, f_c);
      s_next = lm_next.log / h_next;
      const ParabolaSlopes p = parabola_slopes(h, s, h_next, s_next);
      if (d == 1) slope_a = p.first;
      slope_b = p.middle;
    } else {
      slope_b = parabola_slopes(h_prev, s_prev, h, s).last;
    }
    const double step = h * lm.mean;
    const double root_b = std::sqrt(f_b);
    const double bend =
        std::clamp(h * h * root_a * root_b * (slope_a - slope_b) / 12.0, -0.5 * step, 0.5 * step);
    tau[d] = tau[d - 1] + step + bend;
    slope_a = slope_b;
    root_a = root_b;
    f_b = f_c;
    lm = lm_next;
    h_prev = h;
    s_prev = s;
    h = h_next;
    s = s_next;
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

namespace {

// The cubic a + b t + c t^2 + d t^3 (t = tau - tau_a) through the values and
// slopes at both ends of an interval of width h.
struct Cubic {
  double a, b, c, d;
};

Cubic hermite(double h, double sa, double sb, double da, double db) {
  const double secant = (sb - sa) / h;
  return {sa, da, (3 * secant - 2 * da - db) / h, (da + db - 2 * secant) / (h * h)};
}

// Below this step the moments of order 2 and 3 are taken from the kernel
// linear across the step: their closed forms cancel to h^3 and h^4 of their
// terms, which in double precision leaves 1e-9 of them at h = 0.01 and all
// of them at 1e-5.
constexpr double kSmallStep = 0.01;

// int_0^h s^k (f_a + (f_b - f_a) s / h) ds.
double small_step_moment(int k, double h, double fa, double fb) {
  double hk1 = h;
  for (int i = 0; i < k; ++i) hk1 *= h;
  return fa * hk1 / (k + 1) + (fb - fa) * hk1 / (k + 2);
}

}  // namespace

double surface_flux(std::span<const double> tau, std::span<const double> source,
                    std::span<const double> slope) {
  const std::size_t n = tau.size();
  ExpintSet ea = expint_e2_e4(tau[0]);
  double sum = source[0] * (0.5 - ea.e3);
  constexpr double kDeep = 40.0;
  for (std::size_t d = 1; d < n; ++d) {
    if (tau[d - 1] > kDeep) return 2.0 * M_PI * sum;
    const ExpintSet eb = expint_e2_e4(tau[d]);
    const double h = tau[d] - tau[d - 1];
    if (h > 0) {
      // Moments M_k = int_a^b (t - a)^k E2(t) dt, by parts with E_{n+1}' = -E_n.
      const double m0 = ea.e3 - eb.e3;
      const double m1 = ea.e4 - eb.e4 - h * eb.e3;
      double m2, m3;
      if (h > kSmallStep) {
        m2 = 2 * (ea.e5 - eb.e5) - 2 * h * eb.e4 - h * h * eb.e3;
        m3 = 6 * (ea.e6 - eb.e6) - 6 * h * eb.e5 - 3 * h * h * eb.e4 - h * h * h * eb.e3;
      } else {
        // There the terms cancel to h^3 and h^4 of themselves: E2 taken
        // linear across the step instead (h^2 / a of the moments).
        m2 = small_step_moment(2, h, ea.e2, eb.e2);
        m3 = small_step_moment(3, h, ea.e2, eb.e2);
      }
      const Cubic c = hermite(h, source[d - 1], source[d], slope[d - 1], slope[d]);
      sum += c.a * m0 + c.b * m1 + c.c * m2 + c.d * m3;
    }
    ea = eb;
  }
  // Below the last depth along its slope: S_b E3(b) + S'_b E4(b).
  sum += source[n - 1] * ea.e3 + slope[n - 1] * ea.e4;
  return 2.0 * M_PI * sum;
}

double emergent_intensity(std::span<const double> tau, std::span<const double> source,
                          std::span<const double> slope, double mu) {
  const std::size_t n = tau.size();
  double ea = std::exp(-tau[0] / mu);
  double sum = source[0] * (1.0 - ea);
  for (std::size_t d = 1; d < n; ++d) {
    if (tau[d - 1] > 40.0 * mu) return sum;
    const double eb = std::exp(-tau[d] / mu);
    const double h = tau[d] - tau[d - 1];
    if (h > 0) {
      // I_k = int_a^b (t - a)^k e^(-t/mu) dt / mu = -h^k e_b + k mu I_(k-1).
      const double i0 = ea - eb;
      const double i1 = -h * eb + mu * i0;
      double i2, i3;
      if (h > kSmallStep * mu) {
        i2 = -h * h * eb + 2 * mu * i1;
        i3 = -h * h * h * eb + 3 * mu * i2;
      } else {
        i2 = small_step_moment(2, h, ea, eb) / mu;
        i3 = small_step_moment(3, h, ea, eb) / mu;
      }
      const Cubic c = hermite(h, source[d - 1], source[d], slope[d - 1], slope[d]);
      sum += c.a * i0 + c.b * i1 + c.c * i2 + c.d * i3;
    }
    ea = eb;
  }
  sum += (source[n - 1] + slope[n - 1] * mu) * ea;
  return sum;
}

}  // namespace lte
