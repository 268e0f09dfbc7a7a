// Chemical composition of the full physics setting: A(X) = log10(N_X/N_H) + 12
// for Z = 1..92, built from the solar abundances of Asplund et al. (2009,
// ARA&A 47, 481) with [M/H], [alpha/M] and per-element offsets, or taken from
// an explicit table (such as the 92 values in a MARCS model header). Absent
// elements (kAbsentAbundance) have number density 0.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "atmosphere/periodic_table.h"

namespace lte {

class Abundances {
 public:
  // A(X) for Z = 1..92 at index Z (index 0 unused). Each value is finite or
  // kAbsentAbundance; hydrogen must be present. Throws InputError otherwise.
  explicit Abundances(const std::array<double, kMaxZ + 1>& log_eps);

  double log_eps(int z) const { return log_eps_.at(static_cast<std::size_t>(z)); }
  bool present(int z) const { return log_eps(z) != kAbsentAbundance; }

  // N_X / N_H, number ratio to hydrogen (1 for hydrogen).
  double per_hydrogen(int z) const { return per_h_.at(static_cast<std::size_t>(z)); }
  // N_X / sum over all elements of N, the number fraction among all nuclei.
  double per_nucleus(int z) const { return per_hydrogen(z) / nuclei_per_h_; }
  // Nuclei of all elements per hydrogen nucleus, sum of N_X / N_H.
  double nuclei_per_hydrogen() const { return nuclei_per_h_; }
  // Mass of all nuclei per hydrogen nucleus [g]: sum of (N_X/N_H) m_X with the
  // atomic masses of the periodic table and the CODATA atomic mass unit.
  double mass_per_hydrogen_g() const { return mass_per_h_g_; }

  // A copy with A(z) replaced (kAbsentAbundance removes the element).
  Abundances with_log_eps(int z, double value) const;

  const std::array<double, kMaxZ + 1>& log_eps_table() const { return log_eps_; }

 private:
  std::array<double, kMaxZ + 1> log_eps_{};
  std::array<double, kMaxZ + 1> per_h_{};
  double nuclei_per_h_ = 0;
  double mass_per_h_g_ = 0;
};

// Asplund et al. (2009) Table 1: photospheric where given, else meteoritic;
// the nine elements without a value are absent.
Abundances solar_abundances_asplund2009();

// The elements that [alpha/M] scales: O, Ne, Mg, Si, S, Ar, Ca, Ti.
inline constexpr int kAlphaElements[] = {8, 10, 12, 14, 16, 18, 20, 22};

struct ElementOffset {
  int z;       // 1..92
  double dex;  // added to A(z)
};

struct AbundanceChanges {
  double metallicity = 0;              // [M/H] [dex], added to every element heavier than He
  double alpha = 0;                    // [alpha/M] [dex], added to the alpha elements on top
  std::vector<ElementOffset> offsets;  // added last, element by element
};

// base with [M/H], then [alpha/M], then the offsets applied. Absent elements
// stay absent. Throws InputError for an offset of an atomic number outside 1..92
// or a non-finite change.
Abundances changed_abundances(const Abundances& base, const AbundanceChanges& changes);

// From a table of 92 values A(X), Z = 1..92 in order (a MARCS header holds
// these). Values at or below kAbsentBelow (MARCS writes -99.00) mark absent
// elements. Throws InputError for a wrong count, a non-finite value or absent
// hydrogen.
inline constexpr double kAbsentBelow = -50.0;
Abundances abundances_from_table(std::span<const double> log_eps_z1_to_z92);

}  // namespace lte
