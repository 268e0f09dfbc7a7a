// Lagrange interpolation in a monotonic table through a window of ntb points.
#pragma once

#include "core/run_log.h"

namespace lte {

// Sentinels returned (and logged) on failure; the caller goes on with them.
inline constexpr double kHokanTooFewPoints = 1.0E38f;
inline constexpr double kHokanOutOfRange = 1.0E-38f;

// x, y: n values each (x[0] is the first table point). Returns the value at
// xp; an exact hit returns the tabulated value.
double hokan(RunLog& log, int n, const double* x, const double* y, int ntb, double xp);

// hokan once its search has found j (1-based), the first table point from
// which xp lies on the other side than from the first point: the window of
// ntb points around j and the Lagrange sum. For callers that find j
// themselves, faster, in a table they know to be ordered.
double hokan_at(int n, const double* x, const double* y, int ntb, double xp, int j);

}  // namespace lte
