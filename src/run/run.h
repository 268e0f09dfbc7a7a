// One run of the synthesis: the model state, the values the stages keep
// between calls, the log, the scratch file and the worker threads. Two runs
// never share anything, so several may live in one process.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "atmosphere/equation_of_state.h"
#include "broadening/broaden.h"
#include "continuum/continuous_opacity.h"
#include "core/model_state.h"
#include "core/run_log.h"
#include "core/scratch_file.h"
#include "core/worker_pool.h"
#include "lines/opacity_tables.h"
#include "transfer/flux_quadrature.h"

namespace lte {

// How the stages evaluate. Both modes give identical output; the literal one
// follows the order of the formulas call by call (and carries the opacity
// tables through the scratch file) and exists to prove it.
enum class EvalMode { kFast, kLiteral };

struct RunSettings {
  EvalMode mode = EvalMode::kFast;
  int threads = 0;  // opacity stage and synthesis loop; 0 = all cores
  // The broadening an observer applies (macroturbulence, rotation,
  // instrument). When set it replaces the classic Gaussian of the model's
  // velocity and the log says so; unset, the run is the classic one.
  std::optional<BroadeningSettings> broadening;
};

struct Run {
  ModelState s;
  EosState eos;
  LiteralOpacityState literal;  // kept by the opacity stage in the literal order
  ContinuumState cont;          // kept by the continuum flux
  Flux2State flux2;
  std::string model_title;
  std::string line_title;
  RunLog log;
  ScratchFile scratch;
  RunSettings settings;
  WorkerPool pool;  // threads of the parallel stages

  // A fresh run: the built-in element table, everything else empty.
  Run();
};

std::unique_ptr<Run> make_run();

}  // namespace lte
