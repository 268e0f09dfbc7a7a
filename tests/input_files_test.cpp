// Readers of the three input files: the line filter, the 999-line stop, the
// abundance offsets and the fields of a depth row. Inputs that are refused
// are in bad_input_test.cpp, run through the program as a user meets them.
#include "formats/classic_inputs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/errors.h"
#include "core/numeric.h"
#include "formats/classic_line_filter.h"
#include "test_support.h"

namespace lte::testing {
namespace {

// A line record whose element-code field (columns 1-9) is given as text.
std::string record_with_code(const std::string& code_field, double wl = 6707.0) {
  return code_field + line_record(0, wl, 1.0, -1.0).substr(9);
}

ModelState read_lines(const std::string& text) {
  ModelState s;
  std::string title;
  read_line_list(TextFile::from_text("lines.lst", text), s, title);
  return s;
}

TEST(InputFilesLineFilter, KeepsNeutralAndSinglyIonisedLinesOfAcceptedElements) {
  struct Case {
    const char* field;  // columns 1-9, f9.2
    bool kept;
    double code;  // as stored when kept
  } const cases[] = {
      {"    26.00", true, 26.00},
      {"    26.01", true, 26.01},
      {"    26.02", false, 0},     // doubly ionised
      {"     1.00", false, 0},     // hydrogen: not an accepted element
      {"    31.00", false, 0},     // gallium: no data
      {"     26.1", false, 0},     // the stage is the two digits after the point: 10
      {"     2601", true, 26.01},  // no point: the layout puts it two digits from the right
      // 8.02 is held just below its written value; the stage must still be 2.
      {"     8.02", false, 0},
      {"     8.01", true, 8.01},
  };
  for (const Case& c : cases) {
    const ModelState s = read_lines(line_list(6706, 6708, record_with_code(c.field)));
    ASSERT_EQ(s.nnn1.nline, c.kept ? 1 : 0) << '"' << c.field << '"';
    if (c.kept) {
      EXPECT_EQ(s.lin1.elcode(1), c.code) << '"' << c.field << '"';
    }
  }
}

// The filter reads the stage as (fraction + 0.001) x 100, the line opacity
// as fraction x 100 + 0.01: on every code of two decimals, as the f9.2 field
// writes it, both give the written stage, so they never disagree on a line.
TEST(InputFilesLineFilter, BothStageRulesGiveTheWrittenStageOfEveryTwoDecimalCode) {
  std::string wrong;
  for (int z = 1; z <= 99; ++z) {
    for (int stage = 0; stage <= 99; ++stage) {
      char field[16];
      std::snprintf(field, sizeof field, "%6d.%02d", z, stage);
      const double code = ff::read("(f9.2)", field)[0].real;
      const int opacity_rule = trunc_int((code - z) * 100 + 0.01f);
      if (stage_of(code) != stage || opacity_rule != stage) wrong += std::string(" ") + field;
    }
  }
  EXPECT_EQ(wrong, "");
}

TEST(InputFilesLineFilter, ReadingStopsAtTheThousandthKeptLine) {
  // Record 1 is a hydrogen line (dropped), records 2..1201 are iron lines,
  // so the 1000th kept line is record 1001. Record 1002 cannot be read at
  // all; the count of 1500 promises more records than the file has.
  std::string records = line_record(1.00, 6000.0, 0, 0);
  for (int n = 1; n <= 1200; ++n) {
    records += n == 1001 ? "not a line record\n" : line_record(26.00, 6000.0 + n * 0.01, 1.0, -1.0);
  }
  ModelState s;
  ASSERT_NO_THROW(s = read_lines(line_list(6000, 6001, records, 1500)));
  EXPECT_EQ(s.nnn1.nline, 999);
  EXPECT_DOUBLE_EQ(s.lin1.wline(999), 6009.99);  // the 999th iron line, record 1000

  // Only a line that passes the filter stops the reading: a dropped line
  // after the 999th kept one is read past, and here the file then ends
  // before the count of 1500 is reached.
  std::string dropped_last;
  for (int n = 1; n <= 999; ++n) dropped_last += line_record(26.00, 6000.0 + n * 0.01, 1.0, -1.0);
  dropped_last += line_record(1.00, 6000.0, 0, 0);
  EXPECT_THROW(read_lines(line_list(6000, 6001, dropped_last, 1500)), InputError);
}

TEST(InputFilesLineFilter, CountOfZeroReadsNoRecord) {
  ModelState s;
  ASSERT_NO_THROW(s = read_lines(line_list(6000, 6001, "not a line record\n", 0)));
  EXPECT_EQ(s.nnn1.nline, 0);
}

TEST(InputFilesAbundances, OffsetsAreAddedToTheLogAbundanceBeforeConversion) {
  auto offsets_with_iron = [](const std::string& record26) {
    std::string t = zero_offsets();
    const std::size_t at = t.find(" 26");
    return t.replace(at, t.find('\n', at) - at, record26);
  };
  const auto base = solved_run(line_list(6000, 6001));
  const auto raised =
      solved_run(line_list(6000, 6001), solar_model_text(), offsets_with_iron(" 26   0.20"));
  const auto blank =
      solved_run(line_list(6000, 6001), solar_model_text(), offsets_with_iron(" 26"));
  const ElemVec& a = base->s.elem2.abund;
  // Iron: log 7.67 on the scale H = 12, i.e. 4.68e-5 iron atoms per hydrogen
  // atom; 0.20 dex more is a factor 10^0.2.
  EXPECT_NEAR(a(26), 4.677e-5, 0.001e-5);
  EXPECT_NEAR(raised->s.elem2.abund(26) / a(26), std::pow(10.0, 0.2), 1e-12);
  EXPECT_EQ(blank->s.elem2.abund(26), a(26));
  // Thulium's log abundance 0.0 is a ratio of 1e-12, not zero; a placeholder
  // row's 1.0 taken as a logarithm gives 1e-11.
  EXPECT_DOUBLE_EQ(a(69), 1e-12);
  EXPECT_DOUBLE_EQ(a(31), 1e-11);
  EXPECT_DOUBLE_EQ(a(1), 1e-11);
}

TEST(InputFilesModel, DepthRowFieldsAsRead) {
  // Each field written with and without its decimal point reads the same.
  for (const char* row :
       {"   -4.0000    5000.0   14.0000       1.5", "    -40000     50000    140000        15"}) {
    ModelState s;
    std::string title;
    // A second depth below the first (log tau5000 must increase).
    const std::string model = std::string("m\n         2\n") + row +
                              "\n   -3.0000    5000.0   14.0000       1.5\n       2.0\n";
    read_model_atmosphere(TextFile::from_text("MODEL.DAT", model), s, title);
    EXPECT_EQ(s.opac.tau5(1), -4.0) << row;
    EXPECT_EQ(s.model.temp(1), 5000.0) << row;
    EXPECT_EQ(s.model.ne(1), 14.0) << row;
    EXPECT_EQ(s.model.vturb(1), 1.5) << row;
    EXPECT_EQ(s.macvel.vmac, 2.0) << row;
  }
}

}  // namespace
}  // namespace lte::testing
