// Voigt function H(a, v), normalised so that H(0, v) = exp(-v^2).
#pragma once

namespace lte {

// The line profile used by the line opacity: Harris's expansion
// H0 + a H1 + a^2 H2 from tables for a <= 0.5 (bit for bit the expansion
// below), the accurate Re w(v + i a) of the Faddeeva function above, where the
// expansion stops being a valid approximation (it even turns negative).
double voigt(double a, double v);

// Harris's expansion alone: tabulated H0, H1, H2 with linear interpolation in
// the core (v < 4), first-order term in the near wings (4 <= v < 12) and the
// asymptotic a (0.56419 + 0.846 / v^2) / v^2 beyond.
double voigt_expansion(double a, double v);

// Re w(v + i a), accurate to rounding (libcerf).
double voigt_accurate(double a, double v);

}  // namespace lte
