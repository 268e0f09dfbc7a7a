// One atomic line as the line-list readers deliver it, whatever the file's
// format: the values in the program's units (Angstrom in air, eV), each
// damping constant with the kind the source gives it, and where the line
// came from. Readers keep what the source says; turning a record into what a
// synthesis uses is a later, separate step (formats/classic_line_writer.h).
#pragma once

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace lte {

inline constexpr double kAbsent = std::numeric_limits<double>::quiet_NaN();

enum class Medium { kAir, kVacuum };

// Radiative damping: log10 of the full width Gamma_rad [rad s^-1].
enum class RadiativeKind { kNone, kLogGamma };

// Quadratic Stark damping: log10 of Gamma_4 / N_e [rad s^-1 cm^3] at 10^4 K.
enum class StarkKind { kNone, kLogGammaPerElectron };

// Van der Waals damping by neutral hydrogen, in one of the forms sources give:
//   kLogGammaPerHydrogen  log10 Gamma_6 / N_H [rad s^-1 cm^3] at 10^4 K
//   kAbo                  Anstee-Barklem-O'Mara cross-section sigma (units of
//                         a0^2, at 10 km/s) and velocity exponent alpha
//   kUnsoldFactor         a factor on the Unsold (1955) Gamma_6
//   kLogC6                log10 of the interaction constant C_6 [cm^6 s^-1]
enum class VdwKind { kNone, kLogGammaPerHydrogen, kAbo, kUnsoldFactor, kLogC6 };

struct RadiativeDamping {
  RadiativeKind kind = RadiativeKind::kNone;
  double log_gamma = kAbsent;
};

struct StarkDamping {
  StarkKind kind = StarkKind::kNone;
  double log_gamma = kAbsent;  // per electron, at 10^4 K
};

struct VdwDamping {
  VdwKind kind = VdwKind::kNone;
  double value = kAbsent;      // log gamma6, the packed sigma.alpha, the factor or log C6
  double abo_sigma = kAbsent;  // kAbo: the integer part of the packed value, a0^2
  double abo_alpha = kAbsent;  // kAbo: the fractional part
};

struct AtomicLine {
  double wavelength = 0;          // Angstrom; air above 2000 A, vacuum below
  double wavelength_as_read = 0;  // in the file's unit and medium
  Medium medium_as_read = Medium::kAir;
  int z = 0;               // atomic number
  int charge = 0;          // 0 neutral, 1 singly ionised, ...
  int isotope = 0;         // mass number; 0 the natural mixture
  double e_low = 0;        // lower level, eV above the ground state
  double e_up = kAbsent;   // upper level, eV
  double j_low = kAbsent;  // total angular momentum quantum numbers
  double j_up = kAbsent;
  double log_gf = 0;  // log10 (g_low f), the isotopic fraction included
  // log10 of the isotopic fraction this reader added to log_gf (0 if none);
  // the source's own value is log_gf - log_isotope_fraction.
  double log_isotope_fraction = 0;
  RadiativeDamping radiative;
  StarkDamping stark;
  VdwDamping vdw;
  double lande = kAbsent;  // effective Lande factor of the transition
  int source_line = 0;     // line of the file where the record starts (1-based)
  std::string species;     // as the file names it ("Fe 1", "26.01", ...)
};

// Whether the log gf values include the isotopic fractions.
enum class IsotopeScaling {
  kNotStated,    // the file does not say; log gf taken as given
  kBySource,     // the source scaled them (or the format's values are per component)
  kAppliedHere,  // the source did not; this reader added log10 fractions to tagged isotopes
  kNotScaled,    // the source did not, and no line named an isotope
};

// Records a reader skips on purpose (molecules), counted by species.
struct SkippedSpecies {
  std::string species;
  std::string reason;
  int count = 0;
};

enum class LineFormat { kClassic, kVald, kMoog, kTurbospectrum, kKuruczGfall };

struct LineListData {
  LineFormat format = LineFormat::kClassic;
  std::string format_name;  // what was read, e.g. "VALD3 extract all, long format"
  std::string title;
  std::vector<AtomicLine> lines;  // in file order
  std::vector<SkippedSpecies> skipped;
  std::vector<std::string> warnings;
  IsotopeScaling isotope_scaling = IsotopeScaling::kNotStated;
  std::string isotope_source;  // the table of fractions used, when kAppliedHere
  // The window the file states (the program's own lists), [A].
  std::optional<double> window_start, window_end;
};

// Short names for messages and reports ("none", "log gamma6", "ABO", ...).
const char* medium_name(Medium m);
const char* line_format_name(LineFormat f);
const char* vdw_kind_name(VdwKind k);
const char* isotope_scaling_text(IsotopeScaling s);

// Adds one record of species to the skipped counts.
void count_skipped(LineListData& data, const std::string& species, const std::string& reason);
// One warning per skipped species ("skipped 101 line(s) of CN (molecule)").
void warn_about_skipped(LineListData& data);

// The van der Waals record of a VALD-style value x: 0 none, x < 0 log10
// Gamma_6 / N_H at 10^4 K, x >= 20 packed ABO sigma.alpha, 0 < x < 20 a
// factor on the Unsold width.
VdwDamping vdw_from_packed(double x);

}  // namespace lte
