// The full setting's table of A(X): symbols and atomic numbers, comments
// and blank lines; refusals name the file, the line and what was found.
#include "formats/abundance_table.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"

namespace lte {
namespace {

TEST(AbundanceTable, SymbolsNumbersAndComments) {
  const TextFile f = TextFile::from_text(
      "a.txt", "# A(X)\nFe 6.0   # [Fe/H] = -1.5\n\n12 6.5\r\nLi 2.2\nU -1.0\n92 -1.5\n");
  // Entries keep file order, and uranium, given as U and again as 92, stays as two entries:
  // duplicates are neither merged nor refused.
  const std::vector<std::pair<int, double>> expected = {
      {26, 6.0}, {12, 6.5}, {3, 2.2}, {92, -1.0}, {92, -1.5}};
  EXPECT_EQ(read_abundance_table(f, 92), expected);
}

TEST(AbundanceTable, RefusalsNameTheLineAndWhatWasFound) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"Fe\n", "a.txt, line 1: expected an element and its abundance A(X), found \"Fe\""},
      {"# x\nFe nan\n", "a.txt, line 2: expected an element and its abundance"},
      {"Xx 1.0\n", "a.txt, line 1: \"Xx\" is not an element symbol or atomic number"},
      {"Np 1.0\n", "\"Np\" is not an element symbol or atomic number"},
      {"93 1.0\n", "\"93\" is not an element symbol or atomic number"},
      {"0 1.0\n", "\"0\" is not an element symbol or atomic number"},
      {"fe 1.0\n", "\"fe\" is not an element symbol or atomic number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      read_abundance_table(TextFile::from_text("a.txt", c.text), 92);
      // Reached only when nothing was thrown; the failure is not fatal, so the remaining cases
      // still run.
      ADD_FAILURE() << "accepted";
    } catch (const InputError& e) {
      // A substring match, so a case may leave out the file and line prefix.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace lte
