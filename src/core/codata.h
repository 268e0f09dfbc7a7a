// Physical constants of the full physics setting, in cgs units, from the
// CODATA 2018 adjustment (Tiesinga, Mohr, Newell & Taylor 2021, Rev. Mod.
// Phys. 93, 025010; physics.nist.gov/constants). The first five are exact by
// the 2019 definition of the SI. The classic setting keeps its own values,
// written beside the code that uses them.
#pragma once

#include <numbers>

namespace lte::codata {

inline constexpr double kPi = 3.141592653589793;

inline constexpr double kSpeedOfLight = 2.99792458e10;          // c [cm s^-1], exact
inline constexpr double kPlanck = 6.62607015e-27;               // h [erg s], exact
inline constexpr double kBoltzmann = 1.380649e-16;              // k [erg K^-1], exact
inline constexpr double kElectronVolt = 1.602176634e-12;        // 1 eV [erg], exact
inline constexpr double kElementaryChargeSI = 1.602176634e-19;  // e [C], exact

// e in Gaussian units [statC = esu]: e[C] * c[m/s] * 10.
inline constexpr double kElementaryCharge = kElementaryChargeSI * 2.99792458e9;

inline constexpr double kElectronMass = 9.1093837015e-28;     // m_e [g]
inline constexpr double kAtomicMassUnit = 1.66053906660e-24;  // m_u [g]
inline constexpr double kProtonMass = 1.67262192369e-24;      // m_p [g]
inline constexpr double kBohrRadius = 5.29177210903e-9;       // a_0 [cm]

// Stefan-Boltzmann constant sigma = 2 pi^5 k^4 / (15 h^3 c^2)
// [erg cm^-2 s^-1 K^-4] (CODATA 2018: the exact value, truncated).
inline constexpr double kStefanBoltzmann = 5.670374419e-5;

inline constexpr double kRydbergEv = 13.605693122994;  // R_inf h c [eV]
inline constexpr double kThomson = 6.6524587321e-25;   // sigma_T [cm^2]

// Derived.
inline constexpr double kBoltzmannEv = kBoltzmann / kElectronVolt;  // k [eV K^-1]
inline constexpr double kHcEvAngstrom = kPlanck * kSpeedOfLight / kElectronVolt * 1e8;  // [eV A]

// pi e^2 / (m_e c) [cm^2 s^-1]: the integrated cross-section of a classical
// oscillator per unit oscillator strength, in frequency units (0.0265400).
inline constexpr double kPiE2OverMeC =
    std::numbers::pi * kElementaryCharge * kElementaryCharge / (kElectronMass * kSpeedOfLight);

}  // namespace lte::codata
