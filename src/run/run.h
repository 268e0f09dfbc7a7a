// One run of the synthesis: the shared model state, the values the routines
// keep between calls, the log and the scratch file. Two runs never share
// anything, so several may live in one process.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "atmosphere/equation_of_state.h"
#include "continuum/continuous_opacity.h"
#include "core/model_state.h"
#include "core/worker_pool.h"
#include "core/run_log.h"
#include "lines/line_opacity.h"
#include "core/scratch_file.h"
#include "transfer/flux_quadrature.h"

namespace lte {

// How the stages evaluate. Both modes give identical output; the literal one
// follows the order of the formulas call by call and exists to prove it.
enum class EvalMode { kFast, kLiteral };

struct RunSettings {
  EvalMode mode = EvalMode::kFast;
  int threads = 0;  // opacity stage and synthesis loop; 0 = all cores
};

struct Run {
  ModelState s;
  EosState eos;
  ContinuumState cont;
  OplineState opl;
  double dopplr = 0;  // Doppler-width holder of the opacity stage
  Flux2State flux2;
  Mat1<double, kMaxDepth, 100> tab;  // current block of the synthesis loop, (d, m)
  WaveVec fip;                             // broadened spectrum
  DepthVec baseline;  // continuum ratio opcnt(wmid)/opcnt(5000) per depth
  std::string model_title;
  std::string line_title;
  RunLog log;
  ScratchFile scratch;
  // Fast mode: the opacity tables of every depth, kept in memory in place of
  // the scratch file (depth d, point i at (d - 1) * nwave + i - 1).
  std::vector<double> tables;
  RunSettings settings;
  double fcont = 0;                 // continuum flux of the window middle
  WorkerPool pool;                  // threads of the parallel stages
};

std::unique_ptr<Run> make_run();

}  // namespace lte
