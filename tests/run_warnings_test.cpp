// The warnings of a classic run: each case the run handles without an error
// but not as a user would expect is said on standard error, naming what it
// concerns, and the files of the run stay byte for byte those of the same
// run in the library, which says nothing. The bundled examples give none.
#include "run/run_warnings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "test_support.h"
#include "transfer/broadening.h"

namespace lte::testing {
namespace {

namespace fs = std::filesystem;

struct Inputs {
  std::string elmnt, model, lines;
};

// The records of a line list after its four header lines.
std::string records_of(const std::string& list) {
  std::size_t begin = 0;
  for (int i = 0; i < 4; ++i) begin = list.find('\n', begin) + 1;
  return list.substr(begin);
}

// The uncurated solar example: 869 lines, all of them synthesised, over the
// last 1 A of its window (the runs stay short; the window's end, which sets
// the Gaussian's width, is the example's).
Inputs vald_example() {
  const std::string dir = source_path("examples/sun_vald/");
  return {read_file(dir + "ELMNT.txt"), read_file(dir + "MODEL.DAT"),
          line_list(6714.0, 6715.0, records_of(read_file(dir + "vald_6705-6715.lst")))};
}

// text with its line n (1-based) replaced by record.
std::string with_line(const std::string& text, int n, const std::string& record) {
  std::size_t begin = 0;
  for (int i = 1; i < n; ++i) begin = text.find('\n', begin) + 1;
  return text.substr(0, begin) + record + text.substr(text.find('\n', begin));
}

// The solar list twice, the copy 10 A to the red: 1738 lines from 6700 to
// 6730 A, of which the run keeps the first 999.
std::string doubled_list(const std::string& list) {
  const std::string records = records_of(list);
  std::string shifted;
  std::size_t begin = 0;
  while (begin < records.size()) {
    const std::size_t end = records.find('\n', begin);
    std::string r = records.substr(begin, end - begin);
    const double wl = std::stod(r.substr(9, 10)) + 10;
    char field[16];
    std::snprintf(field, sizeof field, "%10.3f", wl);
    shifted += r.substr(0, 9) + field + r.substr(19) + "\n";
    begin = end + 1;
  }
  return line_list(6724.0, 6725.0, records + shifted);
}

// The list with a record added after its first.
std::string with_record(const std::string& list, const std::string& record) {
  const std::string records = records_of(list);
  const std::size_t second = records.find('\n') + 1;
  return line_list(6714.0, 6715.0, records.substr(0, second) + record + records.substr(second));
}

struct RunFiles {
  std::string log, synflx, synrot;
};

RunFiles files_in(const TempDir& dir) {
  return {read_file(dir.file("log.txt")), read_file(dir.file("SYNFLX.DAT")),
          read_file(dir.file("SYNROT.DAT"))};
}

void write_inputs(const TempDir& dir, const Inputs& in) {
  write_file(dir.file("ELMNT.txt"), in.elmnt);
  write_file(dir.file("MODEL.DAT"), in.model);
  write_file(dir.file("lines.lst"), in.lines);
}

TEST(RunWarnings, EachSilentCaseIsSaidAndTheFilesStayTheRuns) {
  struct Case {
    const char* what;
    std::function<void(Inputs&)> edit;
    std::vector<std::string> said;  // each in one warning, in this order
  } const cases[] = {
      {"a list of 1738 lines",
       [](Inputs& in) { in.lines = doubled_list(in.lines); },
       {"lines.lst: the list is full at 999 lines: line record 1000 (line 1004, S I 6713.888) "
        "and the 738 records after it are not synthesised (the run stops reading at that "
        "record); 739 of them, between 6713.888 and 6729.962 A, are lines it would synthesise "
        "otherwise; the strongest by log gf: Nd I 6722.270 (log gf 0.140), Ce II 6714.524 (log "
        "gf 0.070), V II 6725.195 (log gf 0.068)"}},
      {"a Li line",
       [](Inputs& in) {
         in.lines = with_record(in.lines, line_record(3.00, 6707.761, 0.0, 0.002));
       },
       {"lines.lst: 1 line record is not synthesised: the run has no data for its element (Li): "
        "Li I 6707.761 (log gf 0.002)"}},
      {"K and Rb lines",
       [](Inputs& in) {
         in.lines = with_record(in.lines, line_record(19.00, 6707.0, 0.0, -1.0) +
                                              line_record(37.00, 6708.0, 0.0, -2.0) +
                                              line_record(3.00, 6707.761, 0.0, 0.002) +
                                              line_record(19.00, 6709.0, 0.0, -3.0));
       },
       {"lines.lst: 4 line records are not synthesised: the run has no data for their elements "
        "(Li, K, Rb); the strongest by log gf: Li I 6707.761 (log gf 0.002), K I 6707.000 (log "
        "gf -1.000), Rb I 6708.000 (log gf -2.000)"}},
      {"an Fe III line",
       [](Inputs& in) { in.lines = with_record(in.lines, line_record(26.02, 6710.0, 5.0, -1.0)); },
       {"lines.lst: 1 line record is not synthesised: the run treats the ionisation stages I and "
        "II only: Fe III 6710.000 (log gf -1.000)"}},
      {"a Li offset",
       [](Inputs& in) { in.elmnt = with_line(in.elmnt, 3, "  3   2.00"); },
       {"ELMNT.txt: the offset of Li (Z = 3, +2 dex) changes nothing: the run synthesises lines "
        "of 39 elements only (not these), and its equation of state takes no abundance of them "
        "from the offsets"}},
      {"offsets of every element",
       [](Inputs& in) {
         for (int z = 1; z <= 82; ++z) {
           char r[16];
           std::snprintf(r, sizeof r, "%3d%7.2f", z, 0.1);
           in.elmnt = with_line(in.elmnt, z, r);
         }
       },
       {"ELMNT.txt: the offsets of 43 elements, H (Z = 1, +0.1 dex), He (Z = 2, +0.1 dex), Li (Z "
        "= 3, +0.1 dex), Be (Z = 4, +0.1 dex), B (Z = 5, +0.1 dex), F (Z = 9, +0.1 dex), Ne (Z = "
        "10, +0.1 dex), P (Z = 15, +0.1 dex) and 35 more, change nothing"}},
      {"vmac 0.2",
       [](Inputs& in) { in.model = with_line(in.model, 44, "       0.2"); },
       {"MODEL.DAT: the broadening velocity 0.2 km/s makes a Gaussian (sigma 0.0026 A) too "
        "narrow for the 0.01 A grid: its weights sum to 1.5150, which scales the broadened "
        "spectrum by that factor (its continuum at 151.5 % instead of 100 %); a velocity of 0 "
        "(no broadening) or 0.5 km/s and more avoids it"}},
      // An offset with three decimals is read as written: the file holds
      // it, and nothing is rounded.
      {"an offset with three decimals",
       [](Inputs& in) { in.elmnt = with_line(in.elmnt, 26, " 26  0.123"); },
       {}},
  };
  const Inputs clean = vald_example();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Inputs in = clean;
    c.edit(in);
    TempDir console;
    write_inputs(console, in);
    const ProgramResult r = run_program(console.path(), "lines.lst", "");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> said;
    for (std::size_t b = 0; b < r.err.size();) {
      const std::size_t e = r.err.find('\n', b);
      said.push_back(r.err.substr(b, e - b));
      b = e + 1;
    }
    ASSERT_EQ(said.size(), c.said.size()) << r.err;
    for (std::size_t k = 0; k < said.size(); ++k) {
      EXPECT_EQ(said[k].rfind("ltesynth: warning: " + c.said[k], 0), 0u) << said[k];
    }
    // The library's run of the same inputs says nothing; its files are the
    // console's to the byte.
    TempDir library;
    write_inputs(library, in);
    run_in_directory(library.path(), "lines.lst");
    const RunFiles a = files_in(console), b = files_in(library);
    EXPECT_EQ(a.log, b.log);
    EXPECT_EQ(a.synflx, b.synflx);
    EXPECT_EQ(a.synrot, b.synrot);
  }
}

TEST(RunWarnings, NoneOnTheBundledExamples) {
  const struct {
    const char* dir;
    const char* list;
    bool solar_broadening;
  } examples[] = {{"examples/sun", "galah_6490-6510.lst", true},
                  {"examples/sun", "galah_6490-6510.lst", false},
                  {"examples/sun_vald", "vald_6705-6715.lst", false},
                  {"examples/giant", "galah_6490-6510.lst", false}};
  for (const auto& e : examples) {
    RunSettings settings;
    if (e.solar_broadening) {
      BroadeningSettings b;
      b.vmac_rt_kms = 3.5;
      b.vsini_kms = 1.9;
      b.resolving_power = 70000;
      settings.broadening = b;
    }
    const std::vector<std::string> w =
        classic_run_warnings_in_directory(source_path(e.dir), e.list, settings);
    EXPECT_TRUE(w.empty()) << e.dir << ": " << w.front();
  }
}

TEST(RunWarnings, BroadeningOptionsReplaceTheGaussianAndItsWarning) {
  Inputs in = vald_example();
  in.model = with_line(in.model, 44, "       0.2");
  RunSettings settings;
  BroadeningSettings b;
  b.resolving_power = 70000;
  settings.broadening = b;
  const auto w = classic_run_warnings(TextFile::from_text("ELMNT.txt", in.elmnt),
                                      TextFile::from_text("MODEL.DAT", in.model),
                                      TextFile::from_text("lines.lst", in.lines), settings);
  EXPECT_TRUE(w.empty()) << w.front();
}

// The Gaussian's weights are its density sampled every h = 0.01 A times h.
// By the Poisson summation formula their sum is
// 1 + 2 sum_k exp(-2 pi^2 k^2 sigma^2 / h^2) (the kernel's cut at 5 sigma
// and more, and the single-precision 1/sqrt(2 pi), change it by less than
// 1e-6), and the spectrum of a run without lines is the continuum times it.
TEST(RunWarnings, GaussianWeightSumIsThePoissonSum) {
  for (const double vmac : {0.1, 0.2, 0.3, 0.4, 0.5, 0.7, 1.0, 2.0, 10.0}) {
    const double wend = 6715;
    const double sigma = vmac * wend / 299793 * 0.588705 / 0.01;  // in grid steps
    double poisson = 1;
    for (int k = 1; k <= 20; ++k) poisson += 2 * std::exp(-2 * M_PI * M_PI * k * k * sigma * sigma);
    EXPECT_NEAR(gaussian_weight_sum(vmac, wend), poisson, 1e-6) << vmac;
  }
  EXPECT_EQ(gaussian_weight_sum(0, 6715), 1.0);
}

TEST(RunWarnings, ContinuumOfTheRunIsScaledAsTheWarningSays) {
  // Without lines the normalised spectrum is the continuum flux over its
  // value at the window middle: 100 % there, times the weights' sum.
  Inputs in = vald_example();
  in.model = with_line(in.model, 44, "       0.2");
  in.lines = line_list(6705.0, 6715.0);
  TempDir dir;
  write_inputs(dir, in);
  run_in_directory(dir.path(), "lines.lst");
  const std::string rot = read_file(dir.file("SYNROT.DAT"));
  const std::size_t middle = rot.find("  6710.000");  // the window middle
  ASSERT_NE(middle, std::string::npos);
  const double percent = std::stod(rot.substr(middle + 10, 10));
  EXPECT_NEAR(percent, 100 * gaussian_weight_sum(0.2, 6715), 0.0015);  // F10.3 and the grid
}

}  // namespace
}  // namespace lte::testing
