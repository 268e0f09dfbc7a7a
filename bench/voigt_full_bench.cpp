// Cost of the full setting's Voigt function (lines/voigt_full.h): point by
// point in each region, each region's run alone, a typical line of a wide
// window (200 points), and a whole long run of 11000 points. Every benchmark
// reports per_point, the time per profile evaluation.
//
//   ltesynth_voigt_full_bench [--benchmark_filter=REGEX]
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "lines/voigt_full.h"
#include "per_point.h"

namespace {

using bench::offsets;
using bench::per_point;

// voigt_full(a, v) one call per point.
void BM_Point(benchmark::State& state, double a, double v0, double v1) {
  const std::vector<double> v = offsets(v0, v1, 1024);
  for (auto _ : state) {
    double sum = 0.0;
    for (double x : v) sum += lte::voigt_full(a, x);
    benchmark::DoNotOptimize(sum);
  }
  per_point(state, v.size());
}

// A grid of n points 0.01 A apart with the line centre at its middle
// (slightly off a point), Doppler width dlamd.
struct Line {
  std::vector<double> lambda, out;
  double lambda0 = 0, dlamd = 0.03, xk = 3.1e-3, op = 0.41;
};

Line centred_line(int n, double dlamd) {
  Line l;
  for (int i = 0; i < n; ++i) l.lambda.push_back(6000.0 + 0.01 * i);
  l.out.assign(n, 1.0);
  l.lambda0 = 6000.0 + 0.01 * (n / 2) - 0.0037;
  l.dlamd = dlamd;
  return l;
}

void time_line(benchmark::State& state, Line& l, double a) {
  for (auto _ : state) {
    lte::add_voigt_profile(l.out.data(), l.lambda.data(), static_cast<int>(l.lambda.size()),
                           l.lambda0, l.dlamd, a, l.xk, l.op);
    benchmark::ClobberMemory();
  }
  per_point(state, l.lambda.size());
}

// A typical line of a wide window: 200 points (2 A) around its centre,
// Doppler width 0.03 A (v up to 33: regions 0 to 3).
void BM_TypicalLine(benchmark::State& state, double a) {
  Line l = centred_line(200, 0.03);
  time_line(state, l, a);
}

// A long run: 11000 points, Doppler width 0.02 A (v up to 2750).
void BM_LongRun(benchmark::State& state, double a) {
  Line l = centred_line(11000, 0.02);
  time_line(state, l, a);
}

// One region alone over 1000 points on one side of the centre (v0 .. v1).
void BM_RegionRun(benchmark::State& state, double a, double v0, double v1) {
  constexpr int kPoints = 1000;
  Line l;
  l.dlamd = 0.01 * (kPoints - 1) / (v1 - v0);
  l.lambda0 = 6000.0;
  for (int i = 0; i < kPoints; ++i) l.lambda.push_back(l.lambda0 + v0 * l.dlamd + 0.01 * i);
  l.out.assign(kPoints, 1.0);
  time_line(state, l, a);
}

}  // namespace

BENCHMARK_CAPTURE(BM_Point, centre_a0 .02, 0.02, 0.0, 7.9);
BENCHMARK_CAPTURE(BM_Point, wing_a0 .02, 0.02, 8.0, 5000.0);
BENCHMARK_CAPTURE(BM_Point, centre_a2, 2.0, 0.0, 7.7);
BENCHMARK_CAPTURE(BM_TypicalLine, a0 .02, 0.02);
BENCHMARK_CAPTURE(BM_TypicalLine, a0 .3, 0.3);
BENCHMARK_CAPTURE(BM_TypicalLine, a2, 2.0);
BENCHMARK_CAPTURE(BM_TypicalLine, a0_doppler_only, 0.0);
BENCHMARK_CAPTURE(BM_LongRun, a0 .02, 0.02);
BENCHMARK_CAPTURE(BM_LongRun, a2, 2.0);
BENCHMARK_CAPTURE(BM_RegionRun, taylor_a0 .02, 0.02, 0.001, 7.9);
BENCHMARK_CAPTURE(BM_RegionRun, series19_a0 .02, 0.02, 8.0, 11.9);
BENCHMARK_CAPTURE(BM_RegionRun, series12_a0 .02, 0.02, 12.1, 19.9);
BENCHMARK_CAPTURE(BM_RegionRun, series8_a0 .02, 0.02, 20.1, 39.9);
BENCHMARK_CAPTURE(BM_RegionRun, series6_a0 .02, 0.02, 40.1, 99.9);
BENCHMARK_CAPTURE(BM_RegionRun, series4_a0 .02, 0.02, 100.1, 999.0);

BENCHMARK_MAIN();
