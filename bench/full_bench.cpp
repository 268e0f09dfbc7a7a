// Timings of the full physics setting, each run in a child process so that
// its peak memory can be read:
//   (a) the solar window 5640-5880 A with its 4431 GALAH lines (the MARCS Sun);
//   (b) 3000 A (4500-7500 A) with 100,000 lines: shifted copies of (a)'s list.
// Medians of several runs of (a), one of (b).
//
//   ltesynth_full_bench [--repeat N] [--threads N]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "child_process.h"
#include "formats/format_detection.h"
#include "run/full_run.h"

namespace {

using bench::in_child;
using bench::Timing;

}  // namespace

int main(int argc, char** argv) {
  int repeat = 7;
  int threads = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--repeat") == 0) repeat = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--threads") == 0) threads = std::atoi(argv[i + 1]);
  }
  const std::string source = LTESYNTH_SOURCE_DIR;
  lte::FullRunRequest request;
  request.model_path = source + "/tests/data/marcs/sun.mod";
  request.lines_path = source + "/bench/data/galah_5640-5880.ts.list";
  request.wstart = 5640;
  request.wend = 5880;
  request.microturbulence_kms = 1.0;
  request.threads = threads;

  std::vector<double> times;
  long peak = 0;
  for (int r = 0; r < repeat; ++r) {
    const Timing t = in_child([&] {
      const lte::FullRunResult res = lte::run_full(request);
      if (res.wavelength.size() != 24001) std::exit(2);
    });
    times.push_back(t.seconds);
    peak = std::max(peak, t.peak_kib);
  }
  std::sort(times.begin(), times.end());
  std::printf("%-48s %10s %10s %10s\n", "case", "min s", "median s", "peak MiB");
  std::printf("%-48s %10.3f %10.3f %10.1f\n", "solar 5640-5880 A, 4431 lines, 24001 points",
              times.front(), times[times.size() / 2], peak / 1024.0);

  // (b): 23 copies of the list, each shifted by 130 A, over 4500-7500 A.
  const Timing wide = in_child([&] {
    const lte::ModelAtmosphere model = lte::read_model_any(request.model_path);
    const lte::LineListData base = lte::read_line_list_any(request.lines_path);
    lte::LineListData lines = base;
    lines.lines.clear();
    for (int copy = 0; lines.lines.size() < 100000; ++copy) {
      for (lte::AtomicLine l : base.lines) {
        l.wavelength += -1140.0 + 130.0 * copy;
        if (l.wavelength < 4495 || l.wavelength > 7505) continue;
        lines.lines.push_back(l);
        if (lines.lines.size() == 100000) break;
      }
    }
    lte::FullRunRequest big = request;
    big.wstart = 4500;
    big.wend = 7500;
    const lte::FullRunResult res = lte::run_full(big, model, lines);
    std::fprintf(stderr, "  3000 A: %zu points, %d lines synthesised, %lld profile points\n",
                 res.wavelength.size(), res.lines_synthesised, res.profile_points);
  });
  std::printf("%-48s %10.3f %10.3f %10.1f\n", "4500-7500 A, 100000 lines, 300001 points",
              wide.seconds, wide.seconds, wide.peak_kib / 1024.0);
  return 0;
}
