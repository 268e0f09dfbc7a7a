/*
 * Turns each non-blank record into a pair, checking the abundance before the name; repeated
 * elements stay as separate pairs, and text after the number is ignored.
 */
#include "formats/abundance_table.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

#include "core/errors.h"
#include "formats/element_symbols.h"

namespace lte {

std::vector<std::pair<int, double>> read_abundance_table(const TextFile& file, int max_z) {
  std::vector<std::pair<int, double>> out;
  for (std::size_t k = 0; k < file.records.size(); ++k) {
    std::string rec = file.records[k];
    // Without a '#', find gives npos and the whole record stays.
    rec = rec.substr(0, rec.find('#'));
    std::istringstream in(rec);
    std::string name;
    if (!(in >> name)) continue;
    const std::string where = file.name + ", line " + std::to_string(k + 1) + ": ";
    double value = 0;
    if (!(in >> value) || !std::isfinite(value)) {
      throw InputError(where + "expected an element and its abundance A(X), found \"" +
                       file.records[k] + "\"");
    }
    int z = symbol_number(name);
    if (z == 0) {
      char* end = nullptr;
      const long n = std::strtol(name.c_str(), &end, 10);
      // Capping at 1000 before the cast keeps a huge number from wrapping into a valid one:
      // 4294967297 would otherwise become 1 where long has 64 bits.
      if (end != nullptr && *end == '\0' && n >= 1) z = static_cast<int>(std::min(n, 1000L));
    }
    if (z == 0 || z > max_z)
      throw InputError(where + "\"" + name + "\" is not an element symbol or atomic number");
    out.emplace_back(z, value);
  }
  return out;
}

}  // namespace lte
