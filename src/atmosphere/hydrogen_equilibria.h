// Equilibrium constants of the hydrogen species beyond atoms and protons in
// the full physics setting, as number-density ratios [cm^-3]:
//   H-  : n(H I) n_e / n(H-)
//   H2  : n(H I)^2 / n(H2)
//   H2+ : n(H I) n(H+) / n(H2+)
#pragma once

namespace lte {

// Electron affinity of hydrogen [eV], the ionisation energy of H-: Lykke,
// Murray & Lineberger 1991, Phys. Rev. A 43, 6104 (0.754195(19) eV).
inline constexpr double kHMinusBindingEv = 0.754195;

// n(H I) n_e / n(H-) [cm^-3] from the Saha equation with U(H-) = 1 and the
// given U(H I) at T [K].
double hminus_ne_ratio(double t, double u_h1);

// n(H I)^2 / n(H2) [cm^-3] and n(H I) n(H+) / n(H2+) [cm^-3] at T [K]: the
// dissociation constants in partial pressures [dyn cm^-2] as polynomials in
// theta = 5040/T (the fits the classic setting uses), divided by k T.
double h2_dissociation_constant(double t);
double h2plus_dissociation_constant(double t);

}  // namespace lte
