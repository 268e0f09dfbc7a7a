// H- bound-free (photodetachment) absorption of the full physics setting:
// the cross-section of McLaughlin et al. (2017) per H- ion, and the Saha
// ratio that gives the H- density from neutral hydrogen and electrons. The
// opacity [cm^-1] is sigma(nu) (1 - exp(-h nu / kT)) n(H-).
// The classic setting keeps its own fit (continuum/negative_hydrogen.h).
#pragma once

namespace lte {

/// Photodetachment cross-section of H- [cm^2] at frequency nu [Hz], without
/// stimulated emission: linear in photon energy between the points of
/// McLaughlin et al. 2017 (data/continuum/, 0.7543 eV to 100 keV); between
/// the detachment threshold 0.754195 eV and the first point as
/// (E - E_th)^(3/2) (Wigner's threshold law for the p-wave electron); 0 below
/// the threshold and above the table.
double hminus_bf_cross_section(double nu);

/// The fit of John (1988, A&A 193, 189) to the same cross-section [cm^2], for
/// comparison: 1e-18 lambda^3 x^(3/2) sum_{n=1..6} C_n x^((n-1)/2), lambda
/// in micrometres, x = 1/lambda - 1/lambda_0, lambda_0 = 1.6419 um; 0 beyond
/// lambda_0.
double hminus_bf_cross_section_john(double lambda_um);

/// Detachment energy of H- [eV] (electron affinity of H; Lykke, Murray &
/// Lineberger 1991, Phys. Rev. A 43, 6104).
inline constexpr double kHminusBindingEv = 0.754195;

/// n(H-) / (n(H I, n = 1) n_e) [cm^3] in LTE (Saha):
///   (g(H-) / (2 g(H 1s))) (h^2 / (2 pi m_e k T))^(3/2) exp(E_b / kT),
/// g(H-) = 1, g(H 1s) = 2, the 2 the electron's spin weight.
double hminus_saha_ratio(double t);

}  // namespace lte
