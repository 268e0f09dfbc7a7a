// Constants of every element H-U for the full physics setting: symbol,
// atomic mass [u], ionisation energies of stages I, II, III [eV] (Barklem &
// Collet 2016, A&A 588, A96) and the solar abundance A(X) = log10(N_X/N_H) + 12
// of Asplund et al. (2009, ARA&A 47, 481). Compiled from data/atomic by
// tools/gen_atomic_tables.py. The classic setting's 39-element table
// (element_data.h) is separate and unchanged.
#pragma once

#include <limits>
#include <string_view>

namespace lte {

inline constexpr int kMaxZ = 92;  // uranium

// Marks an ionisation energy of a stage that does not exist (H II -> III,
// He III -> IV), as the source writes it.
inline constexpr double kNoIonisation = -1.0;

// A(X) of an element that is absent: its number density is exactly 0.
inline constexpr double kAbsentAbundance = -std::numeric_limits<double>::infinity();

struct ElementData {
  int z;
  std::string_view symbol;
  double mass_u;            // atomic mass [u]
  double ionisation_ev[3];  // I->II, II->III, III->IV [eV], or kNoIonisation
  double solar_log_eps;     // Asplund et al. 2009, or kAbsentAbundance
};

// The row of atomic number z (1..kMaxZ); throws std::out_of_range otherwise.
const ElementData& element(int z);

// Atomic number of a symbol ("Fe", case as written in the periodic table), or
// 0 if there is no such element.
int atomic_number(std::string_view symbol);

}  // namespace lte
