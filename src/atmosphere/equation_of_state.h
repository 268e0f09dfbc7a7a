// Ionisation and molecular equilibrium of one depth, given T and Pe.
#pragma once

#include <span>

#include "core/model_state.h"

namespace lte {

inline constexpr int kNelem = 14;  // electron-donor groups

// The groups of electron donors, filled from the element table on the first
// call (after the abundances have become number ratios) and fixed afterwards.
struct EosState {
  double yn = 0;                             // first-call flag: 0 before the first call, then 10
  Vec1<double> alfa = Vec1<double>(kNelem);  // number abundance relative to hydrogen
  Vec1<double> chi0 = Vec1<double>(kNelem);  // ionisation potential, eV
  Vec1<double> as = Vec1<double>(kNelem);    // atomic weight, amu
};

// Hydrogen in five forms (atoms over 16 levels, H+, H-, H2, H2+) and 13 metal
// groups with one ionisation each. Reads temp(d) and pe(d); writes hpop,
// hplus, cpop, napop, alpop, h2pop, rho(d), ne(d), and the total density of
// hydrogen nuclei into hnuc (the driver passes hnuc(d)).
void state(ModelState& s, EosState& eos, int d, double& hnuc);

// The intermediate fractions per hydrogen nucleus of the last call, for
// checking conservation: f1 neutral atoms, f2 protons, f3 H-, f4 H2+, f5 H2,
// fze electrons, y nuclei per neutral atom.
struct EosFractions {
  double f1, f2, f3, f4, f5, fze, y;
};
EosFractions state_fractions(const ModelState& s, EosState& eos, int d);

// The atomic numbers whose abundances the equation of state takes from the
// element table (and so from the offsets), ascending. Hydrogen, helium and
// potassium enter it at fixed abundances.
std::span<const int> eos_table_elements();

}  // namespace lte
