// Running integrals of a tabulated function over the optical depth at
// 5000 A: tau_lambda(d) = integral from 0 to tau5(d) of ratio d(tau5).
#pragma once

namespace lte {

// Size of the coefficient work arrays: the most depths integ takes (classic
// models have at most 41).
inline constexpr int kIntegMax = 71;

// Piecewise parabolas: set j (a, b, c; p(t) = a + b t + c t^2 in absolute
// abscissa) serves x(j)..x(j+1); set 1 (a straight line) also 0..x(1).
// Arrays are 0-based: element j-1 holds set j.
void parcoe(const double* f, const double* x, double* a, double* b, double* c, int n);

// fint(i) = integral of the parabolas from 0 to x(i), i = 1..n (n >= 2).
void integ(const double* x, const double* f, double* fint, int n);

// The running integral is usable as an optical-depth scale when it is
// positive at the first point and strictly increasing (a NaN fails).
bool monotone_scale(const double* fint, int n);

// integ, except where its result is not a usable scale: there each ratio is
// raised to at least its floor (the depth's continuum ratio; a NaN ratio
// takes the floor) and the trapezoid rule is used,
//   fint(1) = g(1) x(1),  fint(i) = fint(i-1) + (x(i) - x(i-1)) (g(i-1) + g(i)) / 2,
// which is positive and increasing for positive floors on increasing
// abscissae. Elsewhere the result is integ's, bit for bit. Returns true when
// the guard acted.
bool integ_guarded(const double* x, const double* f, const double* floor, double* fint, int n);

}  // namespace lte
