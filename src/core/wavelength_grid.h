// The wavelength grid of a window: points 0.01 A apart from its start.
#pragma once

#include "core/numeric.h"

namespace lte {

// The classic grid holds at most 11000 points (110 A at 0.01 A).
inline constexpr int kClassicMaxPoints = 11000;

// Number of grid points of a window: trunc((wend - wstart) * 100) + 1.
inline int grid_points(double wstart, double wend) { return trunc_int((wend - wstart) * 100) + 1; }

// Wavelength of grid point i, Angstrom: wstart + (i - 1) times the
// single-precision 0.01, the product taken in double precision (a float
// product would round the offset to float and put the points on exact
// hundredths instead of 2.2e-10 A per step below them).
inline double grid_wavelength(double wstart, int i) {
  return wstart + (i - 1) * static_cast<double>(0.01f);
}

}  // namespace lte
