// End-to-end timings of complete runs, each in a child process so that its
// peak memory can be read: (a) the largest accepted case, 41 depths x 10999
// points x 999 lines that all contribute at every point; (b) the bundled
// solar example (examples/sun) and (c) the uncurated solar VALD example
// (examples/sun_vald), each with the Gaussian of its model's velocity. The
// fast evaluation is timed several times (median), the literal one once,
// when asked for.
//
//   ltesynth_e2e_bench [--literal] [--repeat N] [--threads N]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "run/run_driver.h"

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& p, const std::string& t) {
  std::ofstream(p, std::ios::binary) << t;
}

// 999 iron lines with log gf >= -1.0 (so every one is added at every point)
// spread over a 109.99 A window, with a mix of damping columns: none given,
// van der Waals only, all three, and a large Stark constant.
std::string largest_line_list() {
  std::mt19937 rng(12345);
  std::uniform_real_distribution<double> u(0, 1);
  const double wstart = 6000.0;
  const double wend = 6109.99;
  std::string t = "benchmark: 999 Fe lines over 109.99 A\n";
  char buf[160];
  std::snprintf(buf, sizeof buf, "%10.2f%10.2f\n%10.1f\n%10d\n", wstart, wend, 0.0, 999);
  t += buf;
  for (int k = 0; k < 999; ++k) {
    const double wl = wstart - 2 + (wend - wstart + 4) * (k + u(rng)) / 999;
    const double code = u(rng) < 0.8 ? 26.00 : 26.01;
    const double elow = 5 * u(rng);
    const double loggf = -1.0 + 1.5 * u(rng);
    double grad = 0, gstark = 0, gvdw = 0;
    switch (k % 4) {
      case 0:
        break;
      case 1:
        gvdw = -7.6 + 0.4 * u(rng);
        break;
      case 2:
        grad = 7.5 + u(rng);
        gstark = -6.0 + u(rng);
        gvdw = -7.8 + 0.5 * u(rng);
        break;
      case 3:
        grad = 8.0;
        gstark = -3.5 + 1.5 * u(rng);
        gvdw = -7.5;
        break;
    }
    std::snprintf(buf, sizeof buf, "%9.2f%10.3f%8.3f%8.3f%7.2f%7.2f%7.2f\n", code, wl, elow, loggf,
                  grad, gstark, gvdw);
    t += buf;
  }
  return t;
}

using bench::Timing;

// Runs one synthesis in dir in a child process.
Timing timed_run(const fs::path& dir, const std::string& list, lte::RunSettings settings) {
  return bench::in_child([&] { lte::run_in_directory(dir.string(), list, settings); });
}

}  // namespace

int main(int argc, char** argv) {
  bool literal = false;
  int repeat = 5;
  int threads = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--literal")
      literal = true;
    else if (a == "--repeat" && i + 1 < argc)
      repeat = std::atoi(argv[++i]);
    else if (a == "--threads" && i + 1 < argc)
      threads = std::atoi(argv[++i]);
    else {
      std::cerr << "usage: ltesynth_e2e_bench [--literal] [--repeat N] [--threads N]\n";
      return 2;
    }
  }
  const fs::path source = LTESYNTH_SOURCE_DIR;
  const fs::path scratch =
      fs::temp_directory_path() / ("ltesynth-bench-" + std::to_string(getpid()));
  fs::create_directories(scratch / "largest");
  const std::string elmnt = read_file(source / "examples/sun_vald/ELMNT.txt");
  const std::string model = read_file(source / "examples/sun_vald/MODEL.DAT");
  write_file(scratch / "largest/ELMNT.txt", elmnt);
  write_file(scratch / "largest/MODEL.DAT", model);
  write_file(scratch / "largest/lines.lst", largest_line_list());
  // The bundled examples as they are.
  for (const char* example : {"sun", "sun_vald"}) {
    fs::copy(source / "examples" / example, scratch / example, fs::copy_options::recursive);
  }

  struct Case {
    const char* name;
    const char* dir;
    const char* list;
  };
  const Case cases[] = {{"largest (41 x 10999 x 999)", "largest", "lines.lst"},
                        {"solar example (41 x 2001 x 352)", "sun", "galah_6490-6510.lst"},
                        {"solar VALD (41 x 1001 x 869)", "sun_vald", "vald_6705-6715.lst"}};
  std::printf("%-34s %10s %10s %12s\n", "case", "mode", "wall s", "peak MiB");
  for (const Case& c : cases) {
    lte::RunSettings fast;
    fast.threads = threads;
    std::vector<Timing> runs;
    for (int r = 0; r < std::max(1, repeat); ++r)
      runs.push_back(timed_run(scratch / c.dir, c.list, fast));
    std::sort(runs.begin(), runs.end(),
              [](const Timing& a, const Timing& b) { return a.seconds < b.seconds; });
    const Timing med = runs[runs.size() / 2];
    std::printf("%-34s %10s %10.4f %12.1f\n", c.name, "fast", med.seconds, med.peak_kib / 1024.0);
    const std::string fast_out = read_file(scratch / c.dir / "SYNROT.DAT") +
                                 read_file(scratch / c.dir / "SYNFLX.DAT") +
                                 read_file(scratch / c.dir / "log.txt");
    if (literal) {
      lte::RunSettings lit;
      lit.mode = lte::EvalMode::kLiteral;
      lit.threads = 1;
      const Timing t = timed_run(scratch / c.dir, c.list, lit);
      const std::string lit_out = read_file(scratch / c.dir / "SYNROT.DAT") +
                                  read_file(scratch / c.dir / "SYNFLX.DAT") +
                                  read_file(scratch / c.dir / "log.txt");
      std::printf("%-34s %10s %10.4f %12.1f   fast is %.0fx faster, output %s\n", c.name, "literal",
                  t.seconds, t.peak_kib / 1024.0, t.seconds / med.seconds,
                  lit_out == fast_out ? "identical" : "DIFFERENT");
    }
  }
  fs::remove_all(scratch);
  return 0;
}
