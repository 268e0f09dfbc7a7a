// Continuous absorption of the metals in the hydrogenic approximation: the
// photoionisation of neutral atoms from their highly excited levels, and
// the free-free absorption of electrons in the field of positive ions.
//
// A level of a neutral atom bound by E_b < 13.6/4 eV (effective principal
// quantum number n* = sqrt(13.6 eV / E_b) >= 2) is an electron outside an
// ion core; such levels, built on any level of the ion below E_b (in the
// photosphere nearly all the ion's population), lie like hydrogen's and have
// Kramers' cross-section (Gaunt factor 1):
//   sigma_n(nu) = K / (n^5 nu^3),  K = 64 pi^4 m_e e^10 / (3 sqrt(3) c h^6)
//   = 2.8154e29 cm^2 Hz^3  (Gray 2005, eq. 8.4),
// with Saha-Boltzmann populations relative to the core,
//   n_n = n_core n_e Phi(T) n^2 exp(E_b / kT),  Phi = (h^2 / 2 pi m_e k T)^(3/2),
// per core in that level.
// Many series of many levels make them a quasi-continuum (Unsoeld 1955):
// the sum over n becomes an integral over the levels bound by less than
// E_max = min(h nu, 13.6/4 eV),
//   kappa = n_core n_e Phi (K / nu^3) (kT / 2 I_H) (exp(E_max / kT) - 1)
//           (1 - exp(-h nu / kT)).
// The lower levels of each atom (its ground and lowest configurations) are
// not hydrogenic and are not counted here.
//
// Free-free: Kramers with Gaunt factor 1 (Rybicki & Lightman 1979, eq.
// 5.18b), per electron and ion of charge Z,
//   kappa = (4 e^6 / 3 m_e h c) sqrt(2 pi / 3 k m_e) T^(-1/2) Z^2 nu^-3
//           (1 - exp(-h nu / kT)),   the constant = 3.692e8 (cgs).
#pragma once

#include "core/codata.h"

namespace lte {

// Binding energy [eV] below which a neutral atom's levels count as hydrogenic.
inline constexpr double kHydrogenicBindingLimitEv = codata::kRydbergEv / 4;

// Kramers' constant K [cm^2 Hz^3] and the free-free constant [cgs], from CODATA.
double kramers_constant();
double kramers_free_free_constant();

// Absorption of the hydrogenic levels bound by less than
// min(h nu, max_binding_ev) per ion core and electron [cm^5] (multiply by
// n_core n_e for cm^-1); t [K], nu [Hz]. Both functions leave out the
// correction for stimulated emission, 1 - exp(-h nu / kT), which the
// caller applies (once for every source of a frequency and depth).
double hydrogenic_levels_bf(double t, double nu, double max_binding_ev = kHydrogenicBindingLimitEv);

// Free-free absorption per electron and unit Z^2 n_ion [cm^5].
double hydrogenic_free_free(double t, double nu);

}  // namespace lte
