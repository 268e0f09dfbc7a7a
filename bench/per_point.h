// What the per-point benchmarks share: the time per point as a counter, and
// the offsets from a line's centre the Voigt benchmarks evaluate.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

namespace bench {

// The counter "per_point": the time of one iteration over its points.
inline void per_point(benchmark::State& state, std::size_t points) {
  state.counters["per_point"] = benchmark::Counter(
      static_cast<double>(points),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// n offsets spread evenly over [v0, v1), increasing as along one side of a
// line profile.
inline std::vector<double> offsets(double v0, double v1, int n) {
  std::vector<double> v(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = v0 + (v1 - v0) * (i + 0.5) / n;
  return v;
}

}  // namespace bench
