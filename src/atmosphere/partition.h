// Partition functions of neutral, singly and doubly ionised atoms.
#pragma once

namespace lte {

inline constexpr int kPfcoefSize = 6 * 3 * 82;

// Coefficient table: coefficient c of stage s of atomic number Z (all 1-based)
// at flat position (c-1) + 6 (s-1) + 18 (Z-1); single-precision values.
extern const float kPfcoef[kPfcoefSize];

// U(T) for atomic number z (1..82) and stage s (1 neutral, 2, 3): ln U is a
// fifth-degree polynomial in ln T. Elements without a fit give 1.0.
double part(double t, int z, int s);

}  // namespace lte
