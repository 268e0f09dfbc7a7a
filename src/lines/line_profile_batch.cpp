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

#include "lines/voigt.h"

namespace lte {
namespace {

// The wing loops run over thousands of points per line and depth; they are
// compiled for AVX2 as well, picked when the program is loaded if the
// processor has it. Not for AVX-512: the far wing is bound by the divider
// (four divisions a point), which divides as many doubles per cycle with
// 256-bit as with 512-bit vectors, and the 512-bit code ran at a lower clock
// (Xeon Skylake-SP: 4.6 against 3.4 ns a point; the series loops gain
// nothing either).
#if defined(__x86_64__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define LTESYNTH_WING_CLONES __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef LTESYNTH_WING_CLONES
#define LTESYNTH_WING_CLONES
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

void add_pointwise(double* acc, const double* wvl, int lo, int hi, double wline, double dopplr,
                   double aa, double xk, double op500) {
  for (int i = lo; i < hi; ++i) {
    acc[i] = acc[i] + (xk * voigt(aa, std::fabs(wvl[i] - wline) / dopplr)) / op500;
  }
}

LTESYNTH_WING_CLONES
void add_far_wing(double* __restrict acc, const double* __restrict wvl, int lo, int hi,
                  double wline, double dopplr, double aa, double xk, double op500) {
  for (int i = lo; i < hi; ++i) {
    const double v = std::fabs(wvl[i] - wline) / dopplr;
    acc[i] = acc[i] + (xk * voigt_detail::expansion_far_wing(aa, v)) / op500;
  }
}

template <int N>
inline void add_series_run(double* __restrict acc, const double* __restrict wvl, int lo, int hi,
                           double wline, double dopplr, double aa, double xk, double op500) {
  for (int i = lo; i < hi; ++i) {
    const double v = std::fabs(wvl[i] - wline) / dopplr;
    acc[i] = acc[i] + (xk * voigt_detail::asymptotic_series<N>(aa, v)) / op500;
  }
}

LTESYNTH_WING_CLONES
void add_series(int region, double* __restrict acc, const double* __restrict wvl, int lo, int hi,
                double wline, double dopplr, double aa, double xk, double op500) {
  using voigt_detail::kSeriesTerms;
  switch (region) {
    case 1: add_series_run<kSeriesTerms[1]>(acc, wvl, lo, hi, wline, dopplr, aa, xk, op500); break;
    case 2: add_series_run<kSeriesTerms[2]>(acc, wvl, lo, hi, wline, dopplr, aa, xk, op500); break;
    case 3: add_series_run<kSeriesTerms[3]>(acc, wvl, lo, hi, wline, dopplr, aa, xk, op500); break;
    case 4: add_series_run<kSeriesTerms[4]>(acc, wvl, lo, hi, wline, dopplr, aa, xk, op500); break;
    case 5: add_series_run<kSeriesTerms[5]>(acc, wvl, lo, hi, wline, dopplr, aa, xk, op500); break;
    case 6: add_series_run<kSeriesTerms[6]>(acc, wvl, lo, hi, wline, dopplr, aa, xk, op500); break;
    default: break;
  }
}

}  // namespace

void add_line_profile(double* acc, const double* wvl, int n, double wline, double dopplr, double aa,
                      double xk, double op500) {
  if (n <= 0) return;
  // Without a positive width and a finite centre v is not V-shaped along the
  // grid (0/0, inf - inf); such a line is left to the literal loop.
  if (!(dopplr > 0.0) || !std::isfinite(wline)) {
    add_pointwise(acc, wvl, 0, n, wline, dopplr, aa, xk, op500);
    return;
  }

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
      if (aa <= voigt_detail::kExpansionMaxDamping) {
        if (b == 1) {
          add_far_wing(acc, wvl, lo, hi, wline, dopplr, aa, xk, op500);
        } else {
          add_pointwise(acc, wvl, lo, hi, wline, dopplr, aa, xk, op500);
        }
      } else if (voigt_detail::kSeriesTerms[b] > 0) {
        add_series(b, acc, wvl, lo, hi, wline, dopplr, aa, xk, op500);
      } else {
        add_pointwise(acc, wvl, lo, hi, wline, dopplr, aa, xk, op500);
      }
      lo = hi;
    }
  }
}

}  // namespace lte
