// Voigt function H(a, v), normalised so that H(0, v) = exp(-v^2).
#pragma once

#include <array>

#include "lines/lanes.h"

namespace lte {

// The line profile used by the line opacity: Harris's expansion
// H0 + a H1 + a^2 H2 from tables for a <= 0.5 (bit for bit the expansion
// below), the accurate Re w(v + i a) of the Faddeeva function above
// (voigt_accurate_fast), where the expansion stops being a valid
// approximation (it even turns negative).
double voigt(double a, double v);

// Harris's expansion alone: tabulated H0, H1, H2 with linear interpolation in
// the core (v < 4), first-order term in the near wings (4 <= v < 12) and the
// asymptotic a (0.56419 + 0.846 / v^2) / v^2 beyond.
double voigt_expansion(double a, double v);

// Re w(v + i a), accurate to rounding (libcerf).
double voigt_accurate(double a, double v);

// Re w(v + i a) as voigt_accurate, for a > 0.5, but evaluated for speed
// where that is as accurate: near the line centre (|v + i a| < 8) by a Taylor
// series about the nearest node of a tabulated grid, in the wings
// (8 <= |v + i a| < 1e150) by the asymptotic series of w in 1 / z^2; both
// within a few units in the last place of the true value and within 2e-14 of
// libcerf. libcerf (30 to 90 ns a call in the wings, 400 ns near the centre)
// is left only for a <= 0.5, |v + i a| >= 1e150 and NaN.
double voigt_accurate_fast(double a, double v);

// The branch formulas of the profile, shared by the scalar functions above
// and the batch evaluation of whole lines (lines/line_profile_batch.h), which
// must agree with them bit for bit. Every translation unit that includes this
// header is compiled with the project's floating-point flags (no contraction
// into fused multiply-add, no reassociation), so the same expression gives
// the same double wherever it is expanded, scalar or vectorised; the only
// fused multiply-adds are written out (fused_multiply_add), and round once
// in hardware and in the library alike.
namespace voigt_detail {

// Largest damping for which voigt() uses the expansion.
inline constexpr double kExpansionMaxDamping = 0.5;

// The expansion's far wing, v >= 12 (or NaN): the Lorentzian wing with its
// first correction, H ~ a / (sqrt(pi) v^2) (1 + 3 / (2 v^2)),
// 0.846 ~ 1.5 * 0.56419.
inline constexpr double kExpansionFarWing = 12.0;  // first v of the far wing
inline constexpr double kExpansionNearWing = 4.0;  // first v of the near wings

inline bool in_expansion_far_wing(double v) { return !(v < kExpansionFarWing); }

// The far wing from v^2, dividing by v^2 with divide(x, v2), which must round
// as x / v2 does (the batch loops divide through a reciprocal).
// For double or, lane by lane, Lanes<N> (lines/lanes.h); always inlined, as
// vectors must not be passed to code compiled for other registers.
template <class V, class Divide>
[[gnu::always_inline]] inline V expansion_far_wing_from(double a, V v2, Divide divide) {
  return divide(a * (0.56419f + divide(0.846f, v2)), v2);
}

inline double expansion_far_wing(double a, double v) {
  return expansion_far_wing_from(a, v * v, [](double x, double y) { return x / y; });
}

// The expansion below the far wing, from the table entries around x = 10 v,
// n = (int) x: the core (n <= 39, v < 4) interpolates H0 + a H1 + a^2 H2
// between nodes n and n + 1; the near wing (4 <= v < 12) interpolates H1 on
// the 0.2 grid, entries m + 20 and m + 21 with m = n / 2.
inline bool in_expansion_core(double x) { return x < 10.0 * kExpansionNearWing; }

// The core as value + t slope, t = x - n: the expansion at node n and its
// change to node n + 1, both fixed by a and n alone, so that a line can form
// them once for every node.
struct CoreNode {
  double value, slope;
};

inline CoreNode expansion_core_node(double a, double h0p, double h1p, double h2p, double h0q,
                                    double h1q, double h2q) {
  return {h0p + a * (h1p + a * h2p), (h0q - h0p) + a * ((h1q - h1p) + a * (h2q - h2p))};
}

// Both branches below the far wing in one form, scale (value + t slope) with
// t = (x - base) step: the core at node n takes base n, step 1, scale 1 and
// the node's value and slope; the near wing on interval m takes base 2 m,
// step 1/2, scale a, the lower H1 and the upper minus the lower. Multiplying
// by 1 and by 1/2 is exact, so these are the core's value + (x - n) slope and
// the near wing's a (lower + (x - 2 m) / 2 (upper - lower)) to the last bit;
// and a batch may evaluate points of either branch side by side.
inline double expansion_fraction(double x, int base, double step) { return (x - base) * step; }

inline double expansion_from_node(double scale, double value, double t, double slope) {
  return scale * (value + t * slope);
}

inline double expansion_core_at(double x, int n, double value, double slope) {
  return expansion_from_node(1.0, value, expansion_fraction(x, n, 1.0), slope);
}

inline double expansion_core(double a, double x, int n, double h0p, double h1p, double h2p,
                             double h0q, double h1q, double h2q) {
  const CoreNode node = expansion_core_node(a, h0p, h1p, h2p, h0q, h1q, h2q);
  return expansion_core_at(x, n, node.value, node.slope);
}

inline double expansion_near_wing(double a, double x, int m, double lower, double upper) {
  return expansion_from_node(a, lower, expansion_fraction(x, 2 * m, 0.5), upper - lower);
}

// The tabulated H0, H1, H2 (float values; H1 runs on to the near-wing grid).
struct ExpansionTables {
  const float* h0;
  const float* h1;
  const float* h2;
};
ExpansionTables expansion_tables();

// Regions of voigt_accurate_fast in order of increasing r^2 = v^2 + a^2,
// so that along a line profile (|v| monotone on each side of the centre) each
// region is one contiguous run of points. Region 0 is the centre (r < 8;
// libcerf if a <= 0.5), then the asymptotic series with kSeriesTerms[region]
// terms, and the last region (r^2 >= 1e300, or NaN) goes to libcerf.
inline constexpr int kAccurateRegions = 8;
inline constexpr int kSeriesTerms[kAccurateRegions] = {0, 19, 12, 8, 6, 4, 2, 0};

// The upper r^2 of regions 0 .. 6 (region 7 has none).
inline constexpr double kRegionTop[kAccurateRegions - 1] = {64.0, 144.0, 400.0, 1600.0,
                                                            1e4,  1e6,   1e300};

inline int accurate_region(double a, double v) {
  if (!(a > kExpansionMaxDamping)) return 0;
  const double r2 = v * v + a * a;
  if (!(r2 < kRegionTop[kAccurateRegions - 2])) return kAccurateRegions - 1;  // or NaN
  int region = 0;
  while (r2 >= kRegionTop[region]) ++region;
  return region;
}

// (2k - 1)!!, the coefficients of the asymptotic series (rounded to double
// from k = 16 on, where they exceed 2^53; that rounding is far below the size
// of those terms).
inline constexpr auto kSeriesCoefficients = [] {
  std::array<double, 20> d{};
  d[0] = 1.0;
  for (int k = 1; k < 20; ++k) d[k] = d[k - 1] * (2 * k - 1);
  return d;
}();

// Re w(z), z = v + i a, from the asymptotic expansion in the upper half plane
//   w(z) ~ i / (sqrt(pi) z) S(u),  S(u) = sum_k (2k - 1)!! u^k,  u = 1 / (2 z^2),
// truncated after N terms. The terms fall as (2k - 1) / (2 r^2) until
// k ~ r^2, so the tiers of accurate_region keep the first omitted term below
// 1e-17 relative.
//
// Evaluated in real arithmetic so that Re w, which is smaller than |w| by
// a / r for a << v, keeps its relative accuracy: with q = 1 / r^2 and
// i / z = (a + i v) q, Re w = q (a Re S - v Im S) / sqrt(pi). S at the complex
// point u is summed by the second-order recurrence for real coefficients
//   b_k = d_k + t b_{k+1} - m b_{k+2},  t = 2 Re u = (v^2 - a^2) q^2,
//   m = |u|^2 = q^2 / 4,
// giving S = 1 + u b_1 - m b_2, so Im S = Im(u) b_1 with Im u = -a v q^2 and
//   Re w = a q (1 + q^2 ((1.5 v^2 - 0.5 a^2) b_1 - 0.25 b_2)) / sqrt(pi),
// a sum of the leading Lorentzian a q / sqrt(pi) and a correction of relative
// size 1.5 / r^2 at most: no cancellation, a single division.
// Each step is two fused multiply-adds, d_k - m b_{k+2} (which does not wait
// for b_{k+1}) and then t b_{k+1} plus that: one rounding less than separate
// products and sums, and only one multiply-add on the chain from one step to
// the next (three operations in turn without them).
// From b_{N+1} = b_{N+2} = 0 the first two steps are d_N and d_{N-1} + t d_N.
// 1/sqrt(pi) is carried to double precision here, as this branch reproduces
// the Faddeeva function to rounding.
// The series from v^2 and q = 1 / (v^2 + a^2), formed as asymptotic_series
// forms them: the batch loops take the one division of a point out of the
// chain of dependent operations.
// For double or, lane by lane, Lanes<N> (lines/lanes.h); always inlined.
template <int N, class V>
requires(N >= 2 && N < 20) [[gnu::always_inline]] inline V
    asymptotic_series_from(double a, V v2, V q) {
  constexpr double kInvSqrtPi = 0.56418958354775628694807945156;
  const double a2 = a * a;
  const V q2 = q * q;
  const V t = (v2 - a2) * q2;
  const V minus_m = -0.25 * q2;
  V b2 = splat<V>(kSeriesCoefficients[N]);
  V b1 = fused_multiply_add(t, b2, splat<V>(kSeriesCoefficients[N - 1]));
#pragma GCC unroll 32
  for (int k = N - 2; k >= 1; --k) {
    const V d = fused_multiply_add(minus_m, b2, splat<V>(kSeriesCoefficients[k]));
    const V b = fused_multiply_add(t, b1, d);
    b2 = b1;
    b1 = b;
  }
  const V correction = fused_multiply_add(1.5 * v2 - 0.5 * a2, b1, -0.25 * b2);
  return kInvSqrtPi * a * q * fused_multiply_add(q2, correction, splat<V>(1.0));
}

template <class V>
[[gnu::always_inline]] inline V series_reciprocal(double a, V v2) {
  return 1.0 / (v2 + a * a);
}

template <int N>
requires(N >= 2 && N < 20) inline double asymptotic_series(double a, double v) {
  const double v2 = v * v;
  return asymptotic_series_from<N>(a, v2, series_reciprocal(a, v2));
}

// Region 0 with a > 0.5: Re w(z), z = v + i a, |z| < 8, from the Taylor
// series of w about the nearest node z0 = j/8 + i (1/2 + k/8) of a grid whose
// values w(z0) are tabulated correctly rounded (tools/gen_voigt_tables.py).
// From w'(z) = -2 z w + 2 i / sqrt(pi) the terms g_n = w^(n)(z0) h^n / n!,
// h = z - z0, |h| <= sqrt(2) / 16, follow by the recurrence
//   g_1 = (-2 z0 w(z0) + 2 i / sqrt(pi)) h,
//   g_{n+1} = (alpha g_n + beta g_{n-1}) / (n + 1),  alpha = -2 z0 h, beta = -2 h^2.
// The terms fall faster than 0.05^n; the sum runs to the h^kTaylorTerms
// term, and stopping at h^11 already gives the same doubles as going on to
// h^24 on millions of points. Rounding errors of the node values grow at most by
// exp(2 |z0| |h|) < 5 along the recurrence, so Re w keeps a relative
// accuracy of a few 1e-15 (Re w >= |w| / 16 here).
inline constexpr double kNodesPerUnit = 8.0;
inline constexpr int kNodeRows = 61;     // Im z0 = 0.5 .. 8
inline constexpr int kNodeColumns = 65;  // Re z0 = 0 .. 8
inline constexpr int kTaylorTerms = 12;

// The tabulated w(z0) of the node row nearest to a, and that row's Im z0.
struct NodeRow {
  const double* re;  // Re w(z0), columns j = 0..64
  const double* im;  // Im w(z0)
  double a0;
};
NodeRow node_row(double a);  // 0.5 < a < 8

// Nearest node column to v >= 0.
inline int node_column(double v) { return static_cast<int>(v * kNodesPerUnit + 0.5); }

// Re w(v + i a) from the Taylor series of w about the node z0 = v0 + i a0
// (tabulated w(z0) = wr + i wi), by the recurrence above to the
// h^kTaylorTerms term. For doubles or, lane by lane, Lanes<N>, with the same
// operations in the same order, so that a vectorised run gives the scalar
// function's doubles. On the real axis (a0 = 0, a = 0) the imaginary parts
// of alpha and beta are exact zeros and Re w sums the Taylor series of
// exp(-v^2) alone, so the Doppler core keeps its relative accuracy wherever
// Im w is far larger. Always inlined, so that its multiply-adds are compiled
// for the caller's processor (a copy compiled for the baseline calls the
// library's fma).
template <class V>
[[gnu::always_inline]] inline V taylor_re_w(double a0, V wr, V wi, V v0, double a, V v) {
  constexpr double kTwoOverSqrtPi = 1.12837916709551257389615890312;
  const V hr = v - v0;
  const double hi = a - a0;
  // c1 = -2 z0 w(z0) + 2 i / sqrt(pi), then g1 = c1 h.
  const V c1r = -2.0 * (v0 * wr - a0 * wi);
  const V c1i = -2.0 * (v0 * wi + a0 * wr) + kTwoOverSqrtPi;
  const V alr = -2.0 * (v0 * hr - a0 * hi);
  const V ali = -2.0 * (v0 * hi + a0 * hr);
  const V ber = -2.0 * (hr * hr - hi * hi);
  const V bei = -4.0 * (hr * hi);
  V g0r = wr, g0i = wi;
  V g1r = c1r * hr - c1i * hi;
  V g1i = c1r * hi + c1i * hr;
  V sum = g0r + g1r;
#pragma GCC unroll 16
  for (int n = 1; n < kTaylorTerms; ++n) {
    const double inv = 1.0 / (n + 1);
    // beta g_{n-1} first, off the chain from g_n to g_{n+1}.
    const V br = fused_multiply_add(ber, g0r, -(bei * g0i));
    const V bi = fused_multiply_add(ber, g0i, bei * g0r);
    const V g2r = fused_multiply_add(alr, g1r, fused_multiply_add(-ali, g1i, br)) * inv;
    const V g2i = fused_multiply_add(alr, g1i, fused_multiply_add(ali, g1r, bi)) * inv;
    sum = sum + g2r;
    g0r = g1r;
    g0i = g1i;
    g1r = g2r;
    g1i = g2i;
  }
  return sum;
}

// The series about node (j, row), whose tabulated value is wr + i wi.
[[gnu::always_inline]] inline double taylor_from_node(double a0, double wr, double wi, int j,
                                                      double a, double v) {
  return taylor_re_w(a0, wr, wi, j / kNodesPerUnit, a, v);
}

inline double taylor_near_centre(const NodeRow& row, double a, double v) {
  const int j = node_column(v);
  return taylor_from_node(row.a0, row.re[j], row.im[j], j, a, v);
}

}  // namespace voigt_detail
}  // namespace lte
