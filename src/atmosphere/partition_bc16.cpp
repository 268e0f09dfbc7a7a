#include "atmosphere/partition_bc16.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "atmosphere/periodic_table.h"
#include "core/cubic_spline.h"

namespace lte {

namespace {

struct Bc16Row {
  int z;
  int stage;  // 0 = negative ion, 1 = neutral, 2, 3
  double u[kBc16Nodes];
};

#include "atmosphere/partition_bc16_table.inc"

// Row of (z, stage) in kBc16Rows: H- first, then H I, H II, then three rows
// for each element from helium on.
constexpr std::size_t row_of(int z, int stage) {
  if (z == 1) return static_cast<std::size_t>(stage);
  return static_cast<std::size_t>(3 + 3 * (z - 2) + (stage - 1));
}

constexpr bool rows_in_order() {
  for (std::size_t i = 0; i < std::size(kBc16Rows); ++i)
    if (row_of(kBc16Rows[i].z, kBc16Rows[i].stage) != i) return false;
  return std::size(kBc16Rows) == row_of(kMaxZ, 3) + 1;
}
static_assert(rows_in_order(), "partition_bc16_table.inc must list H-, H I, H II, He I, ... U III");

std::size_t row_index(int z, int stage) {
  const bool valid =
      z == 1 ? (stage >= 0 && stage <= 2) : (z >= 2 && z <= kMaxZ && stage >= 1 && stage <= 3);
  if (!valid)
    throw std::out_of_range("no partition function for Z = " + std::to_string(z) + ", stage " +
                            std::to_string(stage));
  return row_of(z, stage);
}

// The splines of ln U in ln T, one per row, built once on first use.
class SplineSet {
 public:
  SplineSet() {
    double x[kBc16Nodes];
    for (int i = 0; i < kBc16Nodes; ++i) x[i] = std::log(kBc16Temperatures[i]);
    ln_t_max_ = x[kBc16Nodes - 1];
    for (const Bc16Row& row : kBc16Rows) {
      double y[kBc16Nodes];
      for (int i = 0; i < kBc16Nodes; ++i) y[i] = std::log(row.u[i]);
      splines_.emplace_back(x, y);
      end_slope_.push_back(splines_.back().derivative(ln_t_max_));
    }
  }

  double u(std::size_t row, double t) const {
    const double ln_t = std::log(t);
    if (t <= kBc16Temperatures[0]) return kBc16Rows[row].u[0];
    if (ln_t > ln_t_max_)
      return kBc16Rows[row].u[kBc16Nodes - 1] * std::exp(end_slope_[row] * (ln_t - ln_t_max_));
    return std::exp(splines_[row](ln_t));
  }

 private:
  std::vector<CubicSpline> splines_;
  std::vector<double> end_slope_;  // d ln U / d ln T at 10^4 K
  double ln_t_max_ = 0;
};

const SplineSet& spline_set() {
  static const SplineSet set;  // read-only once built; thread-safe initialisation
  return set;
}

}  // namespace

double partition_bc16(int z, int stage, double t) {
  if (stage == 0) throw std::out_of_range("partition_bc16: stage must be 1, 2 or 3");
  if (!(t > 0)) throw std::out_of_range("partition_bc16: temperature must be positive");
  return spline_set().u(row_index(z, stage), t);
}

std::array<double, 3> partition_bc16_stages(int z, double t) {
  if (z == 1) return {partition_bc16(1, 1, t), partition_bc16(1, 2, t), 1.0};
  return {partition_bc16(z, 1, t), partition_bc16(z, 2, t), partition_bc16(z, 3, t)};
}

std::span<const double, kBc16Nodes> bc16_temperatures() {
  return std::span<const double, kBc16Nodes>(kBc16Temperatures);
}

std::span<const double, kBc16Nodes> bc16_tabulated(int z, int stage) {
  return std::span<const double, kBc16Nodes>(kBc16Rows[row_index(z, stage)].u);
}

}  // namespace lte
