// The opacity stage: fixes the wavelength grid and builds, depth by depth,
// the ratio of continuous plus line opacity to the continuous opacity at
// 5000 A at every grid point. Two evaluation orders give the same values:
// point by point through the one-line set-up cache, with the tables written
// to the scratch file (the literal order), or line by line over all points
// and depths in parallel, with the tables kept in memory (the fast order).
#pragma once

#include <memory>

#include "continuum/continuous_opacity.h"
#include "core/model_state.h"
#include "core/opacity_table_store.h"
#include "core/run_log.h"
#include "core/scratch_file.h"
#include "core/wavelength_grid.h"
#include "core/worker_pool.h"
#include "lines/line_opacity.h"

namespace lte {

// Whether line k contributes at distance dlamd: lines of elements beyond
// atomic number 31 and weak lines (gf below the single-precision 0.1) only
// within 5 A of their centre, the others everywhere.
bool line_contributes(int nan, double gf, double dlamd);

// Sets nwave from the window and sizes the spectrum. Returns false, with the
// log message, when the window has more than kClassicMaxPoints points.
bool fix_grid(ModelState& s, RunLog& log);

// What the point-by-point order keeps between calls.
struct LiteralOpacityState {
  ContinuumState cont;
  OplineState opl;
  double dopplr = 0;  // Doppler-width holder of opline
  WaveVec opbuf;      // the table of the depth being built
};

// The tables in the point-by-point order, written to scratch (which must be
// open) and read back from there by the transfer stage.
std::unique_ptr<OpacityTables> kappa_literal(const ModelState& s, LiteralOpacityState& kept,
                                             ScratchFile& scratch);

// The same tables line by line, depths shared among up to `threads` threads
// of the pool, kept in memory.
std::unique_ptr<OpacityTables> kappa_fast(const ModelState& s, WorkerPool& pool, int threads);

}  // namespace lte
