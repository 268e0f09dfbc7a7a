/*
 * Turns one line and the conditions at one depth into a Doppler width, a damping parameter and a
 * line-centre opacity; the speed is formed first because all three results depend on it, and
 * line_damping supplies the widths behind the damping parameter.
 */
#include "lines/line_at_depth.h"

#include <cmath>
#include <numbers>

#include "core/air_to_vacuum.h"
#include "core/codata.h"

namespace lte {

using namespace codata;

DampingWidths line_damping(const FullLine& line, const LineDepth& depth) {
  const DampingLine dl{
      air_to_vacuum(line.lambda_air), line.charge, line.e_low, line.chi, line.mass, line.damping};
  // The densities are passed by position, so two swapped ones would still compile.
  return damping_widths(dl, {depth.t, depth.n_e, depth.n_h1, depth.n_he1, depth.n_h2});
}

LineAtDepth line_at_depth(const FullLine& line, const LineDepth& depth, double n_stage,
                          double u_stage) {
  const double lambda_vac = air_to_vacuum(line.lambda_air);
  const double t = depth.t;
  // Thermal plus microturbulent speed, sqrt(2kT/m + xi^2) [cm s^-1].
  const double speed =
      std::sqrt(2.0 * kBoltzmann * t / (line.mass * kAtomicMassUnit) + depth.vturb * depth.vturb);
  // The 1e-8 turns Angstrom into cm: 2e5 cm/s at 5000 A gives 2e5 / 5e-5 = 4e9 Hz.
  const double dnu_d = speed / (lambda_vac * 1e-8);  // nu speed / c [Hz]

  const double kt = kBoltzmannEv * t;                                   // [eV]
  const double h_nu = kHcEvAngstrom / lambda_vac;                       // [eV]
  const double lower = n_stage / u_stage * std::exp(-line.e_low / kt);  // n_low / g_low
  // expm1 keeps the digits that 1 - exp(-x) would lose to cancellation where h_nu is far below kt.
  const double stimulated = -std::expm1(-h_nu / kt);
  const double gf = std::pow(10.0, line.log_gf);

  LineAtDepth r;
  r.dlamd = line.lambda_air * speed / kSpeedOfLight;
  r.a = line_damping(line, depth).total() / (4.0 * std::numbers::pi * dnu_d);
  r.xk = kPiE2OverMeC * gf * lower * stimulated / (std::sqrt(std::numbers::pi) * dnu_d);
  return r;
}

}  // namespace lte
