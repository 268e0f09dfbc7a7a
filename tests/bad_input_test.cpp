// The built program on bad input files: every case must end the run with
// exit status 1 and one message on standard error that starts with the file
// and the line (and the columns, where a field is at fault), must leave the
// spectrum files of an earlier complete run exactly as they were, and must
// not leave the scratch file behind. Good input written with CR LF line ends,
// without a final newline or with trailing blanks must give the output of
// the clean files byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "test_support.h"

namespace lte::testing {
namespace {

namespace fs = std::filesystem;

// A short run: a three-depth model and a 0.1 A window around one Fe I line
// (the lithium line after it is read and dropped).
const std::string kModel =
    "small model\n"
    "         3\n"
    "   -4.0000    4271.0   11.0877       1.0\n"
    "   -1.0000    5000.0   13.0000       1.0\n"
    "    1.0000    8000.0   15.0000       1.0\n"
    "       2.0\n";
const std::string kLines =
    "test line list\n"
    "   6707.40   6707.50\n"
    "       0.0\n"
    "         2\n"
    "    26.00  6707.431   4.608  -1.917   8.30  -4.47  -7.78\n"
    "     3.00  6707.760   0.000  -0.002\n";

struct Inputs {
  std::string elmnt = zero_offsets();
  std::string model = kModel;
  std::string lines = kLines;
};

// text with its line n (1-based) replaced by record.
std::string with_line(const std::string& text, int n, const std::string& record) {
  std::size_t begin = 0;
  for (int i = 1; i < n; ++i) begin = text.find('\n', begin) + 1;
  return text.substr(0, begin) + record + text.substr(text.find('\n', begin));
}

// The first n lines of text.
std::string first_lines(const std::string& text, int n) {
  std::size_t end = 0;
  for (int i = 0; i < n; ++i) end = text.find('\n', end) + 1;
  return text.substr(0, end);
}

void write_inputs(const TempDir& dir, const Inputs& in) {
  write_file(dir.file("ELMNT.txt"), in.elmnt);
  write_file(dir.file("MODEL.DAT"), in.model);
  write_file(dir.file("lines.lst"), in.lines);
}

// The files of a complete run of the clean inputs.
struct CleanRun {
  std::string synflx, synrot, log;
};

const CleanRun& clean_run() {
  static const CleanRun run = [] {
    TempDir dir;
    write_inputs(dir, Inputs{});
    const ProgramResult r = run_program(dir.path(), "lines.lst", "");
    EXPECT_EQ(r.status, 0) << r.err;
    return CleanRun{read_file(dir.file("SYNFLX.DAT")), read_file(dir.file("SYNROT.DAT")),
                    read_file(dir.file("log.txt"))};
  }();
  return run;
}

TEST(BadInput, EndsTheRunNamingFileLineAndColumnsAndKeepsEarlierSpectra) {
  const std::optional<std::string> kMissing;
  struct Case {
    const char* what;
    const char* file;
    std::optional<std::string> text;  // the file's content; none: the file is missing
    std::string where;                // the message after "ltesynth: error: "
  } const cases[] = {
      // A missing input file (it is never created).
      {"missing", "ELMNT.txt", kMissing, "cannot open input file \"ELMNT.txt\""},
      {"missing", "MODEL.DAT", kMissing, "cannot open input file \"MODEL.DAT\""},
      {"missing", "lines.lst", kMissing, "cannot open input file \"lines.lst\""},
      // Records that cannot be read by their layout.
      {"letter in a real", "lines.lst", with_line(kLines, 5, "    26.00  6707.4x1   4.608  -1.917"),
       "lines.lst, line 5, columns 10-19"},
      {"two points", "MODEL.DAT", with_line(kModel, 4, "   -1.0000  5000.0.0   13.0000       1.0"),
       "MODEL.DAT, line 4, columns 11-20"},
      {"lone sign", "ELMNT.txt", with_line(zero_offsets(), 26, " 26      -"),
       "ELMNT.txt, line 26, columns 4-10"},
      {"letter in an integer", "MODEL.DAT", with_line(kModel, 2, "        3x"),
       "MODEL.DAT, line 2, columns 1-10"},
      {"beyond the range of a double", "MODEL.DAT",
       with_line(kModel, 3, "   -4.0000     1e400   11.0877       1.0"),
       "MODEL.DAT, line 3, columns 11-20"},
      // Files that end early.
      {"81 abundance records", "ELMNT.txt", first_lines(zero_offsets(), 81),
       "ELMNT.txt: the file ends after line 81"},
      {"2 of 3 depth rows", "MODEL.DAT", first_lines(kModel, 4),
       "MODEL.DAT: the file ends after line 4"},
      {"1 of 2 line records", "lines.lst", first_lines(kLines, 5),
       "lines.lst: the file ends after line 5, where line record 2 of 2 was expected"},
      // Counts.
      {"depth count 0", "MODEL.DAT", with_line(kModel, 2, "         0"),
       "MODEL.DAT, line 2, columns 1-10"},
      {"depth count -3", "MODEL.DAT", with_line(kModel, 2, "        -3"),
       "MODEL.DAT, line 2, columns 1-10"},
      {"depth count 1", "MODEL.DAT", with_line(kModel, 2, "         1"),
       "MODEL.DAT, line 2, columns 1-10"},
      {"depth count 42", "MODEL.DAT", with_line(kModel, 2, "        42"),
       "MODEL.DAT, line 2, columns 1-10"},
      {"line count -1", "lines.lst", with_line(kLines, 4, "        -1"),
       "lines.lst, line 4, columns 1-10"},
      // Depth rows the physics cannot use.
      {"zero temperature", "MODEL.DAT",
       with_line(kModel, 4, "   -1.0000       0.0   13.0000       1.0"),
       "MODEL.DAT, line 4, columns 11-20"},
      {"negative temperature", "MODEL.DAT",
       with_line(kModel, 4, "   -1.0000   -5000.0   13.0000       1.0"),
       "MODEL.DAT, line 4, columns 11-20"},
      // 10^-400 electrons per cm^3 is no pressure at all; 10^400 overflows.
      {"log ne -400", "MODEL.DAT", with_line(kModel, 4, "   -1.0000    5000.0 -400.0000       1.0"),
       "MODEL.DAT, line 4, columns 21-30"},
      {"log ne 400", "MODEL.DAT", with_line(kModel, 4, "   -1.0000    5000.0  400.0000       1.0"),
       "MODEL.DAT, line 4, columns 21-30"},
      {"log tau 400", "MODEL.DAT", with_line(kModel, 4, "  400.0000    5000.0   13.0000       1.0"),
       "MODEL.DAT, line 4, columns 1-10"},
      // The depth integration needs log tau5000 increasing strictly: a
      // model written bottom-up, a depth repeated, one out of order.
      {"model written bottom-up", "MODEL.DAT",
       "small model\n         3\n    1.0000    8000.0   15.0000       1.0\n"
       "   -1.0000    5000.0   13.0000       1.0\n   -4.0000    4271.0   11.0877       1.0\n"
       "       2.0\n",
       "MODEL.DAT, line 4, columns 1-10: log10 of the optical depth at depth 2, \"-1.0000\", "
       "does not exceed that of depth 1, \"1.0000\""},
      {"log tau repeated", "MODEL.DAT",
       with_line(kModel, 5, "   -1.0000    8000.0   15.0000       1.0"),
       "MODEL.DAT, line 5, columns 1-10: log10 of the optical depth at depth 3"},
      {"log tau out of order", "MODEL.DAT",
       with_line(kModel, 4, "   -4.5000    5000.0   13.0000       1.0"),
       "MODEL.DAT, line 4, columns 1-10: log10 of the optical depth at depth 2"},
      // A negative broadening turns the spectrum upside down.
      {"negative broadening", "MODEL.DAT", with_line(kModel, 6, "      -2.0"),
       "MODEL.DAT, line 6, columns 1-10"},
      {"broadening at the speed of light", "MODEL.DAT", with_line(kModel, 6, "  300000.0"),
       "MODEL.DAT, line 6, columns 1-10"},
      // Offsets whose number ratio 10^(log - 12) overflows.
      {"offset of 400 dex", "ELMNT.txt", with_line(zero_offsets(), 26, " 26 400.00"),
       "ELMNT.txt, line 26, columns 4-10"},
      // Windows.
      {"window ending below its start", "lines.lst", with_line(kLines, 2, "   6707.50   6707.40"),
       "lines.lst, line 2, columns 1-20"},
      {"window below zero", "lines.lst", with_line(kLines, 2, "     -1.00     -0.90"),
       "lines.lst, line 2, columns 1-20"},
      {"window beyond 1e6 A", "lines.lst", with_line(kLines, 2, "     1.0e7   1.001e7"),
       "lines.lst, line 2, columns 1-20"},
      // Kept lines whose conversions fail: the classical damping of a line at
      // 0 A, and powers of ten that overflow.
      {"line at 0 A", "lines.lst", with_line(kLines, 5, "    26.00     0.000   4.608  -1.917"),
       "lines.lst, line 5, columns 10-19"},
      {"log gf 400", "lines.lst", with_line(kLines, 5, "    26.00  6707.431   4.608 400.000"),
       "lines.lst, line 5, columns 28-35"},
      {"log van der Waals 400", "lines.lst",
       with_line(kLines, 5, "    26.00  6707.431   4.608  -1.917   8.30  -4.47 400.00"),
       "lines.lst, line 5, columns 50-56"},
  };
  const CleanRun& earlier = clean_run();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.what);
    TempDir dir;
    write_inputs(dir, Inputs{});
    if (c.text) {
      write_file(dir.file(c.file), *c.text);
    } else {
      fs::remove(dir.file(c.file));
    }
    write_file(dir.file("SYNFLX.DAT"), earlier.synflx);
    write_file(dir.file("SYNROT.DAT"), earlier.synrot);

    const ProgramResult r = run_program(dir.path(), "lines.lst", "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("ltesynth: error: " + c.where, 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;  // one line
    EXPECT_EQ(read_file(dir.file("SYNFLX.DAT")), earlier.synflx);
    EXPECT_EQ(read_file(dir.file("SYNROT.DAT")), earlier.synrot);
    EXPECT_EQ(fs::exists(dir.file(c.file)), c.text.has_value());
    for (const char* leftover : {"SYNOPA.DAT", "SYNFLX.DAT.part", "SYNROT.DAT.part"})
      EXPECT_FALSE(fs::exists(dir.file(leftover))) << leftover;
  }
}

TEST(BadInput, LineEndsAndTrailingBlanksAreNotErrors) {
  // Each applies to every line of all three files.
  auto each_line = [](const std::string& suffix) {
    return [suffix](const std::string& text) {
      std::string t;
      for (char c : text) c == '\n' ? t += suffix + "\n" : t += c;
      return t;
    };
  };
  struct Case {
    const char* what;
    std::function<std::string(const std::string&)> edit;
    const char* answer;  // typed at the prompt
  } const cases[] = {
      {"CR LF line ends", each_line("\r"), "lines.lst\r\n"},
      {"trailing blanks", each_line("     "), "lines.lst   \n"},
      {"no final newline", [](const std::string& t) { return t.substr(0, t.size() - 1); },
       "lines.lst"},
  };
  const CleanRun& clean = clean_run();
  ASSERT_FALSE(clean.synrot.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const Inputs in;
    write_inputs(dir, Inputs{c.edit(in.elmnt), c.edit(in.model), c.edit(in.lines)});
    const ProgramResult r = run_program(dir.path(), "", c.answer);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir.file("SYNFLX.DAT")), clean.synflx);
    EXPECT_EQ(read_file(dir.file("SYNROT.DAT")), clean.synrot);
    EXPECT_EQ(read_file(dir.file("log.txt")), clean.log);
  }
}

}  // namespace
}  // namespace lte::testing
