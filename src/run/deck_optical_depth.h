// The continuum optical depth at 5000 A of a model that tabulates column mass
// but no optical depth (a Kurucz-style deck), from the program's own
// equation of state and continuous opacity:
//   tau5000(m) = integral from 0 to m of kappa5000(m') dm',
// kappa5000 the opacity per gram at 5000 A, absorption and scattering
// (opcnt, continuum/continuous_opacity.h), at each depth's T and
// Pe = n_e k T, with the program's reference abundances.
#pragma once

#include <string>
#include <vector>

#include "formats/model_record.h"

namespace lte {

struct DeckOpticalDepth {
  std::vector<double> log_tau5000;  // per depth
  std::vector<double> kappa5000;    // cm^2 per gram, per depth
  std::vector<std::string> notes;   // the rule, for reports
};

// Needs the column mass, T and either n_e or Pe at every depth; throws
// InputError otherwise. Between depths the integrand kappa m is integrated
// by the trapezoidal rule in ln m; above the first depth kappa is taken as a
// power of m fitted to the first two depths, giving tau1 = kappa1 m1 / (1 + a).
DeckOpticalDepth deck_optical_depth(const ModelAtmosphere& model);

// log10 tau at each depth from the opacity per gram kappa and the column mass
// m (increasing) by the rule above; exact for kappa = c m^a at the first
// depth, second order in the ln m spacing below it. Throws InputError when
// the top opacity falls as m^-1 or faster (no finite optical depth above).
std::vector<double> log_optical_depth(const std::vector<double>& kappa,
                                      const std::vector<double>& mass);

}  // namespace lte
