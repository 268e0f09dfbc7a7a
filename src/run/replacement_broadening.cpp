/*
 * Builds the log record that announces the observer's broadening, and carries that broadening out
 * as the last step of a synthesis. The record is put together from the settings alone, so it can
 * be logged before any flux exists. The broadening itself needs the raw fluxes in fspec: it takes
 * the continuum flux, broadens both, and leaves the spectrum in per cent where the raw flux was.
 */
#include "run/replacement_broadening.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/wavelength_grid.h"
#include "fixedformat/fixed_format.h"
#include "transfer/continuum_flux.h"

namespace lte {

namespace {

// A value with `decimals` decimals, or with as many significant digits as it
// needs when those decimals would round it (3.456 km/s is not shown as 3.46).
std::string number(double x, int decimals) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, x);
  // Reading the text back shows whether rounding lost anything; the tolerance is absolute below 1
  // and relative above. A limb darkening of 0.625 printed with two decimals is off by 0.005, so it
  // is written again as 0.625, while 3.5 stays 3.50.
  if (std::fabs(std::strtod(buf, nullptr) - x) > 1e-9 * std::max(1.0, std::fabs(x))) {
    std::snprintf(buf, sizeof buf, "%.9g", x);
  }
  return buf;
}

std::string kms(double v) { return number(v, 2) + " km/s"; }

}  // namespace

std::string broadening_log_record(const BroadeningSettings& b, double model_vmac_kms) {
  std::vector<std::string> parts;
  // A radial or tangential value of its own wins over the common vmac_rt_kms: with a common 3 and
  // a radial 4, the record reads radial 4.00, tangential 3.00.
  const double zeta_r = b.vmac_radial_kms.value_or(b.vmac_rt_kms);
  const double zeta_t = b.vmac_tangential_kms.value_or(b.vmac_rt_kms);
  if (zeta_r > 0 || zeta_t > 0) {
    std::string p = zeta_r == zeta_t
                        ? "radial-tangential " + kms(zeta_r)
                        : "radial-tangential radial " + kms(zeta_r) + ", tangential " + kms(zeta_t);
    if (b.radial_fraction != 0.5) p += " (radial fraction " + number(b.radial_fraction, 2) + ")";
    parts.push_back(p);
  }
  if (b.vsini_kms > 0) {
    parts.push_back("v sin i " + kms(b.vsini_kms) + " (limb darkening " +
                    number(b.limb_darkening, 2) + ")");
  }
  if (b.resolving_power) parts.push_back("resolving power " + number(*b.resolving_power, 0));
  if (b.fwhm_angstrom > 0)
    parts.push_back("instrumental FWHM " + number(b.fwhm_angstrom, 3) + " A");
  if (b.fwhm_kms > 0) parts.push_back("instrumental FWHM " + kms(b.fwhm_kms));

  std::string record = " BROADENING: ";
  if (parts.empty()) record += "none";
  for (std::size_t i = 0; i < parts.size(); ++i) record += (i > 0 ? ", " : "") + parts[i];
  return record + "; replaces the Gaussian of the model's velocity " + kms(model_vmac_kms);
}

// Overwrites fspec, so a caller that still needs the raw flux must copy it first, as execute()
// does before it writes the raw flux file alongside this call.
Normalised broaden_and_normalise(ModelState& s, ContinuumState& cont, Flux2State& flux2,
                                 RunLog& log, const BroadeningSettings& settings) {
  const int nwave = s.nnn1.nwave;
  const auto n = static_cast<std::size_t>(nwave);
  // The continuum flux is computed as the classic run computes it (and logs
  // what it meets alike).
  const double fcont = conflx(s, cont, flux2, log);
  std::vector<double> wavelength(n), flux(n);
  // fspec counts from 1, the vectors from 0.
  for (int i = 1; i <= nwave; ++i) {
    wavelength[static_cast<std::size_t>(i - 1)] = grid_wavelength(s.nnn2.wstart, i);
    flux[static_cast<std::size_t>(i - 1)] = s.flxx.fspec(i);
  }
  const std::vector<double> continuum(n, fcont);
  const BroadenedSpectrum b = broaden(wavelength, flux, continuum, settings);

  // The header record gives the window's end before its start, then the number of points.
  std::string out = ff::write("(2f20.5,i10)", {s.nnn2.wend, s.nnn2.wstart, nwave});
  const ff::Format record("(2f10.3)");
  for (int i = 1; i <= nwave; ++i) {
    const double percent = b.normalised_percent[static_cast<std::size_t>(i - 1)];
    record.write_to(out, {wavelength[static_cast<std::size_t>(i - 1)], percent});
    // fspec takes the percentage as computed; only the text is rounded to three decimals.
    s.flxx.fspec(i) = percent;
  }
  return {out, fcont};
}

}  // namespace lte
