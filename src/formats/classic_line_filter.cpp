#include "formats/classic_line_filter.h"

#include <algorithm>

#include "core/numeric.h"

namespace lte {

namespace {
// The elements the classic element table holds data for.
constexpr int kElements[] = {6,  7,  8,  11, 12, 13, 14, 16, 17, 20, 21, 22, 23,
                             24, 25, 26, 27, 28, 29, 30, 38, 39, 40, 46, 56, 57,
                             58, 59, 60, 62, 63, 64, 65, 66, 68, 69, 70, 71, 80};
static_assert(sizeof(kElements) / sizeof(kElements[0]) == 39);
}  // namespace

const char* verdict_text(LineVerdict v) {
  switch (v) {
    case LineVerdict::kKept:
      return "kept";
    case LineVerdict::kElementNotSynthesised:
      return "element not synthesised";
    case LineVerdict::kStage:
      return "ionisation stage above II";
    case LineVerdict::kListFull:
      return "list full (999 lines)";
  }
  return "?";
}

int element_of(double elcode) { return trunc_int(elcode); }

int stage_of(double elcode) {
  const int z = trunc_int(elcode);
  // The two decimals of the stage are read as (fraction + 0.001) x 100: a
  // stage 01 held as 0.00999... then truncates to 1, not 0. (The line
  // opacity reads the same digits as fraction x 100 + 0.01, which gives the
  // same stage for every code of two decimals.)
  return trunc_int(((elcode - z) + 0.001f) * 100);
}

std::span<const int> classic_elements() { return kElements; }

bool classic_element(int z) {
  return std::binary_search(std::begin(kElements), std::end(kElements), z);
}

LineVerdict classic_line_verdict(double elcode, int kept_before) {
  if (stage_of(elcode) > 1) return LineVerdict::kStage;
  if (!classic_element(element_of(elcode))) return LineVerdict::kElementNotSynthesised;
  if (kept_before >= kClassicMaxLines) return LineVerdict::kListFull;
  return LineVerdict::kKept;
}

}  // namespace lte
