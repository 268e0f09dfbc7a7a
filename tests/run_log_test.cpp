// The log's echo of the input: both titles at their full 80 characters, the
// summary and the depth table, with the logarithms of tau5000 and ne as the
// files give them. The expected text is written out column by column.
#include "core/run_log.h"

#include <gtest/gtest.h>

#include <string>

#include "core/errors.h"
#include "test_support.h"

namespace lte::testing {
namespace {

TEST(RunLogEcho, TitlesSummaryAndDepthTableAsLaidOut) {
  const std::string long_title(85, 'M');  // only its first 80 characters are the title
  const std::string model = long_title +
                            "\n        12\n"
                            "   -4.0000    4000.0   10.5000       0.5\n"
                            "   -3.5000    4100.0   10.7500       1.0\n"
                            "   -3.0000    4200.0   11.0000       1.0\n"
                            "   -2.5000    4300.0   11.2500       1.0\n"
                            "   -2.0000    4400.0   11.5000       1.0\n"
                            "   -1.5000    4600.0   11.7500       1.0\n"
                            "   -1.0000    4900.0   12.0000       1.5\n"
                            "   -0.5000    5400.0   12.5000       1.5\n"
                            "    0.0000    6200.0   13.2500       2.0\n"
                            "    0.5000    7400.0   14.0000       2.0\n"
                            "    1.0000    8600.0   14.8766       2.5\n"
                            "    1.5000   10000.0   15.3333      12.0\n"
                            "       2.0\n";
  // 160 records, of which the 10 hydrogen lines are dropped: the summary
  // counts the 150 kept lines, not the records.
  std::string records;
  for (int n = 1; n <= 160; ++n) {
    records += line_record(n % 16 == 0 ? 1.00 : 26.00, 6000.0 + n * 0.001, 1.0, -1.0);
  }
  auto run = make_run();
  read_abundance_offsets(TextFile::from_text("ELMNT.txt", zero_offsets()), run->s);
  read_model_atmosphere(TextFile::from_text("MODEL.DAT", model), run->s, run->model_title);
  read_line_list(TextFile::from_text("lines.lst", line_list(6000, 6001, records)), run->s,
                 run->line_title);
  echo_input(*run);

  const std::string expected =
      std::string(80, 'M') + "\n" + "test line list" + std::string(66, ' ') +
      "\n"
      "\n"
      "\n"
      "     NO. OF DEPTH POINTS =   12\n"
      "     NO. OF SPECTRAL LINES  =  150\n"
      "     WAVELENGTH ;    6000.00 -   6001.00 (A)\n"
      "\n"
      "\n"
      "     I   OP DEP(5000)        TEMP            NE              VTURB\n"
      "\n"
      "     1    -4.0000E+00        4000.00       1.0500E+01         0.50\n"
      "     2    -3.5000E+00        4100.00       1.0750E+01         1.00\n"
      "     3    -3.0000E+00        4200.00       1.1000E+01         1.00\n"
      "     4    -2.5000E+00        4300.00       1.1250E+01         1.00\n"
      "     5    -2.0000E+00        4400.00       1.1500E+01         1.00\n"
      "     6    -1.5000E+00        4600.00       1.1750E+01         1.00\n"
      "     7    -1.0000E+00        4900.00       1.2000E+01         1.50\n"
      "     8    -5.0000E-01        5400.00       1.2500E+01         1.50\n"
      "     9     0.0000E+00        6200.00       1.3250E+01         2.00\n"
      "    10     5.0000E-01        7400.00       1.4000E+01         2.00\n"
      "    11     1.0000E+00        8600.00       1.4877E+01         2.50\n"
      "    12     1.5000E+00       10000.00       1.5333E+01        12.00\n";
  EXPECT_EQ(run->log.text(), expected);
}

// A log file that cannot take its records (here a full device) ends the run
// with an error naming the file, instead of a run whose messages are lost.
TEST(RunLogFile, AWriteFailureIsAnErrorNamingTheFile) {
  RunLog log;
  log.open("/dev/full");
  try {
    log.write(std::string(100000, 'x') + "\n");
    FAIL() << "no error for a full device";
  } catch (const RunError& e) {
    EXPECT_NE(std::string(e.what()).find("cannot write the run log \"/dev/full\""),
              std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace lte::testing
