// A line at one depth in the full setting, as line_at_depth computes it
// (lines/line_at_depth.h), but with what depends on the line alone and on the
// depth alone formed once each: per line and depth it takes a square root and
// three exponentials instead of a dozen powers, logarithms and a Gamma
// function, which matters once thousands of lines meet some sixty depths.
// Every damping width is its value at 10^4 K times (T / 10^4 K)^p: p = 1/6
// for Stark, 0.3 for tabulated and Unsoeld van der Waals widths, (1 - alpha)
// / 2 for ABO cross-sections.
#pragma once

#include "lines/line_at_depth.h"

namespace lte {

struct LineConstantsFull {
  double lambda_air;    // [A]
  double lambda_vac;    // [A]
  double gf_term;       // (pi e^2 / m_e c) g f / sqrt(pi) [cm^2 s^-1]
  double e_low;         // [eV]
  double h_nu;          // photon energy [eV]
  double two_k_over_m;  // 2 k / m [cm^2 s^-2 K^-1]
  double gamma_rad;     // [rad s^-1]
  double stark_1e4;     // Gamma_4 / n_e at 10^4 K [rad s^-1 cm^3]
  double vdw_1e4;       // Gamma_6 / N_H at 10^4 K [rad s^-1 cm^3]
  double vdw_exponent;  // p of (T / 10^4 K)^p
};

LineConstantsFull line_constants_full(const FullLine& line);

struct DepthTermsFull {
  double t;             // [K]
  double kt;            // k T [eV]
  double ln_t_1e4;      // ln(T / 10^4 K)
  double stark_factor;  // n_e (T / 10^4 K)^(1/6) [cm^-3]
  double perturbers;    // N(H I) + 0.41336 N(He I) + 0.85 N(H2) [cm^-3]
  double vturb2;        // microturbulence squared [cm^2 s^-2]
};

DepthTermsFull depth_terms_full(const LineDepth& depth);

// line_at_depth(line, depth, n_stage, u_stage) from the parts, with
// n_over_u = n_stage / u_stage (within a few units of 1e-16 of it).
LineAtDepth line_at_depth_from(const LineConstantsFull& line, const DepthTermsFull& depth,
                               double n_over_u);

}  // namespace lte
