/*
 * Turns a request into a finished spectrum with a header that says what was computed. The
 * constructor calls prepare(), which settles the window, the composition and the extra points and
 * builds the synthesis. spectrum() then computes over the widened window, and finish() broadens
 * that result, cuts it back to the window and writes the header. The spectrum given to finish()
 * must come from the same run, because the cut relies on the extra_ that prepare() stored.
 * run_full() chains these steps for a single spectrum.
 */
#include "run/full_run.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "atmosphere/periodic_table.h"
#include "broadening/disk_integration.h"
#include "core/errors.h"
#include "core/text_file.h"
#include "formats/abundance_table.h"
#include "formats/format_detection.h"
#include "formats/full_spectrum_file.h"

namespace lte {

namespace {

std::string fixed(double x, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, x);
  return buf;
}

}  // namespace

// Later layers overwrite earlier ones: the solar values, then the model's, then the table's, and
// the request's changes act on the result. eps is indexed by Z with slot 0 unused, while the
// model's array starts at hydrogen, hence z - 1 there.
Abundances composition_for(const CompositionRequest& request, const ModelAtmosphere& model) {
  std::array<double, kMaxZ + 1> eps{};
  const Abundances a09 = solar_abundances_asplund2009();
  for (int z = 1; z <= kMaxZ; ++z) eps[static_cast<std::size_t>(z)] = a09.log_eps(z);
  if (request.base == CompositionRequest::Base::kModel) {
    bool any = false;
    for (int z = 1; z <= kMaxZ; ++z) {
      const double v = model.log_abundance[static_cast<std::size_t>(z - 1)];
      // With the model as base no solar value survives: an element the model leaves non-finite, or
      // puts at or below kAbsentBelow, counts as absent rather than falling back to solar.
      eps[static_cast<std::size_t>(z)] =
          std::isfinite(v) && v > kAbsentBelow ? v : kAbsentAbundance;
      // One finite entry is enough for the model to count as stating abundances, even if that
      // entry is low enough to be treated as absent.
      any = any || std::isfinite(v);
    }
    if (!any) {
      throw InputError(model.title + ": the model (" + model.format_name +
                       ") states no abundances to take");
    }
  }
  // The table replaces just the elements it lists; the others keep the base's value.
  if (!request.table_path.empty()) {
    for (const auto& [z, v] :
         read_abundance_table(TextFile::load(request.table_path, request.table_path), kMaxZ))
      eps[static_cast<std::size_t>(z)] = v;
  }
  return changed_abundances(Abundances(eps), request.changes);
}

std::string FullRunResult::text() const {
  return full_spectrum_text(header, wavelength, normalised, flux, continuum);
}

FullRunResult run_full(const FullRunRequest& request) {
  const ModelAtmosphere model = read_model_any(request.model_path);
  const LineListData lines = read_line_list_any(request.lines_path);
  return run_full(request, model, lines);
}

FullRunResult run_full(const FullRunRequest& request, const ModelAtmosphere& model,
                       const LineListData& lines) {
  FullRun run(request, model, lines);
  return run.finish(run.spectrum());
}

namespace {

// The comparisons are written negated so that a NaN fails them too. Later code dereferences both
// ends without asking again.
void check_window(const FullRunRequest& request) {
  if (!request.wstart || !request.wend) {
    throw InputError(
        "the full setting needs a window: name its start and end (--window START END)");
  }
  if (!(*request.wstart > 0) || !(*request.wend > *request.wstart) || !(request.step > 0)) {
    throw InputError("the window " + fixed(*request.wstart, 2) + " - " + fixed(*request.wend, 2) +
                     " A must start above 0 and end above its start");
  }
}

// The disk integration is worth doing only if something moves. The two optional macroturbulence
// values count as soon as they are set, even to 0, whereas vsini_kms and vmac_rt_kms must be above
// 0.
bool from_intensities(const FullRunRequest& request,
                      const std::optional<BroadeningSettings>& broadening) {
  return request.rotation_from_intensities && broadening &&
         (broadening->vsini_kms > 0 || broadening->vmac_rt_kms > 0 || broadening->vmac_radial_kms ||
          broadening->vmac_tangential_kms);
}

}  // namespace

// Runs inside the constructor's initialiser list, while synthesis_ and started_ do not exist yet,
// so it may touch only members declared before them.
FullSynthesis FullRun::prepare(const ModelAtmosphere& model, const LineListData& lines,
                               FullRun& self) {
  // Without a window of its own the run takes the one the list states.
  FullRunRequest& request = self.request_;
  // The list's window is taken only as a pair and only if the request names neither end. A request
  // with one end keeps it and is rejected by check_window().
  if (!request.wstart && !request.wend && lines.window_start && lines.window_end) {
    request.wstart = lines.window_start;
    request.wend = lines.window_end;
  }
  check_window(request);
  const double wstart = *request.wstart, wend = *request.wend;
  self.model_format_ = model.format_name;
  self.lines_format_ = lines.format_name;
  self.lines_in_list_ = static_cast<int>(lines.lines.size());
  for (const std::string& w : model.warnings) self.warnings_.push_back(model.title + ": " + w);
  for (const std::string& w : lines.warnings) self.warnings_.push_back(w);

  const Abundances abundances = composition_for(request.composition, model);
  // Read after the request's changes, so the header's A(Fe) includes them.
  self.iron_ = abundances.log_eps(26);
  const FullModel fm = full_model_from(model, request.microturbulence_kms, request.electrons);
  self.depths_ = static_cast<int>(fm.tau5.size());
  self.microturbulence_ = fm.microturbulence.front();

  // Points beyond the window, for broadening near its ends to average over
  // points that exist (dropped afterwards).
  double extra = 0;
  if (request.extra) {
    extra = *request.extra;
  } else if (request.broadening) {
    validate(*request.broadening);
    // Velocity widths grow in Angstrom with wavelength, so the reach is taken at the red end and
    // used for both sides.
    extra = broadening_reach_angstrom(*request.broadening, wend) + request.step;
  }
  if (!(extra >= 0)) throw InputError("the extra margin must not be negative");
  // Rounded up to whole steps so that the window's start stays a grid point and finish() can drop
  // a whole number of points: 0.25 A at a step of 0.1 gives 2.5, then 3 steps, 0.3 A. The 1e-9
  // keeps a quotient like 7.0000000001 from becoming 8.
  self.extra_ = std::ceil(extra / request.step - 1e-9) * request.step;

  const FullLineSelection selection = select_full_lines(lines, abundances, wstart - self.extra_,
                                                        wend + self.extra_, request.margin);
  for (const std::string& w : selection.warnings()) self.warnings_.push_back(w);
  self.lines_synthesised_ = static_cast<int>(selection.lines.size());

  FullOptions options;
  options.wstart = wstart - self.extra_;
  // The small surplus keeps the last point if rounding puts the end slightly short of a whole
  // number of steps.
  options.wend = wend + self.extra_ + 1e-7 * request.step;
  options.step = request.step;
  options.line_cut = request.line_cut;
  options.electrons = request.electrons;
  options.threads = request.threads;
  options.progress = request.progress;
  // These must be the same annuli that finish() integrates over, since intensities are matched to
  // annuli by position. The flag alone decides, so finish() may later be given a broadening with
  // rotation even if the request had none.
  if (request.rotation_from_intensities) options.mu = gauss_legendre_annuli(7).mu;
  return FullSynthesis(fm, abundances, selection.lines, options);
}

// The order of the members matters: prepare() reads and completes the copy in request_. The clock
// starts after the preparation, so the reported seconds leave it out.
FullRun::FullRun(const FullRunRequest& request, const ModelAtmosphere& model,
                 const LineListData& lines)
    : request_(request),
      synthesis_(prepare(model, lines, *this)),
      started_(std::chrono::steady_clock::now()) {}

FullSpectrum FullRun::spectrum(const std::array<double, kMaxZ + 1>* line_scale_dex) {
  return synthesis_.spectrum(line_scale_dex);
}

FullRunResult FullRun::finish(const FullSpectrum& spectrum) const {
  return finish(spectrum, request_.broadening);
}

FullRunResult FullRun::finish(const FullSpectrum& sp,
                              const std::optional<BroadeningSettings>& broadening) const {
  const FullRunRequest& request = request_;
  FullRunResult r;
  r.model_format = model_format_;
  r.lines_format = lines_format_;
  r.lines_in_list = lines_in_list_;
  r.lines_synthesised = lines_synthesised_;
  r.warnings = warnings_;
  r.profile_points = sp.profile_points;

  std::vector<double> flux = sp.flux, continuum = sp.continuum;
  const bool disk = from_intensities(request, broadening);
  // Guards against a spectrum that carries no intensities, which the integration below could not
  // use.
  if (disk && sp.intensity.empty()) {
    throw InputError("rotation from the disk's intensities needs a run prepared for it");
  }
  if (broadening) {
    validate(*broadening);
    BroadeningSettings kernels = *broadening;
    // The integration takes over rotation and macroturbulence, so they are cleared from the
    // kernels afterwards; otherwise broaden() would apply them a second time. An unset radial or
    // tangential value falls back to vmac_rt_kms: with 3 there and only the tangential one set to
    // 5, the motions are 3 and 5.
    if (disk) {
      const DiskAnnuli annuli = gauss_legendre_annuli(7);
      const DiskMotions motions{
          kernels.vsini_kms, kernels.vmac_radial_kms.value_or(kernels.vmac_rt_kms),
          kernels.vmac_tangential_kms.value_or(kernels.vmac_rt_kms), kernels.radial_fraction};
      flux = integrate_rotating_disk(sp.wavelength, annuli, sp.intensity, motions);
      continuum = integrate_rotating_disk(sp.wavelength, annuli, sp.continuum_intensity, motions);
      kernels.vsini_kms = 0;
      kernels.vmac_rt_kms = 0;
      kernels.vmac_radial_kms.reset();
      kernels.vmac_tangential_kms.reset();
    }
    // Broadening runs on the widened spectrum, before the cut, so that the window's end points
    // have neighbours to average over.
    const BroadenedSpectrum b = broaden(sp.wavelength, flux, continuum, kernels);
    flux = b.flux;
    continuum = b.continuum;
  }
  // The window's own points.
  const std::size_t skip = static_cast<std::size_t>(std::llround(extra_ / request.step));
  const std::size_t n = sp.wavelength.size() - 2 * skip;
  auto window = [&](const std::vector<double>& v) {
    return std::vector<double>(v.begin() + static_cast<std::ptrdiff_t>(skip),
                               v.begin() + static_cast<std::ptrdiff_t>(skip + n));
  };
  r.wavelength = window(sp.wavelength);
  r.flux = window(flux);
  r.continuum = window(continuum);
  r.unbroadened_flux = window(sp.flux);
  r.unbroadened_continuum = window(sp.continuum);
  r.normalised.resize(n);
  // Flux and continuum are broadened separately and divided only here; the ratio itself is never
  // broadened.
  for (std::size_t i = 0; i < n; ++i) r.normalised[i] = r.flux[i] / r.continuum[i];

  r.header.push_back("ltesynth, full physics setting");
  r.header.push_back("model: " + request.model_path + " (" + model_format_ + ", " +
                     std::to_string(depths_) + " depths)");
  r.header.push_back("line list: " + request.lines_path + " (" + lines_format_ + ", " +
                     std::to_string(lines_in_list_) + " lines, " +
                     std::to_string(lines_synthesised_) + " synthesised: stages I and II within " +
                     fixed(request.margin, 1) + " A of the window)");
  r.header.push_back("window: " + fixed(r.wavelength.front(), 3) + " - " +
                     fixed(r.wavelength.back(), 3) + " A (air), step " + fixed(request.step, 4) +
                     " A, " + std::to_string(n) + " points");
  r.header.push_back(
      "microturbulence: " + fixed(microturbulence_, 2) + " km/s; electrons from " +
      (request.electrons == ElectronSource::kGasPressure ? "the gas pressure" : "the model"));
  const CompositionRequest& c = request.composition;
  std::string comp = std::string("composition: ") + (c.base == CompositionRequest::Base::kModel
                                                         ? "the model's abundances"
                                                         : "Asplund et al. 2009");
  if (!c.table_path.empty()) comp += ", A(X) from " + c.table_path;
  if (c.changes.metallicity != 0) comp += ", [M/H] " + fixed(c.changes.metallicity, 2);
  if (c.changes.alpha != 0) comp += ", [alpha/M] " + fixed(c.changes.alpha, 2);
  for (const ElementOffset& o : c.changes.offsets) {
    // The plus sign is added by hand because a negative number brings its own: ", Mg +0.300" or ",
    // Mg -0.300".
    comp +=
        ", " + std::string(element(o.z).symbol) + " " + (o.dex >= 0 ? "+" : "") + fixed(o.dex, 3);
  }
  comp += "; A(Fe) = " + fixed(iron_, 3);
  r.header.push_back(comp);
  if (broadening) {
    const BroadeningSettings& b = *broadening;
    std::string s = "broadening:";
    if (b.vmac_rt_kms > 0) s += " radial-tangential " + fixed(b.vmac_rt_kms, 2) + " km/s,";
    if (b.vsini_kms > 0) {
      s += " v sin i " + fixed(b.vsini_kms, 2) + " km/s" +
           (disk ? " from the disk's intensities,"
                 : " (limb darkening " + fixed(b.limb_darkening, 2) + "),");
    }
    if (b.resolving_power) s += " resolving power " + fixed(*b.resolving_power, 0) + ",";
    if (b.fwhm_angstrom > 0) s += " instrumental FWHM " + fixed(b.fwhm_angstrom, 4) + " A,";
    if (b.fwhm_kms > 0) s += " instrumental FWHM " + fixed(b.fwhm_kms, 2) + " km/s,";
    // Each part ends in a comma, which this removes. If no part was added it removes the colon
    // instead, and the bare "broadening" left over is what the next line tests for.
    s.pop_back();
    r.header.push_back(s == "broadening" ? "broadening: none (raw flux)" : s);
  } else {
    r.header.push_back("broadening: none (raw flux)");
  }
  r.header.push_back("line contributions left out below " + fixed(request.line_cut * 1e5, 1) +
                     "e-5 of the continuous opacity");
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  return r;
}

}  // namespace lte
