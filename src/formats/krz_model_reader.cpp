/*
 * Turns a model deck into a ModelAtmosphere in one forward pass. The three header records are read
 * by position; then a single running line number carries on through the abundances, the depth rows
 * and the trailing records, so that each stage starts where the previous one stopped. Missing
 * required values end in an InputError that names the file, and the line where there is one to
 * point at, while a missing microturbulence is passed over.
 */
#include "formats/krz_model_reader.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "core/errors.h"
#include "formats/record_fields.h"

namespace lte {

namespace {

constexpr int kDeckAbundances = 99;     // H .. Es
constexpr double kNoAbundance = -20.0;  // log fraction standing for "none"
constexpr int kMaxDepths = 1000;

std::string upper(std::string s) {
  // toupper is undefined for negative values other than EOF, which a plain char can hold for
  // non-ASCII bytes, hence the step through unsigned char.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The number after key ("GRAV=") in rec; false if there is none.
bool value_after(const std::string& rec, const char* key, double& value) {
  // Only the first blank-separated field behind the key is tried: "T EFF= 5777. GRAV= 4.4" gives
  // 5777 for "T EFF=" and ignores the rest.
  const std::size_t at = rec.find(key);
  if (at == std::string::npos) return false;
  const std::vector<Field> f =
      split_fields(std::string_view(rec).substr(at + std::strlen(key)), ' ');
  return !f.empty() && parse_real(f[0].text, value);
}

}  // namespace

// Tests the second record alone, after making sure that it exists; read_krz looks for the same two
// keys again and reports what is wrong.
bool looks_like_krz(const TextFile& file) {
  return file.records.size() >= 3 && file.records[1].find("T EFF=") != std::string::npos &&
         file.records[1].find("GRAV=") != std::string::npos;
}

ModelAtmosphere read_krz(const TextFile& file) {
  ModelAtmosphere m;
  m.format = ModelFormat::kKrz;
  const int nrec = static_cast<int>(file.records.size());
  if (nrec < 3) throw InputError(file.name + ": a model deck has at least three header lines");
  std::string_view title = trimmed(file.records[0]);
  if (title.rfind("TITLE", 0) == 0) title = trimmed(title.substr(5));
  m.title = std::string(title);
  const std::string& head = file.records[1];
  if (!value_after(head, "T EFF=", m.teff) || !value_after(head, "GRAV=", m.log_g)) {
    throw InputError(at_line(
        file, 2,
        "expected \"T EFF= <K> GRAV= <log g>\", found \"" + std::string(trimmed(head)) + "\""));
  }
  // The upper-case copy lets "Spherical" and "Radius=" match in any case, whereas the two keys
  // above must appear exactly as written.
  const std::string head_upper = upper(head);
  m.spherical = head_upper.find("SPHERICAL") != std::string::npos;
  if (m.spherical) value_after(head_upper, "RADIUS=", m.radius);
  m.format_name = std::string("Kurucz-style model deck (.krz), ") +
                  (m.spherical ? "spherical" : "plane-parallel");
  if (file.records[2].find("OPACITY SWITCHES") == std::string::npos) {
    throw InputError(at_line(file, 3, "expected the opacity switches (\"... OPACITY SWITCHES\")"));
  }
  // "Vturb 1.0 km/s" in the title.
  const std::string title_upper = upper(m.title);
  // Upper-casing keeps the length, so a position found in the copy is valid in m.title too; the 5
  // skips the word itself.
  const std::size_t vt = title_upper.find("VTURB");
  if (vt != std::string::npos) {
    const std::vector<Field> f = split_fields(std::string_view(m.title).substr(vt + 5), ' ');
    double v = 0;
    if (!f.empty() && parse_real(f[0].text, v) && v >= 0) m.microturbulence = v;
  }

  // The abundances and, after them, the depth count.
  std::vector<double> values;
  int line = 3;
  long long ndepth = 0;
  while (true) {
    if (++line > nrec) {
      throw InputError(file.name + ": the file ends after line " + std::to_string(nrec) +
                       ", inside the abundances (99 values and the number of depths expected)");
    }
    // Fields are counted, not lines, so the 99 abundances may be spread over the lines in any way.
    // The field after the 99th is the depth count.
    for (const Field& f : split_fields(record_at(file, line), ' ')) {
      if (static_cast<int>(values.size()) == kDeckAbundances) {
        ndepth = integer_field(file, line, f, "the number of depths");
        if (ndepth < 2 || ndepth > kMaxDepths) {
          throw InputError(at_columns(file, line, f.first_column, f.last_column,
                                      "the number of depths must be 2 to " +
                                          std::to_string(kMaxDepths) + ", found " +
                                          std::to_string(ndepth)));
        }
        // This placeholder brings the size to 100, which marks the count as read: a further field
        // on the same line is then an error, and the outer loop stops once the line is done.
        values.push_back(0);
        continue;
      }
      if (static_cast<int>(values.size()) > kDeckAbundances) {
        throw InputError(at_columns(file, line, f.first_column, f.last_column,
                                    "unexpected text after the number of depths"));
      }
      values.push_back(real_field(file, line, f, "an abundance"));
    }
    if (static_cast<int>(values.size()) > kDeckAbundances) break;
  }
  const double h = values[0], he = values[1];
  // Written as negated ranges so that NaN fails too. Hydrogen must be above zero because its
  // logarithm is taken below; helium may be zero and then keeps its default entry.
  if (!(h > 0 && h <= 1) || !(he >= 0 && he < 1)) {
    throw InputError(file.name +
                     ": the hydrogen and helium abundances of a deck are fractions of "
                     "all nuclei (0..1), found " +
                     std::to_string(h) + " and " + std::to_string(he));
  }
  m.log_abundance[0] = 12;
  // For example h = 0.92 and he = 0.08 give log10(0.08 / 0.92) + 12 = 10.94.
  if (he > 0) m.log_abundance[1] = std::log10(he / h) + 12;
  for (int z = 3; z <= kModelElements; ++z) {
    const double v = values[static_cast<std::size_t>(z - 1)];
    // These values are already logarithms, so hydrogen is subtracted: -4.5 with h = 0.92 becomes
    // -4.5 + 0.036 + 12 = 7.54. The marker -20 is exact in a double, so the plain comparison
    // works.
    if (v != kNoAbundance)
      m.log_abundance[static_cast<std::size_t>(z - 1)] = v - std::log10(h) + 12;
  }

  for (int k = 1; k <= ndepth; ++k) {
    if (++line > nrec) {
      throw InputError(file.name + ": the file ends after line " + std::to_string(nrec) +
                       ", where depth " + std::to_string(k) + " of " + std::to_string(ndepth) +
                       " was expected");
    }
    std::vector<Field> f = split_fields(record_at(file, line), ',');
    // Without this the blank field behind a closing comma would count as a column, and a row of
    // four numbers would pass the test for five.
    if (!f.empty() && trimmed(f.back().text).empty()) f.pop_back();  // the closing comma
    if (f.size() < 5) {
      throw InputError(at_line(file, line,
                               "expected RHOX, T, n_e, n_atoms and rho of depth " +
                                   std::to_string(k) + ", found " + std::to_string(f.size()) +
                                   " fields"));
    }
    const double rhox = real_field(file, line, f[0], "the column mass RHOX");
    const double t = real_field(file, line, f[1], "the temperature");
    const double ne = real_field(file, line, f[2], "the electron density");
    // The value is not kept, but the call still refuses a row whose fourth field is not a number.
    real_field(file, line, f[3], "the number density of atoms");
    const double rho = real_field(file, line, f[4], "the density");
    if (!(rhox > 0) || !(t > 0) || !(ne > 0) || !(rho > 0)) {
      throw InputError(at_line(file, line, "RHOX, T, n_e and rho must be positive"));
    }
    // Equal neighbours are refused as well, so column_mass is strictly increasing; the first depth
    // has nothing to compare with.
    if (!m.column_mass.empty() && !(rhox > m.column_mass.back())) {
      throw InputError(at_columns(file, line, f[0].first_column, f[0].last_column,
                                  "the column mass must increase with depth"));
    }
    m.column_mass.push_back(rhox);
    m.temperature.push_back(t);
    m.electron_density.push_back(ne);
    m.density.push_back(rho);
  }
  // Blank lines may follow the last depth. Other text suggests that the depth count and the rows
  // disagree, so it is an error and not ignored.
  for (int later = line + 1; later <= nrec; ++later) {
    if (!trimmed(record_at(file, later)).empty()) {
      throw InputError(
          at_line(file, later, "text after the last of the " + std::to_string(ndepth) + " depths"));
    }
  }
  return m;
}

}  // namespace lte
