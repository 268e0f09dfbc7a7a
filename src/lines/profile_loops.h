// The loops that add one run of a line's profile to the opacity, one branch
// of the profile each, and what the run finding shares with them. Internal
// to the line opacity: lines/line_profile_batch.h is the interface.
#pragma once

#include "lines/voigt.h"

namespace lte::profile_loops {

// The same loops with FMA, dividing through reciprocals, chosen at run time
// on processors that have it (x86-64 with AVX2 and FMA), and in 512-bit
// vectors where AVX-512 is there too: once the divider no longer bounds the
// far wing, twice the points per instruction outweigh the lower clock.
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
inline int branch(double aa, double v) {
  if (aa <= voigt_detail::kExpansionMaxDamping) {
    return static_cast<int>(voigt_detail::in_expansion_far_wing(v));
  }
  return voigt_detail::accurate_region(aa, v);
}

// A line's constants: the divisors with their reciprocals.
struct LineTerms {
  double wline, dopplr, rdopplr, aa, xk, op500, rop500;
};

// The expansion below the far wing (v < 12) as a node's value plus t times
// its slope, for one line's a: the core's 40 nodes (value and slope of
// H0 + a H1 + a^2 H2 at n = (int) (10 v), with t = 10 v - n), formed by the
// line's first run below the far wing and kept for the other side of its
// centre (forming them costs about as much as the profiles of a short run); then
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

// Run [lo, hi) of branch b (see branch()) added to acc, with the loops of a
// kind: dividing (compiled for AVX2 as well, picked at load time), through
// reciprocals with FMA, or those in 512-bit vectors. nodes carries the
// centre's table values from one run of a line to the next.
void add_run_dividing(int b, double* acc, const double* wvl, int lo, int hi, const LineTerms& t,
                      CentreNodes& nodes);
#ifdef LTESYNTH_FMA_TARGET
void add_run_fma(int b, double* acc, const double* wvl, int lo, int hi, const LineTerms& t,
                 CentreNodes& nodes);
void add_run_avx512(int b, double* acc, const double* wvl, int lo, int hi, const LineTerms& t,
                    CentreNodes& nodes);

// The loops with reciprocals the processor can run: 0 none, 1 AVX2 and FMA,
// 2 AVX-512 as well. A fact of the machine, fixed for the life of the
// process.
int reciprocal_level();
#endif

// Every point of [lo, hi) through voigt() itself, dividing.
void add_pointwise(double* acc, const double* wvl, int lo, int hi, const LineTerms& t);

}  // namespace lte::profile_loops
