// Partition functions: table layout, stored coefficients, and agreement with
// the independent NIST-based partition functions of Barklem & Collet (2016).
#include "atmosphere/partition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using lte::kPfcoef;
using lte::part;

const float* row(int z, int s) { return &kPfcoef[6 * (s - 1) + 18 * (z - 1)]; }

// The elements that have Irwin fits; every other element up to Pb is a
// placeholder whose partition function is taken as 1.
const std::set<int> kFittedElements = {6,  7,  8,  11, 12, 13, 14, 16, 17, 20, 21, 22, 23,
                                       24, 25, 26, 27, 28, 29, 30, 38, 39, 40, 46, 56, 57,
                                       58, 59, 60, 62, 63, 64, 65, 66, 68, 69, 70, 71, 80};

// Mg III has a closed-shell 2p6 ground state and no level below ~53 eV, so its
// fit is all zero in the source file: U = 1, the same as a placeholder.
bool has_fit(int z, int s) { return kFittedElements.count(z) && !(z == 12 && s == 3); }

TEST(Partition, TableHoldsFitsExactlyWhereExpected) {
  for (int z = 1; z <= 82; ++z) {
    for (int s = 1; s <= 3; ++s) {
      const float* a = row(z, s);
      const bool nonzero = std::any_of(a, a + 6, [](float c) { return c != 0.0f; });
      EXPECT_EQ(nonzero, has_fit(z, s)) << "Z=" << z << " stage " << s;
    }
  }
}

TEST(Partition, SpeciesWithoutFitGiveExactlyOne) {
  const std::pair<int, int> species[] = {{1, 1},  {1, 2},  {1, 3}, {31, 1},
                                         {31, 2}, {31, 3}, {12, 3}};
  for (auto [z, s] : species)
    for (double t : {3000.0, 5772.0, 10000.0, 20000.0})
      EXPECT_EQ(part(t, z, s), 1.0) << "Z=" << z << " stage " << s << " T=" << t;
}

// Hg III (5d10 1S0) has U = 1 up to ~8000 K; Irwin's fit undershoots to about
// 0.90 around 5000 K.  The value pins the 1996 row and its evaluation.
TEST(Partition, HgIIIFitNear5000K) { EXPECT_NEAR(part(5000.0, 80, 3), 0.90, 0.005); }

// Rows that must be stored exactly: the single-precision values of the 1996
// source decimals.  Comparing floats with == checks that each literal in the
// generated table reads back to the intended single-precision number.
TEST(Partition, ReferenceRowsStoredExactly) {
  struct Row {
    int z, s;
    std::array<float, 6> a;
  };
  const Row rows[] = {
      {6, 1, {9.2172f, -6.574748f, 2.0463054f, -0.28633448f, 0.018380966f, -0.00042967236f}},
      {6, 2, {-185.57895f, 116.8159f, -29.147394f, 3.635311f, -0.22651336f, 0.0056389025f}},
      {6, 3, {-391.2542f, 245.60922f, -61.527725f, 7.6886454f, -0.47927645f, 0.01192275f}},
      {11,
       2,
       {-3.688682e-06f, 2.2894149e-06f, -5.667678e-07f, 6.995523e-08f, -4.3049595e-09f,
        1.0566816e-10f}},
      {26, 1, {-1156.0952f, 746.59766f, -192.86568f, 24.965841f, -1.6193446f, 0.04211821f}},
      {26, 2, {271.6929f, -152.69743f, 33.611965f, -3.5641544f, 0.18019326f, -0.0033865487f}},
      {26, 3, {542.78864f, -326.17017f, 77.705444f, -9.122447f, 0.52718407f, -0.011968943f}},
      {56, 2, {-2604.1836f, 1629.8519f, -405.6704f, 50.203014f, -3.089366f, 0.07566509f}},
      {80, 3, {-2511.448f, 1461.5114f, -338.80197f, 39.126404f, -2.2522893f, 0.05173538f}},
  };
  for (const Row& r : rows)
    for (int c = 0; c < 6; ++c)
      EXPECT_EQ(row(r.z, r.s)[c], r.a[c]) << "Z=" << r.z << " stage " << r.s << " a" << c + 1;
}

// Rows that differ from Barklem & Collet by more than 5 % somewhere in
// 3000-10000 K.  Each tolerance is the largest |U/U_BC - 1| of the checked-in
// table over that range (listed in data/partition/PROVENANCE.md; quoted after
// each entry), enlarged by 5 % of itself and rounded up to the next per cent,
// so that the test fails on any change of the row beyond that margin.
struct Tolerance {
  int z, s;
  double tol;
};
const Tolerance kWorseThanDefault[] = {
    // Deviation grows with temperature: U is then dominated by high-lying
    // levels, where Irwin's older level lists and the NIST levels summed by
    // Barklem & Collet differ in completeness and in how far up the Rydberg
    // series the sum runs.
    {11, 1, 0.39},  // Na I   -36.4 % at 10000 K
    {21, 1, 0.37},  // Sc I   +34.5 % at 10000 K
    {22, 1, 0.20},  // Ti I   +19.0 % at 10000 K
    {23, 1, 0.15},  // V I    +13.8 % at 10000 K
    {24, 1, 0.19},  // Cr I   +17.7 % at 10000 K
    {25, 1, 0.12},  // Mn I   +10.5 % at 10000 K
    {26, 2, 0.08},  // Fe II   -7.3 % at 10000 K
    {27, 1, 0.09},  // Co I    +8.1 % at 10000 K
    {27, 2, 0.12},  // Co II  -11.2 % at 10000 K
    {38, 1, 0.17},  // Sr I   +15.5 % at 10000 K
    {40, 1, 0.08},  // Zr I    -6.9 % at 8000 K
    {56, 1, 0.55},  // Ba I   +51.5 % at 10000 K
    {57, 1, 0.08},  // La I    -7.3 % at 10000 K
    {58, 1, 0.37},  // Ce I   -34.8 % at 10000 K
    {58, 2, 0.09},  // Ce II   -7.8 % at 10000 K
    {62, 1, 0.10},  // Sm I    -8.7 % at 10000 K
    {63, 1, 0.08},  // Eu I    -7.2 % at 10000 K
    {63, 3, 0.23},  // Eu III -21.5 % at 10000 K
    {69, 1, 0.15},  // Tm I   -13.7 % at 10000 K
    {69, 2, 0.08},  // Tm II   -7.4 % at 10000 K
    {71, 1, 0.19},  // Lu I   -17.6 % at 10000 K
    // Doubly ionised species worst at the cold end: the fits were made for the
    // temperatures where these ions are populated; at 3000 K their number
    // density is negligible and the misfit does not matter.
    {29, 3, 0.06},  // Cu III  -5.2 % at 3000 K
    {46, 3, 0.15},  // Pd III +13.6 % at 3000 K
    {57, 3, 0.07},  // La III  +6.3 % at 3000 K
    {62, 3, 0.10},  // Sm III  +8.7 % at 3000 K
    {70, 3, 0.14},  // Yb III -12.7 % at 3000 K
    {71, 3, 0.09},  // Lu III  -7.8 % at 3000 K
    // Doubly ionised lanthanides: the open 4f shell gives thousands of levels,
    // few of them known; the level lists behind both compilations are badly
    // incomplete (Barklem & Collet's Dy III is 17 = 2J+1 of the 5I8 ground
    // level alone).  Neither the 1996 nor the 2007 file improves them, so the
    // comparison only guards against gross faults such as a misplaced row.
    {58, 3, 0.57},  // Ce III -53.4 % at 10000 K
    {59, 3, 0.94},  // Pr III -88.7 % at 3000 K
    {60, 3, 0.60},  // Nd III +56.6 % at 10000 K
    {64, 3, 0.42},  // Gd III -39.2 % at 10000 K
    {65, 3, 0.51},  // Tb III +48.2 % at 3000 K
    {66, 3, 2.15},  // Dy III  +204 % at 10000 K
    {68, 3, 0.36},  // Er III +33.7 % at 3000 K
    {69, 3, 0.66},  // Tm III -62.8 % at 3000 K
    // 2007 refits to the Lawler/Sneden level data, which differ from the NIST
    // levels summed by Barklem & Collet; the 1996 rows they replace were off
    // by 22-265 %.
    {59, 1, 0.08},  // Pr I    +7.5 % at 4000 K
    {59, 2, 0.21},  // Pr II  +19.4 % at 10000 K
    {60, 1, 0.06},  // Nd I    +5.1 % at 4000 K
    {65, 2, 0.09},  // Tb II   +8.4 % at 10000 K
    // The fit dips below 1, although U can never fall below the statistical
    // weight 1 of the 5d10 1S0 ground level: a fitting error of a function
    // that stays within 3 % of 1 up to 10000 K.
    {80, 3, 0.12},  // Hg III -10.6 % at 4000 K
};

// All other fitted rows: Irwin's fits and Barklem & Collet agree within a few
// per cent (most within 1 %) over 3000-10000 K, the temperatures where lines
// form in FGK atmospheres.
constexpr double kDefaultTolerance = 0.05;

TEST(Partition, AgreesWithBarklemCollet2016) {
  std::map<std::pair<int, int>, double> tolerance;
  for (const Tolerance& t : kWorseThanDefault) tolerance[{t.z, t.s}] = t.tol;

  const std::string path =
      std::string(LTESYNTH_SOURCE_DIR) + "/data/partition/barklem_collet_2016_U_T.txt";
  std::ifstream in(path);
  ASSERT_TRUE(in) << "cannot open " << path;

  // Columns: Z, stage, species, then U at 2000, 3000, ..., 10000 K.
  constexpr double kT0 = 2000.0, kDT = 1000.0;
  std::set<std::pair<int, int>> compared, used_overrides;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    int z = 0, s = 0;
    std::string name;
    fields >> z >> s >> name;
    std::vector<double> u_bc;
    for (double u; fields >> u;) u_bc.push_back(u);
    ASSERT_EQ(u_bc.size(), 9u) << line;
    if (!has_fit(z, s)) continue;

    const auto it = tolerance.find({z, s});
    const double tol = it == tolerance.end() ? kDefaultTolerance : it->second;
    if (it != tolerance.end()) used_overrides.insert(it->first);
    double worst = 0.0, t_worst = 0.0;
    for (std::size_t i = 0; i < u_bc.size(); ++i) {
      const double t = kT0 + kDT * static_cast<double>(i);
      if (t < 3000.0) continue;
      const double d = std::abs(part(t, z, s) / u_bc[i] - 1.0);
      if (d > worst) worst = d, t_worst = t;
    }
    EXPECT_LE(worst, tol) << name << ": |U/U_BC - 1| = " << worst << " at " << t_worst << " K";
    compared.insert({z, s});
  }
  // 39 elements x 3 stages, less Mg III; every special tolerance belongs to a row.
  EXPECT_EQ(compared.size(), 116u);
  EXPECT_EQ(used_overrides.size(), tolerance.size());
}

}  // namespace
