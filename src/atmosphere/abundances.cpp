/*
 * Builds chemical compositions and checks them. Each function here that returns an Abundances
 * first fills a table of A(X) indexed by Z and then passes it to the constructor, which validates
 * it and derives the number ratios and the mass per hydrogen nucleus. Changes work on a copy of
 * the table, so an existing composition is not altered and its derived sums cannot fall out of
 * step.
 */
#include "atmosphere/abundances.h"

#include <cmath>
#include <string>

#include "core/codata.h"
#include "core/errors.h"

namespace lte {

namespace {

std::string element_name(int z) {
  return std::string(element(z).symbol) + " (Z = " + std::to_string(z) + ")";
}

}  // namespace

Abundances::Abundances(const std::array<double, kMaxZ + 1>& log_eps) : log_eps_(log_eps) {
  log_eps_[0] = kAbsentAbundance;
  for (int z = 1; z <= kMaxZ; ++z) {
    const double a = log_eps_[static_cast<std::size_t>(z)];
    // The absent marker is itself not finite, so it needs its own exception. NaN and plus infinity
    // still throw.
    if (!std::isfinite(a) && a != kAbsentAbundance)
      throw InputError("abundance of " + element_name(z) + " is " + std::to_string(a) +
                       ": expected a finite log10(N/N_H) + 12 or an absent element");
  }
  if (!present(1)) throw InputError("abundance table: hydrogen must be present");

  // Ratios are taken against the table's own hydrogen value, which need not be 12: with hydrogen
  // at 11, an element at 10 gets 10^-1 = 0.1.
  const double a_h = log_eps_[1];
  nuclei_per_h_ = 0;
  mass_per_h_g_ = 0;
  for (int z = 1; z <= kMaxZ; ++z) {
    const auto i = static_cast<std::size_t>(z);
    // 10^(-inf) is exactly 0 for an absent element.
    per_h_[i] = z == 1 ? 1.0 : std::pow(10.0, log_eps_[i] - a_h);
    nuclei_per_h_ += per_h_[i];
    mass_per_h_g_ += per_h_[i] * element(z).mass_u * codata::kAtomicMassUnit;
  }
}

Abundances Abundances::with_log_eps(int z, double value) const {
  if (z < 1 || z > kMaxZ)
    throw InputError("abundance of atomic number " + std::to_string(z) + ": expected 1..92");
  std::array<double, kMaxZ + 1> a = log_eps_;
  a[static_cast<std::size_t>(z)] = value;
  return Abundances(a);
}

Abundances solar_abundances_asplund2009() {
  std::array<double, kMaxZ + 1> a{};
  for (int z = 1; z <= kMaxZ; ++z) a[static_cast<std::size_t>(z)] = element(z).solar_log_eps;
  return Abundances(a);
}

Abundances changed_abundances(const Abundances& base, const AbundanceChanges& changes) {
  // This must be tested before adding: a change of minus infinity would turn elements into the
  // absent marker, which the constructor accepts.
  if (!std::isfinite(changes.metallicity) || !std::isfinite(changes.alpha))
    throw InputError("[M/H] = " + std::to_string(changes.metallicity) +
                     ", [alpha/M] = " + std::to_string(changes.alpha) + ": expected finite values");
  std::array<double, kMaxZ + 1> a = base.log_eps_table();
  // -inf + x stays -inf: absent elements stay absent.
  for (int z = 3; z <= kMaxZ; ++z) a[static_cast<std::size_t>(z)] += changes.metallicity;
  // Alpha adds to the metallicity: with -1.0 and +0.4, an alpha element at 7.6 ends at 7.0.
  for (int z : kAlphaElements) a[static_cast<std::size_t>(z)] += changes.alpha;
  for (const ElementOffset& o : changes.offsets) {
    if (o.z < 1 || o.z > kMaxZ)
      throw InputError("abundance offset for atomic number " + std::to_string(o.z) +
                       ": expected 1..92");
    if (!std::isfinite(o.dex))
      throw InputError("abundance offset for " + element_name(o.z) + " is " +
                       std::to_string(o.dex) + ": expected a finite number of dex");
    // Repeated offsets for one element add up. An offset for Z = 1 shifts the ratios of all other
    // elements.
    a[static_cast<std::size_t>(o.z)] += o.dex;
  }
  return Abundances(a);
}

Abundances abundances_from_table(std::span<const double> log_eps_z1_to_z92) {
  if (log_eps_z1_to_z92.size() != kMaxZ)
    throw InputError("abundance table has " + std::to_string(log_eps_z1_to_z92.size()) +
                     " values: expected 92 (Z = 1..92)");
  std::array<double, kMaxZ + 1> a{};
  for (int z = 1; z <= kMaxZ; ++z) {
    const double v = log_eps_z1_to_z92[static_cast<std::size_t>(z - 1)];
    if (!std::isfinite(v))
      throw InputError("abundance table: " + element_name(z) + " is " + std::to_string(v) +
                       ": expected a finite number");
    // Without this mapping, a value such as -99 would count as a present element with a tiny
    // ratio.
    a[static_cast<std::size_t>(z)] = v <= kAbsentBelow ? kAbsentAbundance : v;
  }
  return Abundances(a);
}

}  // namespace lte
