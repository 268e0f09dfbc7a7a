/*
 * Holds the element rows and checks at compile time that index Z - 1 carries atomic number Z,
 * which lets element() index directly while atomic_number() scans by symbol.
 */
#include "atmosphere/periodic_table.h"

#include <stdexcept>
#include <string>

namespace lte {

namespace {

constexpr ElementData kElements[kMaxZ] = {
#include "atmosphere/periodic_table.inc"
};

constexpr bool rows_in_order() {
  for (int z = 1; z <= kMaxZ; ++z)
    if (kElements[z - 1].z != z) return false;
  return true;
}
static_assert(rows_in_order(), "periodic_table.inc must list Z = 1..92 in order");

}  // namespace

const ElementData& element(int z) {
  if (z < 1 || z > kMaxZ)
    throw std::out_of_range("no element with atomic number " + std::to_string(z));
  return kElements[z - 1];
}

int atomic_number(std::string_view symbol) {
  // The match is exact, so "fe" does not find "Fe" and yields 0.
  for (const ElementData& e : kElements)
    if (e.symbol == symbol) return e.z;
  return 0;
}

}  // namespace lte
