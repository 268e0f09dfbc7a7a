// Air and vacuum wavelengths. Line lists and observed spectra of the visible
// give air wavelengths above 2000 A and vacuum wavelengths below; the program
// works on that scale.
#pragma once

namespace lte {

// Below this wavelength (Angstrom) air wavelengths are not used: the vacuum
// value stands.
inline constexpr double kAirFrom = 2000.0;

// Air wavelength of a vacuum wavelength (Angstrom) by the refractive index of
// standard air of Birch & Downs (1994) in the form of Morton (2000, ApJS 130,
// 403): s = 1e4 / lambda_vac,
//   n = 1 + 8.34254e-5 + 2.406147e-2 / (130 - s^2) + 1.5998e-4 / (38.9 - s^2).
// Wavelengths up to 2000 A are returned unchanged.
double vacuum_to_air(double vacuum);

// The inverse (VALD's fit by N. Piskunov to the same index, in terms of the
// air wavelength); round trip better than 1e-8 A over 2000 A .. 10 micron.
// Wavelengths up to 2000 A are returned unchanged.
double air_to_vacuum(double air);

}  // namespace lte
