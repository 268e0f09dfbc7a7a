/*
 * Convolves the raw spectrum with a sampled Gaussian and expresses it in per cent of the continuum
 * flux. macro derives the width, gets the continuum from conflx, has instr broaden into a separate
 * array, then writes the text and overwrites fspec. gaussian_weight_sum repeats the weights of
 * instr without a spectrum, so the two must change together.
 */
#include "transfer/broadening.h"

#include <cmath>
#include <vector>

#include "core/numeric.h"
#include "core/wavelength_grid.h"
#include "fixedformat/fixed_format.h"
#include "transfer/continuum_flux.h"

namespace lte {

namespace {
constexpr double kDwv = 0.01f;  // grid step, Angstrom
}

// The count is odd, so that one point sits at offset 0. A width of 95 gives 6 * 10 + 1 = 61
// points, 0.30 A to each side.
int kernel_points(double gwid) { return gwid < 50 ? 31 : 6 * trunc_int((gwid + 5) / 10) + 1; }

void instr(const ModelState& s, int n, double gwid, WaveVec& out) {
  out = WaveVec(n);
  const double sigma = gwid * 0.588705f / 1000;  // Angstrom
  // Without this exit sigma would be 0 and the central u would be 0 / 0.
  if (gwid == 0) {
    for (int i = 1; i <= n; ++i) out(i) = s.flxx.fspec(i);
    return;
  }
  const int nk = kernel_points(gwid);
  const int half = (nk - 1) / 2;
  // The kernel depends only on the offset.
  std::vector<double> g(static_cast<std::size_t>(nk));
  for (int o = -half; o <= half; ++o) {
    const double u = (o * kDwv) / sigma;
    g[static_cast<std::size_t>(o + half)] = std::exp(-(u * u) / 2);
  }
  for (int i = 1; i <= n; ++i) {
    double sum = 0;
    for (int o = -half; o <= half; ++o) {
      const int j = i + o;
      const double v = j > n ? s.flxx.fspec(n) : j < 1 ? s.flxx.fspec(1) : s.flxx.fspec(j);
      sum = sum + v * g[static_cast<std::size_t>(o + half)] / sigma * 0.3989423f;
    }
    out(i) = kDwv * sum;
  }
}

double gaussian_weight_sum(double vmac, double wend) {
  const double gwid = vmac * wend / 299793 * 1000;  // as macro() computes it
  if (gwid == 0) return 1;
  const double sigma = gwid * 0.588705f / 1000;
  const int half = (kernel_points(gwid) - 1) / 2;
  double sum = 0;
  for (int o = -half; o <= half; ++o) {
    const double u = (o * kDwv) / sigma;
    sum = sum + std::exp(-(u * u) / 2) / sigma * 0.3989423f;
  }
  return kDwv * sum;
}

Normalised macro(ModelState& s, ContinuumState& cont, Flux2State& flux2, RunLog& log) {
  const int nwave = s.nnn1.nwave;
  // For example, 2 km/s at 6500 A gives about 43.4, which takes the 31-point kernel.
  const double gwid = s.macvel.vmac * s.nnn2.wend / 299793 * 1000;  // milli-Angstrom
  const double fcont = conflx(s, cont, flux2, log);
  WaveVec fip;  // broadened spectrum
  instr(s, nwave, gwid, fip);
  for (int i = 1; i <= nwave; ++i) fip(i) = fip(i) / fcont * 100;

  std::string out = ff::write("(2f20.5,i10)", {s.nnn2.wend, s.nnn2.wstart, nwave});
  const ff::Format record("(2f10.3)");
  for (int i = 1; i <= nwave; ++i) {
    record.write_to(out, {grid_wavelength(s.nnn2.wstart, i), fip(i)});
  }
  // The raw fluxes are lost here, so a second call would broaden the normalised spectrum again.
  for (int i = 1; i <= nwave; ++i) s.flxx.fspec(i) = fip(i);
  return {out, fcont};
}

}  // namespace lte
