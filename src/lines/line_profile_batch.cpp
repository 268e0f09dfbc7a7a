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
#include "lines/line_profile_batch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "lines/lanes.h"
#include "lines/reciprocal_quotient.h"
#include "lines/voigt.h"

namespace lte {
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

// The same loops with FMA, dividing through reciprocals, chosen at run time
// on processors that have it (x86-64 with AVX2 and FMA), and in 512-bit
// vectors where AVX-512 is there too: once the divider no longer bounds the
// far wing, twice the points per instruction outweigh the lower clock
// (largest runs about 20 % faster on Xeon Skylake-SP).
#if defined(__x86_64__) && defined(__GNUC__)
#define LTESYNTH_FMA_TARGET __attribute__((target("avx2,fma")))
#define LTESYNTH_AVX512_TARGET \
  __attribute__((target("avx512f,avx512vl,avx2,fma,prefer-vector-width=512")))
#endif

// Distance from the line centre in Doppler widths, formed as the literal loop
// forms it.
inline double offset(const double* wvl, int i, double wline, double dopplr) {
  return std::fabs(wvl[i] - wline) / dopplr;
}

// Which loop evaluates the point; for a given aa it never decreases as v
// grows. aa <= 0.5: 0 core and near wings (tables, one loop:
// expansion_centre), 1 far wing (or NaN). aa > 0.5:
// voigt_detail::accurate_region.
int branch(double aa, double v) {
  if (aa <= voigt_detail::kExpansionMaxDamping) {
    return static_cast<int>(voigt_detail::in_expansion_far_wing(v));
  }
  return voigt_detail::accurate_region(aa, v);
}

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

// A line's constants: the divisors with their reciprocals.
struct LineTerms {
  double wline, dopplr, rdopplr, aa, xk, op500, rop500;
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
// first point repeated before it. (A copy made by narrow stores and read back by wide
// loads stalls: the loads cannot take their data from the stores in flight,
// and that cost about 100 cycles a run, more than the profiles of a short
// run.) The callables take the line's constants by value: read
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
// multiply-add units idle. The divisions go in 256-bit halves: on Xeon
// Skylake-SP these divide about 1.3 times as many doubles a second as 512-bit
// ones (0.9 against 1.15 ns a double). Far wings of 1000 points and more gain
// 7 to 17 % over the two-pass loop. A last, partial block takes its turn in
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
        [&v2s, &rs, t, reciprocal](const double* w, int count) __attribute__((always_inline)) {
          for (int k = 0; k < count; ++k) {
            const double v = reduced_offset<Q>(t, w[k]);
            const double v2 = v * v;
            v2s[k] = v2;
            rs[k] = reciprocal(v2);
          }
        },
        [&v2s, &rs, t, profile](int k) __attribute__((always_inline)) {
          return contribution<Q>(t, profile(v2s[k], rs[k]));
        });
  }
}

// Far wing of the expansion, a (0.56419 + 0.846 / v^2) / v^2.
template <class Q>
[[gnu::always_inline]] inline void far_wing(double* __restrict acc, const double* __restrict wvl,
                                            int lo, int hi, const LineTerms& t) {
  from_v2<Q>(
      acc, wvl, lo, hi, t,
      [](auto v2) __attribute__((always_inline)) {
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

// The expansion below the far wing (v < 12) as a node's value plus t times
// its slope, for one line's a: the core's 40 nodes (value and slope of
// H0 + a H1 + a^2 H2 at n = (int) (10 v), with t = 10 v - n), formed by the
// line's first run below the far wing and kept for the other side of its
// centre (forming them took as long as the profiles of a short run); then
// the near wings' 40 intervals (lower H1 and its difference to the upper,
// entries m + 20 and m + 21, m = n / 2, t = (10 v - 2 m) / 2), the same for
// every line. The two tables follow each other, so that a point of either
// branch gathers its pair at one index.
struct CentreNodes {
  static constexpr int kCore = 40;
  static constexpr int kCount = 80;
  alignas(64) double values[kCount];
  alignas(64) double slopes[kCount];
  bool formed = false;

  void form(double aa) {
    const voigt_detail::ExpansionTables tab = voigt_detail::expansion_tables();
    for (int n = 0; n < kCore; ++n) {
      const voigt_detail::CoreNode node = voigt_detail::expansion_core_node(
          aa, tab.h0[n], tab.h1[n], tab.h2[n], tab.h0[n + 1], tab.h1[n + 1], tab.h2[n + 1]);
      values[n] = node.value;
      slopes[n] = node.slope;
    }
    for (int m = 20; m < 60; ++m) {
      const double lower = tab.h1[m + 20];
      const double upper = tab.h1[m + 21];
      values[m + 20] = lower;
      slopes[m + 20] = upper - lower;
    }
    formed = true;
  }
};

// Core and near wings of the expansion (a <= 0.5, v < 12) in one loop, in
// the form both branches share (voigt_detail::expansion_from_node). So a run
// may mix the two, and the core and near wings on both sides of a line's
// centre make one run, where four short runs took four times the fixed cost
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
      acc, wvl, lo, hi,
      [&xs, &ns, &js, &ts, &scale, &e, values, slopes, t](const double* w, int count)
          __attribute__((always_inline)) {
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
      [&ts, &scale, &e, t](int k) __attribute__((always_inline)) {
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
      acc, wvl, lo, hi,
      [&xs, &js, &e1, &e2, t, argument, index, first, second](const double* w,
                                                               int count)
          __attribute__((always_inline)) {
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
      [&xs, &js, &e1, &e2, t, profile](int k) __attribute__((always_inline)) {
        return contribution<Q>(t, profile(xs[k], js[k], e1[k], e2[k]));
      });
}

// Strongly damped line (a > 0.5) near its centre, |v + i a| < 8: the Taylor
// series about the nearest node, whose tabulated w is the pair of entries.
template <class Q>
[[gnu::always_inline]] inline void near_centre(double* __restrict acc,
                                               const double* __restrict wvl, int lo, int hi,
                                               const LineTerms& t) {
  const voigt_detail::NodeRow row = voigt_detail::node_row(t.aa);
  two_entries<Q>(
      acc, wvl, lo, hi, t, [](double v) { return v; },
      // v < 8 in the run; a point past it takes the last column.
      [](double v) { return voigt_detail::node_column(below(v, 8.0)); },
      [re = row.re](int j) { return re[j]; },
      [im = row.im](int j) { return im[j]; },
      [a0 = row.a0, aa = t.aa](double v, int j, double wr, double wi)
          __attribute__((always_inline)) {
        return voigt_detail::taylor_from_node(a0, wr, wi, j, aa, v);
      });
}

template <int N, class Q>
[[gnu::always_inline]] inline void series_run(double* __restrict acc, const double* __restrict wvl,
                                              int lo, int hi, const LineTerms& t) {
  from_v2<Q>(
      acc, wvl, lo, hi, t,
      [aa = t.aa](auto v2) __attribute__((always_inline)) {
        return voigt_detail::series_reciprocal(aa, v2);
      },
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
    case 1: series_run<kSeriesTerms[1], Q>(acc, wvl, lo, hi, t); break;
    case 2: series_run<kSeriesTerms[2], Q>(acc, wvl, lo, hi, t); break;
    case 3: series_run<kSeriesTerms[3], Q>(acc, wvl, lo, hi, t); break;
    case 4: series_run<kSeriesTerms[4], Q>(acc, wvl, lo, hi, t); break;
    case 5: series_run<kSeriesTerms[5], Q>(acc, wvl, lo, hi, t); break;
    case 6: series_run<kSeriesTerms[6], Q>(acc, wvl, lo, hi, t); break;
    default: break;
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

// The v at which a run of branch b ends: where v rises past the branch's top
// (rising side), or falls below its bottom. Infinite or NaN if there is none;
// only a starting point for the search.
double branch_edge(double aa, int b, bool rising) {
  using namespace voigt_detail;
  if (aa <= kExpansionMaxDamping) {
    constexpr double kBottom[2] = {0.0, kExpansionFarWing};
    constexpr double kTop[2] = {kExpansionFarWing, HUGE_VAL};
    return rising ? kTop[b] : kBottom[b];
  }
  const int edge = rising ? b : b - 1;
  if (edge < 0) return 0.0;
  if (edge >= kAccurateRegions - 1) return HUGE_VAL;
  return std::sqrt(std::max(0.0, kRegionTop[edge] - aa * aa));
}

// The first i in [first, last) where a predicate, false and then true along
// the points, holds; last if it nowhere does. Exact, by tests of single
// points, galloping out from a guessed index, then bisecting: any guess is
// safe, and a good one (an even grid) needs two or three tests instead of a
// dozen.
template <class Pred>
int first_true(int first, int last, double guess, Pred pred) {
  const int end = last;  // the answer lies in [first, last]
  if (first < last && guess == guess) {
    const int g = static_cast<int>(
        std::clamp(guess, static_cast<double>(first), static_cast<double>(last)));
    if (g == end || pred(g)) {
      last = g;
      for (int jump = 1;; jump *= 2) {
        const int p = g - jump;
        if (p < first) break;
        if (!pred(p)) {
          first = p + 1;
          break;
        }
        last = p;
      }
    } else {
      first = g + 1;
      for (int jump = 1;; jump *= 2) {
        const int p = g + jump;
        if (p >= last) break;
        if (pred(p)) {
          last = p;
          break;
        }
        first = p + 1;
      }
    }
  }
  while (first < last) {
    const int mid = first + (last - first) / 2;
    if (pred(mid)) {
      last = mid;
    } else {
      first = mid + 1;
    }
  }
  return first;
}

// A run's end: the first point in (lo, end) whose branch is not b, or end;
// and that point's branch (-1 at end). The branch is monotone on the side.
// Every point that becomes the upper bound of the search has been tested, so
// the branch of the end is known unless it is the side's end.
struct RunEnd {
  int index;
  int next_branch;
};

RunEnd run_end(const double* wvl, int lo, int end, double wline, double dopplr, double aa, int b,
               double guess) {
  int last_branch = -1;  // branch of the point last found to differ
  const int index = first_true(lo + 1, end, guess, [&](int i) {
    const int bi = branch(aa, offset(wvl, i, wline, dopplr));
    if (bi == b) return false;
    last_branch = bi;
    return true;
  });
  return {index, index < end ? last_branch : -1};
}

bool within(double x, double lo, double hi) { return x >= lo && x <= hi; }

// Where the point edge Doppler widths from the line centre, on the side
// below it or above it (rising), would lie on an even grid of per_angstrom
// points per Angstrom from wvl[0]: the first guess of the searches.
double index_guess(const double* wvl, double per_angstrom, const LineTerms& t, double edge,
                   bool rising) {
  const double at = (rising ? t.wline + edge * t.dopplr : t.wline - edge * t.dopplr) - wvl[0];
  return at * per_angstrom + 1.0;
}

// A run of points [lo, hi) that share branch b of the profile. A line has at
// most one run of each branch on either side of its centre; they are listed
// from the first point on: the side below the centre from its highest branch
// down, then the side from the centre on from branch 0 up.
struct BranchRun {
  int b, lo, hi;
};
constexpr int kMaxRuns = 2 * voigt_detail::kAccurateRegions;

// The runs of a line, found one after the other: each run's end is searched
// from the guess of an even grid, and the branch found past it starts the
// next run. Works for any grid the header allows.
int runs_one_by_one(const double* wvl, int n, int centre, const LineTerms& t,
                    double per_angstrom, BranchRun* runs) {
  int count = 0;
  const int sides[2][2] = {{0, centre}, {centre, n}};
  for (const auto& side : sides) {
    const int end = side[1];
    const bool rising = side[0] == centre;
    int lo = side[0];
    int known = -1;  // the branch of point lo, when the last search found it
    while (lo < end) {
      // The branch is monotone in i on this side, so the points that share
      // the branch of point lo are a prefix of [lo, end). Its end is searched
      // from where the branch edge would fall on an even grid.
      const int b = known >= 0 ? known : branch(t.aa, offset(wvl, lo, t.wline, t.dopplr));
      const double guess =
          index_guess(wvl, per_angstrom, t, branch_edge(t.aa, b, rising), rising);
      const RunEnd run = run_end(wvl, lo, end, t.wline, t.dopplr, t.aa, b, guess);
      runs[count++] = {b, lo, run.index};
      known = run.next_branch;
      lo = run.index;
    }
  }
  return count;
}

// The runs of a line with aa <= 0.5 found at once, or -1 where a guess is
// off (then runs_one_by_one finds them): the far wing below the centre, the
// core and near wings on both sides of it (one run), the far wing above it.
// On each side the branch is monotone in i, so the far wing's boundary is
// the guessed index g exactly when the point before g and g itself lie on
// either side of it (or g is the side's end). On an even grid
// the guesses are nearly always right: the four points tested are known
// beforehand, their offsets are divisions in flight together, and no branch
// waits on any of them, where the search run by run waits on each division
// in turn and often mispredicts a branch on its outcome. (Strongly damped
// lines have up to seven boundaries a side, most of them beyond the window;
// for them the search run by run costs less.)
int weak_line_runs(const double* wvl, int n, int centre, const LineTerms& t, double per_angstrom,
                   BranchRun* runs) {
  // The far wing's boundary on either side, in [first, last] of the side: at,
  // if the two points tested prove it.
  struct Boundary {
    bool rising;
    int first, last, at;
    // Whether branch b lies from the boundary on (towards last): the far
    // wing above the centre, the centre's run below it.
    bool past(int b) const { return rising ? b == 1 : b == 0; }
  };
  Boundary bounds[2];
  int probe[4];
  for (int m = 0; m < 2; ++m) {
    Boundary& bd = bounds[m];
    bd.rising = m == 1;
    bd.first = bd.rising ? centre : 0;
    bd.last = bd.rising ? n : centre;
    const double edge = voigt_detail::kExpansionFarWing;
    const double guess = index_guess(wvl, per_angstrom, t, edge, bd.rising);
    if (!(guess == guess)) return -1;
    bd.at = static_cast<int>(
        std::clamp(guess, static_cast<double>(bd.first), static_cast<double>(bd.last)));
    probe[2 * m] = std::max(bd.at - 1, 0);
    probe[2 * m + 1] = std::min(bd.at, n - 1);
  }
  int probed[4];
  for (int j = 0; j < 4; ++j) probed[j] = branch(t.aa, offset(wvl, probe[j], t.wline, t.dopplr));
  bool right = true;
  for (int m = 0; m < 2; ++m) {
    const Boundary& bd = bounds[m];
    right &= (bd.at == bd.first || !bd.past(probed[2 * m])) &
             (bd.at == bd.last || bd.past(probed[2 * m + 1]));
  }
  if (!right) return -1;
  const int ends[4] = {0, bounds[0].at, bounds[1].at, n};
  constexpr int kBranch[3] = {1, 0, 1};
  int count = 0;
  for (int r = 0; r < 3; ++r) {
    if (ends[r] < ends[r + 1]) runs[count++] = {kBranch[r], ends[r], ends[r + 1]};
  }
  return count;
}

// The range of acc where leaving out negligible points is considered.
constexpr double kSmallestAcc = 0x1p-900;
constexpr double kLargestAcc = 0x1p900;

// Half the gap between x and the next double above it, for x in
// [kSmallestAcc, kLargestAcc]: any y with 0 <= y < half_gap(x) leaves x + y
// rounded equal to x. For x = 1.f 2^(E - 1023) the gap is 2^(E - 1023 - 52),
// its half the double of biased exponent E - 53 and no fraction.
double half_gap(double x) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  const std::uint64_t exponent = bits >> 52;  // x is positive: no sign bit
  bits = (exponent - 53) << 52;
  double h = 0.0;
  std::memcpy(&h, &bits, sizeof h);
  return h;
}

#ifdef LTESYNTH_FMA_TARGET
// The smallest of p[0 .. n), or 0 if any of them lies outside
// [kSmallestAcc, kLargestAcc] (or is NaN); in vectors of four. Called only
// where the reciprocal loops run (AVX2 and FMA); elsewhere no point is left
// out.
// (The vectors are formed here rather than by splat and load_lanes: clang
// checks the calling convention of those calls before inlining them.)
LTESYNTH_FMA_TARGET
double smallest_in_range(const double* p, int n) {
  using V = Lanes<4>;
  V smallest = {HUGE_VAL, HUGE_VAL, HUGE_VAL, HUGE_VAL};
  auto inside = smallest == smallest;  // every lane true
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    V x;
    std::memcpy(&x, p + i, sizeof x);
    inside = inside & (x >= kSmallestAcc) & (x <= kLargestAcc);
    smallest = x < smallest ? x : smallest;
  }
  double m = HUGE_VAL;
  for (int k = 0; k < 4; ++k) {
    if (!inside[k]) return 0.0;
    m = std::min(m, smallest[k]);
  }
  for (; i < n; ++i) {
    if (!within(p[i], kSmallestAcc, kLargestAcc)) return 0.0;
    m = std::min(m, p[i]);
  }
  return m;
}
#else
double smallest_in_range(const double* /*p*/, int /*n*/) { return 0.0; }
#endif

// The part of a far-wing run [lo, hi) (a <= 0.5, v >= 12) whose points can
// change acc. The far wing of a weak line, far from its centre, adds less
// than half the gap between the doubles around acc: acc + c rounds back to
// acc, and the literal loop leaves those points as they are. Such points lie
// at the outer end of the run, where v is largest, and are left out.
//
// The computed contribution (xk a (0.56419 + 0.846 / v^2) / v^2) / op500 is
// at most bound / v^2, bound = xk a 0.5701 / op500 with a relative margin of
// 2^-40 above it: 0.56419 + 0.846 / 144 < 0.570066, and the dozen roundings
// on the way (the contribution's, the bound's and the cut's) move it by less
// than 2^-49. Points with
// v^2 > bound / h (with the same margin) are left out only where h is at most
// half_gap of every acc among them, so that there bound / v^2 < h and
// c < half_gap(acc): acc stays the same double. Every acc left out must be a
// normal positive number.
//
// h is first taken from the outermost acc; if a smaller acc lies among the
// points that would be left out, h is taken from the smallest and the
// stretch shrinks (its smallest acc can only grow), once more at most.
struct Needed {
  int lo, hi;
};

constexpr double kBoundMargin = 1.0 + 0x1p-40;

// The bound of a line's far-wing contributions, formed once for both of its
// far wings; infinite where none may be left out.
double far_wing_bound(const LineTerms& t) {
  if (!(t.xk >= 0.0) || !(t.aa >= 0.0) || !(t.op500 > 0.0)) return HUGE_VAL;
  const double bound = t.xk * t.aa * 0.5701 / t.op500 * kBoundMargin;
  return bound < 0x1p900 ? bound : HUGE_VAL;
}

Needed far_wing_needed(const double* acc, const double* wvl, int lo, int hi, const LineTerms& t,
                       double bound, bool rising, double per_angstrom) {
  const Needed all{lo, hi};
  if (!(bound < HUGE_VAL)) return all;
  // The first point of [lo, hi) left out (rising side: all points from it on;
  // falling side: all points before it) for a given h.
  auto cut = [&](double h) {
    const double v2_cut = bound / h * kBoundMargin;
    const double guess = index_guess(wvl, per_angstrom, t, std::sqrt(v2_cut), rising);
    return first_true(lo, hi, guess, [&](int i) {
      const double v = offset(wvl, i, t.wline, t.dopplr);
      return (v * v > v2_cut) == rising;
    });
  };
  auto smallest_left_out = [&](int c) {
    return rising ? smallest_in_range(acc + c, hi - c) : smallest_in_range(acc + lo, c - lo);
  };
  const int outermost = rising ? hi - 1 : lo;
  const double outer = acc[outermost];
  if (!within(outer, kSmallestAcc, kLargestAcc)) return all;
  double h = half_gap(outer);
  // Most runs reach nowhere near the rounding: the outermost point tells.
  const double v_outer = offset(wvl, outermost, t.wline, t.dopplr);
  if (!(bound < h * (v_outer * v_outer))) return all;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int c = cut(h);
    if (c == (rising ? hi : lo)) return all;
    const double smallest = smallest_left_out(c);
    if (smallest == 0.0) return all;
    const double hs = half_gap(smallest);
    if (hs >= h) return rising ? Needed{lo, c} : Needed{c, hi};
    h = hs;
  }
  return all;
}

// Whether every quotient of this line stays far inside the normal range, so
// that the reciprocal form gives the divider's result (see
// lines/reciprocal_quotient.h): divisors within 2^+-64, offsets below 2^64
// and either zero or above 2^-552 (a difference of two doubles above
// 2^-500), profile values that keep x h above 2^-900.
bool reciprocals_valid(const double* wvl, int n, const LineTerms& t) {
  constexpr double kTiny = 0x1p-500;
  constexpr double kSmall = 0x1p-300;
  constexpr double kLarge = 0x1p300;
  if (!within(t.dopplr, 0x1p-64, 0x1p64) || !within(t.op500, 0x1p-64, 0x1p64)) return false;
  if (!(t.wline >= kTiny) || !(wvl[0] >= kTiny)) return false;
  const double far = std::max(std::fabs(wvl[0] - t.wline), std::fabs(wvl[n - 1] - t.wline));
  if (!(far <= 0x1p64)) return false;
  if (t.aa != 0.0 && !within(t.aa, kSmall, kLarge)) return false;
  if (t.xk != 0.0 && !within(std::fabs(t.xk), kSmall, kLarge)) return false;
  return true;
}

}  // namespace

int line_profile_detail::available_level() {
#ifdef LTESYNTH_FMA_TARGET
  return reciprocal_level();
#else
  return 0;
#endif
}

void add_line_profile(double* acc, const double* wvl, int n, double wline, double dopplr, double aa,
                      double xk, double op500) {
  line_profile_detail::add_line_profile_limited(2, acc, wvl, n, wline, dopplr, aa, xk, op500);
}

void line_profile_detail::add_line_profile_limited(int max_level, double* acc, const double* wvl,
                                                   int n, double wline, double dopplr, double aa,
                                                   double xk, double op500) {
  if (n <= 0) return;
  const LineTerms t{wline, dopplr, 1.0 / dopplr, aa, xk, op500, 1.0 / op500};
  // Without a positive width and a finite centre v is not V-shaped along the
  // grid (0/0, inf - inf); such a line is left to the literal loop.
  if (!(dopplr > 0.0) || !std::isfinite(wline)) {
    pointwise<Plain>(acc, wvl, 0, n, t);
    return;
  }
#ifdef LTESYNTH_FMA_TARGET
  const int level = reciprocals_valid(wvl, n, t) ? std::min(max_level, reciprocal_level()) : 0;
#else
  const int level = 0;
#endif

  // Points per Angstrom of an even grid with the same ends: only a guess.
  const double per_angstrom = n > 1 ? (n - 1) / (wvl[n - 1] - wvl[0]) : 0.0;
  // Points below the centre (wvl - wline < 0, so v falls with i) and from the
  // centre on (v rises with i). Rounding is monotone, so v computed in double
  // is monotone on each side as well. The first point not below the centre
  // (as std::lower_bound finds it) is searched from where it would lie on an
  // even grid.
  const int centre = first_true(0, n, index_guess(wvl, per_angstrom, t, 0.0, true),
                                [&](int i) { return !(wvl[i] < wline); });
  BranchRun runs[kMaxRuns];
  CentreNodes nodes;
  int count = aa <= voigt_detail::kExpansionMaxDamping
                  ? weak_line_runs(wvl, n, centre, t, per_angstrom, runs)
                  : -1;
  if (count < 0) count = runs_one_by_one(wvl, n, centre, t, per_angstrom, runs);
  const bool weak = aa <= voigt_detail::kExpansionMaxDamping;
  const double bound = weak && level > 0 ? far_wing_bound(t) : HUGE_VAL;
  for (int r = 0; r < count; ++r) {
    const BranchRun run = runs[r];
    const Needed need = weak && run.b == 1 ? far_wing_needed(acc, wvl, run.lo, run.hi, t, bound,
                                                             run.lo >= centre, per_angstrom)
                                           : Needed{run.lo, run.hi};
    if (need.lo < need.hi) {
#ifdef LTESYNTH_FMA_TARGET
      if (level == 2) {
        add_run_avx512(run.b, acc, wvl, need.lo, need.hi, t, nodes);
      } else if (level == 1) {
        add_run_fma(run.b, acc, wvl, need.lo, need.hi, t, nodes);
      } else {
        add_run_dividing(run.b, acc, wvl, need.lo, need.hi, t, nodes);
      }
#else
      (void)level;
      add_run_dividing(run.b, acc, wvl, need.lo, need.hi, t, nodes);
#endif
    }
  }
}

}  // namespace lte
