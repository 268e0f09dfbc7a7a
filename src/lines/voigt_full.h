// The Voigt function of the full physics setting, H(a, v) = Re w(v + i a),
// for every damping a >= 0 (a = 0 is the Doppler core exp(-v^2) exactly) and
// every offset v, and the loop that adds one line's profile to an opacity
// over a run of grid points. Normalised so that integral H dv = sqrt(pi): the
// line opacity is xk H with xk the line-centre opacity of the pure Doppler
// profile (lines/line_at_depth.h).
//
// The classic setting keeps its own profile (lines/voigt.h, voigt() with the
// small-damping expansion); nothing here changes it. What is shared are the
// tabulated nodes of the Faddeeva function above Im z = 1/2 and the
// asymptotic series, both accurate to a few units in the last place.
#pragma once

#include "lines/lanes.h"
#include "lines/voigt.h"

namespace lte {

/// H(a, v) = Re w(v + i a), w(z) = exp(-z^2) erfc(-i z), for a >= 0 and any v
/// (even in v; a NaN a or v gives NaN). Relative error below 1e-13 against
/// 60-digit values wherever the result is a normal double (measured maximum
/// in docs/full-physics.md).
double voigt_full(double a, double v);

/// For i in [0, n): out[i] += s * voigt_full(a, |lambda[i] - lambda0| / dlamd),
/// s = xk / op formed once (so within an ulp of xk * H / op). H is the very
/// double voigt_full returns for that v.
/// lambda (any unit, dlamd and lambda0 in the same) must be finite and
/// non-decreasing, dlamd > 0, a >= 0; out and lambda must not overlap.
/// The points are split into runs of one evaluation branch each (the branch
/// depends on |v + i a| alone, and |v| falls to the centre and rises after
/// it), and each run is evaluated by a vectorised loop on processors with
/// AVX2 or AVX-512.
void add_voigt_profile(double* out, const double* lambda, int n, double lambda0, double dlamd,
                       double a, double xk, double op);

namespace voigt_full_detail {

// Regions of the evaluation, in order of increasing r^2 = v^2 + a^2 (the
// same tiers as voigt_detail::accurate_region, but for every a >= 0):
// region 0, r < 8, the Taylor series about the nearest node z0 = j/8 + i k/8
// (k = 0..64: the rows k < 4 from faddeeva_nodes_low.inc, the rest shared
// with the classic setting's strongly damped lines); regions 1..6, the
// asymptotic series in 1/z^2 with voigt_detail::kSeriesTerms[region] terms;
// region 7 (r^2 >= 1e300 or NaN) libcerf.
inline constexpr int kRegions = voigt_detail::kAccurateRegions;

inline int region(double a, double v) {
  const double r2 = v * v + a * a;
  if (!(r2 < voigt_detail::kRegionTop[kRegions - 2])) return kRegions - 1;  // or NaN
  int k = 0;
  while (r2 >= voigt_detail::kRegionTop[k]) ++k;
  return k;
}

// The node row nearest to a (0 <= a < 8): Im z0 = k/8, k = (int) (8 a + 1/2),
// so |a - a0| <= 1/16 as for the strongly damped rows.
voigt_detail::NodeRow node_row(double a);

// Below this damping the Doppler term of w = exp(-z^2) + (2 i / sqrt(pi)) F(z)
// (F Dawson's integral) is evaluated apart, exp(a^2 - v^2) cos(2 a v): there
// it can be all of Re w far from the centre, where Im w is larger by up to
// 1e27 (at |z| = 8) and no series of w keeps it to rounding. The asymptotic
// series in 1/z^2 is that of F alone; near the real axis the Doppler term's
// weight in w is about 1 - erf(sqrt(2) a), and at |z| >= 8 the term is below
// exp(-64) = 1.6e-28, so it counts against the Lorentzian wing
// a / (sqrt(pi) v^2) only for a < 1e-24; leaving it out above 1e-6 costs
// less than 1e-20 relative. Near the centre, from 1e-6 up, the Taylor series
// of w carries it with a relative error below 1e-15 of Re w.
inline constexpr double kVanishingDamping = 1e-6;

// The loops the processor can run: 0 plain (one point at a time), 1 AVX2
// with FMA, 2 AVX-512 as well.
int available_level();

// add_voigt_profile with the loops of at most max_level, so that tests can
// hold every kind of loop to the same doubles.
void add_voigt_profile_limited(int max_level, double* out, const double* lambda, int n,
                               double lambda0, double dlamd, double a, double xk, double op);

}  // namespace voigt_full_detail
}  // namespace lte
