// The synthesis loop: takes the opacity tables in blocks of 100 wavelength
// points, computes the emergent flux of every point, and writes the raw
// flux spectrum's text.
#pragma once

#include <string>

#include "core/model_state.h"
#include "core/opacity_table_store.h"
#include "core/run_log.h"
#include "core/worker_pool.h"
#include "transfer/flux_quadrature.h"

namespace lte {

// Points the loop takes from the tables at a time; the log marks the start
// of each block.
inline constexpr int kPointsPerBlock = 100;

// The log record announcing the block that starts at point ij.
std::string block_start_record(int ij);

// Fills fspec(1..nwave) with the emergent flux of every point. Blocks are
// shared among up to `threads` threads of the pool when the tables allow
// concurrent loads; the log receives the same records in the same order
// either way. Returns false when the tables are out of depth order (logged;
// the spectrum is then incomplete).
bool synth2(ModelState& s, OpacityTables& tables, Flux2State& flux2, RunLog& log, WorkerPool& pool,
            int threads);

// The optical-depth scale of one wavelength from the opacity ratio of each
// depth (integrated over tau5000, guarded with the floor ratios), as log10.
void log_depth_scale(const ModelState& s, const double* ratio, const double* floor, double* logtau);

// The text of the raw flux file, of the window and grid of s and the fluxes
// flux[0 .. nwave - 1] (fspec as the synthesis loop left it).
std::string raw_flux_text(const ModelState& s, const double* flux);

}  // namespace lte
