/*
 * Reads a MARCS model strictly from front to back: header values, abundances, depth count, then
 * two depth tables that together fill the ModelAtmosphere. A cursor owns the position in the file,
 * and its methods take one line each, so the calls in read_marcs must stay in the order of the
 * file's lines. Lines whose values are not kept are still read, to check their labels and to move
 * on. Missing lines, wrong labels and unreadable numbers end in an InputError.
 */
#include "formats/marcs_model_reader.h"

#include <cmath>

#include "core/errors.h"
#include "formats/record_fields.h"

namespace lte {

namespace {

constexpr double kNoAbundance = -99.0;  // MARCS: element absent
constexpr int kMaxDepths = 1000;        // far above any published grid (56, 72)

// Reads the file front to back, line by line, with messages naming the line.
class MarcsCursor {
 public:
  explicit MarcsCursor(const TextFile& file) : file_(file) {}

  const std::string& next(const std::string& what) {
    // line_ is the 1-based number of the last line handed out, 0 at the start, and therefore also
    // the 0-based index of the next one.
    if (line_ >= static_cast<int>(file_.records.size())) {
      throw InputError(file_.name + ": the file ends after line " + std::to_string(line_) +
                       ", where " + what + " was expected (MARCS .mod layout)");
    }
    return record_at(file_, ++line_);
  }

  // A header line "value label": the value, after checking the label.
  double labelled(const char* label, const std::string& what) {
    const std::string& rec = next(what);
    if (rec.find(label) == std::string::npos) {
      throw InputError(at_line(file_, line_,
                               "expected " + what + " (a line labelled \"" + label +
                                   "\"), found \"" + std::string(trimmed(rec)) + "\""));
    }
    const std::vector<Field> f = split_fields(rec, ' ');
    // The value is the first field and the rest is label: "5777. Teff [K]" gives 5777. The label
    // was found, so the line is not blank and at(0) exists.
    return real_field(file_, line_, f.at(0), what);
  }

  // The next line, which must contain label.
  void expect(const char* label, const std::string& what) {
    const std::string& rec = next(what);
    if (rec.find(label) == std::string::npos) {
      throw InputError(at_line(file_, line_,
                               "expected " + what + " (\"" + label + "\"), found \"" +
                                   std::string(trimmed(rec)) + "\""));
    }
  }

  // One row of a depth table with its depth number first and count columns.
  std::vector<double> row(int k, int n, std::size_t count, const char* table) {
    // count includes the depth number, which is checked and then left out, so the result has count
    // - 1 entries and r[0] is the table's second column. n serves only the messages.
    const std::string what =
        "row " + std::to_string(k) + " of " + std::to_string(n) + " of the " + table + " table";
    const std::string& rec = next(what);
    const std::vector<Field> f = split_fields(rec, ' ');
    if (f.size() != count) {
      throw InputError(at_line(file_, line_,
                               "expected " + std::to_string(count) + " numbers in " + what +
                                   ", found " + std::to_string(f.size()) + " fields"));
    }
    // A missing, repeated or swapped row shows up here, before its numbers can land at the wrong
    // depth.
    if (integer_field(file_, line_, f[0], "the depth number") != k) {
      throw InputError(at_columns(file_, line_, f[0].first_column, f[0].last_column,
                                  "expected depth number " + std::to_string(k) + ", found \"" +
                                      std::string(f[0].text) + "\""));
    }
    std::vector<double> out;
    for (std::size_t j = 1; j < f.size(); ++j) {
      out.push_back(real_field(file_, line_, f[j], "a number of " + what));
    }
    return out;
  }

  int line() const { return line_; }
  const TextFile& file() const { return file_; }

 private:
  // Held by reference, so the TextFile must outlive the cursor.
  const TextFile& file_;
  int line_ = 0;
};

// The message names the cursor's current line, so call this before reading on from the line that
// held the value. The negated test also refuses NaN.
void require_positive(const MarcsCursor& c, double v, const std::string& what) {
  if (!(v > 0)) {
    throw InputError(
        at_line(c.file(), c.line(), what + " must be positive, found " + std::to_string(v)));
  }
}

}  // namespace

bool looks_like_marcs(const TextFile& file) {
  if (file.records.size() < 3 || file.records[1].find("Teff [K]") == std::string::npos)
    return false;
  // The depth-count line has no fixed position here, so the records are searched until it turns
  // up.
  for (const std::string& rec : file.records) {
    if (rec.find("Number of depth points") != std::string::npos) return true;
  }
  return false;
}

ModelAtmosphere read_marcs(const TextFile& file) {
  MarcsCursor c(file);
  ModelAtmosphere m;
  m.format = ModelFormat::kMarcs;
  m.title = std::string(trimmed(c.next("the model name")));
  m.teff = c.labelled("Teff [K]", "the effective temperature");
  // The number is dropped; the call checks the label and steps over the line. The luminosity, the
  // convection parameters and X, Y and Z are treated in the same way.
  c.labelled("Flux", "the surface flux");
  const double g = c.labelled("Surface gravity", "the surface gravity");
  // Must precede the logarithm, which has no finite value for zero or below. A gravity of 10000 in
  // the file becomes log_g = 4.
  require_positive(c, g, "the surface gravity");
  m.log_g = std::log10(g);
  m.microturbulence = c.labelled("Microturbulence", "the microturbulence parameter");
  {
    const std::string& rec = c.next("the mass");
    // The search is case-sensitive, and the two model kinds write the word differently, so both
    // spellings are tried.
    if (rec.find("Mass") == std::string::npos && rec.find("mass") == std::string::npos) {
      throw InputError(at_line(file, c.line(),
                               "expected the mass (a line labelled \"Mass [Msun]\" "
                               "or \"No mass for plane-parallel models\")"));
    }
    m.mass = real_field(file, c.line(), split_fields(rec, ' ').at(0), "the mass");
  }
  {
    const std::string& rec = c.next("[Fe/H] and [alpha/Fe]");
    const std::vector<Field> f = split_fields(rec, ' ');
    if (rec.find("Metallicity") == std::string::npos || f.size() < 2) {
      throw InputError(at_line(file, c.line(),
                               "expected [Fe/H] and [alpha/Fe] (a line labelled "
                               "\"Metallicity [Fe/H] and [alpha/Fe]\")"));
    }
    m.metallicity = real_field(file, c.line(), f[0], "[Fe/H]");
    m.alpha = real_field(file, c.line(), f[1], "[alpha/Fe]");
  }
  // The shortened label matches "Radius" as well as "radius".
  m.radius = c.labelled("adius", "the radius");
  // Plane-parallel models give "1 cm radius".
  m.spherical = m.radius >= 2;
  if (!m.spherical) {
    // Clears the numbers read from the plane-parallel header, so that they cannot be taken for a
    // real radius and mass.
    m.radius = kAbsent;
    m.mass = kAbsent;
  }
  m.format_name = std::string("MARCS .mod, ") + (m.spherical ? "spherical" : "plane-parallel");
  c.labelled("Luminosity", "the luminosity");
  c.labelled("convection parameters", "the convection parameters");
  c.labelled("X, Y and Z", "X, Y and Z");
  c.expect("Logarithmic chemical number abundances", "the abundance heading");
  // Counts the abundances stored so far and is also the index of the next one, with hydrogen at 0.
  // The count is tested again per field, because the outer loop notices a full table only at the
  // end of a line.
  int z = 0;
  while (z < kModelElements) {
    const std::string& rec = c.next("the log abundances of Z = " + std::to_string(z + 1) + " on");
    for (const Field& f : split_fields(rec, ' ')) {
      if (z == kModelElements) {
        throw InputError(at_columns(file, c.line(), f.first_column, f.last_column,
                                    "more than " + std::to_string(kModelElements) + " abundances"));
      }
      const double v = real_field(file, c.line(), f, "a log abundance");
      // The marker becomes kAbsent, which keeps -99 out of later arithmetic; z moves on either
      // way, so the following elements keep their places.
      m.log_abundance[static_cast<std::size_t>(z++)] = v == kNoAbundance ? kAbsent : v;
    }
  }
  const std::string& count_rec = c.next("the number of depth points");
  const std::vector<Field> count_fields = split_fields(count_rec, ' ');
  if (count_rec.find("Number of depth points") == std::string::npos || count_fields.empty()) {
    throw InputError(at_line(file, c.line(),
                             "expected the number of depth points (a line "
                             "labelled \"Number of depth points\")"));
  }
  const long long n = integer_field(file, c.line(), count_fields[0], "the number of depth points");
  if (n < 2 || n > kMaxDepths) {
    throw InputError(at_line(file, c.line(),
                             "the number of depth points must be 2 to " +
                                 std::to_string(kMaxDepths) + ", found " + std::to_string(n)));
  }
  // The range test above ran on the long long, so this narrowing cannot lose digits.
  const int nd = static_cast<int>(n);
  c.expect("Model structure", "the heading \"Model structure\"");
  c.expect("lgTau5", "the heading of the structure table (k lgTauR lgTau5 Depth T Pe Pg ...)");
  for (int k = 1; k <= nd; ++k) {
    const std::vector<double> r =
        c.row(k, nd, 9, "structure (k lgTauR lgTau5 Depth T Pe Pg Prad Pturb)");
    // Without the depth number the entries are 0 lgTauR, 1 lgTau5, 2 Depth, 3 T, 4 Pe, 5 Pg, 6
    // Prad and 7 Pturb; those numbered 2, 6 and 7 are not kept.
    m.log_tau_ross.push_back(r[0]);
    m.log_tau5000.push_back(r[1]);
    m.temperature.push_back(r[3]);
    m.electron_pressure.push_back(r[4]);
    m.gas_pressure.push_back(r[5]);
    // Checking after the values are stored does no harm: a failure throws, and the half-filled
    // model is discarded with it.
    require_positive(c, r[3], "the temperature");
    require_positive(c, r[4], "the electron pressure");
    require_positive(c, r[5], "the gas pressure");
  }
  c.expect("RHOX",
           "the heading of the second table (k lgTauR KappaRoss Density Mu Vconv "
           "Fconv/F RHOX)");
  // Uses the same nd as the first table and row numbers checked in the same way, so index i means
  // the same depth in all the vectors.
  for (int k = 1; k <= nd; ++k) {
    const std::vector<double> r =
        c.row(k, nd, 8, "second (k lgTauR KappaRoss Density Mu Vconv Fconv/F RHOX)");
    // Here the entries are 0 lgTauR, 1 KappaRoss, 2 Density, 3 Mu, 4 Vconv, 5 Fconv/F and 6 RHOX.
    m.density.push_back(r[2]);
    m.column_mass.push_back(r[6]);
  }
  // Whatever follows the second table is left unread.
  return m;
}

}  // namespace lte
