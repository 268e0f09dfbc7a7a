// H(a, v) for every damping, point by point and over runs of grid points.
//
// Near the centre (|v + i a| < 8) the Taylor series of w about the nearest
// node of a grid of step 1/8 that reaches the real axis; beyond, the
// asymptotic series of w in 1/z^2 (voigt_detail::asymptotic_series_from);
// for vanishing damping the Doppler term exp(-z^2) of w is taken apart;
// libcerf only beyond |z| = 1e150 and for NaN. Every formula is a template
// evaluated for doubles and for vectors alike, with the same operations in
// the same order, so the batch gives the scalar function's doubles
// (tests/voigt_full_test.cpp holds them equal).
#include "lines/voigt_full.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lte {
namespace {

// kFaddeevaNodesLow: w at the nodes with Im z0 = 0, 1/8, 1/4, 3/8, generated
// by tools/gen_faddeeva_low_nodes.py.
#include "lines/faddeeva_nodes_low.inc"

constexpr int kLowRows = 4;  // rows below Im z0 = 1/2

// --- values a point at a time, a vector at a time, or K vectors at a time --

// Four vectors of V side by side, each operation applied to one after the
// other, for the Taylor series near the centre: the long chain of dependent
// multiply-adds of each vector's series (every term waits for the one
// before; with the gathers about 200 instructions a vector) then overlaps
// with three others, where one vector at a time left the multiply-add units
// waiting on their latency (that region's runs took 3.5 times as long).
// Each lane rounds exactly as in V. Named members rather than an array, so
// that the four stay in registers. (The asymptotic series, a quarter as
// long, overlap across loop iterations already and gain nothing.)
template <class V>
struct Pack {
  V p0, p1, p2, p3;
};

template <class T>
inline constexpr bool kIsPack = false;
template <class V>
inline constexpr bool kIsPack<Pack<V>> = true;

// f applied to each vector of a pack, or to a plain value.
template <class T, class F>
[[gnu::always_inline]] inline T each(T p, F f) {
  if constexpr (kIsPack<T>) {
    return {f(p.p0), f(p.p1), f(p.p2), f(p.p3)};
  } else {
    return f(p);
  }
}

// f applied to the vectors of two packs, one pair at a time.
template <class V, class F>
[[gnu::always_inline]] inline Pack<V> each(Pack<V> p, Pack<V> q, F f) {
  return {f(p.p0, q.p0), f(p.p1, q.p1), f(p.p2, q.p2), f(p.p3, q.p3)};
}

#define LTESYNTH_PACK_BINARY(op)                                               \
  template <class V>                                                           \
  [[gnu::always_inline]] inline Pack<V> operator op(Pack<V> p, Pack<V> q) {    \
    return each(                                                               \
        p, q, [](V x, V y) __attribute__((always_inline)) { return x op y; }); \
  }                                                                            \
  template <class V>                                                           \
  [[gnu::always_inline]] inline Pack<V> operator op(double s, Pack<V> q) {     \
    return each(                                                               \
        q, [s](V y) __attribute__((always_inline)) { return s op y; });        \
  }                                                                            \
  template <class V>                                                           \
  [[gnu::always_inline]] inline Pack<V> operator op(Pack<V> p, double s) {     \
    return each(                                                               \
        p, [s](V x) __attribute__((always_inline)) { return x op s; });        \
  }
LTESYNTH_PACK_BINARY(+)
LTESYNTH_PACK_BINARY(-)
LTESYNTH_PACK_BINARY(*)
LTESYNTH_PACK_BINARY(/)
#undef LTESYNTH_PACK_BINARY

template <class V>
[[gnu::always_inline]] inline Pack<V> operator-(Pack<V> p) {
  return each(
      p, [](V x) __attribute__((always_inline)) { return -x; });
}

// Found by argument-dependent lookup from the series template.
template <class V>
[[gnu::always_inline]] inline Pack<V> fused_multiply_add(Pack<V> a, Pack<V> b, Pack<V> c) {
  return {lte::fused_multiply_add(a.p0, b.p0, c.p0), lte::fused_multiply_add(a.p1, b.p1, c.p1),
          lte::fused_multiply_add(a.p2, b.p2, c.p2), lte::fused_multiply_add(a.p3, b.p3, c.p3)};
}

template <class T>
[[gnu::always_inline]] inline T load(const double* p) {
  if constexpr (kIsPack<T>) {
    using V = decltype(T::p0);
    constexpr int kN = lane_count<V>;
    return {load<V>(p), load<V>(p + kN), load<V>(p + 2 * kN), load<V>(p + 3 * kN)};
  } else if constexpr (lane_count<T> == 1) {
    return *p;
  } else {
    return load_lanes<T>(p);
  }
}

template <class T>
[[gnu::always_inline]] inline void store(double* p, T t) {
  if constexpr (kIsPack<T>) {
    constexpr int kN = lane_count<decltype(T::p0)>;
    store(p, t.p0);
    store(p + kN, t.p1);
    store(p + 2 * kN, t.p2);
    store(p + 3 * kN, t.p3);
  } else if constexpr (lane_count<T> == 1) {
    *p = t;
  } else {
    store_lanes(p, t);
  }
}

// g applied to each lane of a double or vector (the lane-wise operations).
template <class V, class G>
[[gnu::always_inline]] inline V lanewise(V v, G g) {
  if constexpr (lane_count<V> == 1) {
    return g(v);
  } else {
    for (int i = 0; i < lane_count<V>; ++i) v[i] = g(v[i]);
    return v;
  }
}

// --- the profile ------------------------------------------------------------

// One line's constants for the runs.
struct Line {
  double lambda0, dlamd, a, scale;
  voigt_detail::NodeRow row;  // the node row of a (used where a < 8)
  bool vanishing;             // a < kVanishingDamping
};

// The Doppler term of w, Re exp(-z^2) = exp(a^2 - v^2) cos(2 a v) (used only
// below voigt_full_detail::kVanishingDamping).
template <class T>
[[gnu::always_inline]] inline T doppler_term(double a, T v) {
  return each(
      v, [a](auto x) __attribute__((always_inline)) {
        return lanewise(x,
                        [a](double y) { return std::exp(a * a - y * y) * std::cos(2.0 * a * y); });
      });
}

// The tabulated w(z0) of the node nearest to each v (0 <= v < 8: column
// j = (int) (8 v + 1/2) <= 64), and Re z0 = j / 8. A point beyond v = 8
// (outside the region, evaluated and dropped by a run's last vector) takes
// the last column.
// (The test is on the double, before it becomes an index: a far point's
// 8 v + 1/2 may not fit an int, and NaN lands on the last column too.)
[[gnu::always_inline]] inline double below_last_column(double x) {
  constexpr double kTop = voigt_detail::kNodeColumns - 0.5;  // 64.5
  return x < kTop ? x : kTop;
}
template <class T>
struct Nodes {
  T wr, wi, v0;
};

template <class V>
[[gnu::always_inline]] inline Nodes<V> nearest_nodes(const voigt_detail::NodeRow& row, V v) {
  using voigt_detail::kNodesPerUnit;
  const V x = v * kNodesPerUnit + 0.5;
  Nodes<V> n;
  if constexpr (lane_count<V> == 1) {
    const int j = static_cast<int>(below_last_column(x));
    n = {row.re[j], row.im[j], j / kNodesPerUnit};
  } else {
    for (int i = 0; i < lane_count<V>; ++i) {
      const int j = static_cast<int>(below_last_column(x[i]));
      n.wr[i] = row.re[j];
      n.wi[i] = row.im[j];
      n.v0[i] = j / kNodesPerUnit;
    }
  }
  return n;
}

template <class V>
[[gnu::always_inline]] inline Nodes<Pack<V>> nearest_nodes(const voigt_detail::NodeRow& row,
                                                           Pack<V> v) {
  const Nodes<V> n0 = nearest_nodes(row, v.p0), n1 = nearest_nodes(row, v.p1);
  const Nodes<V> n2 = nearest_nodes(row, v.p2), n3 = nearest_nodes(row, v.p3);
  return {{n0.wr, n1.wr, n2.wr, n3.wr}, {n0.wi, n1.wi, n2.wi, n3.wi}, {n0.v0, n1.v0, n2.v0, n3.v0}};
}

// Region 0: the Taylor series about the nearest node. For vanishing damping
// the series is that of w - exp(-z^2), which obeys the same recurrence
// (exp(-z^2) solves its homogeneous part) and whose real-axis nodes are
// i Im w; the Doppler term is added exactly. Summing w itself would carry
// exp(-v^2) through a series truncated at h^12, whose terms fall only as
// 1/n! near v = 8 (2 v |h| up to 1): 1.6e-10 relative at a = 0, v = 7.94,
// where Re w is exp(-v^2) alone.
template <class T>
[[gnu::always_inline]] inline T centre(const voigt_detail::NodeRow& row, double a, T v,
                                       bool vanishing) {
  const Nodes<T> n = nearest_nodes(row, v);
  if (vanishing) {
    return voigt_detail::taylor_re_w(row.a0, n.wr * 0.0, n.wi, n.v0, a, v) + doppler_term(a, v);
  }
  return voigt_detail::taylor_re_w(row.a0, n.wr, n.wi, n.v0, a, v);
}

// Regions 1..6: the asymptotic series with N terms, plus the Doppler term
// for vanishing damping.
template <int N, class T>
[[gnu::always_inline]] inline T wing(double a, T v, bool vanishing) {
  const T v2 = v * v;
  const T q = voigt_detail::series_reciprocal(a, v2);
  const T h = voigt_detail::asymptotic_series_from<N>(a, v2, q);
  if (vanishing) return h + doppler_term(a, v);
  return h;
}

template <int Region, class T>
[[gnu::always_inline]] inline T profile(const Line& l, T v) {
  if constexpr (Region == 0) {
    return centre(l.row, l.a, v, l.vanishing);
  } else {
    return wing<voigt_detail::kSeriesTerms[Region]>(l.a, v, l.vanishing);
  }
}

// |v| = |lambda - lambda0| / dlamd.
template <class T>
[[gnu::always_inline]] inline T offset(const Line& l, T lambda) {
  const T d = each(
      lambda - l.lambda0, [](auto x) __attribute__((always_inline)) {
        return lanewise(x, [](double y) { return std::fabs(y); });
      });
  return d / l.dlamd;
}

// The points [lo, hi) of one region: in vectors of V (for the Taylor region
// first in packs of four), the last few points in one more vector that ends
// with the run's last point; region 7 point by point through voigt_full.
// That last vector also evaluates, and drops, points before the run: points
// of other regions (safe: every formula is finite there, and the Taylor
// region keeps its node index in the table), or copies of the grid's first
// point where the grid is shorter than a vector. Evaluated one at a time,
// those last points took a third of the time of a typical line.
template <int Region, class V>
[[gnu::always_inline]] inline void run(double* __restrict out, const double* __restrict lambda,
                                       int lo, int hi, const Line& l) {
  int i = lo;
  if constexpr (Region < voigt_full_detail::kRegions - 1) {
    constexpr int kN = lane_count<V>;
    if constexpr (kN > 1 && Region == 0) {
      constexpr int kP = 4 * kN;
      for (; i + kP <= hi; i += kP) {
        const Pack<V> h = profile<Region>(l, offset(l, load<Pack<V>>(lambda + i)));
        store(out + i, load<Pack<V>>(out + i) + l.scale * h);
      }
    }
    for (; i + kN <= hi; i += kN) {
      const V h = profile<Region>(l, offset(l, load<V>(lambda + i)));
      store(out + i, load<V>(out + i) + l.scale * h);
    }
    if constexpr (kN > 1) {
      if (i < hi) {
        const int start = hi - kN;  // may lie before the grid
        alignas(64) double w[kN];
        alignas(64) double h[kN];
        for (int k = 0; k < kN; ++k) w[k] = lambda[std::max(start + k, 0)];
        store(h, profile<Region>(l, offset(l, load<V>(w))));
        for (int k = i - start; k < kN; ++k) out[start + k] = out[start + k] + l.scale * h[k];
      }
    }
  } else {
    for (; i < hi; ++i) out[i] = out[i] + l.scale * voigt_full(l.a, offset(l, lambda[i]));
  }
}

// The first index e in [lo, hi) where pred turns false (pred true on
// [lo, e), false on [e, hi)), searched outward from a guess: steps doubling
// away from it until the edge is bracketed, then bisection. From a good guess
// (an evenly spaced grid) it costs two or three calls of pred.
template <class Pred>
int first_false(int lo, int hi, int guess, Pred pred) {
  guess = std::clamp(guess, lo, hi);
  int a, b;  // e in [a, b]
  int step = 1;
  if (guess < hi && pred(guess)) {
    a = guess + 1;
    b = a;
    while (b < hi && pred(b)) {
      a = b + 1;
      b = std::min(hi, a + step);
      step *= 2;
    }
  } else {
    b = guess;
    a = b;
    while (a > lo && !pred(a - 1)) {
      b = a - 1;
      a = std::max(lo, b - step);
      step *= 2;
    }
  }
  while (a < b) {
    const int m = a + (b - a) / 2;
    if (pred(m)) {
      a = m + 1;
    } else {
      b = m;
    }
  }
  return a;
}

// The runs of one line: the regions fall from the first point to the
// centre and rise after it, 7 6 .. 1 0 0 1 .. 6 7 (the region 0 points on
// both sides of the centre in one run). Each edge is searched from where an
// evenly spaced grid would put it, with the very region test of voigt_full.
template <class V>
[[gnu::always_inline]] inline void profile_runs(double* __restrict out,
                                                const double* __restrict lambda, int n,
                                                const Line& l) {
  using voigt_full_detail::kRegions;
  using voigt_full_detail::region;
  const auto region_at = [&](int i) { return region(l.a, offset(l, lambda[i])); };
  const int c = static_cast<int>(std::lower_bound(lambda, lambda + n, l.lambda0) - lambda);
  const double first = lambda[0];
  const double spacing = n > 1 ? (lambda[n - 1] - first) / (n - 1) : 0.0;
  const auto guess = [&](double edge) {
    if (!(spacing > 0)) return 0;
    const double x = std::ceil((edge - first) / spacing);
    return static_cast<int>(x > -1.0 ? (x < n ? x : n) : -1.0);  // NaN: -1
  };
  // v at which region k begins (0 if |z| >= the tier's bound at v = 0).
  const auto edge_v = [&](int k) {
    const double top = voigt_detail::kRegionTop[k - 1];
    const double a2 = l.a * l.a;
    return top > a2 ? std::sqrt(top - a2) : 0.0;
  };
  const int left_top = c > 0 ? region_at(0) : 0;
  const int right_top = c < n ? region_at(n - 1) : 0;

  // Left of the centre: f[k] = first index in [0, c) below region k.
  int f[kRegions + 1];
  f[0] = c;
  for (int k = 1; k <= kRegions; ++k) {
    if (k > left_top) {
      f[k] = 0;
      continue;
    }
    f[k] = first_false(0, f[k - 1], guess(l.lambda0 - l.dlamd * edge_v(k)),
                       [&](int i) { return region_at(i) >= k; });
  }
  // Right of it: g[k] = first index in [c, n) of region k or above.
  int g[kRegions + 1];
  g[0] = c;
  for (int k = 1; k <= kRegions; ++k) {
    if (k > right_top) {
      g[k] = n;
      continue;
    }
    g[k] = first_false(g[k - 1], n, guess(l.lambda0 + l.dlamd * edge_v(k)),
                       [&](int i) { return region_at(i) < k; });
  }

  run<7, V>(out, lambda, f[8], f[7], l);
  run<6, V>(out, lambda, f[7], f[6], l);
  run<5, V>(out, lambda, f[6], f[5], l);
  run<4, V>(out, lambda, f[5], f[4], l);
  run<3, V>(out, lambda, f[4], f[3], l);
  run<2, V>(out, lambda, f[3], f[2], l);
  run<1, V>(out, lambda, f[2], f[1], l);
  run<0, V>(out, lambda, f[1], g[1], l);
  run<1, V>(out, lambda, g[1], g[2], l);
  run<2, V>(out, lambda, g[2], g[3], l);
  run<3, V>(out, lambda, g[3], g[4], l);
  run<4, V>(out, lambda, g[4], g[5], l);
  run<5, V>(out, lambda, g[5], g[6], l);
  run<6, V>(out, lambda, g[6], g[7], l);
  run<7, V>(out, lambda, g[7], g[8], l);
}

void profile_plain(double* out, const double* lambda, int n, const Line& l) {
  profile_runs<double>(out, lambda, n, l);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define LTESYNTH_FULL_PROFILE_VECTORS 1
__attribute__((target("avx2,fma"))) void profile_avx2(double* out, const double* lambda, int n,
                                                      const Line& l) {
  profile_runs<Lanes<4>>(out, lambda, n, l);
}

__attribute__((target("avx512f,avx512vl,avx2,fma,prefer-vector-width=512"))) void profile_avx512(
    double* out, const double* lambda, int n, const Line& l) {
  profile_runs<Lanes<8>>(out, lambda, n, l);
}
#endif

}  // namespace

voigt_detail::NodeRow voigt_full_detail::node_row(double a) {
  const int k = static_cast<int>(a * voigt_detail::kNodesPerUnit + 0.5);
  if (k < kLowRows) return {kFaddeevaNodesLow[k][0], kFaddeevaNodesLow[k][1], k / 8.0};
  return voigt_detail::node_row(k / voigt_detail::kNodesPerUnit);
}

#if defined(__x86_64__) && defined(__has_attribute)
#if __has_attribute(target_clones)
__attribute__((target_clones("fma", "default")))
#endif
#endif
double
voigt_full(double a, double v) {
  using namespace voigt_full_detail;
  if (a < 0) return std::numeric_limits<double>::quiet_NaN();
  v = std::fabs(v);
  const bool vanishing = a < kVanishingDamping;
  switch (region(a, v)) {
    case 0:
      return centre(node_row(a), a, v, vanishing);
    case 1:
      return wing<voigt_detail::kSeriesTerms[1]>(a, v, vanishing);
    case 2:
      return wing<voigt_detail::kSeriesTerms[2]>(a, v, vanishing);
    case 3:
      return wing<voigt_detail::kSeriesTerms[3]>(a, v, vanishing);
    case 4:
      return wing<voigt_detail::kSeriesTerms[4]>(a, v, vanishing);
    case 5:
      return wing<voigt_detail::kSeriesTerms[5]>(a, v, vanishing);
    case 6:
      return wing<voigt_detail::kSeriesTerms[6]>(a, v, vanishing);
    default:
      return voigt_accurate(a, v);  // |z| >= 1e150 or NaN: libcerf
  }
}

int voigt_full_detail::available_level() {
#ifdef LTESYNTH_FULL_PROFILE_VECTORS
  if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) return 0;
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") ? 2 : 1;
#else
  return 0;
#endif
}

void voigt_full_detail::add_voigt_profile_limited(int max_level, double* out, const double* lambda,
                                                  int n, double lambda0, double dlamd, double a,
                                                  double xk, double op) {
  if (n <= 0) return;
  Line l{lambda0, dlamd, a, xk / op, {}, a < kVanishingDamping};
  if (!(a >= 0)) {
    // Negative or NaN damping: NaN everywhere, as from voigt_full.
    for (int i = 0; i < n; ++i) out[i] = out[i] + l.scale * voigt_full(a, 0.0);
    return;
  }
  if (a < 8) l.row = node_row(a);
  const int level = std::min(max_level, available_level());
#ifdef LTESYNTH_FULL_PROFILE_VECTORS
  if (level == 2) return profile_avx512(out, lambda, n, l);
  if (level == 1) return profile_avx2(out, lambda, n, l);
#endif
  (void)level;
  profile_plain(out, lambda, n, l);
}

void add_voigt_profile(double* out, const double* lambda, int n, double lambda0, double dlamd,
                       double a, double xk, double op) {
  voigt_full_detail::add_voigt_profile_limited(2, out, lambda, n, lambda0, dlamd, a, xk, op);
}

}  // namespace lte
