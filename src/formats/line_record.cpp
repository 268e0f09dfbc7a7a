/*
 * Names the enum values for messages, tallies skipped records and unpacks van der Waals values.
 * count_skipped is meant to run per skipped record and warn_about_skipped once afterwards, since
 * it appends to the warnings without clearing them.
 */
#include "formats/line_record.h"

#include <cmath>

namespace lte {

const char* medium_name(Medium m) { return m == Medium::kAir ? "air" : "vacuum"; }

const char* line_format_name(LineFormat f) {
  switch (f) {
    case LineFormat::kClassic:
      return "classic";
    case LineFormat::kVald:
      return "vald";
    case LineFormat::kMoog:
      return "moog";
    case LineFormat::kTurbospectrum:
      return "turbospectrum";
    case LineFormat::kKuruczGfall:
      return "kurucz";
  }
  // Reached only by a value outside the enumerators. Leaving out a default case lets compilers
  // warn when a new enumerator is not handled.
  return "?";
}

const char* vdw_kind_name(VdwKind k) {
  switch (k) {
    case VdwKind::kNone:
      return "none";
    case VdwKind::kLogGammaPerHydrogen:
      return "log gamma6";
    case VdwKind::kAbo:
      return "ABO";
    case VdwKind::kUnsoldFactor:
      return "Unsold factor";
    case VdwKind::kLogC6:
      return "log C6";
  }
  return "?";
}

const char* isotope_scaling_text(IsotopeScaling s) {
  switch (s) {
    case IsotopeScaling::kNotStated:
      return "not stated by the file; log gf taken as given";
    case IsotopeScaling::kBySource:
      return "included by the source";
    case IsotopeScaling::kAppliedHere:
      return "added here to the lines of named isotopes";
    case IsotopeScaling::kNotScaled:
      return "not included by the source; no line names an isotope";
  }
  return "?";
}

void count_skipped(LineListData& data, const std::string& species, const std::string& reason) {
  // Species and reason together form the key, so entries stay distinct and keep the order of first
  // appearance.
  for (SkippedSpecies& s : data.skipped) {
    if (s.species == species && s.reason == reason) {
      ++s.count;
      return;
    }
  }
  data.skipped.push_back({species, reason, 1});
}

void warn_about_skipped(LineListData& data) {
  for (const SkippedSpecies& s : data.skipped) {
    data.warnings.push_back("skipped " + std::to_string(s.count) + " line(s) of " + s.species +
                            " (" + s.reason + ")");
  }
}

VdwDamping vdw_from_packed(double x) {
  VdwDamping v;
  if (x == 0) return v;
  v.value = x;
  if (x < 0) {
    v.kind = VdwKind::kLogGammaPerHydrogen;
  } else if (x >= 20) {
    v.kind = VdwKind::kAbo;
    // A packed 234.223 splits into sigma = 234 and alpha = 0.223, while value keeps the packed
    // number.
    v.abo_sigma = std::trunc(x);
    v.abo_alpha = x - v.abo_sigma;
  } else {
    v.kind = VdwKind::kUnsoldFactor;
  }
  return v;
}

}  // namespace lte
