// Chemical symbols of the elements H (Z = 1) to Es (Z = 99), as line lists
// and model atmospheres name them.
#pragma once

#include <string_view>

namespace lte {

inline constexpr int kLastSymbol = 99;  // Es: the last element a model deck lists

// "Fe" for 26; "" outside 1..99.
std::string_view element_symbol(int z);

// 26 for "Fe" (exact case); 0 when the text is no element symbol.
int symbol_number(std::string_view symbol);

}  // namespace lte
