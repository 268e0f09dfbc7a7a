/*
 * Computes a line's Doppler width, damping parameter and strength in two stages: one function
 * reduces the line, another the depth, to plain values, and line_at_depth_from combines any such
 * pair without shared state.
 */
#include "lines/line_setup_full.h"

#include <cmath>
#include <numbers>

#include "core/air_to_vacuum.h"
#include "core/codata.h"

namespace lte {

using namespace codata;

LineConstantsFull line_constants_full(const FullLine& line) {
  LineConstantsFull c{};
  c.lambda_air = line.lambda_air;
  c.lambda_vac = air_to_vacuum(line.lambda_air);
  c.gf_term = kPiE2OverMeC * std::pow(10.0, line.log_gf) / std::sqrt(std::numbers::pi);
  c.e_low = line.e_low;
  c.h_nu = kHcEvAngstrom / c.lambda_vac;
  // Mass goes from atomic units to grams, so multiplying by T gives the squared thermal speed.
  c.two_k_over_m = 2.0 * kBoltzmann / (line.mass * kAtomicMassUnit);
  // The widths at 10^4 K of a depth with one electron and one hydrogen atom
  // per cm^3: the Stark and van der Waals widths per perturber.
  const DampingWidths w = line_damping(line, LineDepth{1e4, 0.0, 1.0, 1.0, 0.0, 0.0});
  c.gamma_rad = w.radiative;
  c.stark_1e4 = w.stark;
  c.vdw_1e4 = w.vdw;
  c.vdw_exponent =
      line.damping.vdw == LineDamping::VanDerWaals::kAbo ? (1.0 - line.damping.abo_alpha) / 2 : 0.3;
  return c;
}

DepthTermsFull depth_terms_full(const LineDepth& depth) {
  DepthTermsFull d{};
  d.t = depth.t;
  d.kt = kBoltzmannEv * depth.t;
  // Kept as a logarithm because the exponent differs between lines; T must be positive.
  d.ln_t_1e4 = std::log(depth.t / 1e4);
  d.stark_factor = depth.n_e * std::pow(depth.t / 1e4, 1.0 / 6.0);
  d.perturbers = damping_detail::vdw_perturbers(depth.n_h1, depth.n_he1, depth.n_h2);
  d.vturb2 = depth.vturb * depth.vturb;
  return d;
}

LineAtDepth line_at_depth_from(const LineConstantsFull& line, const DepthTermsFull& depth,
                               double n_over_u) {
  const double speed = std::sqrt(line.two_k_over_m * depth.t + depth.vturb2);
  // The factor 1e-8 turns Angstrom into cm, giving the width in Hz.
  const double dnu_d = speed / (line.lambda_vac * 1e-8);
  const double lower = n_over_u * std::exp(-line.e_low / depth.kt);
  // 1 - exp(-h nu / kT); expm1 keeps its digits when h nu is far below kT.
  const double stimulated = -std::expm1(-line.h_nu / depth.kt);
  // At 5000 K with exponent 0.3 the factor is exp(0.3 * -0.693), about 0.81.
  const double vdw = line.vdw_1e4 * std::exp(line.vdw_exponent * depth.ln_t_1e4);
  const double gamma =
      line.gamma_rad + line.stark_1e4 * depth.stark_factor + vdw * depth.perturbers;
  LineAtDepth r;
  r.dlamd = line.lambda_air * speed / kSpeedOfLight;
  r.a = gamma / (4.0 * std::numbers::pi * dnu_d);
  r.xk = line.gf_term * lower * stimulated / dnu_d;
  return r;
}

}  // namespace lte
