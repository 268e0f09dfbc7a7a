#include "run/deck_optical_depth.h"

#include <cmath>
#include <memory>

#include "atmosphere/element_data.h"
#include "atmosphere/equation_of_state.h"
#include "continuum/continuous_opacity.h"
#include "core/errors.h"
#include "core/model_state.h"
#include "formats/classic_inputs.h"

namespace lte {

DeckOpticalDepth deck_optical_depth(const ModelAtmosphere& m) {
  const int nd = m.depths();
  const std::size_t n = static_cast<std::size_t>(nd);
  const bool have_ne = m.electron_density.size() == n;
  if (nd < 2 || m.column_mass.size() != n || (!have_ne && m.electron_pressure.size() != n)) {
    throw InputError("cannot compute the optical depths of the model \"" + m.title +
                     "\": it needs the column mass, T and n_e or Pe at every depth");
  }
  // One depth slot of a model state, reused for every depth: the equation of
  // state and the opacity of a depth read only that depth's values. The
  // abundances become number ratios, as the run makes them.
  auto s = std::make_unique<ModelState>();
  fill_element_table(s->elem2);
  s->set_depths(1);
  for (int z = 1; z <= kElementTableSize; ++z)
    s->elem2.abund(z) = std::pow(10.0, s->elem2.abund(z) - 12);
  EosState eos;
  ContinuumState cs;
  DeckOpticalDepth out;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = m.temperature[i];
    s->model.temp(1) = t;
    s->model.pe(1) = have_ne ? electron_pressure(m.electron_density[i], t) : m.electron_pressure[i];
    state(*s, eos, 1, s->popul.hnuc(1));
    out.kappa5000.push_back(opcnt(*s, cs, 1, 5000.0, 1));
  }
  out.log_tau5000 = log_optical_depth(out.kappa5000, m.column_mass);
  out.notes.push_back(
      "log tau5000 computed from the column mass with the program's continuous "
      "opacity at 5000 A (absorption and scattering) at each depth's T and "
      "Pe = n_e k T, reference abundances; trapezoidal rule in ln m");
  return out;
}

std::vector<double> log_optical_depth(const std::vector<double>& kappa,
                                      const std::vector<double>& mass) {
  const std::size_t n = kappa.size();
  // Above the first depth: kappa ~ m^a, so tau1 = kappa1 m1 / (1 + a).
  const double a = std::log(kappa[1] / kappa[0]) / std::log(mass[1] / mass[0]);
  if (!(a > -1)) {
    throw InputError("cannot compute the optical depths of the model: the opacity falls as m^" +
                     std::to_string(a) + " at its top, leaving no finite optical depth above it");
  }
  std::vector<double> out;
  double tau = kappa[0] * mass[0] / (1 + a);
  out.push_back(std::log10(tau));
  for (std::size_t i = 1; i < n; ++i) {
    // d tau = kappa m d ln m
    tau +=
        0.5 * (kappa[i] * mass[i] + kappa[i - 1] * mass[i - 1]) * std::log(mass[i] / mass[i - 1]);
    out.push_back(std::log10(tau));
  }
  return out;
}

}  // namespace lte
