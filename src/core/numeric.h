// Real-to-integer conversion: the integer part, by truncation toward zero.
#pragma once

#include <cmath>
#include <limits>

namespace lte {

// Truncation toward zero; values beyond the 32-bit range saturate instead of
// being undefined (no such value arises from a physical input).
inline int trunc_int(double x) {
  if (!(x == x)) return std::numeric_limits<int>::min();  // NaN
  if (x >= 2147483647.0) return std::numeric_limits<int>::max();
  if (x <= -2147483648.0) return std::numeric_limits<int>::min();
  return static_cast<int>(x);
}

}  // namespace lte
