// A line's profile over the wavelength grid: the runs of points that share a
// branch of the profile, found by searches along the grid, each handed to
// the loop of its branch (lines/profile_loops.h); far-wing points whose
// contribution cannot change the sum are left out.
#include "lines/line_profile_batch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "lines/lanes.h"
#include "lines/profile_loops.h"
#include "lines/voigt.h"

namespace lte {
namespace {

using profile_loops::branch;
using profile_loops::CentreNodes;
using profile_loops::LineTerms;
using profile_loops::offset;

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
    const int g =
        static_cast<int>(std::clamp(guess, static_cast<double>(first), static_cast<double>(last)));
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
int runs_one_by_one(const double* wvl, int n, int centre, const LineTerms& t, double per_angstrom,
                    BranchRun* runs) {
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
      const double guess = index_guess(wvl, per_angstrom, t, branch_edge(t.aa, b, rising), rising);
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
  return profile_loops::reciprocal_level();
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
    profile_loops::add_pointwise(acc, wvl, 0, n, t);
    return;
  }
#ifdef LTESYNTH_FMA_TARGET
  const int level =
      reciprocals_valid(wvl, n, t) ? std::min(max_level, profile_loops::reciprocal_level()) : 0;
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
        profile_loops::add_run_avx512(run.b, acc, wvl, need.lo, need.hi, t, nodes);
      } else if (level == 1) {
        profile_loops::add_run_fma(run.b, acc, wvl, need.lo, need.hi, t, nodes);
      } else {
        profile_loops::add_run_dividing(run.b, acc, wvl, need.lo, need.hi, t, nodes);
      }
#else
      (void)level;
      profile_loops::add_run_dividing(run.b, acc, wvl, need.lo, need.hi, t, nodes);
#endif
    }
  }
}

}  // namespace lte
