/*
 * Turns the text of a VALD3 extract into a LineListData. The column-label row is found first; it
 * fixes the units, the medium and the table of field positions by which each record is read. A
 * loop then walks the records in file order, advancing one or four text lines at a time, and stops
 * at the first line that opens no record. The statement on isotopic scaling is looked for once the
 * end of the records is known, so log gf corrections for lines tagged with one isotope come last.
 * Detection and reading share the same label search, and malformed input ends in an InputError.
 */
#include "formats/vald_reader.h"

#include <cmath>
#include <optional>

#include "core/air_to_vacuum.h"
#include "core/errors.h"
#include "formats/element_symbols.h"
#include "formats/isotope_table.h"
#include "formats/record_fields.h"
#include "formats/species_names.h"

namespace lte {

namespace {

constexpr double kEvPerWavenumber = 1.239842e-4;  // h c, eV cm (REFERENCES: VALD energy units)
constexpr int kHeaderSearch = 60;                 // the labels stand within the first lines

enum class WaveUnit { kAngstrom, kNanometre, kWavenumber };

// What the label row settles for the whole file. Every record is read with this one layout, so
// units and medium cannot change between records.
struct ValdLayout {
  int label_line = 0;  // 1-based
  bool long_format = false;
  bool stellar = false;
  Medium medium = Medium::kAir;
  WaveUnit wave_unit = WaveUnit::kAngstrom;
  bool energy_in_wavenumbers = false;
};

// Positions of the fields of the first record line, by layout.
struct Columns {
  // Positions count from 0, with the species as field 0; -1 marks a quantity this layout does not
  // carry on its first line.
  int count;  // fields in the record (a trailing empty one after a comma aside)
  int wavelength, log_gf, e_low, e_up, j_low, j_up, lande, rad, stark, waals, refs;
};

constexpr Columns kShortAll{9, 1, 3, 2, -1, -1, -1, 7, 4, 5, 6, 8};
// Field 3, between the energy and log gf, is not read. It is why log gf and what follows sit one
// place further on than in kShortAll.
constexpr Columns kShortStellar{11, 1, 4, 2, -1, -1, -1, 8, 5, 6, 7, 10};
constexpr Columns kLongAll{13, 1, 2, 3, 5, 4, 6, 9, 10, 11, 12, -1};
// Same positions as kLongAll with one extra field at the end, so only the count differs. A long
// record has its references on its fourth line, hence refs is -1.
constexpr Columns kLongStellar{14, 1, 2, 3, 5, 4, 6, 9, 10, 11, 12, -1};

// The unit in parentheses after a label, e.g. "A" after "WL_air(".
std::string unit_after(const std::string& rec, std::size_t at) {
  // A missing parenthesis gives an empty string, which the caller then refuses as an unknown unit.
  // When '(' is absent, the second search starts at npos and finds nothing either.
  const std::size_t open = rec.find('(', at);
  const std::size_t close = rec.find(')', open);
  if (open == std::string::npos || close == std::string::npos) return "";
  return rec.substr(open + 1, close - open - 1);
}

// A row that starts like the labels but names neither wavelength column is passed over and the
// search goes on. Once a wavelength column is found, an unknown unit or a missing energy column
// throws instead, because guessing would give wrong numbers without notice.
std::optional<ValdLayout> find_layout(const TextFile& file) {
  const int n = std::min(static_cast<int>(file.records.size()), kHeaderSearch);
  for (int line = 1; line <= n; ++line) {
    const std::string& rec = record_at(file, line);
    const std::string_view t = trimmed(rec);
    const bool all = t.substr(0, 7) == "Elm Ion";
    const bool stellar = t.substr(0, 8) == "Spec Ion";
    if (!all && !stellar) continue;
    std::size_t wl = rec.find("WL_air(");
    ValdLayout layout;
    layout.label_line = line;
    layout.stellar = stellar;
    layout.medium = Medium::kAir;
    if (wl == std::string::npos) {
      wl = rec.find("WL_vac(");
      layout.medium = Medium::kVacuum;
    }
    if (wl == std::string::npos) continue;
    const std::string wave_unit = unit_after(rec, wl);
    if (wave_unit == "A") {
      layout.wave_unit = WaveUnit::kAngstrom;
    } else if (wave_unit == "nm") {
      layout.wave_unit = WaveUnit::kNanometre;
    } else if (wave_unit == "cm^-1") {
      layout.wave_unit = WaveUnit::kWavenumber;
    } else {
      throw InputError(at_line(file, line,
                               "the wavelength unit \"" + wave_unit +
                                   "\" of the VALD column labels is not A, nm or cm^-1"));
    }
    // Only the long format has an upper-level energy column, so its label tells the formats apart.
    // This must be settled before the next search, since the lower-level energy is labelled
    // differently in each.
    layout.long_format = rec.find("E_up(") != std::string::npos;
    std::size_t e = rec.find(layout.long_format ? "E_low(" : "Excit(");
    if (e == std::string::npos) {
      throw InputError(at_line(file, line,
                               "the VALD column labels name no lower-level energy ("
                               "\"Excit(\" or \"E_low(\")"));
    }
    const std::string energy_unit = unit_after(rec, e);
    if (energy_unit != "eV" && energy_unit != "cm^-1") {
      throw InputError(at_line(
          file, line,
          "the energy unit \"" + energy_unit + "\" of the VALD column labels is not eV or cm^-1"));
    }
    layout.energy_in_wavenumbers = energy_unit == "cm^-1";
    // kShortStellar counts on a column between the energy and log gf. Without it log gf and the
    // damping constants would each be read one field off.
    if (layout.stellar && !layout.long_format && rec.find("Vmic") == std::string::npos) {
      throw InputError(
          at_line(file, line, "a short VALD \"extract stellar\" needs the column Vmic"));
    }
    return layout;
  }
  return std::nullopt;
}

// "Fe 1" -> name "Fe", stage 1; false when the text is no species name.
bool split_species(std::string_view text, std::string_view& name, long long& stage) {
  text = trimmed(text);
  const std::size_t blank = text.find(' ');
  if (blank == std::string_view::npos || blank == 0) return false;
  name = text.substr(0, blank);
  if (!(name[0] >= 'A' && name[0] <= 'Z')) return false;
  // Digits are allowed so that molecule names such as "H2" pass here; whether a name is an element
  // or a molecule is decided later in read_vald.
  for (char c : name) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return parse_integer(text.substr(blank + 1), stage);
}

// Whether a record opens a line: a species name as the first field.
bool starts_record(const std::string& rec) {
  const std::size_t comma = rec.find(',');
  if (comma == std::string::npos) return false;
  std::string_view first = trimmed(std::string_view(rec).substr(0, comma));
  // The size check keeps a lone quote from counting as both the opening and the closing one.
  if (first.size() >= 2 && first.front() == '\'' && first.back() == '\'') {
    first = first.substr(1, first.size() - 2);
  }
  std::string_view name;
  long long stage = 0;
  return split_species(first, name, stage);
}

double to_angstrom(double value, WaveUnit unit) {
  switch (unit) {
    case WaveUnit::kAngstrom:
      return value;
    case WaveUnit::kNanometre:
      return value * 10;
    case WaveUnit::kWavenumber:
      // A wavenumber is inverse: 20000 cm^-1 gives 1e8 / 20000 = 5000 A, the same as 500 nm. A
      // tiny value can overflow to infinity, which read_vald tests for after the conversion.
      return 1e8 / value;
  }
  return value;
}

// What the text after the records says about isotopic scaling (the footnote
// of the "log gf*" label), or, failing that, the request header.
IsotopeScaling scaling_stated(const TextFile& file, int after) {
  // The first matching sentence from the end of the records onwards wins, and the lines before it
  // are consulted only if there is none. The header settings must begin in the first column to
  // match.
  for (int line = after; line <= static_cast<int>(file.records.size()); ++line) {
    const std::string& rec = record_at(file, line);
    if (rec.find("oscillator strengths were NOT scaled") != std::string::npos)
      return IsotopeScaling::kNotScaled;
    if (rec.find("oscillator strengths were scaled") != std::string::npos)
      return IsotopeScaling::kBySource;
  }
  for (int line = 1; line < after && line <= static_cast<int>(file.records.size()); ++line) {
    const std::string& rec = record_at(file, line);
    if (rec.rfind("# isotopic scaling on", 0) == 0) return IsotopeScaling::kBySource;
    if (rec.rfind("# isotopic scaling off", 0) == 0) return IsotopeScaling::kNotScaled;
  }
  return IsotopeScaling::kNotStated;
}

}  // namespace

bool looks_like_vald(const TextFile& file) {
  try {
    return find_layout(file).has_value();
  } catch (const InputError&) {
    return true;  // VALD labels with units this reader refuses: it is VALD all the same
  }
}

LineListData read_vald(const TextFile& file) {
  const std::optional<ValdLayout> found = find_layout(file);
  if (!found) {
    throw InputError(file.name +
                     ": no VALD column labels (a line starting \"Elm Ion\" or "
                     "\"Spec Ion\" with \"WL_air(\" or \"WL_vac(\") in the first " +
                     std::to_string(kHeaderSearch) + " lines");
  }
  const ValdLayout& layout = *found;
  const Columns& col = layout.long_format ? (layout.stellar ? kLongStellar : kLongAll)
                                          : (layout.stellar ? kShortStellar : kShortAll);
  LineListData data;
  data.format = LineFormat::kVald;
  data.format_name = std::string("VALD3 extract ") + (layout.stellar ? "stellar" : "all") +
                     (layout.long_format ? ", long format" : ", short format") + ", " +
                     medium_name(layout.medium) + " wavelengths";
  data.title = data.format_name + ": " + file.name;
  for (int line = 1; line < layout.label_line; ++line) {
    const std::string_view t = trimmed(record_at(file, line));
    if (t.rfind("WARNING:", 0) == 0) data.warnings.push_back("VALD says: " + std::string(t));
  }

  const int nrec = static_cast<int>(file.records.size());
  // From here on, line is the next text line to read. After the loop it is the line that ended the
  // records, or nrec + 1 if they ran to the end of the file.
  int line = layout.label_line + 1;
  struct Tagged {
    std::size_t index;
    IsotopeTag tag;
  };
  std::vector<Tagged> tagged;  // atomic lines whose reference names an isotope
  while (line <= nrec) {
    const std::string& rec = record_at(file, line);
    if (!rec.empty() && rec[0] == '#') {  // comments may stand between records
      ++line;
      continue;
    }
    if (!starts_record(rec)) break;
    const int first_line = line;
    std::vector<Field> f = split_fields(rec, ',');
    // A comma at the end of a record yields one empty extra field. It is dropped only when the
    // count is exactly one too many, so a surplus field with content is still an error.
    if (static_cast<int>(f.size()) == col.count + 1 && trimmed(f.back().text).empty()) f.pop_back();
    if (static_cast<int>(f.size()) != col.count) {
      throw InputError(
          at_line(file, line,
                  "expected " + std::to_string(col.count) + " comma-separated fields of a VALD " +
                      (layout.long_format ? "long" : "short") + (layout.stellar ? " stellar" : "") +
                      " record, found " + std::to_string(f.size())));
    }
    std::string_view name;
    long long stage = 0;
    // The result is not tested because starts_record has already accepted this record's first
    // field.
    split_species(f[0].text, name, stage);
    const std::string species = std::string(trimmed(f[0].text));
    std::string_view refs;
    if (layout.long_format) {
      // The record takes lines line to line + 3: in a file of 100 lines one starting at 97 just
      // fits, and one at 98 is cut short.
      if (line + 3 > nrec) {
        throw InputError(at_line(file, line,
                                 "the file ends inside the VALD long record of " + species +
                                     " (4 lines: line, lower level, upper "
                                     "level, references)"));
      }
      std::string_view r = trimmed(record_at(file, line + 3));
      if (r.size() >= 2 && r.front() == '\'' && r.back() == '\'') r = r.substr(1, r.size() - 2);
      refs = r;
      // The position moves on before the species is checked, so the continue for a molecule goes
      // straight to the next record. Messages from here on must therefore use first_line.
      line += 4;
    } else {
      refs = f[static_cast<std::size_t>(col.refs)].text;
      line += 1;
    }

    const int z = symbol_number(name);
    if (z == 0) {
      // A name that is no element must contain at least two atoms to be skipped as a molecule;
      // anything else is reported as an error, not dropped.
      if (formula_atoms(name).size() < 2) {
        throw InputError(at_columns(file, first_line, f[0].first_column, f[0].last_column,
                                    "expected a species (an element or molecule and its stage), "
                                    "found \"" +
                                        species + "\""));
      }
      count_skipped(data, std::string(name), "molecule");
      continue;
    }
    // The upper bound is the bare nucleus: for Fe, z = 26, stages 1 to 27 pass. The charge stored
    // below is one less, so "Fe 2" has charge 1.
    if (stage < 1 || stage > z + 1) {
      throw InputError(at_columns(file, first_line, f[0].first_column, f[0].last_column,
                                  "the stage of " + std::string(name) + " must be 1 (neutral) to " +
                                      std::to_string(z + 1) + ", found \"" + species + "\""));
    }
    auto real = [&](int k, const char* what) {
      return real_field(file, first_line, f[static_cast<std::size_t>(k)], what);
    };
    AtomicLine l;
    l.species = species;
    l.source_line = first_line;
    l.z = z;
    l.charge = static_cast<int>(stage - 1);
    l.wavelength_as_read = real(col.wavelength, "a wavelength");
    l.medium_as_read = layout.medium;
    // Written as a negated comparison so that NaN is refused too.
    if (!(l.wavelength_as_read > 0)) {
      const Field& w = f[static_cast<std::size_t>(col.wavelength)];
      throw InputError(
          at_columns(file, first_line, w.first_column, w.last_column,
                     "the wavelength must be positive, found \"" + std::string(w.text) + "\""));
    }
    const double angstrom = to_angstrom(l.wavelength_as_read, layout.wave_unit);
    if (!std::isfinite(angstrom) || !(angstrom > 0)) {
      const Field& w = f[static_cast<std::size_t>(col.wavelength)];
      throw InputError(
          at_columns(file, first_line, w.first_column, w.last_column,
                     "the wavelength is out of range, found \"" + std::string(w.text) + "\""));
    }
    // The stored wavelength is in air angstroms whichever medium the labels name; medium_as_read
    // keeps what the file used.
    l.wavelength = layout.medium == Medium::kVacuum ? vacuum_to_air(angstrom) : angstrom;
    // VALD gives air wavelengths only above 2000 A.
    if (angstrom <= kAirFrom) l.medium_as_read = Medium::kVacuum;
    // Energies are stored in eV: 20000 cm^-1 becomes 20000 * 1.239842e-4 = 2.479684 eV.
    const double energy_unit = layout.energy_in_wavenumbers ? kEvPerWavenumber : 1.0;
    l.e_low = real(col.e_low, "the lower-level energy") * energy_unit;
    // In the short format these three positions are -1, and the members keep their default values.
    if (col.e_up >= 0) l.e_up = real(col.e_up, "the upper-level energy") * energy_unit;
    if (col.j_low >= 0) l.j_low = real(col.j_low, "J of the lower level");
    if (col.j_up >= 0) l.j_up = real(col.j_up, "J of the upper level");
    l.log_gf = real(col.log_gf, "log gf");
    const double lande = real(col.lande, "a Lande factor");
    if (lande != 99.0) l.lande = lande;  // 99.000: not known
    const double rad = real(col.rad, "log10 of the radiative damping constant");
    // Zero stands for "not given" here and for the Stark constant below, so the member then keeps
    // its default kind instead of claiming a width of 10^0.
    if (rad != 0) l.radiative = {RadiativeKind::kLogGamma, rad};
    const double stark = real(col.stark, "log10 of the Stark damping constant");
    if (stark != 0) l.stark = {StarkKind::kLogGammaPerElectron, stark};
    l.vdw = vdw_from_packed(real(col.waals, "the van der Waals damping parameter"));

    const std::vector<IsotopeTag> tags = isotope_tags(last_word(refs));
    // Exactly one tag, of the line's own element, is required; with several isotopes named there
    // is no single fraction to apply.
    if (tags.size() == 1 && tags[0].z == z) {
      l.isotope = tags[0].mass_number;
      // Taken before the push_back below, so the size is the index this line is about to get. An
      // index stays valid when the vector grows, where a pointer would not.
      tagged.push_back({data.lines.size(), tags[0]});
    }
    data.lines.push_back(std::move(l));
  }

  // A record further down, cut off from these by a blank or foreign line,
  // would otherwise be lost without a word.
  for (int later = line + 1; later <= nrec; ++later) {
    if (starts_record(record_at(file, later))) {
      throw InputError(at_line(file, later,
                               "a VALD line record after the end of the records (line " +
                                   std::to_string(line) + " ends them)"));
    }
  }

  data.isotope_scaling = scaling_stated(file, line);
  // Only an explicit "not scaled" leads to a correction. If the source had already scaled log gf,
  // adding the fraction again would count it twice.
  if (data.isotope_scaling == IsotopeScaling::kNotScaled && !tagged.empty()) {
    data.isotope_scaling = IsotopeScaling::kAppliedHere;
    data.isotope_source = isotope_table_source();
    for (const Tagged& t : tagged) {
      AtomicLine& l = data.lines[t.index];
      const std::optional<double> fraction = isotope_fraction(t.tag.z, t.tag.mass_number);
      if (!fraction) {
        data.warnings.push_back(
            at_line(file, l.source_line,
                    "no isotopic fraction known for (" + std::to_string(t.tag.mass_number) + ")" +
                        std::string(element_symbol(t.tag.z)) + "; its log gf is left unscaled"));
        continue;
      }
      l.log_isotope_fraction = std::log10(*fraction);
      // The logarithm of a fraction below one is negative, so the line weakens: a fraction of 0.25
      // adds -0.602 and turns log gf -1.000 into -1.602. The amount is kept in
      // log_isotope_fraction, so the value as read can be recovered.
      l.log_gf += l.log_isotope_fraction;
    }
  }
  if (data.isotope_scaling == IsotopeScaling::kNotStated) {
    data.warnings.push_back(
        "the extract does not say whether log gf includes the isotopic "
        "fractions; log gf is taken as given");
  }
  warn_about_skipped(data);
  return data;
}

}  // namespace lte
