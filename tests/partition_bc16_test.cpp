// Barklem & Collet (2016) partition functions of the full setting: the
// compiled table is the published one, the interpolation returns it at the
// nodes and its error between them is measured by leaving nodes out, and the
// continuation above 10^4 K is continuous and as good as measured.
#include "atmosphere/partition_bc16.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "atmosphere/periodic_table.h"
#include "core/cubic_spline.h"
#include "test_support.h"

namespace {

using lte::kBc16Nodes;

struct Species {
  std::string name;  // "Fe_II", "H-"
  int z;
  int stage;  // 0 = H-
};

// Every species the program uses: H-, H I, H II, then stages I-III of He-U.
std::vector<Species> all_species() {
  const char* roman[] = {"I", "II", "III"};
  std::vector<Species> v = {{"H-", 1, 0}, {"H_I", 1, 1}, {"H_II", 1, 2}};
  for (int z = 2; z <= lte::kMaxZ; ++z)
    for (int s = 1; s <= 3; ++s)
      v.push_back({std::string(lte::element(z).symbol) + "_" + roman[s - 1], z, s});
  return v;
}

// The data file as published: temperatures and rows by species name.
struct Table {
  std::vector<double> t;
  std::map<std::string, std::vector<double>> rows;
};

Table read_table() {
  std::ifstream in(
      lte::testing::source_path("data/partition/BarklemCollet2016-atomic_partition.dat"));
  Table tab;
  for (std::string line; std::getline(in, line);) {
    std::istringstream f(line);
    std::string first;
    f >> first;
    if (first == "#") {
      std::string a, b;
      if (f >> a >> b && a == "T" && b == "[K]")
        for (std::string v; f >> v;) tab.t.push_back(std::strtod(v.c_str(), nullptr));
      continue;
    }
    if (first.empty()) continue;
    auto& row = tab.rows[first];
    for (std::string v; f >> v;) row.push_back(std::strtod(v.c_str(), nullptr));
  }
  return tab;
}

TEST(PartitionBc16, CompiledTableIsThePublishedOne) {
  const Table tab = read_table();
  ASSERT_EQ(tab.t.size(), static_cast<std::size_t>(kBc16Nodes));
  for (int i = 0; i < kBc16Nodes; ++i) EXPECT_EQ(lte::bc16_temperatures()[i], tab.t[i]) << i;
  for (const Species& sp : all_species()) {
    const auto it = tab.rows.find(sp.name);
    ASSERT_NE(it, tab.rows.end()) << sp.name;
    const auto compiled = lte::bc16_tabulated(sp.z, sp.stage);
    for (int i = 0; i < kBc16Nodes; ++i)
      EXPECT_EQ(compiled[i], it->second[i]) << sp.name << " at " << tab.t[i] << " K";
  }
}

// At each node the interpolant returns the table (ln and exp cost a few ulp).
TEST(PartitionBc16, ReturnsTheTableAtEveryNode) {
  const Table tab = read_table();
  for (const Species& sp : all_species()) {
    if (sp.stage == 0) continue;
    const auto& row = tab.rows.at(sp.name);
    for (int i = 0; i < kBc16Nodes; ++i)
      EXPECT_NEAR(lte::partition_bc16(sp.z, sp.stage, tab.t[i]) / row[i], 1.0, 1e-13)
          << sp.name << " at " << tab.t[i] << " K";
  }
}

// Leave-one-out: the spline through all nodes but one, at the node left out.
// That doubles the spacing there; a cubic's error grows as the fourth power of
// the spacing, so with every node in place the error is about 1/16 of these.
// Tolerances: the largest errors measured over all 275 species, rounded up
// (Ba I at 3000 K 1.4 %; Cs I at 4000 K 0.86 %; Na I, Cs I 0.6 % at
// 5000-6000 K; 0.4-0.7 % at 7000-9000 K), and 0.1 % for Fe I-III.
TEST(PartitionBc16, LeaveOneOutErrorIsSmall) {
  struct Node {
    double t;
    double all_species;  // largest |error| allowed, any species
  };
  const Node nodes[] = {{3000, 0.015}, {4000, 0.009}, {5000, 0.007}, {6000, 0.007},
                        {7000, 0.005}, {8000, 0.006}, {9000, 0.008}};
  const auto temps = lte::bc16_temperatures();
  for (const Node& node : nodes) {
    int k = 0;
    while (temps[k] != node.t) ++k;
    std::vector<double> x;
    for (int i = 0; i < kBc16Nodes; ++i)
      if (i != k) x.push_back(std::log(temps[i]));
    double worst = 0;
    std::string worst_name;
    for (const Species& sp : all_species()) {
      const auto u = lte::bc16_tabulated(sp.z, sp.stage);
      std::vector<double> y;
      for (int i = 0; i < kBc16Nodes; ++i)
        if (i != k) y.push_back(std::log(u[i]));
      const lte::CubicSpline s(x, y);
      const double err = std::abs(std::exp(s(std::log(node.t))) / u[k] - 1);
      if (err > worst) worst = err, worst_name = sp.name;
      if (sp.z == 26) EXPECT_LT(err, 1e-3) << sp.name << " at " << node.t << " K";
    }
    EXPECT_LT(worst, node.all_species) << "worst " << worst_name << " at " << node.t << " K";
  }
}

TEST(PartitionBc16, ContinuesSmoothlyAbove10000K) {
  const double t_max = lte::kBc16MaxTemperature;
  for (const Species& sp : all_species()) {
    if (sp.stage == 0) continue;
    const double u_max = lte::partition_bc16(sp.z, sp.stage, t_max);
    // Value continuous across 10^4 K; slope d ln U / d ln T continuous.
    const double below = lte::partition_bc16(sp.z, sp.stage, t_max * (1 - 1e-6));
    const double above = lte::partition_bc16(sp.z, sp.stage, t_max * (1 + 1e-6));
    EXPECT_NEAR(above / u_max, 1, 1e-5) << sp.name;
    const double slope_below = std::log(u_max / below) / -std::log(1 - 1e-6);
    const double slope_above = std::log(above / u_max) / std::log(1 + 1e-6);
    EXPECT_NEAR(slope_above, slope_below, 1e-3 * (1 + std::abs(slope_below))) << sp.name;
    // Linear in ln T beyond: the same slope from 10^4 to 2 10^4 K.
    const double u2 = lte::partition_bc16(sp.z, sp.stage, 2 * t_max);
    EXPECT_NEAR(std::log(u2 / u_max) / std::log(2.0), slope_above,
                1e-4 * (1 + std::abs(slope_above)))
        << sp.name;
  }
}

// How well the continuation does where the answer is known: cut the table at
// 9000 K and continue it to 10000 K the same way. Worst over all species:
// 3.2 % (Mg I); the tolerance rounds that up. (Holding U constant instead
// would be 33 % off for Ca I; continuing the last secant 6.4 % for Na I.)
TEST(PartitionBc16, ContinuationRecoversTheLastNode) {
  const auto temps = lte::bc16_temperatures();
  std::vector<double> x;
  for (int i = 0; i + 1 < kBc16Nodes; ++i) x.push_back(std::log(temps[i]));
  double worst = 0;
  std::string worst_name;
  for (const Species& sp : all_species()) {
    const auto u = lte::bc16_tabulated(sp.z, sp.stage);
    std::vector<double> y;
    for (int i = 0; i + 1 < kBc16Nodes; ++i) y.push_back(std::log(u[i]));
    const lte::CubicSpline s(x, y);
    const double ln_u =
        y.back() + s.derivative(x.back()) * (std::log(temps[kBc16Nodes - 1]) - x.back());
    const double err = std::abs(std::exp(ln_u) / u[kBc16Nodes - 1] - 1);
    if (err > worst) worst = err, worst_name = sp.name;
  }
  EXPECT_LT(worst, 0.035) << "worst " << worst_name;
}

TEST(PartitionBc16, KnownValuesAndLimits) {
  // Ground-level weights, exact where no excited level is populated.
  EXPECT_EQ(lte::partition_bc16(1, 1, 1e-5), 2.0);  // H I: 2S, g = 2
  EXPECT_EQ(lte::partition_bc16(1, 2, 5000), 1.0);  // bare proton
  EXPECT_EQ(lte::partition_bc16(2, 3, 8000), 1.0);  // bare alpha particle
  EXPECT_NEAR(lte::partition_bc16(1, 1, 6000), 2.0, 1e-5);
  for (int i = 0; i < kBc16Nodes; ++i) EXPECT_EQ(lte::bc16_tabulated(1, 0)[i], 1.0);  // H-
  EXPECT_EQ(lte::kPartitionHMinus, 1.0);
  // Below the table: held at the first node.
  EXPECT_EQ(lte::partition_bc16(26, 1, 1e-7), lte::bc16_tabulated(26, 1)[0]);
  // Stages: hydrogen's third entry is 1; the same values as one at a time.
  const auto fe = lte::partition_bc16_stages(26, 5432.1);
  for (int s = 1; s <= 3; ++s) EXPECT_EQ(fe[s - 1], lte::partition_bc16(26, s, 5432.1));
  EXPECT_EQ(lte::partition_bc16_stages(1, 5432.1)[2], 1.0);

  EXPECT_THROW(lte::partition_bc16(1, 3, 5000), std::out_of_range);
  EXPECT_THROW(lte::partition_bc16(93, 1, 5000), std::out_of_range);
  EXPECT_THROW(lte::partition_bc16(26, 0, 5000), std::out_of_range);
  EXPECT_THROW(lte::partition_bc16(26, 4, 5000), std::out_of_range);
  EXPECT_THROW(lte::partition_bc16(26, 1, 0.0), std::out_of_range);
}

}  // namespace
