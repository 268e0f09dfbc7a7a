// The run driver: the conversions of the logarithmic inputs, the prompt and
// the typed file name, and whole runs of the built program as a user starts
// them (runs on bad input are in bad_input_test.cpp).
#include "run/run_driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "test_support.h"

namespace lte::testing {
namespace {

namespace fs = std::filesystem;

TEST(DriverConversions, DampingModesAndLinearValues) {
  struct Case {
    double loggf, grad, gstark, gvdw;  // as in the file
    int idamp;
    double gf_lin, grad_lin, gstark_lin, gvdw_lin;
  };
  // Classical radiative damping 2.236e15 / lambda^2 (lambda in A) at 5000 A.
  const double classical = 2.236e15f / (5000.0 * 5000.0);
  const Case cases[] = {
      // Nothing given: every zero becomes 10^0 = 1 and grad the classical value.
      {-1.0, 0, 0, 0, 1, 0.1, classical, 1.0, 1.0},
      // Stark or van der Waals given without a radiative value.
      {0.0, 0, -5.0, 0, 2, 1.0, classical, 1e-5, 1.0},
      {0.0, 0, 0, -7.5, 2, 1.0, classical, 1.0, std::pow(10.0, -7.5)},
      // A radiative value given: it is used, whatever the others hold.
      {0.5, 8.0, -5.0, -7.5, 3, std::pow(10.0, 0.5), 1e8, 1e-5, std::pow(10.0, -7.5)},
      {0.0, 8.0, 0, 0, 3, 1.0, 1e8, 1.0, 1.0},
  };
  std::string records;
  for (const Case& c : cases)
    records += line_record(26.00, 5000.0, 1.0, c.loggf, c.grad, c.gstark, c.gvdw);
  const auto run = solved_run(line_list(4999.5, 5000.5, records));
  ASSERT_EQ(run->s.nnn1.nline, 5);
  for (int k = 1; k <= 5; ++k) {
    const Case& c = cases[k - 1];
    const Lin1& l = run->s.lin1;
    SCOPED_TRACE("line " + std::to_string(k));
    EXPECT_EQ(run->s.lin2.idamp(k), c.idamp);
    EXPECT_DOUBLE_EQ(l.gf(k), c.gf_lin);
    EXPECT_DOUBLE_EQ(l.grad(k), c.grad_lin);
    EXPECT_DOUBLE_EQ(l.gstark(k), c.gstark_lin);
    EXPECT_DOUBLE_EQ(l.gvdw(k), c.gvdw_lin);
  }
  EXPECT_NEAR(classical, 8.944e7, 0.001e7);
}

TEST(DriverConversions, ElectronPressureFromTheDensityAsRead) {
  // log ne = 14.0 at 5000 K: pe = n k T = 1e14 * 1.38066e-16 * 5000 = 69.03
  // dyn/cm^2, from the density of the file, not the one the equation of
  // state puts in its place.
  const std::string model =
      "two depths\n         2\n"
      "   -4.0000    5000.0   14.0000       1.5\n"
      "    0.0000    6500.0   14.5000       1.5\n"
      "       2.0\n";
  const auto run = solved_run(line_list(6000, 6001), model);
  EXPECT_EQ(run->s.model.pe(1), 1e14 * 1.38066e-16f * 5000.0);
  EXPECT_NEAR(run->s.model.pe(1), 69.033, 0.001);
  EXPECT_DOUBLE_EQ(run->s.opac.tau5(1), 1e-4);
  EXPECT_DOUBLE_EQ(run->s.opac.tau5(2), 1.0);
}

// "　線データの入っているファイル名を入れてください" in Shift-JIS (code page
// 932): 24 characters, 48 bytes, framed by an empty line before and after.
const std::string kPrompt =
    "\n"
    "\x81\x40\x90\xfc\x83\x66\x81\x5b\x83\x5e\x82\xcc\x93\xfc\x82\xc1\x82\xc4\x82\xa2\x82\xe9\x83"
    "\x74"
    "\x83\x40\x83\x43\x83\x8b\x96\xbc\x82\xf0\x93\xfc\x82\xea\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82"
    "\xa2"
    "\n\n";

TEST(DriverPrompt, ShiftJisBytesAndTheTwentyCharacterAnswer) {
  EXPECT_EQ(prompt_text(false), kPrompt);
  struct Case {
    const char* answer;
    const char* name;
  } const cases[] = {
      {"lines.lst", "lines.lst"},
      {"lines.lst        ", "lines.lst"},  // trailing blanks are not part of the name
      {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrst"},  // the rest is ignored
      {"abcdefghijklmnopq   xyz", "abcdefghijklmnopq"},
      {"lines.lst\r", "lines.lst"},  // typed on a console with CR LF line ends
  };
  for (const Case& c : cases) EXPECT_EQ(line_list_name(c.answer), c.name) << c.answer;
}

// A run directory with the bundled solar model, zero offsets and a short
// line list "lines.lst" over a window of 1 A.
class DriverProgram : public ::testing::Test {
 protected:
  void SetUp() override { populate(dir_); }

  static std::string lines_text() {
    return line_list(6707.0, 6708.0,
                     line_record(26.00, 6707.431, 4.608, -3.917, 8.30, -4.47, -7.78) +
                         line_record(62.01, 6707.473, 0.933, -1.910) +
                         line_record(3.00, 6707.76, 0.0, -0.002) +  // lithium: dropped
                         line_record(26.01, 6707.9, 10.0, -5.0, 0, -5.5, 0));
  }
  static void populate(const TempDir& dir) {
    write_file(dir.file("ELMNT.txt"), zero_offsets());
    write_file(dir.file("MODEL.DAT"), solar_model_text());
    write_file(dir.file("lines.lst"), lines_text());
  }
  bool exists(const std::string& name) const { return fs::exists(dir_.file(name)); }

  TempDir dir_;
};

TEST_F(DriverProgram, CompletedRunLeavesOnlyItsOwnOutput) {
  // Files of an earlier run, longer than this run's, must be replaced whole.
  const std::string junk(200000, 'x');
  for (const char* f : {"log.txt", "SYNFLX.DAT", "SYNROT.DAT", "SYNOPA.DAT"}) {
    write_file(dir_.file(f), junk);
  }
  const ProgramResult r = run_program(dir_.path(), "", "lines.lst\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kPrompt);  // the prompt is all the program writes to standard output
  // Standard error says which line was left out, and nothing else.
  EXPECT_EQ(r.err,
            "ltesynth: warning: lines.lst: 1 line record is not synthesised: the run has no data "
            "for its element (Li): Li I 6707.760 (log gf -0.002)\n");
  EXPECT_FALSE(exists("SYNOPA.DAT"));
  EXPECT_FALSE(exists("SYNFLX.DAT.part"));
  EXPECT_FALSE(exists("SYNROT.DAT.part"));
  for (const char* f : {"log.txt", "SYNFLX.DAT", "SYNROT.DAT"}) {
    EXPECT_EQ(read_file(dir_.file(f)).find('x'), std::string::npos) << f;
  }
  // The log echoes the model as read (log tau5000 -4.0 at the first depth)
  // and counts the three kept lines.
  const std::string log = read_file(dir_.file("log.txt"));
  EXPECT_EQ(log.rfind("MARCS 2008 sun", 0), 0u);
  EXPECT_NE(log.find("NO. OF SPECTRAL LINES  =    3\n"), std::string::npos);
  EXPECT_NE(log.find("\n     1    -4.0000E+00        4271.00"), std::string::npos);
}

TEST_F(DriverProgram, AnswerNamesTheLineListByItsFirstTwentyCharacters) {
  fs::rename(dir_.file("lines.lst"), dir_.file("abcdefghijklmnopqrst"));
  for (const char* answer : {"abcdefghijklmnopqrstuvwxyz\n", "abcdefghijklmnopqrst   \n"}) {
    const ProgramResult r = run_program(dir_.path(), "", answer);
    EXPECT_EQ(r.status, 0) << answer << r.err;
  }
  write_file(dir_.file("short.lst"), lines_text());
  const ProgramResult r = run_program(dir_.path(), "", "short.lst        \n");
  EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
}  // namespace lte::testing
