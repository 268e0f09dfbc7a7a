#include "lines/opacity_tables.h"

#include <algorithm>
#include <vector>

#include "lines/opacity_tables_fast.h"

#include <cmath>

#include "continuum/continuous_opacity.h"
#include "core/numeric.h"
#include "fixedformat/fixed_format.h"
#include "core/wavelength_grid.h"

namespace lte {

namespace {
constexpr double kDlx = 5.0f;  // band of the weak and heavy lines, Angstrom
}  // namespace

bool line_contributes(int nan, double gf, double dlamd) {
  if (nan > 31 || gf < 0.1f) return dlamd < kDlx;
  return true;
}

namespace {

// One depth's table, in the order the formulas are written: point by point,
// lines in list order, through the one-line set-up cache.
void depth_table_literal(Run& run, int d, double op500) {
  ModelState& s = run.s;
  for (int i = 1; i <= s.nnn1.nwave; ++i) {
    s.blank.opbuf(i) = run.baseline(d);
    const double wvl = grid_wavelength(s.nnn2.wstart, i);
    for (int k = 1; k <= s.nnn1.nline; ++k) {
      const int nan = trunc_int(s.lin1.elcode(k));
      const double dlamd = std::fabs(wvl - s.lin1.wline(k));
      if (!line_contributes(nan, s.lin1.gf(k), dlamd)) continue;
      s.blank.opbuf(i) = s.blank.opbuf(i) + opline(s, run.opl, d, k, dlamd, run.dopplr) / op500;
    }
  }
}

}  // namespace

bool kappa(Run& run) {
  ModelState& s = run.s;
  run.scratch.rewind();
  s.nnn1.nwave = grid_points(s.nnn2.wstart, s.nnn2.wend);
  if (s.nnn1.nwave > kMaxWave) {
    run.log.write(ff::write("(/' **SUB KAPPA**   WAVE POINTS =',I5,' TOO LARGE')", {s.nnn1.nwave}));
    return false;
  }
  if (run.settings.mode == EvalMode::kFast) {
    // Same values, computed line by line over all points and depths in
    // parallel. They stay in memory for the synthesis loop (at most
    // 41 x 11000 doubles, 3.6 MB), which then need not read the scratch file
    // back once per block of points.
    std::vector<double>& tables = run.tables;
    build_tables_fast(run, tables);
    const std::size_t nwave = static_cast<std::size_t>(s.nnn1.nwave);
    for (int d = 1; d <= s.nnn1.ndepth; ++d) {
      const double* table = tables.data() + static_cast<std::size_t>(d - 1) * nwave;
      run.scratch.write_header(d, s.nnn1.nwave);
      run.scratch.write_table(table, s.nnn1.nwave);
      if (d == s.nnn1.ndepth) std::copy(table, table + nwave, s.blank.opbuf.data());
    }
    run.scratch.mark_end();
    return true;
  }
  for (int d = 1; d <= s.nnn1.ndepth; ++d) {
    const WindowContinuum c = window_continuum(s, run.cont, d);
    run.baseline(d) = c.ratio;  // the continuum at the middle serves every point
    depth_table_literal(run, d, c.op500);
    run.scratch.write_header(d, s.nnn1.nwave);
    run.scratch.write_table(s.blank.opbuf.data(), s.nnn1.nwave);
  }
  run.scratch.mark_end();
  return true;
}

}  // namespace lte
