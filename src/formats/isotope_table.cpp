/*
 * Answers isotope questions by scanning a compiled-in table of element, mass number and fraction
 * from front to back; the first matching row wins.
 */
#include "formats/isotope_table.h"

namespace lte {

namespace {

struct IsotopeRow {
  int z;
  int a;
  double fraction;
};

constexpr IsotopeRow kIsotopes[] = {
#include "formats/isotope_table.inc"
};

}  // namespace

std::optional<double> isotope_fraction(int z, int a) {
  for (const IsotopeRow& row : kIsotopes) {
    if (row.z == z && row.a == a) return row.fraction;
  }
  return std::nullopt;
}

double mean_mass_number(int z) {
  double sum = 0, total = 0;
  for (const IsotopeRow& row : kIsotopes) {
    if (row.z != z) continue;
    sum += row.a * row.fraction;
    total += row.fraction;
  }
  // Dividing by the summed fractions keeps the mean right when an element's rows do not add up to
  // exactly 1.
  return total > 0 ? sum / total : 0;
}

const char* isotope_table_source() {
  return "NIST isotopic compositions (data/isotopes/isotopic_abundances.txt)";
}

}  // namespace lte
