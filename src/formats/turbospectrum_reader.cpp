/*
 * Reads line lists made of blocks: a species header, a name line, then as many data lines as the
 * header announces. parse_header recognises the header and is used again inside a block, to notice
 * a block that ends too early. Atomic lines are checked and converted into AtomicLine entries,
 * while molecular lines are parsed for errors and then counted as skipped. Malformed input stops
 * the read with an InputError that names the line.
 */
#include "formats/turbospectrum_reader.h"

#include <cmath>

#include "core/air_to_vacuum.h"
#include "core/errors.h"
#include "formats/element_symbols.h"
#include "formats/record_fields.h"

namespace lte {

namespace {

// Either z or molecule identifies the species: a molecule leaves z and isotope at 0, an atom
// leaves molecule empty.
struct SpeciesHeader {
  int z = 0;  // 0 for a molecule
  int isotope = 0;
  std::string molecule;  // formula of a molecule
  long long stage = 0;   // 1 neutral
  long long count = 0;
  std::string code;  // as written
};

// Whether the record is a species header; fills h if so.
bool parse_header(const std::string& rec, SpeciesHeader& h) {
  const std::vector<Field> f = split_fields(rec, ' ');
  // The quoted first field sets a header apart from a data line, which starts with bare numbers.
  if (f.size() < 3 || !f[0].quoted || f[1].quoted || f[2].quoted) return false;
  const std::string_view code = trimmed(f[0].text);
  const std::size_t point = code.find('.');
  long long whole = 0;
  if (point == std::string_view::npos || !parse_integer(code.substr(0, point), whole) || whole < 1)
    return false;
  const std::string_view fraction = code.substr(point + 1);
  for (char c : fraction) {
    if (c < '0' || c > '9') return false;
  }
  if (!parse_integer(f[1].text, h.stage) || !parse_integer(f[2].text, h.count)) return false;
  h.code = std::string(code);
  // Codes up to 100 are tried as an atomic number, larger ones as a molecule.
  if (whole > 100) {
    // A molecule: atomic numbers in pairs of digits.
    h.molecule = molecule_formula(whole);
    return !h.molecule.empty();
  }
  h.z = static_cast<int>(whole);
  if (element_symbol(h.z).empty()) return false;
  // The fraction holds the mass number in three digits: "56.137" gives 137 and "26.000" gives 0.
  // Shorter fractions are padded on the right, so "26." also gives 0.
  std::string mass(fraction.substr(0, 3));
  while (mass.size() < 3) mass += '0';
  h.isotope = std::stoi(mass);
  // Digits beyond the third must be zeros, or the code is refused.
  for (char c : fraction.substr(std::min<std::size_t>(fraction.size(), 3))) {
    if (c != '0') return false;
  }
  return true;
}

}  // namespace

bool looks_like_turbospectrum(const TextFile& file) {
  const int line = first_nonblank_record(file);
  if (line == 0) return false;
  SpeciesHeader h;
  if (parse_header(record_at(file, line), h)) return true;
  // A list that lost its header still shows the layout: a quoted name line,
  // then lines of six or seven numbers followed by quoted fields.
  const std::vector<Field> name = split_fields(record_at(file, line), ' ');
  // The name line must stand alone, and a record must follow it before record_at may be called.
  if (name.size() != 1 || !name[0].quoted || line + 1 > static_cast<int>(file.records.size()))
    return false;
  const std::vector<Field> f = split_fields(record_at(file, line + 1), ' ');
  std::size_t numbers = 0;
  double v = 0;
  while (numbers < f.size() && !f[numbers].quoted && parse_real(f[numbers].text, v)) ++numbers;
  return (numbers == 6 || numbers == 7) && numbers < f.size() && f[numbers].quoted;
}

LineListData read_turbospectrum(const TextFile& file, Medium medium) {
  LineListData data;
  data.format = LineFormat::kTurbospectrum;
  data.format_name = "Turbospectrum line list";
  data.title = data.format_name + ": " + file.name;
  data.isotope_scaling = IsotopeScaling::kNotStated;
  const int nrec = static_cast<int>(file.records.size());
  int line = 1;
  while (line <= nrec) {
    const std::string& rec = record_at(file, line);
    if (trimmed(rec).empty()) {
      ++line;
      continue;
    }
    SpeciesHeader h;
    // Each block must start here with a header. A block holding more data lines than announced
    // also ends up here, as its first surplus line is taken for a header.
    if (!parse_header(rec, h)) {
      throw InputError(at_line(file, line,
                               "expected a species header ('Z.iso' stage count, e.g. "
                               "'  26.000  '  1  12), found \"" +
                                   std::string(trimmed(rec)) + "\""));
    }
    const int header_line = line;
    // Stage is charge + 1, so an atom can go up to z + 1, the bare nucleus: 27 for iron. Molecules
    // are accepted as neutral or singly ionised.
    const int max_stage = h.molecule.empty() ? h.z + 1 : 2;
    if (h.stage < 1 || h.stage > max_stage || h.count < 0) {
      throw InputError(at_line(file, line,
                               "the species header " + h.code + " gives stage " +
                                   std::to_string(h.stage) + " and " + std::to_string(h.count) +
                                   " lines; expected a stage of 1 (neutral) to " +
                                   std::to_string(max_stage) + " and a count of 0 or more"));
    }
    if (line + 1 > nrec) {
      throw InputError(at_line(file, line,
                               "the file ends after the species header; its name line "
                               "was expected"));
    }
    // The name line is taken as it stands; its quotes are removed later, when a line's species is
    // set.
    const std::string name(trimmed(record_at(file, line + 1)));
    line += 2;
    // line moves along with n, so after the loop it points to the record following the block.
    for (long long n = 1; n <= h.count; ++n, ++line) {
      // Builds the error for the caller to throw. It is located at the header, where the wrong
      // count stands, and not at the record that exposed it.
      auto short_of = [&](const std::string& why) {
        return InputError(at_line(file, header_line,
                                  "the species header " + h.code + " announces " +
                                      std::to_string(h.count) + " lines, but " + why));
      };
      if (line > nrec) throw short_of("the file ends after " + std::to_string(n - 1));
      const std::string& r = record_at(file, line);
      SpeciesHeader next;
      // Tested before the numbers are read, so that a block cut short is reported as a wrong count
      // and not as a bad data line.
      if (parse_header(r, next)) {
        throw short_of("the next species header follows at line " + std::to_string(line) +
                       " after " + std::to_string(n - 1));
      }
      const std::vector<Field> f = split_fields(r, ' ');
      std::size_t numbers = 0;
      while (numbers < f.size() && !f[numbers].quoted) ++numbers;
      // This check also guards the indexing below: f[0] to f[5] exist from here on, and f[6] when
      // numbers is 7.
      if (numbers != 6 && numbers != 7) {
        throw InputError(at_line(file, line,
                                 "expected 6 or 7 numbers (wavelength, E_low, log gf, "
                                 "fdamp, g_up, Gamma_rad[, Gamma_Stark]) before the "
                                 "quoted fields, found " +
                                     std::to_string(numbers)));
      }
      auto real = [&](std::size_t k, const char* what) {
        return real_field(file, line, f[k], what);
      };
      const double wl = real(0, "a wavelength");
      const double e_low = real(1, "the lower-level energy (eV)");
      const double log_gf = real(2, "log gf");
      const double fdamp = real(3, "the van der Waals parameter fdamp");
      const double g_up = real(4, "the upper level's statistical weight");
      const double gamma_rad = real(5, "the radiative damping constant (s^-1)");
      // A missing seventh number is treated like a written 0: no Stark value is stored.
      const double stark = numbers == 7 ? real(6, "log10 of the Stark damping constant") : 0.0;
      // The numbers have been parsed by now, so a malformed molecular line still raises an error;
      // the range checks below apply to atoms.
      if (!h.molecule.empty()) continue;  // counted below, once per line
      if (!(wl > 0)) {
        throw InputError(at_columns(
            file, line, f[0].first_column, f[0].last_column,
            "the wavelength must be positive, found \"" + std::string(f[0].text) + "\""));
      }
      if (gamma_rad < 0) {
        throw InputError(at_columns(file, line, f[5].first_column, f[5].last_column,
                                    "the radiative damping constant is linear (s^-1) and must "
                                    "not be negative, found \"" +
                                        std::string(f[5].text) + "\""));
      }
      if (stark > 0) {
        throw InputError(at_columns(file, line, f[6].first_column, f[6].last_column,
                                    "expected log10 of the Stark damping constant (negative) or "
                                    "0, found \"" +
                                        std::string(f[6].text) + "\""));
      }
      AtomicLine l;
      // Strips the quotes, so "'Fe I '" becomes "Fe I". The size test keeps a single quote
      // character from counting as both the opening and the closing one.
      l.species = name.size() >= 2 && name.front() == '\'' && name.back() == '\''
                      ? std::string(trimmed(std::string_view(name).substr(1, name.size() - 2)))
                      : name;
      l.source_line = line;
      l.z = h.z;
      // The file counts stages from 1 for neutral, the charge from 0.
      l.charge = static_cast<int>(h.stage - 1);
      l.isotope = h.isotope;
      l.wavelength_as_read = wl;
      l.medium_as_read = medium;
      // wavelength is kept in air whatever the input medium; the value as read stays in
      // wavelength_as_read.
      l.wavelength = medium == Medium::kVacuum ? vacuum_to_air(wl) : wl;
      l.e_low = e_low;
      l.log_gf = log_gf;
      // From g = 2J + 1: a weight of 9 gives J = 4. A weight of 0 or less leaves j_up at its
      // default.
      if (g_up > 0) l.j_up = (g_up - 1) / 2;
      // The file gives this constant linearly and the record keeps its logarithm, so 1e8 is stored
      // as 8. Zero has no logarithm and leaves radiative unset.
      if (gamma_rad > 0) l.radiative = {RadiativeKind::kLogGamma, std::log10(gamma_rad)};
      if (stark < 0) l.stark = {StarkKind::kLogGammaPerElectron, stark};
      l.vdw = vdw_from_packed(fdamp);
      data.lines.push_back(std::move(l));
    }
    if (!h.molecule.empty()) {
      // Runs once per announced line. All of them were found in the file by this point, so a wrong
      // count cannot inflate the tally.
      for (long long n = 0; n < h.count; ++n) count_skipped(data, h.molecule, "molecule");
    }
  }
  // Reached without lines by a file that is empty or blank, since other text without a header
  // fails in the loop. A header with a count of 0 is accepted and gives an empty list.
  if (data.lines.empty() && data.skipped.empty() && first_nonblank_record(file) == 0) {
    throw InputError(file.name + ": the file holds no species header");
  }
  // Comes after the last block, when the tally of skipped molecules is complete.
  warn_about_skipped(data);
  return data;
}

}  // namespace lte
