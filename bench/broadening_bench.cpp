// Cost of broadening a window of 10,000 points (100 A at 6700 A, the
// program's 0.01 A grid) with every kernel at once: radial-tangential
// macroturbulence, rotation and the instrument, for a solar-type star and a
// fast rotator; each kernel alone; and the flux of a rotating disk from
// intensities at 7 mu nodes. Every benchmark includes setting up the
// kernels (they depend on the window) and reports per_point.
//
//   ltesynth_broadening_bench [--benchmark_filter=REGEX] [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "broadening/broaden.h"
#include "broadening/disk_integration.h"
#include "core/wavelength_grid.h"
#include "per_point.h"

namespace {

constexpr int kPoints = 10000;

using bench::per_point;

struct Window {
  std::vector<double> wavelength, flux, continuum;
};

// A window crowded with lines, one every 0.37 A.
Window window() {
  Window w;
  for (int i = 1; i <= kPoints; ++i) {
    const double l = lte::grid_wavelength(6650.0, i);
    double f = 1;
    for (double c = 6650.1; c < 6750; c += 0.37) {
      const double x = (l - c) / 0.03;
      if (std::fabs(x) < 10) f -= 0.4 * std::exp(-0.5 * x * x);
    }
    w.wavelength.push_back(l);
    w.continuum.push_back(3.0e-5);
    w.flux.push_back(3.0e-5 * f);
  }
  return w;
}

void BM_Broaden(benchmark::State& state, lte::BroadeningSettings settings) {
  const Window w = window();
  for (auto _ : state) {
    lte::BroadenedSpectrum b = lte::broaden(w.wavelength, w.flux, w.continuum, settings);
    benchmark::DoNotOptimize(b.normalised_percent.data());
  }
  per_point(state, kPoints);
}

lte::BroadeningSettings settings(double vmac, double vsini, double resolving_power) {
  lte::BroadeningSettings s;
  s.vmac_rt_kms = vmac;
  s.vsini_kms = vsini;
  if (resolving_power > 0) s.resolving_power = resolving_power;
  return s;
}

void BM_DiskIntegration(benchmark::State& state, double vsini, double vmac) {
  const Window w = window();
  const lte::DiskAnnuli d = lte::gauss_legendre_annuli(7);
  std::vector<std::vector<double>> intensity;
  for (double mu : d.mu) {
    std::vector<double> s = w.flux;
    for (double& x : s) x *= 0.4 + 0.6 * mu;
    intensity.push_back(s);
  }
  lte::DiskMotions m;
  m.vsini_kms = vsini;
  m.vmac_radial_kms = m.vmac_tangential_kms = vmac;
  for (auto _ : state) {
    std::vector<double> f = lte::integrate_rotating_disk(w.wavelength, d, intensity, m);
    benchmark::DoNotOptimize(f.data());
  }
  per_point(state, kPoints);
}

}  // namespace

// The Sun seen at R = 80,000: vmac 3.5, v sin i 1.9 km/s.
BENCHMARK_CAPTURE(BM_Broaden, solar_all_kernels, settings(3.5, 1.9, 80000))
    ->Unit(benchmark::kMillisecond);
// A fast rotator at R = 20,000: vmac 6, v sin i 60 km/s.
BENCHMARK_CAPTURE(BM_Broaden, fast_rotator_all_kernels, settings(6, 60, 20000))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Broaden, macroturbulence_3_5, settings(3.5, 0, 0))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Broaden, rotation_1_9, settings(0, 1.9, 0))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Broaden, rotation_60, settings(0, 60, 0))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Broaden, instrument_R80000, settings(0, 0, 80000))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Broaden, none, settings(0, 0, 0))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DiskIntegration, solar_7_nodes, 1.9, 3.5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DiskIntegration, fast_rotator_7_nodes, 60.0, 6.0)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
