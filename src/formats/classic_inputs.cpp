#include "formats/classic_inputs.h"

#include <cmath>

#include "core/errors.h"
#include "core/numeric.h"
#include "formats/classic_layouts.h"
#include "formats/classic_line_records.h"
#include "formats/classic_messages.h"

namespace lte {

void read_abundance_offsets(const TextFile& file, ModelState& s) {
  RecordReader r(file);
  for (int n = 1; n <= kElementTableSize; ++n) {
    const std::vector<double> f = r.reals(
        kAbundanceRecord.layout, "the abundance offset of atomic number " + std::to_string(n));
    s.elem2.abund(n) = s.elem2.abund(n) + f[1];
    // The run turns the log abundance into the number ratio 10^(log - 12),
    // which an offset of some 300 dex makes infinite.
    if (!std::isfinite(std::pow(10.0, s.elem2.abund(n) - 12))) {
      throw InputError(located(r, 4, 10,
                               "the offset " + field_text(r, 4, 10) +
                                   " puts the abundance of atomic number " + std::to_string(n) +
                                   " out of range"));
    }
  }
}

void read_model_atmosphere(const TextFile& file, ModelState& s, std::string& title) {
  RecordReader r(file);
  title = r.text(kModelTitle.layout, "the model title");
  const long long ndepth = r.integer(kDepthCount.layout, "the number of depth points");
  if (ndepth < 2 || ndepth > kClassicMaxDepths) {
    throw InputError(located(r, 1, 10,
                             "the number of depth points must be 2 to " +
                                 std::to_string(kClassicMaxDepths) + ", found " +
                                 std::to_string(ndepth)));
  }
  s.set_depths(static_cast<int>(ndepth));
  std::string previous_tau;  // the log tau5000 of the depth above, as written
  for (int d = 1; d <= s.nnn1.ndepth; ++d) {
    const std::vector<double> f = r.reals(
        kDepthRow.layout, "depth row " + std::to_string(d) + " of " + std::to_string(ndepth));
    s.opac.tau5(d) = f[0];
    s.model.temp(d) = f[1];
    s.model.ne(d) = f[2];
    s.model.vturb(d) = f[3];
    if (!(f[1] > 0)) {
      throw InputError(
          located(r, 11, 20, "the temperature must be positive, found " + field_text(r, 11, 20)));
    }
    // The equation of state needs a positive, finite electron pressure, and
    // the transfer a positive, finite optical depth; both come from the
    // logarithms as read, converted exactly as the run converts them.
    const double pe = electron_pressure(std::pow(10.0, f[2]), f[1]);
    if (!(pe > 0) || !std::isfinite(pe)) {
      throw InputError(located(r, 21, 30,
                               "log10 of the electron density, " + field_text(r, 21, 30) +
                                   ", gives at " + field_text(r, 11, 20) +
                                   " K an electron pressure that is not a positive, finite "
                                   "number"));
    }
    const double tau = std::pow(10.0, f[0]);
    if (!(tau > 0) || !std::isfinite(tau)) {
      throw InputError(located(
          r, 1, 10, "log10 of the optical depth, " + field_text(r, 1, 10) + ", is out of range"));
    }
    // The depth integration steps from each depth to the next one below it
    // and needs the optical depth to grow at every step: a model written
    // from the bottom up, or with a depth repeated, gives no spectrum.
    if (d > 1 && !(f[0] > s.opac.tau5(d - 1))) {
      throw InputError(located(
          r, 1, 10,
          "log10 of the optical depth at depth " + std::to_string(d) + ", " + field_text(r, 1, 10) +
              ", does not exceed that of depth " + std::to_string(d - 1) + ", " + previous_tau +
              ": the depths must go down into the star, log tau5000 increasing strictly"));
    }
    previous_tau = field_text(r, 1, 10);
  }
  s.macvel.vmac = r.reals(kBroadeningVelocity.layout, "the broadening velocity")[0];
  // The final broadening is a Gaussian of this velocity: a negative one turns
  // the spectrum upside down, and one reaching the speed of light (the value
  // the broadening divides by) has no meaning.
  if (!(s.macvel.vmac >= 0 && s.macvel.vmac < 299793)) {
    throw InputError(located(r, 1, 10,
                             "the broadening velocity must be at least 0 and below the "
                             "speed of light, 299793 km/s, found " +
                                 field_text(r, 1, 10)));
  }
}

void read_line_list(const TextFile& file, ModelState& s, std::string& title) {
  const ClassicLineList list = read_classic_line_records(file, ClassicReadScope::kAsTheRunReads);
  title = list.title;
  s.nnn2.wstart = list.wstart;
  s.nnn2.wend = list.wend;
  s.macvel.vaux = list.velocity;
  s.set_lines(list.kept);
  int k = 0;
  for (const ClassicLineRecord& rec : list.records) {
    if (rec.verdict != LineVerdict::kKept) continue;
    ++k;
    s.lin1.elcode(k) = rec.code;
    s.lin1.wline(k) = rec.wavelength;
    s.lin1.elow(k) = rec.e_low;
    s.lin1.gf(k) = rec.log_gf;
    s.lin1.grad(k) = rec.log_gamma_rad;
    s.lin1.gstark(k) = rec.log_gamma_stark;
    s.lin1.gvdw(k) = rec.log_gamma_vdw;
  }
}

}  // namespace lte
