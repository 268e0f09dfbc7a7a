/*
 * Translates between atomic numbers and chemical symbols through one table, which also spells out
 * molecule codes, and answers unknown input with an empty text or 0, not an error.
 */
#include "formats/element_symbols.h"

namespace lte {

namespace {
// Position is the data: Z stands at index Z - 1, so an entry added or moved shifts the elements
// after it.
constexpr std::string_view kSymbols[kLastSymbol] = {
    "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si", "P",
    "S",  "Cl", "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn",
    "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru", "Rh",
    "Pd", "Ag", "Cd", "In", "Sn", "Sb", "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd",
    "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb", "Lu", "Hf", "Ta", "W",  "Re",
    "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac", "Th",
    "Pa", "U",  "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es"};
}  // namespace

std::string_view element_symbol(int z) {
  return z >= 1 && z <= kLastSymbol ? kSymbols[z - 1] : std::string_view();
}

int symbol_number(std::string_view symbol) {
  for (int z = 1; z <= kLastSymbol; ++z) {
    if (kSymbols[z - 1] == symbol) return z;
  }
  return 0;
}

// The leading zero lost in a number is put back first: 607 becomes "0607", read as 06 and 07,
// hence "CN".
std::string molecule_formula(long long code) {
  std::string digits = std::to_string(code);
  if (digits.size() % 2 != 0) digits = "0" + digits;
  std::string formula;
  for (std::size_t k = 0; k < digits.size(); k += 2) {
    const std::string_view symbol = element_symbol((digits[k] - '0') * 10 + (digits[k + 1] - '0'));
    if (symbol.empty()) return {};
    formula += symbol;
  }
  return formula;
}

}  // namespace lte
