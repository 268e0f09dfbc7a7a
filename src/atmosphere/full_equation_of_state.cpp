#include "atmosphere/full_equation_of_state.h"

#include <cmath>
#include <string>

#include "atmosphere/hydrogen_equilibria.h"
#include "atmosphere/partition_bc16.h"
#include "atmosphere/periodic_table.h"
#include "atmosphere/saha.h"
#include "core/codata.h"
#include "core/errors.h"

namespace lte {

namespace {

constexpr std::size_t kSlots = kMaxZ + 1;  // index Z, 0 unused

// What depends on the temperature and the composition, not on n_e.
struct TemperatureTerms {
  double t = 0;
  double kt = 0;                                  // k T [erg]
  std::array<std::array<double, 3>, kSlots> u{};  // U of stages I, II, III
  std::array<double, kSlots> s1{}, s2{};          // Saha: n_II n_e / n_I, n_III n_e / n_II
  std::array<double, kSlots> per_h{};             // N_Z / N_H
  double metal_nuclei_per_h = 0;                  // sum over Z >= 2 of N_Z / N_H
  double s_hminus = 0;                            // n(H I) n_e / n(H-)
  double k_h2 = 0;                                // n(H I)^2 / n(H2)
  double k_h2plus = 0;                            // n(H I) n(H+) / n(H2+)
};

TemperatureTerms temperature_terms(const Abundances& ab, double t) {
  TemperatureTerms tt;
  tt.t = t;
  tt.kt = codata::kBoltzmann * t;
  for (int z = 1; z <= kMaxZ; ++z) {
    const auto i = static_cast<std::size_t>(z);
    const ElementData& e = element(z);
    tt.u[i] = partition_bc16_stages(z, t);
    tt.per_h[i] = ab.per_hydrogen(z);
    if (z >= 2) tt.metal_nuclei_per_h += tt.per_h[i];
    tt.s1[i] = saha_ne_ratio(t, e.ionisation_ev[0], tt.u[i][0], tt.u[i][1]);
    // Hydrogen has no stage III (its second ionisation energy is kNoIonisation).
    tt.s2[i] =
        e.ionisation_ev[1] > 0 ? saha_ne_ratio(t, e.ionisation_ev[1], tt.u[i][1], tt.u[i][2]) : 0.0;
  }
  tt.s_hminus = hminus_ne_ratio(t, tt.u[1][0]);
  tt.k_h2 = h2_dissociation_constant(t);
  tt.k_h2plus = h2plus_dissociation_constant(t);
  return tt;
}

// Stage fractions of one element at n_e: r1 = n_II/n_I, r2 = n_III/n_II.
struct StageFractions {
  double f[3];
};

StageFractions stage_fractions(const TemperatureTerms& tt, std::size_t i, double ne) {
  const double r1 = tt.s1[i] / ne;
  const double r12 = r1 * (tt.s2[i] / ne);
  const double f1 = 1 / (1 + r1 + r12);
  return {{f1, r1 * f1, r12 * f1}};
}

// Hydrogen and the totals at a given n_e, with the hydrogen nuclei fixed by
// charge conservation.
struct Balance {
  double ne = 0;
  double n_h1 = 0;       // n(H I)
  double n_hnuc = 0;     // all hydrogen nuclei
  double particles = 0;  // all particles including electrons [cm^-3]
};

Balance balance_at(const TemperatureTerms& tt, double ne) {
  // Electrons given up per hydrogen nucleus by the elements heavier than H.
  double q = 0;
  for (std::size_t i = 2; i < kSlots; ++i) {
    if (tt.per_h[i] == 0) continue;
    const StageFractions fr = stage_fractions(tt, i, ne);
    q += tt.per_h[i] * (fr.f[1] + 2 * fr.f[2]);
  }
  // With x = n(H I):  n(H+) = x s/n_e,  n(H-) = x n_e/s_-,  n(H2) = x^2/K2,
  // n(H2+) = x n(H+)/K2+.  Hydrogen nuclei N = b x + a x^2; charge
  // n(H+) - n(H-) + n(H2+) + q N = n_e gives  c2 x^2 + c1 x - n_e = 0.
  const double s = tt.s1[1];
  const double p_ratio = s / ne;                  // n(H+)/n(H I)
  const double m_ratio = ne / tt.s_hminus;        // n(H-)/n(H I)
  const double h2p_coef = p_ratio / tt.k_h2plus;  // n(H2+)/n(H I)^2
  const double b = 1 + p_ratio + m_ratio;
  const double a = 2 / tt.k_h2 + 2 * h2p_coef;
  const double c2 = h2p_coef + a * q;
  const double c1 = p_ratio - m_ratio + b * q;
  // The positive root, in the form that avoids cancellation.
  const double disc = std::sqrt(c1 * c1 + 4 * c2 * ne);
  const double x = c1 >= 0 ? 2 * ne / (c1 + disc) : (disc - c1) / (2 * c2);

  Balance r;
  r.ne = ne;
  r.n_h1 = x;
  r.n_hnuc = b * x + a * x * x;
  const double hydrogen_particles = b * x + x * x * (1 / tt.k_h2 + h2p_coef);
  r.particles = hydrogen_particles + r.n_hnuc * tt.metal_nuclei_per_h + ne;
  return r;
}

FullDepthState assemble(const Abundances& ab, const TemperatureTerms& tt, const Balance& bal) {
  // Far outside stellar conditions (T of a few hundred K) the Saha factors
  // underflow to 0 and no electron can be accounted for.
  if (!(bal.n_h1 > 0) || !std::isfinite(bal.particles))
    throw InputError("full equation of state: no charge-neutral gas has n_e = " +
                     std::to_string(bal.ne) + " cm^-3 at T = " + std::to_string(tt.t) + " K");
  FullDepthState st;
  const double ne = bal.ne;
  st.temperature = tt.t;
  st.electron_density = ne;
  st.electron_pressure = ne * tt.kt;
  st.gas_pressure = bal.particles * tt.kt;
  st.hydrogen_nuclei = bal.n_hnuc;
  st.mass_density = bal.n_hnuc * ab.mass_per_hydrogen_g();

  for (int s = 0; s < 3; ++s) {
    st.number_density[static_cast<std::size_t>(s)].assign(kSlots, 0.0);
    st.partition_function[static_cast<std::size_t>(s)].assign(kSlots, 0.0);
  }
  for (std::size_t i = 1; i < kSlots; ++i)
    for (std::size_t s = 0; s < 3; ++s) st.partition_function[s][i] = tt.u[i][s];

  const double x = bal.n_h1;
  const double n_hplus = x * tt.s1[1] / ne;
  st.number_density[0][1] = x;
  st.number_density[1][1] = n_hplus;
  st.h_minus = x * ne / tt.s_hminus;
  st.h2 = x * x / tt.k_h2;
  st.h2_plus = x * n_hplus / tt.k_h2plus;

  for (std::size_t i = 2; i < kSlots; ++i) {
    if (tt.per_h[i] == 0) continue;
    const double n_nuclei = tt.per_h[i] * bal.n_hnuc;
    const StageFractions fr = stage_fractions(tt, i, ne);
    for (std::size_t s = 0; s < 3; ++s) st.number_density[s][i] = n_nuclei * fr.f[s];
  }

  // Hydrogen levels: g_n = 2 n^2, E_n = IE(H) (1 - 1/n^2).
  const double ie_h = element(1).ionisation_ev[0] * codata::kElectronVolt;
  for (int n = 1; n <= 5; ++n) {
    const double n2 = n * n;
    st.h_level[static_cast<std::size_t>(n)] =
        x * 2 * n2 * std::exp(-ie_h * (1 - 1 / n2) / tt.kt) / tt.u[1][0];
  }
  return st;
}

void check_temperature(double t) {
  if (!(t > 0) || !std::isfinite(t))
    throw InputError("full equation of state: temperature " + std::to_string(t) +
                     " K: expected a positive finite value");
}

}  // namespace

FullDepthState full_state_from_electron_density(const Abundances& abundances, double t,
                                                double n_e) {
  check_temperature(t);
  if (!(n_e > 0) || !std::isfinite(n_e))
    throw InputError("full equation of state: electron density " + std::to_string(n_e) +
                     " cm^-3 at T = " + std::to_string(t) + " K: expected a positive finite value");
  const TemperatureTerms tt = temperature_terms(abundances, t);
  return assemble(abundances, tt, balance_at(tt, n_e));
}

FullDepthState full_state_from_electron_pressure(const Abundances& abundances, double t,
                                                 double p_e) {
  check_temperature(t);
  return full_state_from_electron_density(abundances, t, p_e / (codata::kBoltzmann * t));
}

FullDepthState full_state_from_gas_pressure(const Abundances& abundances, double t, double p_g) {
  check_temperature(t);
  if (!(p_g > 0) || !std::isfinite(p_g))
    throw InputError("full equation of state: gas pressure " + std::to_string(p_g) +
                     " dyn cm^-2 at T = " + std::to_string(t) +
                     " K: expected a positive finite value");
  const TemperatureTerms tt = temperature_terms(abundances, t);
  const double n_total = p_g / tt.kt;

  // f(ln n_e) = ln(particles / n_total) rises with n_e: more electrons need
  // more nuclei to give them up. At n_e = n_total the electrons alone fill
  // the pressure (f > 0); a small enough n_e leaves f < 0.
  auto f = [&](double ln_ne) {
    return std::log(balance_at(tt, std::exp(ln_ne)).particles / n_total);
  };
  double hi = std::log(n_total);
  double f_hi = f(hi);
  double lo = hi - std::log(1e6);
  double f_lo = f(lo);
  for (int k = 0; f_lo >= 0; ++k) {
    if (k == 30)
      throw InputError("full equation of state: no electron density gives P_g = " +
                       std::to_string(p_g) + " dyn cm^-2 at T = " + std::to_string(t) + " K");
    hi = lo;
    f_hi = f_lo;
    lo -= std::log(1e6);
    f_lo = f(lo);
  }

  // Regula falsi with the Illinois modification (Dowell & Jarratt 1971, BIT
  // 11, 168): the end that stays put has its value halved, which keeps the
  // convergence superlinear.
  int kept = 0;  // +1: hi kept last time, -1: lo kept last time
  double x = hi;
  bool converged = false;
  for (int iter = 0; iter < 200 && !converged; ++iter) {
    x = (lo * f_hi - hi * f_lo) / (f_hi - f_lo);
    const double fx = f(x);
    converged = std::abs(fx) < 1e-13 || hi - lo < 1e-14 * std::abs(x);
    if (converged) break;
    if (fx > 0) {
      hi = x;
      f_hi = fx;
      if (kept == -1) f_lo /= 2;
      kept = -1;
    } else {
      lo = x;
      f_lo = fx;
      if (kept == +1) f_hi /= 2;
      kept = +1;
    }
  }
  if (!converged)
    throw InputError("full equation of state: the electron density did not converge for P_g = " +
                     std::to_string(p_g) + " dyn cm^-2 at T = " + std::to_string(t) + " K");
  return assemble(abundances, tt, balance_at(tt, std::exp(x)));
}

}  // namespace lte
