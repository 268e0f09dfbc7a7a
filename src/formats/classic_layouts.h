// The records of the program's own input files ("ELMNT.txt", "MODEL.DAT" and
// the line list): one description that the readers, the writers, the
// converters, the Python package and the tests share. Each record is a
// reading layout (as the readers read it and their messages quote it) and
// its fields in order, with the name, kind ('f' real, 'i' integer, 'a'
// text), width and decimals that writing uses.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace lte {

struct ClassicField {
  const char* name;
  char kind;  // 'f', 'i' or 'a'
  int width;
  int decimals;
};

struct ClassicLayout {
  const char* name;    // what the record holds, for messages
  const char* layout;  // the reading layout, as the messages quote it
  std::span<const ClassicField> fields;
};

namespace classic_fields {
inline constexpr ClassicField kAbundance[] = {{"atomic number", 'i', 3, 0},
                                              {"abundance offset", 'f', 7, 2}};
inline constexpr ClassicField kTitle[] = {{"title", 'a', 80, 0}};
inline constexpr ClassicField kDepthCount[] = {{"number of depth points", 'i', 10, 0}};
inline constexpr ClassicField kDepthRow[] = {{"log tau5000", 'f', 10, 4},
                                             {"temperature", 'f', 10, 1},
                                             {"log ne", 'f', 10, 4},
                                             {"vturb", 'f', 10, 1}};
inline constexpr ClassicField kBroadening[] = {{"broadening velocity", 'f', 10, 1}};
inline constexpr ClassicField kWindow[] = {{"window start", 'f', 10, 2},
                                           {"window end", 'f', 10, 2}};
inline constexpr ClassicField kVelocity[] = {{"velocity", 'f', 10, 1}};
inline constexpr ClassicField kLineCount[] = {{"number of line records", 'i', 10, 0}};
inline constexpr ClassicField kLineRecord[] = {{"element code", 'f', 9, 2},
                                               {"wavelength", 'f', 10, 3},
                                               {"lower excitation potential", 'f', 8, 3},
                                               {"log gf", 'f', 8, 3},
                                               {"log gamma_rad", 'f', 7, 2},
                                               {"log gamma_Stark", 'f', 7, 2},
                                               {"log gamma_vdW", 'f', 7, 2}};
}  // namespace classic_fields

// "ELMNT.txt": 82 records, one per atomic number.
inline constexpr ClassicLayout kAbundanceRecord{"abundance offset", "(i3,f7.2)",
                                                classic_fields::kAbundance};
// "MODEL.DAT": title, depth count, the depth rows, the broadening velocity.
inline constexpr ClassicLayout kModelTitle{"model title", "(a80)", classic_fields::kTitle};
inline constexpr ClassicLayout kDepthCount{"number of depth points", "(i10)",
                                           classic_fields::kDepthCount};
inline constexpr ClassicLayout kDepthRow{"depth row", "(f10.4,f10.1,f10.4,f10.1)",
                                         classic_fields::kDepthRow};
inline constexpr ClassicLayout kBroadeningVelocity{"broadening velocity", "(f10.1)",
                                                   classic_fields::kBroadening};
// The line list: title, window, a velocity, record count, the line records.
inline constexpr ClassicLayout kLineListTitle{"line-list title", "(a80)", classic_fields::kTitle};
inline constexpr ClassicLayout kWindow{"wavelength window", "(2f10.2)", classic_fields::kWindow};
inline constexpr ClassicLayout kLineListVelocity{"velocity", "(f10.1)", classic_fields::kVelocity};
inline constexpr ClassicLayout kLineCount{"number of line records", "(i10)",
                                          classic_fields::kLineCount};
inline constexpr ClassicLayout kLineRecord{"line record", "(f9.2,f10.3,2f8.3,3f7.2)",
                                           classic_fields::kLineRecord};

// Every layout, for the bindings and the tests.
inline constexpr const ClassicLayout* kClassicLayouts[] = {
    &kAbundanceRecord, &kModelTitle, &kDepthCount,       &kDepthRow,  &kBroadeningVelocity,
    &kLineListTitle,   &kWindow,     &kLineListVelocity, &kLineCount, &kLineRecord};

// A value as field f writes it (Fw.d or Iw, right-aligned); asterisks when it
// does not fit, as Fortran writes them.
std::string classic_field_text(const ClassicField& f, double value);

// One record of numeric fields, without its line end. Throws
// std::invalid_argument naming the field (and what, the record) when a value
// does not fit its field or the count differs from the layout's.
std::string classic_record(const ClassicLayout& layout, std::span<const double> values,
                           std::string_view what);

}  // namespace lte
