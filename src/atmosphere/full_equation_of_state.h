// Equation of state of the full physics setting at one depth: number densities
// [cm^-3] of every element H-U in stages I, II and III, of H-, H2 and H2+, the
// electrons, the hydrogen levels n = 1..5 and the mass density, in LTE, from
// the temperature and either the electron density (or pressure) or the gas
// pressure of the model.
//
// Ionisation: Saha (saha.h) with the ionisation energies of the periodic table
// (Barklem & Collet 2016) and their partition functions (partition_bc16.h);
// stage IV and above is neglected. H-: Saha with the electron affinity
// 0.754195 eV. H2 and H2+: dissociation constants of hydrogen_equilibria.h.
// No other molecules. Ideal gas: P_g = (all particles + electrons) k T.
//
// Each call is independent and uses only read-only tables: depths may be
// solved in any order and on any thread.
#pragma once

#include <array>
#include <vector>

#include "atmosphere/abundances.h"

namespace lte {

struct FullDepthState {
  double temperature = 0;        // T [K]
  double electron_density = 0;   // n_e [cm^-3]
  double electron_pressure = 0;  // P_e = n_e k T [dyn cm^-2]
  double gas_pressure = 0;       // P_g = (sum of all particles incl. electrons) k T [dyn cm^-2]
  double mass_density = 0;       // rho [g cm^-3], nuclei only (electrons add < 1e-7)
  double hydrogen_nuclei = 0;    // H in every form: H I + H+ + H- + 2 H2 + 2 H2+ [cm^-3]

  double h_minus = 0;  // n(H-) [cm^-3]
  double h2 = 0;       // n(H2) [cm^-3]
  double h2_plus = 0;  // n(H2+) [cm^-3]

  // n(H I, level n) [cm^-3] for n = 1..5 (index 0 unused): Boltzmann with
  // g = 2 n^2, E_n = IE(H) (1 - 1/n^2), over the partition function U(H I) of
  // Barklem & Collet.
  std::array<double, 6> h_level{};

  // Per stage (index 0 = I neutral, 1 = II, 2 = III), per atomic number Z
  // (index 0 unused, 1..92): number density [cm^-3] and partition function.
  // H I is number_density[0][1], protons number_density[1][1]; hydrogen has no
  // stage III (density 0, U = 1). H I counts free atoms only (not those in
  // H-, H2, H2+). An absent element has density 0 in every stage.
  std::array<std::vector<double>, 3> number_density;
  std::array<std::vector<double>, 3> partition_function;

  // The same through the stage number 1 (I), 2 (II), 3 (III).
  double density(int z, int stage) const {
    return number_density.at(static_cast<std::size_t>(stage - 1)).at(static_cast<std::size_t>(z));
  }
  double partition(int z, int stage) const {
    return partition_function.at(static_cast<std::size_t>(stage - 1))
        .at(static_cast<std::size_t>(z));
  }
};

// The depth at temperature t [K] given its electron density n_e [cm^-3]: the
// hydrogen nuclei follow from charge conservation (a quadratic in n(H I),
// solved in closed form).
FullDepthState full_state_from_electron_density(const Abundances& abundances, double t, double n_e);

// The same given the electron pressure P_e [dyn cm^-2] (n_e = P_e / k T).
FullDepthState full_state_from_electron_pressure(const Abundances& abundances, double t,
                                                 double p_e);

// The depth given the gas pressure P_g [dyn cm^-2]: n_e is solved for so that
// the particles of the charge-neutral gas give P_g (to 1e-12 relative).
FullDepthState full_state_from_gas_pressure(const Abundances& abundances, double t, double p_g);

}  // namespace lte
