// Partition functions U(T) of every element H-U in stages I, II and III, and
// of H-, from Barklem & Collet (2016, A&A 588, A96) Table 8 (level sums over
// the NIST energy levels), for the full physics setting. The classic setting
// keeps its polynomial fits (partition.h).
//
// Between the 42 nodes (1e-5 .. 1e4 K) ln U is interpolated in ln T by a cubic
// spline with not-a-knot ends. Above 10^4 K, where the table stops, ln U is
// continued linearly in ln T with the spline's slope at 10^4 K (continuous in
// value and slope); below 1e-5 K U is held at its first value.
#pragma once

#include <array>
#include <span>

namespace lte {

inline constexpr int kBc16Nodes = 42;
inline constexpr double kBc16MaxTemperature = 1.0e4;  // K, last node

// U of element z (1..92) in stage 1 (neutral), 2 or 3 at temperature t [K] > 0.
// Hydrogen has stages 1 and 2 only. Throws std::out_of_range for other
// (z, stage).
double partition_bc16(int z, int stage, double t);

// U of stages I, II, III of element z at t; hydrogen's third entry is 1 (there
// is no H III).
std::array<double, 3> partition_bc16_stages(int z, double t);

// U of H-: a single bound state, 1 at every temperature (Table 8 gives 1.0 at
// all its nodes).
inline constexpr double kPartitionHMinus = 1.0;

// The table as compiled: the temperature nodes [K], and U at those nodes of
// (z, stage), stage 0 meaning H- (z = 1). For the tests and for callers that
// want to build their own interpolant.
std::span<const double, kBc16Nodes> bc16_temperatures();
std::span<const double, kBc16Nodes> bc16_tabulated(int z, int stage);

}  // namespace lte
