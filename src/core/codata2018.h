// Physical constants of the full physics setting, cgs units: the 2018 CODATA
// recommended values (Tiesinga et al. 2021, Rev. Mod. Phys. 93, 025010;
// physics.nist.gov/constants). Since the 2019 SI the speed of light, Planck's
// and Boltzmann's constants, the elementary charge and the electronvolt are
// exact; the electron mass, the atomic mass unit, the Bohr radius, the
// Rydberg energy and the Thomson cross-section are measured.
//
// The classic setting keeps its own, deliberately different values where it
// uses them; nothing there reads this file.
#pragma once

#include <numbers>

namespace lte::codata {

inline constexpr double kSpeedOfLight = 2.99792458e10;      // c [cm s^-1], exact
inline constexpr double kPlanck = 6.62607015e-27;           // h [erg s], exact
inline constexpr double kBoltzmann = 1.380649e-16;          // k [erg K^-1], exact
inline constexpr double kElectronVolt = 1.602176634e-12;    // [erg], exact
// Elementary charge in Gaussian units, e [C] x c [m s^-1] x 10 (exact):
// 1.602176634e-19 x 2.99792458e9 statC.
inline constexpr double kElementaryCharge = 1.602176634e-19 * 2.99792458e9;  // [statC]
inline constexpr double kElectronMass = 9.1093837015e-28;   // m_e [g]
inline constexpr double kAtomicMassUnit = 1.66053906660e-24;  // u [g]
inline constexpr double kBohrRadius = 5.29177210903e-9;     // a0 [cm]
inline constexpr double kRydbergEv = 13.605693122994;       // R_inf h c [eV]
inline constexpr double kThomson = 6.6524587321e-25;        // sigma_T [cm^2]

// Derived.
inline constexpr double kBoltzmannEv = kBoltzmann / kElectronVolt;  // k [eV K^-1]
inline constexpr double kHcEvAngstrom = kPlanck * kSpeedOfLight / kElectronVolt * 1e8;  // [eV A]

// pi e^2 / (m_e c) [cm^2 s^-1]: the integrated cross-section of a classical
// oscillator per unit oscillator strength, in frequency units (0.0265400).
inline constexpr double kPiE2OverMeC =
    std::numbers::pi * kElementaryCharge * kElementaryCharge / (kElectronMass * kSpeedOfLight);

}  // namespace lte::codata
