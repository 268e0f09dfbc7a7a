// Chemical symbols of the elements H (Z = 1) to Es (Z = 99), as line lists
// and model atmospheres name them.
#pragma once

#include <string>
#include <string_view>

namespace lte {

inline constexpr int kLastSymbol = 99;  // Es: the last element a model deck lists

// "Fe" for 26; "" outside 1..99.
std::string_view element_symbol(int z);

// 26 for "Fe" (exact case); 0 when the text is no element symbol.
int symbol_number(std::string_view symbol);

// The formula of a molecule written as a number whose pairs of digits are
// its atoms' atomic numbers, ascending ("CN" for 607, "MgH" for 112); empty
// when a pair names no element.
std::string molecule_formula(long long code);

}  // namespace lte
