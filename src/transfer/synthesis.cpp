#include "transfer/synthesis.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "core/worker_pool.h"
#include "core/errors.h"
#include "fixedformat/fixed_format.h"
#include "transfer/depth_integration.h"

namespace lte {

void log_depth_scale(const ModelState& s, const double* ratio, const double* floor,
                     double* logtau) {
  const int nd = s.nnn1.ndepth;
  integ_guarded(s.opac.tau5.data(), ratio, floor, logtau, nd);
  for (int d = 0; d < nd; ++d) logtau[d] = std::log10(logtau[d]);
}

void flux(Run& run, double* logtau, int iw) {
  run.s.flxx.fspec(iw) = flux2(run.s, run.flux2, run.log, logtau);
}

namespace {

// The flux of point iw from the tables kept in memory (depth after depth,
// nwave points each); what flux2 logs for it goes to messages.
void flux_in_memory(Run& run, int iw, std::string& messages) {
  const ModelState& s = run.s;
  const int nd = s.nnn1.ndepth;
  const std::size_t nwave = static_cast<std::size_t>(s.nnn1.nwave);
  double ratio[kMaxDepth];
  double logtau[kMaxDepth];
  for (int d = 1; d <= nd; ++d) {
    ratio[d - 1] = run.tables[static_cast<std::size_t>(d - 1) * nwave + static_cast<std::size_t>(iw - 1)];
  }
  log_depth_scale(s, ratio, run.baseline.data(), logtau);
  RunLog log;  // in memory
  run.s.flxx.fspec(iw) = flux2(s, run.flux2, log, logtau);
  messages = log.text();
}

// With the tables in memory every point is independent once flux2 has set up
// its Planck function (on the first point): the points are shared out among
// threads, and their log messages kept for the log, which is then written in
// the order of the point-by-point loop.
void fluxes_in_memory(Run& run, std::vector<std::string>& messages) {
  const int nwave = run.s.nnn1.nwave;
  messages.assign(static_cast<std::size_t>(nwave) + 1, std::string());
  flux_in_memory(run, 1, messages[1]);
  constexpr int kPoints = 64;  // points handed out at a time
  std::atomic<int> next{2};
  run.pool.run(thread_count(run.settings.threads, nwave / (4 * kPoints)), [&](int /*id*/) {
    for (int first = next.fetch_add(kPoints); first <= nwave; first = next.fetch_add(kPoints)) {
      const int last = std::min(nwave, first + kPoints - 1);
      for (int iw = first; iw <= last; ++iw) {
        flux_in_memory(run, iw, messages[static_cast<std::size_t>(iw)]);
      }
    }
  });
}

}  // namespace

bool synth2(Run& run) {
  ModelState& s = run.s;
  const int nd = s.nnn1.ndepth;
  const bool literal = run.settings.mode == EvalMode::kLiteral;
  int ij = 1;
  // Tables the fast opacity stage kept in memory are the scratch file's
  // records, in depth order by construction; without them the file is read.
  const std::size_t nwave = static_cast<std::size_t>(s.nnn1.nwave);
  const bool in_memory = !literal && run.tables.size() == static_cast<std::size_t>(nd) * nwave;
  if (in_memory) {
    std::vector<std::string> messages;
    fluxes_in_memory(run, messages);
    std::string progress;
    for (int first = 1; first <= s.nnn1.nwave; first += 100) {
      progress += ff::write("(/5X,'<< NEW WAVE LENGTH AREA, START >>  IJ =',I4)", {first});
      const int last = std::min(s.nnn1.nwave, first + 99);
      for (int iw = first; iw <= last; ++iw) progress += messages[static_cast<std::size_t>(iw)];
    }
    run.log.write(progress);
  }
  while (!in_memory) {
    run.scratch.rewind();
    int ijend = ij + 99;
    run.log.write(ff::write("(/5X,'<< NEW WAVE LENGTH AREA, START >>  IJ =',I4)", {ij}));
    if (ijend > s.nnn1.nwave) ijend = s.nnn1.nwave;
    const int npts = ijend - ij + 1;

    for (int d = 1; d <= nd; ++d) {
      int drec = 0;
      int nrec = 0;
      run.scratch.read_header(drec, nrec);
      if (nrec < 1 || nrec > kMaxWave) throw RunError("scratch file: damaged depth header record");
      s.nnn1.nwave = nrec;
      if (literal) {
        run.scratch.read_table(s.blank.opbuf.data(), nrec, 0, nrec);
      } else if (drec == d) {
        // Only this block's part of the table is needed.
        const int count = ijend < nrec ? npts : nrec - ij + 1;
        if (count > 0) {
          run.scratch.read_table(&s.blank.opbuf(ij), nrec, ij - 1, count);
        } else {
          run.scratch.read_table(nullptr, nrec, 0, 0);
        }
      }
      if (drec != d) {
        run.log.write(ff::write("(//10X,'?? DISK(9) DEPTH INDEX TROUBLE !!!'//)", {}));
        return false;
      }
      for (int m = 1; m <= npts; ++m) run.tab(d, m) = s.blank.opbuf(ij + m - 1);
    }

    double ratio[kMaxDepth];
    double logtau[kMaxDepth];
    for (int m = 1; m <= npts; ++m) {
      const int iw = ij + m - 1;
      for (int d = 1; d <= nd; ++d) ratio[d - 1] = run.tab(d, m);
      log_depth_scale(s, ratio, run.baseline.data(), logtau);
      flux(run, logtau, iw);
    }
    if (ijend == s.nnn1.nwave) break;
    ij = ij + 100;
  }
  run.log.write(
      ff::write("(//20X,'******************************'//                       21X,"
                "'SPECTRUM SYNTHESIS  finished '//20X,                                  "
                "'******************************'/)",
                {}));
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
