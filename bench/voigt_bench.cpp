// Cost of the line profile: each branch of voigt() point by point, each kind
// of batched run alone, and whole lines over an 11000-point grid, batched
// (add_line_profile) and literal.
// Every benchmark reports per_point, the time per profile evaluation.
//
//   ltesynth_voigt_bench [--benchmark_filter=REGEX] [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "lines/line_profile_batch.h"
#include "lines/voigt.h"
#include "per_point.h"

namespace {

using lte::voigt;

using bench::offsets;
using bench::per_point;

// voigt(a, v) for every v, one call per point as the literal evaluation does.
void run_points(benchmark::State& state, double (*f)(double, double), double a,
                const std::vector<double>& v) {
  for (auto _ : state) {
    double sum = 0.0;
    for (double x : v) sum += f(a, x);
    benchmark::DoNotOptimize(sum);
  }
  per_point(state, v.size());
}

// Weak line (a = 0.02): tables in the core (v < 4), first-order term in the
// near wings (4 <= v < 12), the Lorentzian formula beyond.
void BM_VoigtCore(benchmark::State& state) {
  run_points(state, voigt, 0.02, offsets(0.0, 4.0, 1024));
}
void BM_VoigtNearWing(benchmark::State& state) {
  run_points(state, voigt, 0.02, offsets(4.0, 12.0, 1024));
}
void BM_VoigtFarWing(benchmark::State& state) {
  run_points(state, voigt, 0.02, offsets(12.0, 5000.0, 1024));
}

// Strong line (a = 2): the Taylor series within |v + i a| < 8, the
// asymptotic series beyond (here mostly its two- and four-term regions,
// v > 100); the same points through libcerf for comparison.
void BM_VoigtAccurateNear(benchmark::State& state) {
  run_points(state, voigt, 2.0, offsets(0.0, 7.7, 1024));
}
void BM_VoigtAccurateNearLibcerf(benchmark::State& state) {
  run_points(state, lte::voigt_accurate, 2.0, offsets(0.0, 7.7, 1024));
}
void BM_VoigtAccurateFar(benchmark::State& state) {
  run_points(state, voigt, 2.0, offsets(8.0, 5000.0, 1024));
}
void BM_VoigtAccurateFarLibcerf(benchmark::State& state) {
  run_points(state, lte::voigt_accurate, 2.0, offsets(8.0, 5000.0, 1024));
}

// One line over the grid of the largest runs: 11000 points 0.01 A apart, the
// line in the middle, Doppler width 0.02 A (so v reaches 2750).
struct Line {
  std::vector<double> wvl;
  std::vector<double> acc;
  double wline, dopplr = 0.02, xk = 3.1e-3, op500 = 0.41;
};

Line grid_line(int points = 11000) {
  Line l;
  for (int i = 0; i < points; ++i) l.wvl.push_back(5000.0 + i * static_cast<double>(0.01f));
  l.acc.assign(l.wvl.size(), 1.0);
  l.wline = 5000.0 + 0.01 * (points / 2) - 0.007;
  return l;
}

void BM_AddLineProfile(benchmark::State& state, double aa) {
  Line l = grid_line();
  for (auto _ : state) {
    lte::add_line_profile(l.acc.data(), l.wvl.data(), static_cast<int>(l.wvl.size()), l.wline,
                          l.dopplr, aa, l.xk, l.op500);
    benchmark::ClobberMemory();
  }
  per_point(state, l.wvl.size());
}

// A line's centre alone: 100 points (1 A), the centre in the middle, so that
// core, near wings and far wings on both sides are short runs, as for the
// many lines whose centres lie in a short window; the fixed cost of each run
// shows here.
void BM_AddLineCentre(benchmark::State& state, double aa) {
  Line l = grid_line(100);
  for (auto _ : state) {
    lte::add_line_profile(l.acc.data(), l.wvl.data(), static_cast<int>(l.wvl.size()), l.wline,
                          l.dopplr, aa, l.xk, l.op500);
    benchmark::ClobberMemory();
  }
  per_point(state, l.wvl.size());
}

// One branch of the profile alone, over 1000 points that all fall in it
// (offsets v0 .. v1 Doppler widths on one side of the centre): the cost per
// point of each kind of run once its fixed costs are spread thin. Times the
// point counts of a real line list, these rates give the least time its
// opacity stage can take.
void BM_BranchRun(benchmark::State& state, double aa, double v0, double v1) {
  constexpr int kPoints = 1000;
  Line l;
  l.dopplr = static_cast<double>(0.01f) * (kPoints - 1) / (v1 - v0);
  l.wline = 5000.0;
  for (int i = 0; i < kPoints; ++i) {
    l.wvl.push_back(l.wline + v0 * l.dopplr + i * static_cast<double>(0.01f));
  }
  l.acc.assign(l.wvl.size(), 1.0);
  for (auto _ : state) {
    lte::add_line_profile(l.acc.data(), l.wvl.data(), kPoints, l.wline, l.dopplr, aa, l.xk,
                          l.op500);
    benchmark::ClobberMemory();
  }
  per_point(state, l.wvl.size());
}

void BM_AddLineLiteral(benchmark::State& state, double aa) {
  Line l = grid_line();
  for (auto _ : state) {
    for (std::size_t i = 0; i < l.wvl.size(); ++i) {
      l.acc[i] = l.acc[i] + (l.xk * voigt(aa, std::fabs(l.wvl[i] - l.wline) / l.dopplr)) / l.op500;
    }
    benchmark::ClobberMemory();
  }
  per_point(state, l.wvl.size());
}

}  // namespace

BENCHMARK(BM_VoigtCore);
BENCHMARK(BM_VoigtNearWing);
BENCHMARK(BM_VoigtFarWing);
BENCHMARK(BM_VoigtAccurateNear);
BENCHMARK(BM_VoigtAccurateNearLibcerf);
BENCHMARK(BM_VoigtAccurateFar);
BENCHMARK(BM_VoigtAccurateFarLibcerf);
BENCHMARK_CAPTURE(BM_AddLineProfile, weak_damping_a0 .02, 0.02);
BENCHMARK_CAPTURE(BM_AddLineProfile, strong_damping_a2, 2.0);
BENCHMARK_CAPTURE(BM_AddLineProfile, strong_damping_a300, 300.0);
BENCHMARK_CAPTURE(BM_AddLineCentre, weak_damping_a0 .02, 0.02);
BENCHMARK_CAPTURE(BM_AddLineCentre, strong_damping_a2, 2.0);
BENCHMARK_CAPTURE(BM_BranchRun, core_a0 .02, 0.02, 0.001, 3.999);
BENCHMARK_CAPTURE(BM_BranchRun, near_wing_a0 .02, 0.02, 4.001, 11.999);
BENCHMARK_CAPTURE(BM_BranchRun, far_wing_a0 .02, 0.02, 12.5, 2000.0);
BENCHMARK_CAPTURE(BM_BranchRun, taylor_a2, 2.0, 0.001, 7.7);
BENCHMARK_CAPTURE(BM_BranchRun, series19_a2, 2.0, 7.8, 11.8);
BENCHMARK_CAPTURE(BM_BranchRun, series12_a2, 2.0, 12.1, 19.8);
BENCHMARK_CAPTURE(BM_BranchRun, series8_a2, 2.0, 20.1, 39.8);
BENCHMARK_CAPTURE(BM_BranchRun, series6_a2, 2.0, 40.1, 99.9);
BENCHMARK_CAPTURE(BM_BranchRun, series4_a2, 2.0, 100.1, 999.0);
BENCHMARK_CAPTURE(BM_AddLineLiteral, weak_damping_a0 .02, 0.02);
BENCHMARK_CAPTURE(BM_AddLineLiteral, strong_damping_a2, 2.0);
BENCHMARK_CAPTURE(BM_AddLineLiteral, strong_damping_a300, 300.0);

BENCHMARK_MAIN();
