// The Planck function of the full physics setting, in cgs units with the
// CODATA 2018 constants (core/codata.h):
//   B_nu(T)     = (2 h nu^3 / c^2) / (exp(h nu / k T) - 1)        [erg s^-1 cm^-2 Hz^-1 sr^-1]
//   B_lambda(T) = (2 h c^2 / lambda^5) / (exp(h c / lambda k T) - 1) [erg s^-1 cm^-2 cm^-1 sr^-1]
// with B_lambda = B_nu c / lambda^2. The classic setting keeps its own
// Planck function and constants.
#pragma once

namespace lte {

// B_nu at frequency nu [Hz] and temperature t [K].
double planck_nu(double nu_hz, double t);

// B_lambda at wavelength lambda [cm] and temperature t [K], per cm of wavelength.
double planck_lambda(double lambda_cm, double t);

// B_nu at the frequency c / lambda of a wavelength given in Angstrom (in
// vacuum), the form a flux per unit frequency at a wavelength point needs.
double planck_nu_at_angstrom(double lambda_angstrom, double t);

}  // namespace lte
