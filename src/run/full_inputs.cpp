/*
 * Builds the two inputs of a full synthesis: a depth model with linear optical depths and one
 * source for the electrons, and the selected lines with their atomic data and damping. Selection
 * names each line's species, tests it, and either counts it as dropped or attaches damping, by the
 * classic rules or as stated according to the list's format. The warnings are made afterwards from
 * those counts.
 */
#include "run/full_inputs.h"

#include <cmath>

#include "atmosphere/periodic_table.h"
#include "core/errors.h"
#include "lines/damping.h"

namespace lte {

FullModel full_model_from(const ModelAtmosphere& model, std::optional<double> microturbulence_kms,
                          ElectronSource electrons) {
  const std::size_t n = model.temperature.size();
  if (model.log_tau5000.size() != n || n == 0) {
    throw InputError(model.title + ": the model (" + model.format_name +
                     ") gives no optical depths at 5000 A, on whose scale the full setting "
                     "integrates; convert it with the classic physics first (ltesynth convert) or "
                     "use a model that has them");
  }
  // The caller's value wins even where the model has one; a NaN from either fails the test below,
  // while 0 is accepted.
  const double vt = microturbulence_kms ? *microturbulence_kms : model.microturbulence;
  if (!(vt >= 0) || !std::isfinite(vt)) {
    throw InputError(model.title +
                     ": the model gives no single microturbulence; name one "
                     "(--vturb, or vturb= in Python)");
  }
  FullModel m;
  for (double lt : model.log_tau5000) m.tau5.push_back(std::pow(10.0, lt));
  m.temperature = model.temperature;
  m.microturbulence.assign(n, vt);
  // One of the three electron sources is filled. Asking for gas pressure uses it even where the
  // model tabulates electrons; otherwise the first of electron density, electron pressure and gas
  // pressure with as many values as there are depths is taken.
  if (electrons == ElectronSource::kGasPressure) {
    if (model.gas_pressure.size() != n) {
      throw InputError(model.title + ": the model (" + model.format_name +
                       ") gives no gas pressure to solve the electron density from");
    }
    m.gas_pressure = model.gas_pressure;
  } else if (model.electron_density.size() == n) {
    m.electron_density = model.electron_density;
  } else if (model.electron_pressure.size() == n) {
    m.electron_pressure = model.electron_pressure;
  } else if (model.gas_pressure.size() == n) {
    m.gas_pressure = model.gas_pressure;
  } else {
    throw InputError(model.title + ": the model gives neither electron density nor pressure");
  }
  return m;
}

const char* full_line_drop_text(FullLineDrop why) {
  switch (why) {
    case FullLineDrop::kHydrogen:
      return "hydrogen lines, which need their own profiles";
    case FullLineDrop::kStageAboveII:
      return "ionisation stage above II";
    case FullLineDrop::kNoAbundance:
      return "element absent from the composition";
    case FullLineDrop::kOutsideMargin:
      return "farther from the window than the margin";
  }
  return "?";
}

int FullLineSelection::count(FullLineDrop why) const {
  auto it = dropped.find(why);
  if (it == dropped.end()) return 0;
  int n = 0;
  for (const auto& [species, k] : it->second) n += k;
  return n;
}

std::vector<std::string> FullLineSelection::warnings() const {
  std::vector<std::string> out;
  for (const auto& [why, by_species] : dropped) {
    if (why == FullLineDrop::kOutsideMargin) continue;
    std::string w =
        std::to_string(count(why)) + " line(s) not synthesised (" + full_line_drop_text(why) + "):";
    for (const auto& [species, k] : by_species) w += " " + species + " " + std::to_string(k) + ",";
    // Drops the comma after the last species, leaving for example "Fe III 2, Ti III 1".
    // select_full_lines enters a reason only together with a species, so its selections have a
    // comma here.
    w.pop_back();
    out.push_back(w);
  }
  return out;
}

namespace {

const char* const kRoman[] = {"I", "II", "III", "IV", "V", "VI", "VII", "VIII"};

std::string species_name(int z, int charge) {
  std::string name;
  if (z >= 1 && z <= kMaxZ) {
    name = element(z).symbol;
  } else {
    name = "Z";
    name += std::to_string(z);
  }
  name += ' ';
  name += charge >= 0 && charge < 8 ? std::string(kRoman[charge]) : std::to_string(charge + 1);
  return name;
}

// The classic meaning of a line list in the program's own layout.
LineDamping classic_damping(const AtomicLine& l) {
  const bool rad = l.radiative.kind != RadiativeKind::kNone;
  const bool stark = l.stark.kind != StarkKind::kNone;
  const bool vdw = l.vdw.kind != VdwKind::kNone;
  const double lambda2 = l.wavelength * l.wavelength;
  LineDamping d;
  d.radiative = LineDamping::Radiative::kLogGamma;
  d.stark = LineDamping::Stark::kLogGammaPerNe;
  d.vdw = LineDamping::VanDerWaals::kLogGammaPerNH;
  if (!rad && !stark && !vdw) {
    // No damping constant at all: ten times the classical radiative width
    // and nothing else, as the classic line opacity does.
    d.log_gamma_rad = std::log10(10 * 2.236e15 / lambda2);
    // These are logarithms: -300 makes the width per perturber 1e-300, nothing in effect, where 0
    // would mean a width of 1.
    d.log_gamma4_per_ne = -300;
    d.log_gamma6_per_nh = -300;
    return d;
  }
  const double zeff = (l.charge + 1) * (l.charge + 1);
  // The photon energy in eV is hc in eV cm over the wavelength turned from A to cm. At 5000 A it
  // is 2.48, so a neutral line with e_low = 1 has e_up = 3.48 and zksi = 3.91.
  const double e_up = l.e_low + 0.000123985 / (l.wavelength * 1e-8);
  const double zksi = zeff * 13.595 / e_up;
  // Each constant is filled in on its own, so a line may state one and leave the others to the
  // estimates. The van der Waals estimate is a half width and gets log10 2 added; adding it to a
  // stated value too would double that twice.
  d.log_gamma_rad = rad ? l.radiative.log_gamma : std::log10(2.236e15 / lambda2);
  d.log_gamma4_per_ne = stark ? l.stark.log_gamma : std::log10(std::pow(zksi, 2.5) * 1e-8);
  // The reader has doubled a given half width into Gamma6 already.
  d.log_gamma6_per_nh =
      vdw ? l.vdw.value : std::log10(std::pow(zksi, 0.8) * 6.5e-9) + std::log10(2.0);
  return d;
}

// The damping kinds as the list states them.
LineDamping stated_damping(const AtomicLine& l, double mass) {
  // What the list does not state keeps LineDamping's defaults, with none of the estimates
  // classic_damping makes.
  LineDamping d;
  if (l.radiative.kind == RadiativeKind::kLogGamma) {
    d.radiative = LineDamping::Radiative::kLogGamma;
    d.log_gamma_rad = l.radiative.log_gamma;
  }
  if (l.stark.kind == StarkKind::kLogGammaPerElectron) {
    d.stark = LineDamping::Stark::kLogGammaPerNe;
    d.log_gamma4_per_ne = l.stark.log_gamma;
  }
  switch (l.vdw.kind) {
    case VdwKind::kNone:
      break;
    case VdwKind::kLogGammaPerHydrogen:
      d.vdw = LineDamping::VanDerWaals::kLogGammaPerNH;
      d.log_gamma6_per_nh = l.vdw.value;
      break;
    case VdwKind::kAbo:
      d.vdw = LineDamping::VanDerWaals::kAbo;
      d.abo_sigma = l.vdw.abo_sigma;
      d.abo_alpha = l.vdw.abo_alpha;
      break;
    case VdwKind::kUnsoldFactor:
      // Only the factor is set; the van der Waals kind stays at its default.
      d.unsoeld_factor = l.vdw.value;
      break;
    case VdwKind::kLogC6:
      // A given interaction constant in Unsoeld's width, which has the
      // temperature dependence of a tabulated width: its value at 10^4 K.
      d.vdw = LineDamping::VanDerWaals::kLogGammaPerNH;
      d.log_gamma6_per_nh =
          std::log10(damping_detail::unsoeld_per_nh(std::pow(10.0, l.vdw.value), 1e4, mass));
      break;
  }
  return d;
}

}  // namespace

// A line is counted under the first test it fails. The margin comes first, so a hydrogen line far
// from the window goes under the reason that warnings() leaves out.
FullLineSelection select_full_lines(const LineListData& list, const Abundances& abundances,
                                    double wstart, double wend, double margin) {
  FullLineSelection s;
  const bool classic = list.format == LineFormat::kClassic;
  for (const AtomicLine& l : list.lines) {
    const std::string species = species_name(l.z, l.charge);
    auto drop = [&](FullLineDrop why) { ++s.dropped[why][species]; };
    // Both ends are inclusive: for 5000 to 5010 with a margin of 5, a line at 4995 stays.
    if (l.wavelength < wstart - margin || l.wavelength > wend + margin) {
      drop(FullLineDrop::kOutsideMargin);
      continue;
    }
    if (l.z == 1) {
      drop(FullLineDrop::kHydrogen);
      continue;
    }
    // Also keeps the index into ionisation_ev below from exceeding 1.
    if (l.charge > 1) {
      drop(FullLineDrop::kStageAboveII);
      continue;
    }
    // The range is tested first, so present() and element() see only z from 2 to kMaxZ.
    if (l.z < 2 || l.z > kMaxZ || !abundances.present(l.z)) {
      drop(FullLineDrop::kNoAbundance);
      continue;
    }
    const ElementData& e = element(l.z);
    // A stated isotope number serves directly as the mass, 7 giving 7.0; otherwise the element's
    // tabulated mass is used.
    const double mass = l.isotope > 0 ? static_cast<double>(l.isotope) : e.mass_u;
    FullLineInput in;
    in.z = l.z;
    in.line = FullLine{l.wavelength,
                       l.charge,
                       l.e_low,
                       l.log_gf,
                       mass,
                       e.ionisation_ev[l.charge],
                       classic ? classic_damping(l) : stated_damping(l, mass)};
    s.lines.push_back(in);
  }
  return s;
}

}  // namespace lte
