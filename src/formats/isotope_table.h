// Isotopic fractions of the elements in solar-system matter (NIST isotopic
// compositions; data/isotopes/PROVENANCE.md), for scaling the log gf of
// isotopic line components.
#pragma once

#include <optional>

namespace lte {

// The fraction (0..1] of element z's atoms that are of mass number a;
// nothing when the table has no such isotope.
std::optional<double> isotope_fraction(int z, int a);

// The mean mass number of element z's isotopes weighted by their fractions,
// an estimate of its atomic weight (amu) within about 0.1; 0 when the table
// has no isotope of z.
double mean_mass_number(int z);

// Where the fractions come from, for reports and messages.
const char* isotope_table_source();

}  // namespace lte
