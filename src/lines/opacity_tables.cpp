#include "lines/opacity_tables.h"

#include <cmath>

#include "core/numeric.h"
#include "fixedformat/fixed_format.h"

namespace lte {

namespace {
constexpr double kDlx = 5.0f;  // band of the weak and heavy lines, Angstrom
}  // namespace

bool line_contributes(int nan, double gf, double dlamd) {
  if (nan > 31 || gf < 0.1f) return dlamd < kDlx;
  return true;
}

bool fix_grid(ModelState& s, RunLog& log) {
  s.nnn1.nwave = grid_points(s.nnn2.wstart, s.nnn2.wend);
  if (s.nnn1.nwave > kClassicMaxPoints) {
    log.write(ff::write("(/' **SUB KAPPA**   WAVE POINTS =',I5,' TOO LARGE')", {s.nnn1.nwave}));
    return false;
  }
  s.set_points(s.nnn1.nwave);
  return true;
}

namespace {

// One depth's table, in the order the formulas are written: point by point,
// lines in list order, through the one-line set-up cache.
void depth_table_literal(const ModelState& s, LiteralOpacityState& kept, int d, double baseline,
                         double op500) {
  for (int i = 1; i <= s.nnn1.nwave; ++i) {
    kept.opbuf(i) = baseline;
    const double wvl = grid_wavelength(s.nnn2.wstart, i);
    for (int k = 1; k <= s.nnn1.nline; ++k) {
      const int nan = trunc_int(s.lin1.elcode(k));
      const double dlamd = std::fabs(wvl - s.lin1.wline(k));
      if (!line_contributes(nan, s.lin1.gf(k), dlamd)) continue;
      kept.opbuf(i) = kept.opbuf(i) + opline(s, kept.opl, d, k, dlamd, kept.dopplr) / op500;
    }
  }
}

}  // namespace

std::unique_ptr<OpacityTables> kappa_literal(const ModelState& s, LiteralOpacityState& kept,
                                             ScratchFile& scratch) {
  const int nd = s.nnn1.ndepth;
  Vec1<double> baseline(nd);
  kept.opbuf = WaveVec(s.nnn1.nwave);
  scratch.rewind();
  for (int d = 1; d <= nd; ++d) {
    const WindowContinuum c = window_continuum(s, kept.cont, d);
    baseline(d) = c.ratio;  // the continuum at the middle serves every point
    depth_table_literal(s, kept, d, c.ratio, c.op500);
    scratch.write_header(d, s.nnn1.nwave);
    scratch.write_table(kept.opbuf.data(), s.nnn1.nwave);
  }
  scratch.mark_end();
  return std::make_unique<TablesOnScratchFile>(nd, s.nnn1.nwave, std::move(baseline), scratch);
}

}  // namespace lte
