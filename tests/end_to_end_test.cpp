// End-to-end runs: the built program in a scratch directory, the line-list
// name typed at its prompt, its files compared byte for byte with reviewed
// expected files (tests/data/e2e/README.md says how they were made). The
// same cases run in-process with the literal evaluation, which must give the
// same bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "run/run_driver.h"
#include "test_support.h"

namespace lte {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;

struct Case {
  const char* name;  // directory under tests/data/e2e
  bool completes;    // false: the run ends with an error and no spectrum files
};

const Case kCases[] = {
    {"sun_lines", true},        // five lines, two outside the window, vmac 2 km/s
    {"sun_no_lines", true},     // the continuum alone
    {"sun_vmac0", true},        // the five lines unbroadened
    {"refused_window", false},  // 11001 points: refused, the loop finds no table
};

std::string case_dir(const Case& c) {
  return testing::source_path(std::string("tests/data/e2e/") + c.name);
}

// A run directory holding the case's three inputs.
void stage_inputs(const Case& c, const TempDir& dir) {
  for (const char* f : {"ELMNT.txt", "MODEL.DAT", "lines.lst"}) {
    fs::copy_file(case_dir(c) + "/" + f, dir.file(f));
  }
}

void expect_outputs(const Case& c, const TempDir& dir, const std::string& how) {
  const std::string expected = case_dir(c) + "/expected/";
  EXPECT_EQ(read_file(dir.file("log.txt")), read_file(expected + "log.txt")) << c.name << how;
  for (const char* f : {"SYNFLX.DAT", "SYNROT.DAT"}) {
    if (c.completes) {
      EXPECT_EQ(read_file(dir.file(f)), read_file(expected + f)) << c.name << how << ": " << f;
    } else {
      EXPECT_FALSE(fs::exists(dir.file(f))) << c.name << how << ": " << f;
    }
  }
  EXPECT_FALSE(fs::exists(dir.file("SYNOPA.DAT"))) << c.name << how << ": scratch file left";
}

TEST(EndToEnd, ProgramWritesTheReviewedFiles) {
  for (const Case& c : kCases) {
    TempDir dir;
    stage_inputs(c, dir);
    const testing::ProgramResult r = testing::run_program(dir.path(), "", "lines.lst\n");
    if (c.completes) {
      EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
      EXPECT_EQ(r.err, "") << c.name;
    } else {
      EXPECT_NE(r.status, 0) << c.name;
      EXPECT_NE(r.err, "") << c.name;
    }
    expect_outputs(c, dir, " (program)");
  }
}

TEST(EndToEnd, LiteralEvaluationGivesTheSameFiles) {
  for (const Case& c : kCases) {
    TempDir dir;
    stage_inputs(c, dir);
    RunSettings literal;
    literal.mode = EvalMode::kLiteral;
    literal.threads = 1;
    if (c.completes) {
      EXPECT_NO_THROW(run_in_directory(dir.path(), "lines.lst", literal)) << c.name;
    } else {
      EXPECT_ANY_THROW(run_in_directory(dir.path(), "lines.lst", literal)) << c.name;
    }
    expect_outputs(c, dir, " (literal)");
  }
}

}  // namespace
}  // namespace lte
