// Emergent flux and intensity of a plane-parallel LTE atmosphere on the
// model's own depth grid. The optical depth at a wavelength is integrated
// over the model's tau5000 scale from the opacity ratio kappa / kappa_5000 at
// each depth; the source function is taken linear or cubic (Hermite) in
// optical depth between depths, which the flux and intensity integrals then
// take exactly (with exponential integrals), so the approximations are those
// interpolations (docs/full-physics.md gives the accuracy measured on the
// solar model).
#pragma once

#include <span>
#include <vector>

namespace lte {

// Optical depth at every depth, tau(d), from the tau5000 scale tau5
// (increasing, positive) and the opacity ratio at each depth (positive).
// Above the first depth the ratio is taken constant: tau(0) = ratio(0)
// tau5(0). Between depths the ratio is a power of tau5 (log ratio linear in
// log tau5), which the integral of ratio d tau5 takes exactly:
//   int_a^b r dtau5 = (r_b tau5_b - r_a tau5_a) / (1 + g),
//   g = ln(r_b / r_a) / ln(tau5_b / tau5_a),
// the logarithmic mean of r tau5 at the two depths times ln(tau5_b / tau5_a),
// corrected for the bend of ln(r tau5) against ln tau5 (its slopes at the
// depths from neighbouring depths): fourth order in the step, still exact
// for a power law. With three depths or more; fewer take the power law.
void optical_depths(std::span<const double> tau5, std::span<const double> ratio,
                    std::span<double> tau);

// The same with the steps h(d) = ln(tau5(d) / tau5(d - 1)), d >= 1, formed
// once for a model (h(0) is not used).
void optical_depths(std::span<const double> tau5, std::span<const double> log_steps,
                    std::span<const double> ratio, std::span<double> tau);

// The logarithmic mean (b - a) / ln(b / a) of two positive numbers (a when
// they are equal).
double logarithmic_mean(double a, double b);

// df/dx at every node of x (increasing, at least three nodes) from the
// parabola through each node and its neighbours (one-sided at the ends).
void derivative_on_grid(std::span<const double> x, std::span<const double> f,
                        std::span<double> dfdx);

// ln(tau5(d) / tau5(d - 1)) for d >= 1, 0 at d = 0.
std::vector<double> log_steps_of(std::span<const double> tau5);

// Surface flux F = 2 pi int_0^inf S(t) E2(t) dt for a source function S
// linear in t between the depths of tau (increasing), constant above the
// first depth and continued linearly below the last; in the units of S times
// those of pi (S in erg s^-1 cm^-2 A^-1 sr^-1 gives erg s^-1 cm^-2 A^-1).
// Depths below optical depth 40 add less than 1e-17 of the flux and are not
// visited.
double surface_flux(std::span<const double> tau, std::span<const double> source);

// Emergent intensity I(mu) = int_0^inf S(t) exp(-t / mu) dt / mu with the
// same source function, mu in (0, 1].
double emergent_intensity(std::span<const double> tau, std::span<const double> source, double mu);

// The same two integrals for a source function cubic in t between depths
// (Hermite: the values source and the slopes dS/dt at the depths), constant
// above the first depth and continued along its slope below the last. A
// source function that is smooth in optical depth is then integrated to
// fourth order in the depth step instead of second; with the optical depths
// above, the flux on the 56 depths of the MARCS Sun lies within 3e-5 of that
// of the model refined eightfold (docs/full-physics.md).
double surface_flux(std::span<const double> tau, std::span<const double> source,
                    std::span<const double> slope);
double emergent_intensity(std::span<const double> tau, std::span<const double> source,
                          std::span<const double> slope, double mu);

}  // namespace lte
