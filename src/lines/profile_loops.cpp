// A line's profile over the wavelength grid, branch by branch.
//
// The result must equal the point-by-point loop of the header bit for bit, so
// every run below evaluates v and the profile with the very expressions
// voigt() uses (shared through voigt_detail), in double precision with no
// contraction into fused multiply-add (-ffp-contract=off applies to every
// clone as well): a vectorised division or product rounds exactly as the
// scalar one does. The only fused multiply-adds are explicit ones, which
// round once wherever they run: those that form a correctly rounded quotient
// from a reciprocal (lines/reciprocal_quotient.h) and those of the Taylor and
// asymptotic series of strong lines, which the scalar function uses as well.
#include "lines/profile_loops.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "lines/lanes.h"
#include "lines/reciprocal_quotient.h"
#include "lines/voigt.h"

namespace lte::profile_loops {
namespace {

// The wing loops run over thousands of points per line and depth; the
// dividing loops are compiled for AVX2 as well, picked when the program is
// loaded if the processor has it. Not for AVX-512: dividing, the far wing is
// bound by the divider (four divisions a point), which divides as many
// doubles per cycle with 256-bit as with 512-bit vectors.
#if defined(__x86_64__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define LTESYNTH_WING_CLONES __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef LTESYNTH_WING_CLONES
#define LTESYNTH_WING_CLONES
#endif

// How a loop divides. Plain: the division operator. ByReciprocal: the same
// correctly rounded quotient from the divisor's reciprocal and fused
// multiply-adds (lines/reciprocal_quotient.h), for the loops compiled with
// FMA; with kLanes > 0 the loops of the profiles that need one true division
// a point are written out in vectors of that many lanes (see from_v2).
struct Plain {
  static constexpr bool kReciprocal = false;
  static constexpr int kLanes = 0;
  static double quotient(double x, double y, double /*r*/) { return x / y; }
};
template <int N>
struct ByReciprocal {
  static constexpr bool kReciprocal = true;
  static constexpr int kLanes = N;
  // x, or y with its reciprocal r, may be one double for every lane of the
  // other.
  template <class X, class Y>
  [[gnu::always_inline]] static auto quotient(X x, Y y, Y r) {
    using V = decltype(x * y);
    return reciprocal_quotient<V>(splat<V>(x), splat<V>(y), splat<V>(r));
  }
};

template <class Q>
[[gnu::always_inline]] inline double reduced_offset(const LineTerms& t, double w) {
  return Q::quotient(std::fabs(w - t.wline), t.dopplr, t.rdopplr);
}

template <class Q, class V>
[[gnu::always_inline]] inline V contribution(const LineTerms& t, V h) {
  return Q::quotient(t.xk * h, t.op500, t.rop500);
}

template <class Q>
[[gnu::always_inline]] inline void pointwise(double* acc, const double* wvl, int lo, int hi,
                                             const LineTerms& t) {
  for (int i = lo; i < hi; ++i) {
    acc[i] = acc[i] + contribution<Q>(t, voigt(t.aa, reduced_offset<Q>(t, wvl[i])));
  }
}

// x where it lies below top, else top (also for NaN): keeps the table index
// of a point read outside a run (see in_blocks) inside the table.
[[gnu::always_inline]] inline double below(double x, double top) { return x < top ? x : top; }

// The loops with reciprocals work through blocks of points in passes, each
// pass a short chain of dependent operations, so that many points are in
// flight at once; a one-pass loop keeps the processor waiting on the latency
// of its long chain.
constexpr int kBlock = 64;

// A branch over the points [lo, hi) in blocks of at most kBlock points:
// prepare(w, count) fills the branch's buffers for the points of wavelengths
// w[0 .. count), then contribution(k) is point k's contribution to acc. A
// whole block adds its contributions as they are formed. The last, partial
// block is evaluated in whole vectors of kPadLanes: a point of a scalar
// remainder loop costs several times a vector lane, and on the short runs
// near a line's centre the remainders took most of the time. The vectors end
// with the run's last point and begin with the points of the grid before the
// block, read where they are; their contributions go to a buffer, and only
// those of the block's own points are added. So prepare must stand any point
// of the grid (the table branches keep the indices of points outside the run
// inside their tables). Only a grid shorter than the vectors is copied, its
// first point repeated before it (a copy made by narrow stores and read back
// by wide loads stalls: the loads cannot take their data from the stores in
// flight). The callables take the line's constants by value: read
// through a reference they could alias acc, and the loops would not
// vectorise. They are always inlined: a callable left as a call per point
// (the compiler did so for the longer series) keeps its loop from being
// vectorised.
constexpr int kPadLanes = 8;

template <class Prepare, class Contribution>
[[gnu::always_inline]] inline void in_blocks(double* __restrict acc, const double* __restrict wvl,
                                             int lo, int hi, Prepare prepare,
                                             Contribution contribution) {
  int b = lo;
  for (; hi - b >= kBlock; b += kBlock) {
    prepare(wvl + b, kBlock);
    for (int k = 0; k < kBlock; ++k) acc[b + k] = acc[b + k] + contribution(k);
  }
  const int n = hi - b;
  if (n <= 0) return;
  const int padded = (n + kPadLanes - 1) / kPadLanes * kPadLanes;
  // Whole vectors: the loops below need no remainder code.
  if (padded % kPadLanes != 0 || padded <= 0 || padded > kBlock) __builtin_unreachable();
  alignas(64) double w[kBlock];
  alignas(64) double cs[kBlock];
  const int skip = padded - n;  // leading entries that are not the block's points
  const double* block = w;
  if (hi >= padded) {
    block = wvl + hi - padded;
  } else {
    // Fewer points in the grid than in the vectors: the first point fills.
    for (int k = 0; k < padded; ++k) w[k] = wvl[std::max(b + k - skip, b)];
  }
  prepare(block, padded);
  for (int k = 0; k < padded; ++k) cs[k] = contribution(k);
  for (int k = 0; k < n; ++k) acc[b + k] = acc[b + k] + cs[skip + k];
}

// The points [lo, hi) of from_v2 below, at least one whole block, in vectors
// of Q::kLanes lanes: the divisions of one block are issued between the
// profiles of the block before. The divider works beside the multiply-add
// units, so the two overlap, where a block's divisions alone would leave the
// multiply-add units idle. The divisions go in 256-bit halves, which divide
// more doubles a second than 512-bit ones (bench/NOTES.md). A last, partial
// block takes its turn in
// the same way: whole vectors ending with the run's last point, filled with
// the points before it (all of the run), its contributions kept in a buffer
// and only those of its own points added.
template <class Q, class Reciprocal, class Profile>
[[gnu::always_inline]] inline void pipelined_blocks(double* __restrict acc,
                                                    const double* __restrict wvl, int lo, int hi,
                                                    const LineTerms& t, Reciprocal reciprocal,
                                                    Profile profile) {
  using Wide = Lanes<Q::kLanes>;
  using Half = Lanes<4>;
  static_assert(Q::kLanes % 4 == 0 && kBlock % Q::kLanes == 0);
  const int blocks = (hi - lo) / kBlock;  // whole ones, at least one
  const int rest = hi - lo - blocks * kBlock;
  const int padded = (rest + Q::kLanes - 1) / Q::kLanes * Q::kLanes;
  if (blocks < 1 || padded % Q::kLanes != 0 || padded > kBlock) __builtin_unreachable();
  alignas(64) double v2s[2][kBlock];
  alignas(64) double rs[2][kBlock];
  alignas(64) double cs[kBlock];
  auto squares = [&](const double* w, int count, double* __restrict v2)
      __attribute__((always_inline)) {
    for (int k = 0; k < count; ++k) {
      const double v = reduced_offset<Q>(t, w[k]);
      v2[k] = v * v;
    }
  };
  auto reciprocals = [&](const double* v2, double* r, int k) __attribute__((always_inline)) {
    for (int h = k; h < k + Q::kLanes; h += 4) {
      store_lanes(r + h, reciprocal(load_lanes<Half>(v2 + h)));
    }
  };
  auto contributions = [&](const double* v2, const double* r, int k)
      __attribute__((always_inline)) {
    return contribution<Q>(t, profile(load_lanes<Wide>(v2 + k), load_lanes<Wide>(r + k)));
  };
  auto profiles = [&](int b, const double* v2, const double* r, int k)
      __attribute__((always_inline)) {
    double* p = acc + b + k;
    store_lanes(p, load_lanes<Wide>(p) + contributions(v2, r, k));
  };
  squares(wvl + lo, kBlock, v2s[0]);
  for (int k = 0; k < kBlock; k += Q::kLanes) reciprocals(v2s[0], rs[0], k);
  for (int j = 0; j < blocks; ++j) {
    const int b = lo + j * kBlock;
    const double* v2 = v2s[j % 2];
    const double* r = rs[j % 2];
    double* v2_next = v2s[(j + 1) % 2];
    double* r_next = rs[(j + 1) % 2];
    if (j + 1 < blocks) {
      squares(wvl + b + kBlock, kBlock, v2_next);
      for (int k = 0; k < kBlock; k += Q::kLanes) {
        reciprocals(v2_next, r_next, k);
        profiles(b, v2, r, k);
      }
    } else if (rest > 0) {
      squares(wvl + hi - padded, padded, v2_next);
      for (int k = 0; k < kBlock; k += Q::kLanes) {
        if (k < padded) reciprocals(v2_next, r_next, k);
        profiles(b, v2, r, k);
      }
    } else {
      for (int k = 0; k < kBlock; k += Q::kLanes) profiles(b, v2, r, k);
    }
  }
  if (rest > 0) {
    const double* v2 = v2s[blocks % 2];
    const double* r = rs[blocks % 2];
    for (int k = 0; k < padded; k += Q::kLanes) store_lanes(cs + k, contributions(v2, r, k));
    const int b = lo + blocks * kBlock;
    const int skip = padded - rest;
    for (int k = 0; k < rest; ++k) acc[b + k] = acc[b + k] + cs[skip + k];
  }
}

// Profiles from v^2 and one reciprocal of a point, reciprocal(v2): the far
// wing of the expansion (1 / v^2, needed only to divide through it) and the
// asymptotic series (1 / (v^2 + a^2)), profile(v2, r); both callables take
// doubles or Lanes<N>. With reciprocals the one true division of a point is
// formed for a block of points first, so that the long chain of dependent
// operations of a point is split in two, and runs longer than a block go
// through pipelined_blocks where the loops have lanes. The lambdas take the
// line's constants by value: read through a reference they could alias acc,
// and the loops would not vectorise.
template <class Q, class Reciprocal, class Profile>
[[gnu::always_inline]] inline void from_v2(double* __restrict acc, const double* __restrict wvl,
                                           int lo, int hi, const LineTerms& t,
                                           Reciprocal reciprocal, Profile profile) {
  if constexpr (Q::kLanes > 0) {
    if (hi - lo > kBlock) {
      pipelined_blocks<Q>(acc, wvl, lo, hi, t, reciprocal, profile);
      return;
    }
  }
  if constexpr (!Q::kReciprocal) {
    for (int i = lo; i < hi; ++i) {
      const double v = reduced_offset<Q>(t, wvl[i]);
      const double v2 = v * v;
      acc[i] = acc[i] + contribution<Q>(t, profile(v2, reciprocal(v2)));
    }
  } else {
    alignas(64) double v2s[kBlock];
    alignas(64) double rs[kBlock];
    in_blocks(
        acc, wvl, lo, hi,
        [&v2s, &rs, t, reciprocal ](const double* w, int count) __attribute__((always_inline)) {
          for (int k = 0; k < count; ++k) {
            const double v = reduced_offset<Q>(t, w[k]);
            const double v2 = v * v;
            v2s[k] = v2;
            rs[k] = reciprocal(v2);
          }
        },
        [&v2s, &rs, t, profile ](int k)
            __attribute__((always_inline)) { return contribution<Q>(t, profile(v2s[k], rs[k])); });
  }
}

// Far wing of the expansion, a (0.56419 + 0.846 / v^2) / v^2.
template <class Q>
[[gnu::always_inline]] inline void far_wing(double* __restrict acc, const double* __restrict wvl,
                                            int lo, int hi, const LineTerms& t) {
  from_v2<Q>(
      acc, wvl, lo, hi, t, [](auto v2) __attribute__((always_inline)) {
        if constexpr (Q::kReciprocal) {
          return 1.0 / v2;
        } else {
          return v2;  // not used: the dividing loops divide by v^2 itself
        }
      },
      [aa = t.aa](auto v2, auto r2) __attribute__((always_inline)) {
        return voigt_detail::expansion_far_wing_from(
            aa, v2, [r2](auto x, auto y) __attribute__((always_inline)) {
              return Q::quotient(x, y, r2);
            });
      });
}

// Core and near wings of the expansion (a <= 0.5, v < 12) in one loop, in
// the form both branches share (voigt_detail::expansion_from_node). So a run
// may mix the two, and the core and near wings on both sides of a line's
// centre make one run instead of four short ones, each with the fixed cost
// of a run.
template <class Q>
[[gnu::always_inline]] inline void expansion_centre(double* __restrict acc,
                                                    const double* __restrict wvl, int lo, int hi,
                                                    const LineTerms& t, CentreNodes& nodes) {
  if (!nodes.formed) nodes.form(t.aa);
  const double* values = nodes.values;
  const double* slopes = nodes.slopes;
  alignas(64) double xs[kBlock];
  alignas(64) int ns[kBlock];
  alignas(64) int js[kBlock];
  alignas(64) double ts[kBlock];
  alignas(64) double scale[kBlock];
  alignas(64) double e[2][kBlock];
  // In passes of one width each (doubles, integers, doubles): the compiler
  // vectorises none of them where they are mixed.
  in_blocks(
      acc, wvl, lo, hi, [&xs, &ns, &js, &ts, &scale, &e, values, slopes,
                         t ](const double* w, int count) __attribute__((always_inline)) {
        for (int k = 0; k < count; ++k) {
          const double x = 10.0 * reduced_offset<Q>(t, w[k]);
          xs[k] = x;
          // x < 120 in the run; a point past it takes the last interval.
          ns[k] = static_cast<int>(below(x, 119.0));
        }
        for (int k = 0; k < count; ++k) {
          const int n = ns[k];
          const bool core = n < CentreNodes::kCore;  // as x < 40
          js[k] = core ? n : (n >> 1) + 20;          // m = n / 2 = n >> 1, as n >= 0
          ns[k] = core ? n : n & ~1;                 // the base: n, or 2 m
        }
        for (int k = 0; k < count; ++k) {
          const bool core = voigt_detail::in_expansion_core(xs[k]);
          ts[k] = voigt_detail::expansion_fraction(xs[k], ns[k], core ? 1.0 : 0.5);
          scale[k] = core ? 1.0 : t.aa;
        }
        for (int k = 0; k < count; ++k) {
          e[0][k] = values[js[k]];
          e[1][k] = slopes[js[k]];
        }
      },
      [&ts, &scale, &e, t ](int k) __attribute__((always_inline)) {
        return contribution<Q>(
            t, voigt_detail::expansion_from_node(scale[k], e[0][k], ts[k], e[1][k]));
      });
}

// Branches whose profile needs two table entries per point, gathered in a
// pass of their own: the argument x of a point from its offset v, the index
// of its entries from x, the two entries, then the profile from all of them.
// The callables take what they need by value, as in from_v2.
template <class Q, class Argument, class Index, class First, class Second, class Profile>
[[gnu::always_inline]] inline void two_entries(double* __restrict acc, const double* __restrict wvl,
                                               int lo, int hi, const LineTerms& t,
                                               Argument argument, Index index, First first,
                                               Second second, Profile profile) {
  alignas(64) double xs[kBlock];
  alignas(64) int js[kBlock];
  alignas(64) double e1[kBlock];
  alignas(64) double e2[kBlock];
  in_blocks(
      acc, wvl, lo, hi, [&xs, &js, &e1, &e2, t, argument, index, first,
                         second ](const double* w, int count) __attribute__((always_inline)) {
        for (int k = 0; k < count; ++k) {
          const double x = argument(reduced_offset<Q>(t, w[k]));
          xs[k] = x;
          js[k] = index(x);
        }
        for (int k = 0; k < count; ++k) {
          e1[k] = first(js[k]);
          e2[k] = second(js[k]);
        }
      },
      [&xs, &js, &e1, &e2, t, profile ](int k) __attribute__((always_inline)) {
        return contribution<Q>(t, profile(xs[k], js[k], e1[k], e2[k]));
      });
}

// Strongly damped line (a > 0.5) near its centre, |v + i a| < 8: the Taylor
// series about the nearest node, whose tabulated w is the pair of entries.
template <class Q>
[[gnu::always_inline]] inline void near_centre(double* __restrict acc, const double* __restrict wvl,
                                               int lo, int hi, const LineTerms& t) {
  const voigt_detail::NodeRow row = voigt_detail::node_row(t.aa);
  two_entries<Q>(
      acc, wvl, lo, hi, t, [](double v) { return v; },
      // v < 8 in the run; a point past it takes the last column.
      [](double v) { return voigt_detail::node_column(below(v, 8.0)); },
      [re = row.re](int j) { return re[j]; }, [im = row.im](int j) { return im[j]; },
      [ a0 = row.a0, aa = t.aa ](double v, int j, double wr, double wi) __attribute__((
          always_inline)) { return voigt_detail::taylor_from_node(a0, wr, wi, j, aa, v); });
}

template <int N, class Q>
[[gnu::always_inline]] inline void series_run(double* __restrict acc, const double* __restrict wvl,
                                              int lo, int hi, const LineTerms& t) {
  from_v2<Q>(
      acc, wvl, lo, hi, t,
      [aa = t.aa](auto v2)
          __attribute__((always_inline)) { return voigt_detail::series_reciprocal(aa, v2); },
      [aa = t.aa](auto v2, auto q) __attribute__((always_inline)) {
        return voigt_detail::asymptotic_series_from<N>(aa, v2, q);
      });
}

template <class Q>
[[gnu::always_inline]] inline void series(int region, double* __restrict acc,
                                          const double* __restrict wvl, int lo, int hi,
                                          const LineTerms& t) {
  using voigt_detail::kSeriesTerms;
  switch (region) {
    case 1:
      series_run<kSeriesTerms[1], Q>(acc, wvl, lo, hi, t);
      break;
    case 2:
      series_run<kSeriesTerms[2], Q>(acc, wvl, lo, hi, t);
      break;
    case 3:
      series_run<kSeriesTerms[3], Q>(acc, wvl, lo, hi, t);
      break;
    case 4:
      series_run<kSeriesTerms[4], Q>(acc, wvl, lo, hi, t);
      break;
    case 5:
      series_run<kSeriesTerms[5], Q>(acc, wvl, lo, hi, t);
      break;
    case 6:
      series_run<kSeriesTerms[6], Q>(acc, wvl, lo, hi, t);
      break;
    default:
      break;
  }
}

// One run of points [lo, hi) that share branch b of the profile.
template <class Q>
[[gnu::always_inline]] inline void add_run(int b, double* acc, const double* wvl, int lo, int hi,
                                           const LineTerms& t, CentreNodes& nodes) {
  if (t.aa <= voigt_detail::kExpansionMaxDamping) {
    if (b == 1) {
      far_wing<Q>(acc, wvl, lo, hi, t);
    } else {
      expansion_centre<Q>(acc, wvl, lo, hi, t, nodes);
    }
  } else if (b == 0) {
    near_centre<Q>(acc, wvl, lo, hi, t);
  } else if (voigt_detail::kSeriesTerms[b] > 0) {
    series<Q>(b, acc, wvl, lo, hi, t);
  } else {
    pointwise<Q>(acc, wvl, lo, hi, t);
  }
}

}  // namespace

LTESYNTH_WING_CLONES
void add_run_dividing(int b, double* acc, const double* wvl, int lo, int hi, const LineTerms& t,
                      CentreNodes& nodes) {
  add_run<Plain>(b, acc, wvl, lo, hi, t, nodes);
}

#ifdef LTESYNTH_FMA_TARGET
LTESYNTH_FMA_TARGET
void add_run_fma(int b, double* acc, const double* wvl, int lo, int hi, const LineTerms& t,
                 CentreNodes& nodes) {
  add_run<ByReciprocal<0>>(b, acc, wvl, lo, hi, t, nodes);
}

LTESYNTH_AVX512_TARGET
void add_run_avx512(int b, double* acc, const double* wvl, int lo, int hi, const LineTerms& t,
                    CentreNodes& nodes) {
  add_run<ByReciprocal<8>>(b, acc, wvl, lo, hi, t, nodes);
}

// The loops with reciprocals the processor can run: 0 none, 1 AVX2 and FMA,
// 2 AVX-512 as well. A fact of the machine, fixed for the life of the
// process.
int reciprocal_level() {
  static const int level = [] {
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) return 0;
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") ? 2 : 1;
  }();
  return level;
}
#endif

void add_pointwise(double* acc, const double* wvl, int lo, int hi, const LineTerms& t) {
  pointwise<Plain>(acc, wvl, lo, hi, t);
}

}  // namespace lte::profile_loops
