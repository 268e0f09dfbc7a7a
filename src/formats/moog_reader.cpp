#include "formats/moog_reader.h"

#include <cmath>

#include "core/air_to_vacuum.h"
#include "core/errors.h"
#include "fixedformat/fixed_format.h"
#include "formats/element_symbols.h"
#include "formats/record_fields.h"

namespace lte {

namespace {

constexpr double kEvPerWavenumber = 1.239842e-4;  // h c, eV cm
constexpr double kWavenumberEnergyFrom = 50;      // MOOG: any E_low above this means cm^-1
constexpr int kFieldWidth = 10;
constexpr int kFields = 7;

struct MoogSpecies {
  int z = 0;  // 0 for a molecule
  int charge = 0;
  int isotope = 0;
  std::string molecule;  // formula of a molecule ("CN")
};

// The species of a code written as text ("26.1", "56.1137", "607.01214").
// False when the text is no species code.
bool parse_species(std::string_view text, MoogSpecies& out) {
  text = trimmed(text);
  const std::size_t point = text.find('.');
  if (point == std::string_view::npos || point == 0 || point > 4) return false;
  long long whole = 0;
  if (!parse_integer(text.substr(0, point), whole) || whole < 1) return false;
  const std::string_view fraction = text.substr(point + 1);
  for (char c : fraction) {
    if (c < '0' || c > '9') return false;
  }
  if (whole > 100) {
    // A molecule: the atomic numbers of its atoms in pairs of digits, ascending.
    out.molecule = molecule_formula(whole);
    return !out.molecule.empty();
  }
  out.z = static_cast<int>(whole);
  if (element_symbol(out.z).empty()) return false;
  out.charge = fraction.empty() ? 0 : fraction[0] - '0';
  if (fraction.size() > 1) {
    // Three digits of mass number follow the stage digit; fewer are padded
    // with zeros on the right, as they are digits of a decimal fraction.
    std::string mass(fraction.substr(1, 3));
    while (mass.size() < 3) mass += '0';
    out.isotope = std::stoi(mass);
    for (char c : fraction.substr(std::min<std::size_t>(fraction.size(), 4))) {
      if (c != '0') return false;
    }
  }
  return true;
}

// The damping column as MOOG's default damping option reads it, decided on
// the logarithm (a negative value x stands for 10^x, which may underflow).
VdwDamping moog_vdw(double x) {
  VdwDamping v;
  if (x == 0) return v;
  const double log_value = x < 0 ? x : std::log10(x);
  if (log_value < -15) {
    v.kind = VdwKind::kLogC6;
    v.value = log_value;
  } else if (log_value < -4) {
    v.kind = VdwKind::kLogGammaPerHydrogen;
    v.value = log_value;
  } else {
    // A factor on C_6; the width goes as C_6^0.4.
    v.kind = VdwKind::kUnsoldFactor;
    v.value = std::pow(10.0, 0.4 * log_value);
  }
  return v;
}

// Whether every blank-separated field of the record lies inside one of the
// seven 10-column fields (or beyond column 70, a comment).
bool fits_columns(const std::string& rec) {
  for (const Field& f : split_fields(rec, ' ')) {
    if (f.first_column > kFields * kFieldWidth) break;
    if ((f.first_column - 1) / kFieldWidth != (f.last_column - 1) / kFieldWidth) return false;
  }
  return true;
}

}  // namespace

bool looks_like_moog(const TextFile& file) {
  const int line = first_nonblank_record(file, 2);  // the first record after the title
  if (line == 0) return false;
  const std::vector<Field> f = split_fields(record_at(file, line), ' ');
  double wl = 0, value = 0;
  MoogSpecies sp;
  for (const Field& field : f) {
    if (field.quoted) return false;  // quoted text belongs to other layouts
  }
  return f.size() >= 4 && parse_real(f[0].text, wl) && wl != 0 && parse_species(f[1].text, sp) &&
         sp.charge <= 2 && parse_real(f[2].text, value) && parse_real(f[3].text, value);
}

LineListData read_moog(const TextFile& file, const MoogOptions& options) {
  LineListData data;
  data.format = LineFormat::kMoog;
  if (file.records.empty()) throw InputError(file.name + ": the file is empty (no title line)");
  data.title = std::string(trimmed(file.records[0]));
  const int nrec = static_cast<int>(file.records.size());
  const int first = first_nonblank_record(file, 2);
  MoogLayout layout = options.layout;
  if (layout == MoogLayout::kDetect) {
    layout = first != 0 && !fits_columns(record_at(file, first)) ? MoogLayout::kFree
                                                                 : MoogLayout::kFormatted;
  }
  data.format_name = layout == MoogLayout::kFree ? "MOOG line list, free format"
                                                 : "MOOG line list, formatted (7e10.3)";
  data.isotope_scaling = IsotopeScaling::kNotStated;
  int negative_wavelengths = 0;
  bool wavenumbers = false;
  for (int line = 2; line <= nrec; ++line) {
    const std::string& rec = record_at(file, line);
    if (trimmed(rec).empty()) continue;  // MOOG reads past blank lines
    // Field k: its text and columns, by the layout.
    std::vector<Field> fields;
    if (layout == MoogLayout::kFree) {
      fields = split_fields(rec, ' ');
      if (fields.size() < 4 || fields.size() > static_cast<std::size_t>(kFields)) {
        throw InputError(at_line(file, line,
                                 "expected 4 to 7 numbers (wavelength, species, "
                                 "energy, log gf, damping, D0, EW), found " +
                                     std::to_string(fields.size()) + " fields"));
      }
    } else {
      const std::string_view r(rec);
      for (int k = 0; k < kFields; ++k) {
        const std::size_t from = static_cast<std::size_t>(k * kFieldWidth);
        Field f;
        f.text = from < r.size() ? r.substr(from, kFieldWidth) : std::string_view();
        f.first_column = k * kFieldWidth + 1;
        f.last_column = (k + 1) * kFieldWidth;
        fields.push_back(f);
      }
    }
    auto number = [&](std::size_t k, const char* what) -> double {
      if (k >= fields.size()) return 0;
      const Field& f = fields[k];
      if (layout == MoogLayout::kFree) return real_field(file, line, f, what);
      double v = 0;
      try {
        v = ff::read_f(f.text, 3, f.first_column);  // e10.3, blanks as zero
      } catch (const ff::FieldError& e) {
        throw InputError(at_columns(
            file, line, e.first_column(), e.last_column(),
            "expected " + std::string(what) + " (e10.3), found \"" + std::string(f.text) + "\""));
      }
      // "1+400" is 1e400 to Fortran: beyond a double.
      if (!std::isfinite(v)) {
        throw InputError(at_columns(
            file, line, f.first_column, f.last_column,
            std::string(what) + " \"" + std::string(trimmed(f.text)) + "\" is out of range"));
      }
      return v;
    };
    MoogSpecies sp;
    if (!parse_species(fields[1].text, sp)) {
      throw InputError(
          at_columns(file, line, fields[1].first_column, fields[1].last_column,
                     "expected a species code Z.i (e.g. 26.0, 56.1137, 607.0), found \"" +
                         std::string(trimmed(fields[1].text)) + "\""));
    }
    double wl = number(0, "a wavelength");
    const double e_low = number(2, "the lower-level energy");
    const double log_gf = number(3, "log gf");
    const double damping = number(4, "a damping parameter");
    number(5, "a dissociation energy");
    number(6, "an equivalent width");
    if (wl == 0) {
      throw InputError(at_columns(file, line, fields[0].first_column, fields[0].last_column,
                                  "the wavelength must not be zero"));
    }
    if (!sp.molecule.empty()) {
      count_skipped(data, sp.molecule, "molecule");
      continue;
    }
    if (sp.charge > sp.z) {
      throw InputError(at_columns(file, line, fields[1].first_column, fields[1].last_column,
                                  std::string(element_symbol(sp.z)) + " has no stage " +
                                      std::to_string(sp.charge) + " (species \"" +
                                      std::string(trimmed(fields[1].text)) + "\")"));
    }
    if (wl < 0) {  // a blend member for MOOG's blends driver
      ++negative_wavelengths;
      wl = -wl;
    }
    AtomicLine l;
    l.species = std::string(trimmed(fields[1].text));
    l.source_line = line;
    l.z = sp.z;
    l.charge = sp.charge;
    l.isotope = sp.isotope;
    l.wavelength_as_read = wl;
    l.medium_as_read = options.medium;
    l.wavelength = options.medium == Medium::kVacuum ? vacuum_to_air(wl) : wl;
    if (!std::isfinite(l.wavelength)) {
      throw InputError(at_columns(file, line, fields[0].first_column, fields[0].last_column,
                                  "the wavelength is out of range"));
    }
    l.e_low = e_low;
    l.log_gf = log_gf;
    l.vdw = moog_vdw(damping);
    if (e_low > kWavenumberEnergyFrom) wavenumbers = true;
    data.lines.push_back(std::move(l));
  }
  if (wavenumbers) {
    for (AtomicLine& l : data.lines) l.e_low *= kEvPerWavenumber;
    data.warnings.push_back("an energy above 50: all energies read as cm^-1 (as MOOG reads them)");
  }
  if (negative_wavelengths > 0) {
    data.warnings.push_back(std::to_string(negative_wavelengths) +
                            " negative wavelength(s) (blend members) read as positive");
  }
  data.warnings.push_back(
      "a MOOG list does not state whether log gf includes isotopic fractions; "
      "log gf is taken as given");
  warn_about_skipped(data);
  return data;
}

}  // namespace lte
