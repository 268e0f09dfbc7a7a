// Air and vacuum wavelengths, in Angstrom. Line lists and observed spectra
// give wavelengths in standard air above 2000 A and in vacuum below (the
// convention of VALD and of the IAU); the frequency of a line, and so its
// Doppler width in frequency, its damping parameter and its stimulated
// emission, follow from the vacuum wavelength.
#pragma once

namespace lte {

/// Vacuum wavelength [A] of an air wavelength [A]: lambda n(lambda) with the
/// refractive index of standard air of N. Piskunov's inversion of the
/// Birch & Downs (1994, Metrologia 31, 315) formula as given by the VALD
/// documentation (round trip with vacuum_to_air below 1e-8 A). Wavelengths
/// below 2000 A are taken to be vacuum already and returned as they are.
inline double air_to_vacuum(double lambda_air) {
  if (lambda_air < 2000.0) return lambda_air;
  const double s = 1e4 / lambda_air;  // wavenumber [um^-1]
  const double s2 = s * s;
  const double n = 1.0 + 0.00008336624212083 + 0.02408926869968 / (130.1065924522 - s2) +
                   0.0001599740894897 / (38.92568793293 - s2);
  return lambda_air * n;
}

/// Air wavelength [A] of a vacuum wavelength [A]: lambda / n with the
/// refractive index of Birch & Downs (1994) in the form of Morton (2000,
/// ApJS 130, 403), the IAU standard; vacuum wavelengths below 2000 A are
/// returned as they are.
inline double vacuum_to_air(double lambda_vac) {
  if (lambda_vac < 2000.0) return lambda_vac;
  const double s = 1e4 / lambda_vac;
  const double s2 = s * s;
  const double n =
      1.0 + 0.0000834254 + 0.02406147 / (130.0 - s2) + 0.00015998 / (38.9 - s2);
  return lambda_vac / n;
}

}  // namespace lte
