// One line's contribution to the opacity over a whole wavelength grid.
#pragma once

namespace lte {

// For i in [0, n): acc[i] = acc[i] + (xk * voigt(aa, std::fabs(wvl[i] - wline) / dopplr)) / op500
//
// Bit for bit that loop, for a grid wvl (Angstrom) that is finite and
// non-decreasing; acc and wvl must not overlap. wline is the line centre and
// dopplr the Doppler width (Angstrom), aa the damping parameter, xk the
// line-centre opacity per unit profile and op500 the reference continuum it
// is divided by.
//
// Along such a grid v = |wvl - wline| / dopplr falls to the centre and rises
// after it, so each branch of the profile covers one run of points on either
// side. The runs are found by searches from where an even grid would put
// their ends, with the same branch tests as voigt(), and each run is
// evaluated by a vectorised loop of its own (the table branches with their
// entries gathered in a pass of their own); only the
// region beyond |v + i a| = 1e150 goes through voigt() point by point. Far-wing
// points whose contribution provably lies below half the gap between the
// doubles around acc[i] are not evaluated: acc[i] + c rounds back to acc[i].
void add_line_profile(double* acc, const double* wvl, int n, double wline, double dopplr, double aa,
                      double xk, double op500);

namespace line_profile_detail {

// The loops the processor can run: 0 dividing only, 1 AVX2 with FMA
// (quotients through reciprocals), 2 AVX-512 as well.
int available_level();

// add_line_profile restricted to the loops of at most max_level, so that
// tests can hold every kind of loop to the same doubles.
void add_line_profile_limited(int max_level, double* acc, const double* wvl, int n, double wline,
                              double dopplr, double aa, double xk, double op500);

}  // namespace line_profile_detail

}  // namespace lte
