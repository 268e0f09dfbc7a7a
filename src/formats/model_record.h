// One model atmosphere as the model readers deliver it, whatever the file's
// format: the header quantities and, per depth from the top down, what the
// file tabulates (a column the format lacks is empty). Units are cgs.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "formats/line_record.h"  // kAbsent

namespace lte {

enum class ModelFormat { kClassic, kMarcs, kKrz };

inline constexpr int kModelElements = 92;  // H .. U

struct ModelAtmosphere {
  ModelFormat format = ModelFormat::kClassic;
  std::string format_name;  // what was read, e.g. "MARCS .mod (spherical)"
  std::string title;
  double teff = kAbsent;             // K
  double log_g = kAbsent;            // log10 of the surface gravity in cm s^-2
  double metallicity = kAbsent;      // [M/H] (MARCS: [Fe/H])
  double alpha = kAbsent;            // [alpha/M]
  double microturbulence = kAbsent;  // km/s
  bool spherical = false;
  double radius = kAbsent;  // cm, at Rosseland optical depth 1 (spherical models)
  double mass = kAbsent;    // solar masses (spherical models)

  // Per depth, top down; empty where the format does not give the quantity.
  std::vector<double> log_tau5000;        // log10 continuum optical depth at 5000 A
  std::vector<double> log_tau_ross;       // log10 Rosseland optical depth
  std::vector<double> temperature;        // K
  std::vector<double> electron_pressure;  // dyn cm^-2
  std::vector<double> gas_pressure;       // dyn cm^-2
  std::vector<double> electron_density;   // cm^-3
  std::vector<double> density;            // g cm^-3
  std::vector<double> column_mass;        // g cm^-2

  // log10 N(X)/N(H) + 12 of Z = 1..92 (index Z - 1) as the header gives
  // them; kAbsent where it gives none.
  std::array<double, kModelElements> log_abundance;

  std::vector<std::string> warnings;

  ModelAtmosphere() { log_abundance.fill(kAbsent); }
  int depths() const { return static_cast<int>(temperature.size()); }
};

const char* model_format_name(ModelFormat f);

}  // namespace lte
