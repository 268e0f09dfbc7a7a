// Timings of the full physics setting, each run in a child process so that
// its peak memory can be read:
//   (a) the solar window 5640-5880 A with its 4431 GALAH lines (the MARCS Sun);
//   (b) 3000 A (4500-7500 A) with 100,000 lines: shifted copies of (a)'s list;
//   (c) with --largest, 10,000 A (3000-13000 A) at 0.01 A with 1,000,000 lines,
//       copies of (a)'s list shifted by 43.8 A (100 lines per A, a long VALD
//       extract's density in the blue).
// Medians of several runs of (a), one of (b) and (c).
//
//   ltesynth_full_bench [--repeat N] [--threads N] [--largest]

#include <algorithm>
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

// `count` lines over [start, end] A (5 A beyond each end included): copies of
// `base` (whose first line lies near `base_start`) shifted by `shift` A each.
lte::LineListData shifted_copies(const lte::LineListData& base, double base_start, double start,
                                 double end, double shift, std::size_t count) {
  lte::LineListData lines = base;
  lines.lines.clear();
  lines.lines.reserve(count);
  for (int copy = 0; lines.lines.size() < count && start + shift * copy <= end; ++copy) {
    for (lte::AtomicLine l : base.lines) {
      l.wavelength += start - base_start + shift * copy;
      if (l.wavelength < start - 5 || l.wavelength > end + 5) continue;
      lines.lines.push_back(l);
      if (lines.lines.size() == count) break;
    }
  }
  return lines;
}

// One run of `request` over [start, end] with `count` shifted lines, timed.
Timing wide_run(const lte::FullRunRequest& request, double start, double end, double shift,
                std::size_t count) {
  return in_child([&] {
    const lte::ModelAtmosphere model = lte::read_model_any(request.model_path);
    const lte::LineListData lines = shifted_copies(lte::read_line_list_any(request.lines_path),
                                                   5640.0, start, end, shift, count);
    lte::FullRunRequest big = request;
    big.wstart = start;
    big.wend = end;
    const lte::FullRunResult res = lte::run_full(big, model, lines);
    std::fprintf(stderr,
                 "  %.0f A: %zu lines, %zu points, %d lines synthesised, %lld profile points\n",
                 end - start, lines.lines.size(), res.wavelength.size(), res.lines_synthesised,
                 res.profile_points);
  });
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 7;
  int threads = 0;
  bool largest = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--largest") == 0) largest = true;
    if (i + 1 < argc && std::strcmp(argv[i], "--repeat") == 0) repeat = std::atoi(argv[++i]);
    if (i + 1 < argc && std::strcmp(argv[i], "--threads") == 0) threads = std::atoi(argv[++i]);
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

  // (b): copies of the list, each shifted by 130 A, over 4500-7500 A.
  const Timing wide = wide_run(request, 4500, 7500, 130, 100000);
  std::printf("%-48s %10.3f %10.3f %10.1f\n", "4500-7500 A, 100000 lines, 300001 points",
              wide.seconds, wide.seconds, wide.peak_kib / 1024.0);
  if (largest) {
    const Timing t = wide_run(request, 3000, 13000, 43.8, 1000000);
    std::printf("%-48s %10.3f %10.3f %10.1f\n", "3000-13000 A, 1000000 lines, 1000001 points",
                t.seconds, t.seconds, t.peak_kib / 1024.0);
  }
  return 0;
}
