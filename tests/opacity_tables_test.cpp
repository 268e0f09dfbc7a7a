// Opacity tables: the wavelength grid and its limit, which lines are added at
// which grid points in either evaluation order, the continuum baseline, and
// the scratch file that carries the literal order's tables to the transfer
// stage.
#include "lines/opacity_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "continuum/continuous_opacity.h"
#include "core/errors.h"
#include "core/scratch_file.h"
#include "test_support.h"

namespace {

using lte::testing::line_list;
using lte::testing::line_record;
using lte::testing::read_file;
using lte::testing::solved_run;
using lte::testing::TempDir;

// The solar model solved for a line list; the scratch file lives in dir.
std::unique_ptr<lte::Run> prepared_run(const std::string& lines, const TempDir& dir) {
  auto run = solved_run(lines);
  run->scratch.create(dir.file("SYNOPA.DAT"));
  return run;
}

// The values of depth d at every point, through the tables' one interface.
std::vector<double> depth_values(lte::OpacityTables& tables, int d) {
  std::vector<double> block;
  EXPECT_TRUE(tables.load_block(1, tables.points(), block));
  std::vector<double> values;
  for (int m = 0; m < tables.points(); ++m) {
    values.push_back(block[static_cast<std::size_t>(m * tables.depths() + d - 1)]);
  }
  return values;
}

// The tables of the run in one evaluation order.
std::unique_ptr<lte::OpacityTables> tables_of(lte::Run& run, lte::EvalMode mode) {
  EXPECT_TRUE(lte::fix_grid(run.s, run.log));
  return mode == lte::EvalMode::kLiteral ? lte::kappa_literal(run.s, run.literal, run.scratch)
                                         : lte::kappa_fast(run.s, run.pool, 1);
}

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The window ends are binary doubles: 5009.99 - 5000 lies just below 9.99
// and truncates to 998 steps. 11000 points is the largest table accepted.
TEST(OpacityTables, GridSizeTruncatesAndWindowsAbove11000PointsAreRefused) {
  struct Case {
    double wstart, wend;
    int nwave;
    const char* refusal;  // log line of a refused window, or nullptr
  };
  const Case cases[] = {
      {5000, 5010, 1001, nullptr},
      {5000, 5009.99, 999, nullptr},
      {5000, 5109.99, 10999, nullptr},
      {5000, 5109.995, 11000, nullptr},
      {5000, 5000, 1, nullptr},
      {5000, 5110, 11001, "\n **SUB KAPPA**   WAVE POINTS =11001 TOO LARGE\n"},
      {5000, 6000, 100001, "\n **SUB KAPPA**   WAVE POINTS =***** TOO LARGE\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.wend));
    TempDir dir;
    auto run = prepared_run(line_list(c.wstart, c.wend), dir);
    run->s.nnn2.wend = c.wend;  // beyond the two decimals of the line list
    run->s.nnn1.ndepth = 1;
    EXPECT_EQ(lte::fix_grid(run->s, run->log), c.refusal == nullptr);
    EXPECT_EQ(run->s.nnn1.nwave, c.nwave);
    if (c.refusal != nullptr) {
      EXPECT_TRUE(ends_with(run->log.text(), c.refusal)) << run->log.text();
      EXPECT_EQ(run->s.flxx.fspec.size(), 0);  // nothing sized for a refused window
    } else {
      EXPECT_EQ(run->log.text().find("SUB KAPPA"), std::string::npos);
      EXPECT_EQ(run->s.flxx.fspec.size(), c.nwave);
    }
  }
}

// Which grid points of the window a single line is added at, seen as the
// points where the table leaves the continuum baseline. Point i lies at
// 5000 + (i - 1) * 0.01f A, a little below the hundredth; lines near the
// 5 A limit show which side of it each point falls.
TEST(OpacityTables, StrongLightLinesAreAddedEverywhereOthersOnlyWithin5A) {
  struct Case {
    const char* what;
    std::string record;
    int first, last;  // points where the line is added (all others: not)
  };
  const Case cases[] = {
      // Point 1 is exactly 5.0 A away (not < 5); point 1001 lies 2.2e-7 A
      // short of 5010, so just inside.
      {"Fe I log gf -1.5", line_record(26.00, 5005.0, 2.0, -1.5), 2, 1001},
      {"Fe I log gf -0.5", line_record(26.00, 5005.0, 2.0, -0.5), 1, 1001},
      // gf = 0.1 in double is below the single-precision 0.1: weak.
      {"Fe I log gf -1.000", line_record(26.00, 5005.0, 2.0, -1.0), 2, 1001},
      {"Fe I log gf -0.999", line_record(26.00, 5005.0, 2.0, -0.999), 1, 1001},
      // Point 701 lies at 5006.9999998, within 5 A of 5002; point 702 beyond.
      {"Ba II log gf +0.5", line_record(56.01, 5002.0, 0.0, 0.5), 1, 701},
      {"Fe I outside the window", line_record(26.00, 4990.0, 0.0, 0.0), 1, 1001},
      {"Ba II outside the window", line_record(56.01, 4990.0, 0.0, 0.5), 0, -1},
  };
  for (const Case& c : cases) {
    for (lte::EvalMode mode : {lte::EvalMode::kFast, lte::EvalMode::kLiteral}) {
      TempDir dir;
      auto run = prepared_run(line_list(5000, 5010, c.record), dir);
      ASSERT_EQ(run->s.nnn1.nline, 1) << c.what;
      run->s.nnn1.ndepth = 1;  // the uppermost depth, where lines are strongest
      auto tables = tables_of(*run, mode);
      const double base = tables->floor()(1);
      const std::vector<double> values = depth_values(*tables, 1);
      std::string wrong;
      for (int i = 1; i <= 1001; ++i) {
        const bool added = values[static_cast<std::size_t>(i - 1)] != base;
        if (added != (i >= c.first && i <= c.last)) wrong += " " + std::to_string(i);
      }
      EXPECT_EQ(wrong, "") << c.what << (mode == lte::EvalMode::kFast ? " (fast)" : " (literal)")
                           << ": points where the line is wrongly added or left out";
    }
  }
}

// Without lines every entry is the continuum at the window's middle over the
// continuum at 5000 A of its depth; the tables come back from the scratch
// file depth by depth, headers carrying the depth, and the file ends there.
TEST(OpacityTables, WithoutLinesEveryDepthHoldsTheBaselineRatio) {
  TempDir dir;
  auto run = prepared_run(line_list(6705, 6715), dir);
  auto tables = tables_of(*run, lte::EvalMode::kLiteral);
  const lte::ModelState& s = run->s;
  lte::ContinuumState cs;
  std::vector<double> table(1001);
  run->scratch.rewind();
  for (int d = 1; d <= s.nnn1.ndepth; ++d) {
    const double ratio = lte::opcnt(s, cs, d, 6710.0, 1) / lte::opcnt(s, cs, d, 5000.0, 1);
    int dd = 0, n = 0;
    run->scratch.read_header(dd, n);
    ASSERT_EQ(dd, d);
    ASSERT_EQ(n, 1001);
    run->scratch.read_table(table.data(), n, 0, n);
    for (int i = 0; i < n; ++i) ASSERT_EQ(table[i], ratio) << "depth " << d << " point " << i + 1;
  }
  int dd = 0, n = 0;
  EXPECT_THROW(run->scratch.read_header(dd, n), lte::RunError);
}

// What is written is read back bit for bit, whole or in part, in order; a
// rewritten shorter file ends after its own last record.
TEST(ScratchFile, ReadsBackWhatWasWrittenAndEndsAfterTheLastTable) {
  TempDir dir;
  lte::ScratchFile f;
  f.create(dir.file("SYNOPA.DAT"));
  const std::vector<double> t1 = {1.0, -0.0, 1e-300, 5e-324, 3.141592653589793};
  const std::vector<double> t2 = {2.5, 1e300, -7.25, 0.1, 4.9e-5};
  f.write_header(1, 5);
  f.write_table(t1.data(), 5);
  f.write_header(2, 5);
  f.write_table(t2.data(), 5);
  f.mark_end();

  auto same_bits = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  for (int pass = 0; pass < 2; ++pass) {  // the file can be rewound and read again
    f.rewind();
    int d = 0, n = 0;
    std::vector<double> got(5, 99.0);
    f.read_header(d, n);
    EXPECT_EQ(d, 1);
    EXPECT_EQ(n, 5);
    f.read_table(got.data(), 5, 0, 5);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(same_bits(got[i], t1[i])) << i;
    f.read_header(d, n);
    EXPECT_EQ(d, 2);
    f.read_table(got.data(), 5, 1, 3);  // values 2..4 only
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(same_bits(got[i], t2[i + 1])) << i;
    EXPECT_THROW(f.read_header(d, n), lte::RunError);
  }

  f.rewind();
  f.write_header(1, 5);
  f.write_table(t2.data(), 5);
  f.mark_end();
  f.rewind();
  int d = 0, n = 0;
  std::vector<double> got(5);
  f.read_header(d, n);
  f.read_table(got.data(), 5, 0, 5);
  EXPECT_TRUE(same_bits(got[1], t2[1]));
  EXPECT_THROW(f.read_header(d, n), lte::RunError);
}

// A line whose Stark constant (log -1.4) gives damping parameters of several
// hundred in the deep layers: the profile must stay positive there, so the
// tables keep the optical depth increasing and the run computes a finite
// spectrum without interpolation failures.
TEST(OpacityTables, StronglyStarkBroadenedLineGivesAFiniteSpectrum) {
  const std::string lines =
      line_list(6705, 6715, line_record(26.00, 6710.0, 5.5, -1.0, 8.0, -1.4, -7.5));
  {
    TempDir dir;
    auto run = prepared_run(lines, dir);
    auto tables = tables_of(*run, lte::EvalMode::kFast);
    ASSERT_GT(lte::line_setup(run->s, run->s.nnn1.ndepth, 1).aa, 100);
    for (int d = 1; d <= run->s.nnn1.ndepth; ++d) {
      const std::vector<double> table = depth_values(*tables, d);
      for (std::size_t i = 0; i < table.size(); ++i) {
        ASSERT_TRUE(std::isfinite(table[i]) && table[i] >= tables->floor()(d))
            << "depth " << d << " point " << i + 1 << ": " << table[i];
      }
    }
  }
  TempDir dir;
  lte::testing::write_file(dir.file("MODEL.DAT"), lte::testing::solar_model_text());
  lte::testing::write_file(dir.file("ELMNT.txt"), lte::testing::zero_offsets());
  lte::testing::write_file(dir.file("stark.lst"), lines);
  lte::run_in_directory(dir.path(), "stark.lst");
  const std::string log = read_file(dir.file("log.txt"));
  EXPECT_NE(log.find("finished"), std::string::npos);
  EXPECT_EQ(log.find("*ERROR*"), std::string::npos) << log;
  for (const char* name : {"SYNFLX.DAT", "SYNROT.DAT"}) {
    const std::string text = read_file(dir.file(name));
    EXPECT_FALSE(text.empty()) << name;
    EXPECT_EQ(text.find_first_of("Nn*"), std::string::npos) << name;  // NaN, nan or overflow
  }
}

}  // namespace
