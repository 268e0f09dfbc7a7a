// The one description of the program's file layouts: each layout's fields
// agree with its reading layout, and a record written by the fields reads
// back by the layout to the values rounded to the fields' decimals.
#include "formats/classic_layouts.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "fixedformat/fixed_format.h"

namespace lte::testing {
namespace {

TEST(ClassicLayouts, FieldsAgreeWithTheReadingLayouts) {
  for (const ClassicLayout* l : kClassicLayouts) {
    const ff::Layout layout(l->layout);
    std::vector<const ff::detail::Item*> items;
    for (const ff::detail::Item& item : layout.items()) {
      if (item.kind != 'X') items.push_back(&item);
    }
    ASSERT_EQ(items.size(), l->fields.size()) << l->name;
    for (std::size_t k = 0; k < items.size(); ++k) {
      const ClassicField& f = l->fields[k];
      EXPECT_EQ(std::tolower(static_cast<unsigned char>(items[k]->kind)), f.kind)
          << l->name << " " << f.name;
      EXPECT_EQ(items[k]->width, f.width) << l->name << " " << f.name;
      if (f.kind == 'f') EXPECT_EQ(items[k]->decimals, f.decimals) << l->name << " " << f.name;
    }
  }
}

TEST(ClassicLayouts, WrittenRecordsReadBackRounded) {
  const double values[] = {26.01, 6710.31849, 1.48488, -4.8806, 7.274, -6.157, -8.0349};
  const std::string rec = classic_record(kLineRecord, values, "a line");
  EXPECT_EQ(rec, "    26.01  6710.318   1.485  -4.881   7.27  -6.16  -8.03");
  const std::vector<ff::FieldValue> back = ff::read(kLineRecord.layout, rec);
  const double rounded[] = {26.01, 6710.318, 1.485, -4.881, 7.27, -6.16, -8.03};
  for (std::size_t k = 0; k < back.size(); ++k) EXPECT_EQ(back[k].real, rounded[k]) << k;
  // A value its field cannot hold is refused, naming the field.
  const double too_wide[] = {26.0, 1e7, 0, 0, 0, 0, 0};
  try {
    classic_record(kLineRecord, too_wide, "line 3");
    FAIL() << "accepted a wavelength of 1e7 A under F10.3";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("wavelength of line 3"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("F10.3"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace lte::testing
