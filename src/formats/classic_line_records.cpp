#include "formats/classic_line_records.h"

#include <cmath>

#include "core/errors.h"
#include "formats/classic_layouts.h"
#include "formats/classic_messages.h"

namespace lte {

namespace {

// Columns and names of the fields the run converts, for the messages.
struct FieldAt {
  int first, last;
  const char* name;
};
constexpr FieldAt kFields[] = {{1, 9, "the element code"},
                               {10, 19, "the wavelength"},
                               {20, 27, "the excitation potential"},
                               {28, 35, "gf"},
                               {36, 42, "the radiative damping constant"},
                               {43, 49, "the Stark damping constant"},
                               {50, 56, "the van der Waals damping constant"}};

// A kept line must survive the conversions the run makes: the classical
// radiative damping 2.236e15 / lambda^2 and the powers of ten of log gf and
// of the three damping constants.
void check_kept_line(const RecordReader& r, const ClassicLineRecord& rec) {
  std::string why;
  const int k = unusable_field(rec, why);
  if (k < 0) return;
  const FieldAt& f = kFields[k];
  if (k == 1) {
    throw InputError(
        located(r, f.first, f.last,
                why == "must be positive"
                    ? "the wavelength must be positive, found " + field_text(r, f.first, f.last)
                    : "the wavelength " + field_text(r, f.first, f.last) + " is too small"));
  }
  throw InputError(located(
      r, f.first, f.last,
      std::string("log10 of ") + f.name + ", " + field_text(r, f.first, f.last) + ", " + why));
}

}  // namespace

int unusable_field(const ClassicLineRecord& r, std::string& why) {
  if (!(r.wavelength > 0)) {
    why = "must be positive";
    return 1;
  }
  if (!std::isfinite(2.236e15f / (r.wavelength * r.wavelength))) {
    why = "is too small";
    return 1;
  }
  const double logs[] = {r.log_gf, r.log_gamma_rad, r.log_gamma_stark, r.log_gamma_vdw};
  for (int k = 0; k < 4; ++k) {
    // 10^x is finite below x = 308.25 (the largest double is 1.8e308):
    // only larger values need the power itself.
    if (logs[k] > 308.0 && !std::isfinite(std::pow(10.0, logs[k]))) {
      why = "is out of range";
      return 3 + k;
    }
  }
  return -1;
}

ClassicLineList read_classic_line_records(const TextFile& file, ClassicReadScope scope) {
  ClassicLineList out;
  RecordReader r(file);
  out.title = r.text(kLineListTitle.layout, "the line-list title");
  const std::vector<double> window = r.reals(kWindow.layout, "the wavelength window");
  out.wstart = window[0];
  out.wend = window[1];
  if (out.wend < out.wstart) {
    throw InputError(
        located(r, 1, 20, "the window ends (columns 11-20) below its start (columns 1-10)"));
  }
  // Wavelengths are positive (the continuous opacity cannot be evaluated at
  // zero or below), and the spectrum files write them as F10.3, which ends
  // below 1000000 A. The bound also keeps the count of grid points, 100 per
  // Angstrom, well inside an int.
  if (!(out.wstart > 0 && out.wend < 1e6)) {
    throw InputError(located(r, 1, 20,
                             "the window must lie above 0 and below 1000000 A, found " +
                                 field_text(r, 1, 10) + " to " + field_text(r, 11, 20)));
  }
  out.velocity = r.reals(kLineListVelocity.layout, "a velocity")[0];
  out.count = r.integer(kLineCount.layout, "the number of line records");
  if (out.count < 0) {
    throw InputError(located(r, 1, 10,
                             "the number of line records must not be "
                             "negative, found " +
                                 std::to_string(out.count)));
  }
  const ff::Layout line_record(kLineRecord.layout);
  const long long count = out.count;
  for (long long n = 1; n <= count; ++n) {
    const std::vector<double> f = r.reals(line_record, [n, count] {
      std::string what = "line record ";
      what += std::to_string(n);
      what += " of ";
      what += std::to_string(count);
      return what;
    });
    ClassicLineRecord rec;
    rec.code = f[0];
    rec.wavelength = f[1];
    rec.e_low = f[2];
    rec.log_gf = f[3];
    rec.log_gamma_rad = f[4];
    rec.log_gamma_stark = f[5];
    rec.log_gamma_vdw = f[6];
    rec.line = r.line();
    rec.verdict = classic_line_verdict(f[0], out.kept);
    out.records.push_back(rec);
    // The 1000th accepted line stops the run's reading.
    if (rec.verdict == LineVerdict::kListFull && scope == ClassicReadScope::kAsTheRunReads) break;
    if (rec.verdict != LineVerdict::kKept) continue;
    ++out.kept;
    check_kept_line(r, rec);
  }
  return out;
}

}  // namespace lte
