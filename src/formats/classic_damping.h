// How each kind of damping constant of a line-list record becomes the value a
// record of the program's own line list holds. The classic record holds
// log10 of Gamma_rad [s^-1], of C4 = Gamma_4/N_e [s^-1 cm^3] and of
// C6 = Gamma_6 / (2 N_H) at 10^4 K [s^-1 cm^3] (the run forms
// Gamma_6 = 2 C6 (T/10^4)^0.3 N_H), 0.00 meaning "not given".
#pragma once

#include <string>

#include "formats/line_record.h"

namespace lte {

// log10 (Gamma_6 / N_H) [rad s^-1 cm^3] of an ABO cross-section at temperature
// t (K): Gamma_6/N_H = 2 (4/pi)^(alpha/2) Gamma(2 - alpha/2) v0 sigma
// (vbar/v0)^(1 - alpha) with sigma in a0^2 at v0 = 10 km/s and vbar =
// sqrt(8 k t / (pi mu)), mu the reduced mass of the atom (mass in amu) and a
// hydrogen atom (1.008 amu) (Anstee & O'Mara 1995; Barklem, Piskunov & O'Mara
// 2000; the factor 2 makes the half width a full width).
double abo_log_gamma6(double sigma, double alpha, double mass, double t);

// log10 (Gamma_6 / N_H) of an interaction constant C_6 [cm^6 s^-1] by Unsold's
// formula Gamma_6 = 8.08 C_6^0.4 vbar^0.6 N_H (Unsold 1955), at temperature t.
double unsold_log_gamma6(double log_c6, double mass, double t);

// The C6 field of the classic record for a van der Waals record: log gamma6
// and ABO and C_6 through log10 (Gamma_6/N_H at t_ref) - log10 2 -
// 0.3 log10 (t_ref / 10^4); an Unsold factor E times the program's own
// estimate of C6 for the line, zksi^0.8 6.5e-9 (zksi = (charge+1)^2 13.595 /
// E_up, E_up = E_low + 1.23985e-4 / lambda[cm] eV); none 0. mass (amu) is the
// line's atomic weight. approximation describes what the value does not
// carry over (empty when it is exact but for rounding).
double classic_vdw(const VdwDamping& vdw, const AtomicLine& line, double mass, double t_ref,
                   std::string& approximation);

}  // namespace lte
