/*
 * Reads chemical formulas and isotope tags by walking an index through the text. formula_atoms and
 * isotope_tags both advance through symbol_at, which moves the index past a symbol it recognises.
 * Both give an empty list as soon as a piece does not fit, so no partial result gets out.
 */
#include "formats/species_names.h"

#include "formats/element_symbols.h"

namespace lte {

namespace {

bool upper(char c) { return c >= 'A' && c <= 'Z'; }
bool lower(char c) { return c >= 'a' && c <= 'z'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// An element symbol at s[i] (one capital, perhaps one small letter); 0 if none.
int symbol_at(std::string_view s, std::size_t& i) {
  if (i >= s.size() || !upper(s[i])) return 0;
  // Two letters first ("Co" before "C"), then one.
  if (i + 1 < s.size() && lower(s[i + 1])) {
    // A capital followed by a small letter must be a known pair; it does not fall back to the
    // capital alone, and i stays put on failure.
    const int z = symbol_number(s.substr(i, 2));
    if (z != 0) {
      i += 2;
      return z;
    }
    return 0;
  }
  const int z = symbol_number(s.substr(i, 1));
  if (z != 0) ++i;
  return z;
}

}  // namespace

std::vector<int> formula_atoms(std::string_view formula) {
  std::vector<int> atoms;
  std::size_t i = 0;
  while (i < formula.size()) {
    const int z = symbol_at(formula, i);
    if (z == 0) return {};
    int count = 0;
    // Reading stops once the count reaches 100, so a long run of digits cannot overflow; "C100" is
    // then rejected below.
    while (i < formula.size() && digit(formula[i]) && count < 100) {
      count = count * 10 + (formula[i] - '0');
      ++i;
    }
    // A symbol without digits stands for one atom.
    if (count == 0) count = 1;
    if (count >= 100) return {};
    for (int k = 0; k < count; ++k) atoms.push_back(z);
  }
  return atoms;
}

std::vector<IsotopeTag> isotope_tags(std::string_view word) {
  std::vector<IsotopeTag> tags;
  std::size_t i = 0;
  while (i < word.size()) {
    if (word[i] != '(') return {};
    ++i;
    int a = 0;
    const std::size_t digits_from = i;
    while (i < word.size() && digit(word[i]) && i - digits_from < 4) a = a * 10 + (word[i++] - '0');
    if (i == digits_from || i >= word.size() || word[i] != ')') return {};
    ++i;
    const int z = symbol_at(word, i);
    if (z == 0) return {};
    tags.push_back({a, z});
  }
  return tags;
}

// The result is a view into text, so it is valid only as long as that text.
std::string_view last_word(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  std::size_t begin = end;
  while (begin > 0 && text[begin - 1] != ' ' && text[begin - 1] != '\t') --begin;
  return text.substr(begin, end - begin);
}

}  // namespace lte
