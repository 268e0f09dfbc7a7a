/*
 * Reads fixed-column records one at a time into AtomicLine entries, converting units, wavelength
 * medium and level order on the way. A record passes a length check, the fixed-format read and a
 * finiteness check; then its species code decides whether it is kept, counted as skipped or
 * refused. The code is cut from the raw text by column and not taken from the parsed number,
 * because its two decimals are a charge. Skipped counts gather in the LineListData and become
 * warnings after the last record.
 */
#include "formats/kurucz_gfall_reader.h"

#include <cmath>

#include "core/air_to_vacuum.h"
#include "core/errors.h"
#include "fixedformat/fixed_format.h"
#include "formats/element_symbols.h"
#include "formats/record_fields.h"

namespace lte {

namespace {

constexpr double kEvPerWavenumber = 1.239842e-4;  // h c, eV cm
constexpr int kShortest = 98;                     // a record must reach the van der Waals column
// The widths up to and including 3f6.2 add up to 11+7+6+12+5+1+10+12+5+1+10+18 = 98, which is
// kShortest; change the two together.
constexpr const char* kLayout =
    "(f11.4,f7.3,f6.2,f12.3,f5.1,1x,a10,f12.3,f5.1,1x,a10,3f6.2,a4,4x,i3,f6.3,i3,f6.3)";

// Field indices of kLayout (the NLTE level indices, columns 103-106, are
// not read).
enum : std::size_t {
  // The order must follow the descriptors of kLayout that deliver a value, with 3f6.2 giving
  // three; 1x and 4x have no entry here.
  kWave,
  kLogGf,
  kCode,
  kE1,
  kJ1,
  kLabel1,
  kE2,
  kJ2,
  kLabel2,
  kRad,
  kStark,
  kVdw,
  kRef,
  kIso1,
  kHfsFraction,
  kIso2,
  kIsoFraction
};

// The code Z.cc as written in columns 19-24: atomic number and charge; false
// if the field is not of that form.
bool split_code(std::string_view field, int& z, int& charge) {
  // "56.01" gives z = 56 and charge = 1. Exactly two characters must follow the point, so "56.1"
  // is refused and not read as charge 1.
  const std::string_view t = trimmed(field);
  const std::size_t point = t.find('.');
  long long whole = 0, frac = 0;
  if (point == std::string_view::npos || t.size() - point - 1 != 2 ||
      !parse_integer(t.substr(0, point), whole) || !parse_integer(t.substr(point + 1), frac) ||
      whole < 1 || frac < 0)
    return false;
  z = static_cast<int>(whole);
  charge = static_cast<int>(frac);
  return true;
}

bool plausible_record(const std::string& rec) {
  // Comes first because the cuts below rely on the length. File columns count from 1 and offsets
  // from 0, so columns 19-24 are substr(18, 6).
  if (rec.size() < kShortest) return false;
  int z = 0, charge = 0;
  double wl = 0, e1 = 0;
  return parse_real(std::string_view(rec).substr(0, 11), wl) && wl > 0 &&
         split_code(std::string_view(rec).substr(18, 6), z, charge) &&
         parse_real(std::string_view(rec).substr(24, 12), e1);
}

}  // namespace

bool looks_like_kurucz_gfall(const TextFile& file) {
  return !file.records.empty() && plausible_record(file.records[0]);
}

LineListData read_kurucz_gfall(const TextFile& file, const GfallOptions& options) {
  LineListData data;
  data.format = LineFormat::kKuruczGfall;
  // A medium set in the options wins over the file name, which is looked at only when the option
  // is unset.
  const bool vacuum = options.medium ? *options.medium == Medium::kVacuum
                                     : file.name.find("vac") != std::string::npos;
  data.format_name = std::string("Kurucz gfall line list, ") +
                     (vacuum ? "vacuum wavelengths" : "air wavelengths above 200 nm");
  data.title = data.format_name + ": " + file.name;
  data.isotope_scaling = IsotopeScaling::kAppliedHere;
  data.isotope_source =
      "the file's own isotopic and hyperfine fractions (columns 110-115, 119-124)";
  const ff::Layout layout(kLayout);
  for (int line = 1; line <= static_cast<int>(file.records.size()); ++line) {
    const std::string& rec = record_at(file, line);
    // Blank records are passed over but still counted, so line numbers in messages match the file.
    if (trimmed(rec).empty()) continue;
    if (rec.size() < kShortest) {
      throw InputError(at_line(
          file, line,
          "a gfall record reaches at least column " + std::to_string(kShortest) +
              " (the van der Waals constant); this one ends at " + std::to_string(rec.size())));
    }
    std::vector<ff::FieldValue> v;
    try {
      // The library's own exception is translated here, so callers get an InputError with line and
      // columns for a bad field.
      v = ff::read(layout, rec);
    } catch (const ff::FieldError& e) {
      throw InputError(at_columns(file, line, e.first_column(), e.last_column(),
                                  "expected " + e.expected() + ", found \"" + e.found() + "\""));
    }
    // "1+400" is 1e400 to Fortran: beyond a double.
    for (const ff::FieldValue& f : v) {
      if (f.kind == 'f' && !std::isfinite(f.real)) {
        throw InputError(at_columns(file, line, f.first_column, f.first_column + f.width - 1,
                                    "the number \"" +
                                        std::string(trimmed(std::string_view(rec).substr(
                                            static_cast<std::size_t>(f.first_column - 1),
                                            static_cast<std::size_t>(f.width)))) +
                                        "\" is out of range"));
      }
    }
    int z = 0, charge = 0;
    if (!split_code(std::string_view(rec).substr(18, 6), z, charge)) {
      throw InputError(at_columns(file, line, 19, 24,
                                  "expected a species code Z.cc (e.g. 56.01), "
                                  "found \"" +
                                      rec.substr(18, 6) + "\""));
    }
    const std::string code(trimmed(std::string_view(rec).substr(18, 6)));
    // Must come before the element check, which would refuse the whole file over a molecule's code
    // such as 607.00.
    if (z >= 100) {
      count_skipped(data, code, "molecule");
      continue;
    }
    if (element_symbol(z).empty() || charge > z) {
      throw InputError(at_columns(file, line, 19, 24,
                                  "no element Z = " + std::to_string(z) + " with charge " +
                                      std::to_string(charge) + " (code \"" + code + "\")"));
    }
    const double nm = v[kWave].real;
    // The negated test catches NaN. The product is tested too because a finite value close to the
    // largest double would overflow when converted to Angstrom.
    if (!(nm > 0) || !std::isfinite(nm * 10)) {
      throw InputError(
          at_columns(file, line, 1, 11,
                     "the wavelength must be positive, found \"" + rec.substr(0, 11) + "\""));
    }
    AtomicLine l;
    l.species = code;
    l.source_line = line;
    l.z = z;
    l.charge = charge;
    l.wavelength_as_read = nm;
    const double angstrom = nm * 10;
    // Air wavelengths only above 200 nm; vacuum below, and everywhere in
    // "gfallvac" files.
    l.medium_as_read = vacuum || nm <= 200 ? Medium::kVacuum : Medium::kAir;
    // 500 nm in an air file stays 5000 A; in a vacuum file, 5000 A goes through vacuum_to_air.
    // Exactly 200 nm counts as vacuum.
    l.wavelength = l.medium_as_read == Medium::kVacuum ? vacuum_to_air(angstrom) : angstrom;
    // Predicted levels carry a negative energy.
    const double e1 = std::fabs(v[kE1].real), e2 = std::fabs(v[kE2].real);
    // Decided on magnitudes, after the sign is dropped: energies of -20000 and 15000 make the
    // second level the lower one, with e_low = 1.860 eV and e_up = 2.480 eV. The J values must
    // swap together with the energies; on a tie the file's order stands.
    const bool first_lower = e1 <= e2;
    l.e_low = (first_lower ? e1 : e2) * kEvPerWavenumber;
    l.e_up = (first_lower ? e2 : e1) * kEvPerWavenumber;
    l.j_low = first_lower ? v[kJ1].real : v[kJ2].real;
    l.j_up = first_lower ? v[kJ2].real : v[kJ1].real;
    // The first isotope column wins and the second is used only when the first is 0; if both are
    // 0, the line belongs to the natural mixture.
    l.isotope = static_cast<int>(v[kIso1].integer != 0 ? v[kIso1].integer : v[kIso2].integer);
    // Adding logarithms multiplies the fractions: -0.301 and -1.000 give -1.301, which turns a log
    // gf of -0.500 into -1.801. The sum is stored so that the file's own value can be recovered.
    l.log_isotope_fraction = v[kHfsFraction].real + v[kIsoFraction].real;
    l.log_gf = v[kLogGf].real + l.log_isotope_fraction;
    // In the three damping columns 0.00 means no value, so the kind stays kNone and the number
    // stays absent.
    if (v[kRad].real != 0) l.radiative = {RadiativeKind::kLogGamma, v[kRad].real};
    if (v[kStark].real != 0) l.stark = {StarkKind::kLogGammaPerElectron, v[kStark].real};
    if (v[kVdw].real != 0) {
      l.vdw.kind = VdwKind::kLogGammaPerHydrogen;
      l.vdw.value = v[kVdw].real;
    }
    data.lines.push_back(std::move(l));
  }
  warn_about_skipped(data);
  return data;
}

}  // namespace lte
