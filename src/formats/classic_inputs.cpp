#include "formats/classic_inputs.h"

#include <cmath>

#include "core/numeric.h"
#include "core/errors.h"
#include "formats/classic_line_filter.h"

namespace lte {

namespace {

// A message about the record just read, located as the field errors are:
// "file, line n, columns a-b: ...".
std::string located(const RecordReader& r, int first, int last, const std::string& what) {
  return r.file().name + ", line " + std::to_string(r.line()) + ", columns " +
         std::to_string(first) + "-" + std::to_string(last) + ": " + what;
}

// Columns first..last of the record just read, blanks dropped, quoted.
std::string field_text(const RecordReader& r, int first, int last) {
  const std::string& rec = r.file().records[static_cast<std::size_t>(r.line() - 1)];
  std::string t;
  for (int c = first; c <= last && c <= static_cast<int>(rec.size()); ++c) {
    if (rec[static_cast<std::size_t>(c - 1)] != ' ') t += rec[static_cast<std::size_t>(c - 1)];
  }
  return "\"" + t + "\"";
}

}  // namespace

void read_abundance_offsets(const TextFile& file, ModelState& s) {
  RecordReader r(file);
  for (int n = 1; n <= kElementTableSize; ++n) {
    const std::vector<double> f =
        r.reals("(i3,f7.2)", "the abundance offset of atomic number " + std::to_string(n));
    s.elem2.abund(n) = s.elem2.abund(n) + f[1];
    // The run turns the log abundance into the number ratio 10^(log - 12),
    // which an offset of some 300 dex makes infinite.
    if (!std::isfinite(std::pow(10.0, s.elem2.abund(n) - 12))) {
      throw InputError(located(r, 4, 10, "the offset " + field_text(r, 4, 10) +
                                             " puts the abundance of atomic number " +
                                             std::to_string(n) + " out of range"));
    }
  }
}

void read_model_atmosphere(const TextFile& file, ModelState& s, std::string& title) {
  RecordReader r(file);
  title = r.text("(a80)", "the model title");
  const long long ndepth = r.integer("(i10)", "the number of depth points");
  if (ndepth < 2 || ndepth > kClassicMaxDepths) {
    throw InputError(located(r, 1, 10, "the number of depth points must be 2 to " +
                                    std::to_string(kClassicMaxDepths) + ", found " +
                                    std::to_string(ndepth)));
  }
  s.set_depths(static_cast<int>(ndepth));
  for (int d = 1; d <= s.nnn1.ndepth; ++d) {
    const std::vector<double> f = r.reals("(f10.4,f10.1,f10.4,f10.1)",
                                          "depth row " + std::to_string(d) + " of " +
                                              std::to_string(ndepth));
    s.opac.tau5(d) = f[0];
    s.model.temp(d) = f[1];
    s.model.ne(d) = f[2];
    s.model.vturb(d) = f[3];
    if (!(f[1] > 0)) {
      throw InputError(located(r, 11, 20, "the temperature must be positive, found " +
                                      field_text(r, 11, 20)));
    }
    // The equation of state needs a positive, finite electron pressure, and
    // the transfer a positive, finite optical depth; both come from the
    // logarithms as read, converted exactly as the run converts them.
    const double pe = electron_pressure(std::pow(10.0, f[2]), f[1]);
    if (!(pe > 0) || !std::isfinite(pe)) {
      throw InputError(located(r, 21, 30, "log10 of the electron density, " +
                                      field_text(r, 21, 30) + ", gives at " +
                                      field_text(r, 11, 20) +
                                      " K an electron pressure that is not a positive, finite "
                                      "number"));
    }
    const double tau = std::pow(10.0, f[0]);
    if (!(tau > 0) || !std::isfinite(tau)) {
      throw InputError(located(r, 1, 10, "log10 of the optical depth, " +
                                      field_text(r, 1, 10) + ", is out of range"));
    }
  }
  s.macvel.vmac = r.reals("(f10.1)", "the broadening velocity")[0];
  // The final broadening is a Gaussian of this velocity: a negative one turns
  // the spectrum upside down, and one reaching the speed of light (the value
  // the broadening divides by) has no meaning.
  if (!(s.macvel.vmac >= 0 && s.macvel.vmac < 299793)) {
    throw InputError(located(r, 1, 10, "the broadening velocity must be at least 0 and below the "
                                       "speed of light, 299793 km/s, found " +
                                           field_text(r, 1, 10)));
  }
}

namespace {

// A kept line must survive the conversions the run makes: the classical
// radiative damping 2.236e15 / lambda^2 and the powers of ten of log gf and
// of the three damping constants.
void check_kept_line(const RecordReader& r, const std::vector<double>& f) {
  if (!(f[1] > 0)) {
    throw InputError(located(r, 10, 19, "the wavelength must be positive, found " +
                                            field_text(r, 10, 19)));
  }
  if (!std::isfinite(2.236e15f / (f[1] * f[1]))) {
    throw InputError(
        located(r, 10, 19, "the wavelength " + field_text(r, 10, 19) + " is too small"));
  }
  struct LogField {
    int first, last;
    const char* name;
    double value;
  };
  for (const LogField& g : {LogField{28, 35, "gf", f[3]},
                            LogField{36, 42, "the radiative damping constant", f[4]},
                            LogField{43, 49, "the Stark damping constant", f[5]},
                            LogField{50, 56, "the van der Waals damping constant", f[6]}}) {
    // 10^x is finite below x = 308.25 (the largest double is 1.8e308):
    // only larger values need the power itself.
    if (g.value > 308.0 && !std::isfinite(std::pow(10.0, g.value))) {
      throw InputError(located(r, g.first, g.last,
                               std::string("log10 of ") + g.name + ", " +
                                   field_text(r, g.first, g.last) + ", is out of range"));
    }
  }
}

}  // namespace

void read_line_list(const TextFile& file, ModelState& s, std::string& title) {
  RecordReader r(file);
  title = r.text("(a80)", "the line-list title");
  const std::vector<double> window = r.reals("(2f10.2)", "the wavelength window");
  s.nnn2.wstart = window[0];
  s.nnn2.wend = window[1];
  if (s.nnn2.wend < s.nnn2.wstart) {
    throw InputError(
        located(r, 1, 20, "the window ends (columns 11-20) below its start (columns 1-10)"));
  }
  // Wavelengths are positive (the continuous opacity cannot be evaluated at
  // zero or below), and the spectrum files write them as F10.3, which ends
  // below 1000000 A. The bound also keeps the count of grid points, 100 per
  // Angstrom, well inside an int.
  if (!(s.nnn2.wstart > 0 && s.nnn2.wend < 1e6)) {
    throw InputError(located(r, 1, 20, "the window must lie above 0 and below 1000000 A, found " +
                                           field_text(r, 1, 10) + " to " + field_text(r, 11, 20)));
  }
  s.macvel.vaux = r.reals("(f10.1)", "a velocity")[0];
  const long long count = r.integer("(i10)", "the number of line records");
  if (count < 0) {
    throw InputError(located(r, 1, 10, "the number of line records must not be "
                                "negative, found " + std::to_string(count)));
  }
  std::vector<std::vector<double>> kept;
  const ff::Layout line_record("(f9.2,f10.3,2f8.3,3f7.2)");
  for (long long n = 1; n <= count; ++n) {
    const std::vector<double> f = r.reals(line_record, [n, count] {
      std::string what = "line record ";
      what += std::to_string(n);
      what += " of ";
      what += std::to_string(count);
      return what;
    });
    const LineVerdict verdict = classic_line_verdict(f[0], static_cast<int>(kept.size()));
    if (verdict == LineVerdict::kListFull) break;  // the 1000th accepted line stops the reading
    if (verdict != LineVerdict::kKept) continue;
    check_kept_line(r, f);
    kept.push_back(f);
  }
  s.set_lines(static_cast<int>(kept.size()));
  for (int k = 1; k <= s.nnn1.nline; ++k) {
    const std::vector<double>& f = kept[static_cast<std::size_t>(k - 1)];
    s.lin1.elcode(k) = f[0];
    s.lin1.wline(k) = f[1];
    s.lin1.elow(k) = f[2];
    s.lin1.gf(k) = f[3];
    s.lin1.grad(k) = f[4];
    s.lin1.gstark(k) = f[5];
    s.lin1.gvdw(k) = f[6];
  }
}

}  // namespace lte
