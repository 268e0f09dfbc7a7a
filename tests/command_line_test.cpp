// The command line of the console program: without arguments it prompts;
// with a line-list argument it neither prompts nor reads standard input and
// writes the same files; -C runs elsewhere; bad usage exits with status 2.
#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"

namespace lte::testing {
namespace {

// A small run directory: the solar model and two lines in a 1 A window.
void fill_run_dir(const TempDir& dir) {
  write_file(dir.file("ELMNT.txt"), zero_offsets());
  write_file(dir.file("MODEL.DAT"), solar_model_text());
  write_file(dir.file("lines.lst"),
             line_list(6705.0, 6706.0,
                       line_record(26.00, 6705.102, 4.607, -1.392, 8.12, -5.21, -7.54) +
                           line_record(26.01, 6705.600, 3.200, -2.500)));
}

std::string outputs(const TempDir& dir) {
  return read_file(dir.file("log.txt")) + "|" + read_file(dir.file("SYNFLX.DAT")) + "|" +
         read_file(dir.file("SYNROT.DAT"));
}

TEST(CommandLine, LineListArgumentGivesThePromptedRunWithoutPrompt) {
  TempDir prompted, scripted, elsewhere;
  for (const TempDir* d : {&prompted, &scripted, &elsewhere}) fill_run_dir(*d);

  const ProgramResult p = run_program(prompted.path(), "", "lines.lst\n");
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(p.out, prompt_text(false));

  // Standard input holds another name: it must not be read.
  const ProgramResult s = run_program(scripted.path(), "lines.lst", "no-such-file\n");
  ASSERT_EQ(s.status, 0) << s.err;
  EXPECT_EQ(s.out, "");
  EXPECT_EQ(outputs(scripted), outputs(prompted));

  // -C from an unrelated directory.
  TempDir cwd;
  const ProgramResult c = run_program(cwd.path(), "-C '" + elsewhere.path() + "' lines.lst", "");
  ASSERT_EQ(c.status, 0) << c.err;
  EXPECT_EQ(outputs(elsewhere), outputs(prompted));
  EXPECT_FALSE(std::filesystem::exists(cwd.file("log.txt")));
}

TEST(CommandLine, StatusesOfInformationAndBadUsage) {
  TempDir dir;
  fill_run_dir(dir);
  struct Case {
    const char* args;
    int status;
    const char* in_out;  // expected in standard output
    const char* in_err;  // expected in standard error
  };
  const Case cases[] = {
      {"--help", 0, "Usage: ltesynth", ""},
      {"--version", 0, "ltesynth 1.", ""},
      {"--no-such-option", 2, "", "--no-such-option"},
      {"-C /no/such/directory lines.lst", 2, "", "/no/such/directory"},
      {"a.lst b.lst", 2, "", "b.lst"},
      {"missing.lst", 1, "", "missing.lst"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const ProgramResult r = run_program(dir.path(), c.args, "");
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.out.find(c.in_out), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.in_err), std::string::npos) << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing.lst")));
}

}  // namespace
}  // namespace lte::testing
