#include "transfer/synthesis.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "core/wavelength_grid.h"
#include "fixedformat/fixed_format.h"
#include "transfer/depth_integration.h"

namespace lte {

std::string block_start_record(int ij) {
  return ff::write("(/5X,'<< NEW WAVE LENGTH AREA, START >>  IJ =',I4)", {ij});
}

void log_depth_scale(const ModelState& s, const double* ratio, const double* floor,
                     double* logtau) {
  const int nd = s.nnn1.ndepth;
  integ_guarded(s.opac.tau5.data(), ratio, floor, logtau, nd);
  for (int d = 0; d < nd; ++d) logtau[d] = std::log10(logtau[d]);
}

namespace {

// One block's outcome: its log records after the block's start, and whether
// its tables were in depth order.
struct BlockResult {
  std::string messages;
  bool in_order = true;
};

// The fluxes of the block starting at point ij; flux2's messages go to the
// block's own log, kept in memory.
void block_fluxes(ModelState& s, OpacityTables& tables, const Flux2State& planck, int ij,
                  std::vector<double>& block, BlockResult& result) {
  const int nd = s.nnn1.ndepth;
  const int npts = std::min(kPointsPerBlock, s.nnn1.nwave - ij + 1);
  result.in_order = tables.load_block(ij, npts, block);
  if (!result.in_order) return;
  std::vector<double> logtau(static_cast<std::size_t>(nd));
  RunLog log;  // in memory
  for (int m = 1; m <= npts; ++m) {
    const double* ratio = block.data() + static_cast<std::size_t>((m - 1) * nd);
    log_depth_scale(s, ratio, tables.floor().data(), logtau.data());
    s.flxx.fspec(ij + m - 1) = flux2_quadrature(s, planck, log, logtau.data());
  }
  result.messages = log.text();
}

}  // namespace

bool synth2(ModelState& s, OpacityTables& tables, Flux2State& flux2, RunLog& log, WorkerPool& pool,
            int threads) {
  const int nwave = s.nnn1.nwave;
  const int nblocks = (nwave + kPointsPerBlock - 1) / kPointsPerBlock;
  // The Planck values of the window middle, fixed on the first evaluation
  // of the run, before the blocks are shared out.
  planck_at_window_middle(s, flux2);
  std::vector<BlockResult> results(static_cast<std::size_t>(nblocks));
  std::atomic<int> next{0};
  const int nthreads = tables.concurrent_loads() ? thread_count(threads, nblocks) : 1;
  std::atomic<bool> trouble{false};
  pool.run(nthreads, [&](int /*id*/) {
    std::vector<double> block;
    for (int b = next++; b < nblocks && !trouble; b = next++) {
      BlockResult& r = results[static_cast<std::size_t>(b)];
      block_fluxes(s, tables, flux2, 1 + b * kPointsPerBlock, block, r);
      if (!r.in_order) trouble = true;
    }
  });
  // The log in the order of a point-by-point loop: each block's start, then
  // what its points logged.
  std::string progress;
  for (int b = 0; b < nblocks; ++b) {
    const BlockResult& r = results[static_cast<std::size_t>(b)];
    progress += block_start_record(1 + b * kPointsPerBlock);
    if (!r.in_order) {
      progress += ff::write("(//10X,'?? DISK(9) DEPTH INDEX TROUBLE !!!'//)", {});
      log.write(progress);
      return false;
    }
    progress += r.messages;
  }
  progress += ff::write(
      "(//20X,'******************************'//                       21X,"
      "'SPECTRUM SYNTHESIS  finished '//20X,                                  "
      "'******************************'/)",
      {});
  log.write(progress);
  return true;
}

std::string raw_flux_text(const ModelState& s, const double* flux) {
  std::string out = ff::write("(2f20.5,i10)", {s.nnn2.wend, s.nnn2.wstart, s.nnn1.nwave});
  const ff::Format record("(F10.3,1pe12.3)");
  for (int i = 1; i <= s.nnn1.nwave; ++i) {
    record.write_to(out, {grid_wavelength(s.nnn2.wstart, i), flux[i - 1]});
  }
  return out;
}

}  // namespace lte
