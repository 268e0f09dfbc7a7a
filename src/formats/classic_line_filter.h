// Which records of a line list the classic run keeps: neutral and singly
// ionised lines of the 39 elements it has data for, at most 999 of them, in
// file order.
#pragma once

#include <span>

namespace lte {

inline constexpr int kClassicMaxLines = 999;

// What the classic filter does with one line record.
enum class LineVerdict {
  kKept,
  kElementNotSynthesised,  // no element data for its atomic number
  kStage,                  // ionisation stage above II
  kListFull,               // 999 lines kept before it: reading stops here
};

// A short phrase for messages ("element not synthesised", ...).
const char* verdict_text(LineVerdict v);

// Atomic number and stage (0 neutral, 1 singly ionised, ...) of an element
// code Z.ss as the classic filter reads it.
int element_of(double elcode);
int stage_of(double elcode);

// The atomic numbers whose lines are kept, ascending.
std::span<const int> classic_elements();
bool classic_element(int z);

// The verdict on a record of code elcode after kept_before lines were kept.
// The stage and element are tested first: a dropped record does not count
// towards the 999.
LineVerdict classic_line_verdict(double elcode, int kept_before);

}  // namespace lte
