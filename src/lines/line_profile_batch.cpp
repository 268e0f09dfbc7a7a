// A line's profile over the wavelength grid, branch by branch.
//
// The result must equal the point-by-point loop of the header bit for bit, so
// every run below evaluates v and the profile with the very expressions
// voigt() uses (shared through voigt_detail), in double precision without
// fused multiply-add (-ffp-contract=off applies to every clone as well): a
// vectorised division or product rounds exactly as the scalar one does.
#include "lines/line_profile_batch.h"

#include <algorithm>
#include <cmath>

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

// Which branch of voigt(aa, v) evaluates the point; for a given aa it never
// decreases as v grows. aa <= 0.5: 0 core and near wings (tables), 1 far
// wing. aa > 0.5: voigt_detail::accurate_region.
int branch(double aa, double v) {
  if (aa <= voigt_detail::kExpansionMaxDamping) return voigt_detail::in_expansion_far_wing(v) ? 1 : 0;
  return voigt_detail::accurate_region(aa, v);
}

// How a loop divides. Plain: the division operator. ByReciprocal: the same
// correctly rounded quotient from the divisor's reciprocal and fused
// multiply-adds (lines/reciprocal_quotient.h), for the loops compiled with
// FMA.
struct Plain {
  static constexpr bool kReciprocal = false;
  static double quotient(double x, double y, double /*r*/) { return x / y; }
};
struct ByReciprocal {
  static constexpr bool kReciprocal = true;
  [[gnu::always_inline]] static double quotient(double x, double y, double r) {
    return reciprocal_quotient(x, y, r);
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

template <class Q>
[[gnu::always_inline]] inline double contribution(const LineTerms& t, double h) {
  return Q::quotient(t.xk * h, t.op500, t.rop500);
}

template <class Q>
[[gnu::always_inline]] inline void pointwise(double* acc, const double* wvl, int lo, int hi,
                                             const LineTerms& t) {
  for (int i = lo; i < hi; ++i) {
    acc[i] = acc[i] + contribution<Q>(t, voigt(t.aa, reduced_offset<Q>(t, wvl[i])));
  }
}

// The loops with reciprocals work through blocks of points in passes, each
// pass a short chain of dependent operations, so that many points are in
// flight at once; a one-pass loop keeps the processor waiting on the latency
// of its long chain.
constexpr int kBlock = 256;

// Far wing of the expansion, a (0.56419 + 0.846 / v^2) / v^2. With
// reciprocals, 1 / v^2 is the one true division of a point; it and v^2 are
// formed for a block of points first, so that the long chain of dependent
// operations of a point is split in two and more points are in flight.
template <class Q>
[[gnu::always_inline]] inline void far_wing(double* __restrict acc, const double* __restrict wvl,
                                            int lo, int hi, const LineTerms& t) {
  if constexpr (!Q::kReciprocal) {
    for (int i = lo; i < hi; ++i) {
      const double v = reduced_offset<Q>(t, wvl[i]);
      acc[i] = acc[i] + contribution<Q>(t, voigt_detail::expansion_far_wing(t.aa, v));
    }
  } else {
    alignas(64) double v2s[kBlock];
    alignas(64) double r2s[kBlock];
    for (int b = lo; b < hi; b += kBlock) {
      const int n = std::min(kBlock, hi - b);
      for (int k = 0; k < n; ++k) {
        const double v = reduced_offset<Q>(t, wvl[b + k]);
        const double v2 = v * v;
        v2s[k] = v2;
        r2s[k] = 1.0 / v2;
      }
      for (int k = 0; k < n; ++k) {
        const double v2 = v2s[k];
        const double r2 = r2s[k];
        // expansion_far_wing(aa, v) with both divisions by v^2 through 1 / v^2.
        const double h =
            Q::quotient(t.aa * (0.56419f + Q::quotient(0.846f, v2, r2)), v2, r2);
        acc[b + k] = acc[b + k] + contribution<Q>(t, h);
      }
    }
  }
}

// Strongly damped line (a > 0.5) near its centre, |v + i a| < 8. The node
// values are gathered in a pass of their own.
template <class Q>
[[gnu::always_inline]] inline void near_centre(double* __restrict acc,
                                               const double* __restrict wvl, int lo, int hi,
                                               const LineTerms& t) {
  const voigt_detail::NodeRow row = voigt_detail::node_row(t.aa);
  alignas(64) double vs[kBlock];
  alignas(64) int js[kBlock];
  alignas(64) double wr[kBlock];
  alignas(64) double wi[kBlock];
  for (int b = lo; b < hi; b += kBlock) {
    const int n = std::min(kBlock, hi - b);
    for (int k = 0; k < n; ++k) {
      const double v = reduced_offset<Q>(t, wvl[b + k]);
      vs[k] = v;
      js[k] = voigt_detail::node_column(v);
    }
    for (int k = 0; k < n; ++k) {
      wr[k] = row.re[js[k]];
      wi[k] = row.im[js[k]];
    }
    for (int k = 0; k < n; ++k) {
      const double h = voigt_detail::taylor_from_node(row.a0, wr[k], wi[k], js[k], t.aa, vs[k]);
      acc[b + k] = acc[b + k] + contribution<Q>(t, h);
    }
  }
}

template <int N, class Q>
[[gnu::always_inline]] inline void series_run(double* __restrict acc, const double* __restrict wvl,
                                              int lo, int hi, const LineTerms& t) {
  if constexpr (!Q::kReciprocal) {
    for (int i = lo; i < hi; ++i) {
      const double v = reduced_offset<Q>(t, wvl[i]);
      acc[i] = acc[i] + contribution<Q>(t, voigt_detail::asymptotic_series<N>(t.aa, v));
    }
  } else {
    alignas(64) double v2s[kBlock];
    alignas(64) double qs[kBlock];
    for (int b = lo; b < hi; b += kBlock) {
      const int n = std::min(kBlock, hi - b);
      for (int k = 0; k < n; ++k) {
        const double v = reduced_offset<Q>(t, wvl[b + k]);
        const double v2 = v * v;
        v2s[k] = v2;
        qs[k] = voigt_detail::series_reciprocal(t.aa, v2);
      }
      for (int k = 0; k < n; ++k) {
        const double h = voigt_detail::asymptotic_series_from<N>(t.aa, v2s[k], qs[k]);
        acc[b + k] = acc[b + k] + contribution<Q>(t, h);
      }
    }
  }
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
                                           const LineTerms& t) {
  if (t.aa <= voigt_detail::kExpansionMaxDamping) {
    if (b == 1) {
      far_wing<Q>(acc, wvl, lo, hi, t);
    } else {
      pointwise<Q>(acc, wvl, lo, hi, t);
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
void add_run_dividing(int b, double* acc, const double* wvl, int lo, int hi, const LineTerms& t) {
  add_run<Plain>(b, acc, wvl, lo, hi, t);
}

#ifdef LTESYNTH_FMA_TARGET
LTESYNTH_FMA_TARGET
void add_run_fma(int b, double* acc, const double* wvl, int lo, int hi, const LineTerms& t) {
  add_run<ByReciprocal>(b, acc, wvl, lo, hi, t);
}

LTESYNTH_AVX512_TARGET
void add_run_avx512(int b, double* acc, const double* wvl, int lo, int hi, const LineTerms& t) {
  add_run<ByReciprocal>(b, acc, wvl, lo, hi, t);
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

bool within(double x, double lo, double hi) { return x >= lo && x <= hi; }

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

  // Points below the centre (wvl - wline < 0, so v falls with i) and from the
  // centre on (v rises with i). Rounding is monotone, so v computed in double
  // is monotone on each side as well.
  const int centre = static_cast<int>(std::lower_bound(wvl, wvl + n, wline) - wvl);
  const int sides[2][2] = {{0, centre}, {centre, n}};
  for (const auto& side : sides) {
    const int end = side[1];
    int lo = side[0];
    while (lo < end) {
      // The branch is monotone in i on this side, so the points that share
      // the branch of point lo are a prefix of [lo, end): bisect for its end.
      const int b = branch(aa, offset(wvl, lo, wline, dopplr));
      int first = lo + 1;  // first point of another branch lies in [first, last]
      int last = end;
      while (first < last) {
        const int mid = first + (last - first) / 2;
        if (branch(aa, offset(wvl, mid, wline, dopplr)) == b) {
          first = mid + 1;
        } else {
          last = mid;
        }
      }
      const int hi = first;
#ifdef LTESYNTH_FMA_TARGET
      if (level == 2) {
        add_run_avx512(b, acc, wvl, lo, hi, t);
      } else if (level == 1) {
        add_run_fma(b, acc, wvl, lo, hi, t);
      } else {
        add_run_dividing(b, acc, wvl, lo, hi, t);
      }
#else
      (void)level;
      add_run_dividing(b, acc, wvl, lo, hi, t);
#endif
      lo = hi;
    }
  }
}

}  // namespace lte
