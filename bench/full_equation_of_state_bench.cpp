// Cost of the full setting's equation of state at one depth, from the
// electron pressure (closed form) and from the gas pressure (root search),
// at a photospheric and a deep layer of the Sun.
#include <benchmark/benchmark.h>

#include "atmosphere/abundances.h"
#include "atmosphere/full_equation_of_state.h"
#include "atmosphere/partition_bc16.h"

namespace {

struct Layer {
  double t, pe, pg;
};
constexpr Layer kLayers[] = {{5034.4, 12.25, 9.40e4}, {9934.3, 8.75e3, 2.18e5}};

void BM_FullStateFromElectronPressure(benchmark::State& state) {
  const lte::Abundances sun = lte::solar_abundances_asplund2009();
  const Layer& l = kLayers[state.range(0)];
  for (auto _ : state)
    benchmark::DoNotOptimize(lte::full_state_from_electron_pressure(sun, l.t, l.pe));
}
BENCHMARK(BM_FullStateFromElectronPressure)->Arg(0)->Arg(1);

void BM_FullStateFromGasPressure(benchmark::State& state) {
  const lte::Abundances sun = lte::solar_abundances_asplund2009();
  const Layer& l = kLayers[state.range(0)];
  for (auto _ : state) benchmark::DoNotOptimize(lte::full_state_from_gas_pressure(sun, l.t, l.pg));
}
BENCHMARK(BM_FullStateFromGasPressure)->Arg(0)->Arg(1);

// The 275 partition functions of one temperature.
void BM_PartitionFunctionsAllSpecies(benchmark::State& state) {
  for (auto _ : state)
    for (int z = 1; z <= 92; ++z) benchmark::DoNotOptimize(lte::partition_bc16_stages(z, 5777.0));
}
BENCHMARK(BM_PartitionFunctionsAllSpecies);

}  // namespace

BENCHMARK_MAIN();
