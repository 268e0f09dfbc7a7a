// Air and vacuum wavelengths, in Angstrom. Line lists and observed spectra
// give wavelengths in standard air above 2000 A and in vacuum below (the
// convention of VALD and of the IAU); the frequency of a line, and so its
// Doppler width in frequency, its damping parameter and its stimulated
// emission, follow from the vacuum wavelength.
#pragma once

namespace lte {

// Up to this wavelength [A] air wavelengths are not used: the vacuum value
// stands.
inline constexpr double kAirFrom = 2000.0;

/// Vacuum wavelength [A] of an air wavelength [A]: lambda n(lambda) with the
/// refractive index of standard air of N. Piskunov's inversion of the
/// Birch & Downs (1994, Metrologia 31, 315) formula as given by the VALD
/// documentation (round trip with vacuum_to_air below 1e-8 A over
/// 2000 A .. 10 micron). Wavelengths up to 2000 A are vacuum already and
/// returned as they are.
inline double air_to_vacuum(double air) {
  if (!(air > kAirFrom)) return air;
  const double s2 = (1e4 / air) * (1e4 / air);  // micron^-2
  const double n = 1 + 0.00008336624212083 + 0.02408926869968 / (130.1065924522 - s2) +
                   0.0001599740894897 / (38.92568793293 - s2);
  return air * n;
}

/// Air wavelength [A] of a vacuum wavelength [A]: lambda / n with the
/// refractive index of Birch & Downs (1994) in the form of Morton (2000,
/// ApJS 130, 403), the IAU standard:
///   n = 1 + 8.34254e-5 + 2.406147e-2 / (130 - s^2) + 1.5998e-4 / (38.9 - s^2),
/// s = 1e4 / lambda_vac; wavelengths up to 2000 A are returned as they are.
inline double vacuum_to_air(double vacuum) {
  if (!(vacuum > kAirFrom)) return vacuum;
  const double s2 = (1e4 / vacuum) * (1e4 / vacuum);
  const double n = 1 + 0.0000834254 + 0.02406147 / (130 - s2) + 0.00015998 / (38.9 - s2);
  return vacuum / n;
}

}  // namespace lte
