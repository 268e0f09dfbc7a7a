// Lagrange interpolation in a monotonic table through a window of ntb points.
#pragma once

#include "driver/run_log.h"

namespace lte {

// Sentinels returned (and logged) on failure; the caller goes on with them.
inline constexpr double kHokanTooFewPoints = 1.0E38f;
inline constexpr double kHokanOutOfRange = 1.0E-38f;

// x, y: n values each (x[0] is the first table point). Returns the value at
// xp; an exact hit returns the tabulated value.
double hokan(RunLog& log, int n, const double* x, const double* y, int ntb, double xp);

}  // namespace lte
