// Species as line lists name them: "Fe" or "TiO" followed by a stage number,
// and the isotope tags "(62)Ni" of VALD's reference strings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lte {

// The atoms of a chemical formula ("TiO" -> Ti, O; "C2" -> C, C); empty when
// the text is not a formula of element symbols and counts.
std::vector<int> formula_atoms(std::string_view formula);

struct IsotopeTag {
  int mass_number = 0;
  int z = 0;
};

// The isotope tags "(A)Symbol" in a word such as "(12)C(14)N"; empty when
// there are none or the word holds anything else.
std::vector<IsotopeTag> isotope_tags(std::string_view word);

// The last blank-separated word of a text ("" for a blank text).
std::string_view last_word(std::string_view text);

}  // namespace lte
