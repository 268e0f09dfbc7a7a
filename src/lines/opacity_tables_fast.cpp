// The opacity stage evaluated for speed, with results identical to the
// point-by-point order: each (depth, line) set-up is computed once; each line
// is added to all its points in one sweep (so every point still receives its
// lines in list order); depths are built in parallel.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "core/numeric.h"
#include "lines/line_opacity.h"
#include "lines/line_profile_batch.h"
#include "lines/opacity_tables.h"

namespace lte {

namespace {

// The points [first, last) a line is added to; contiguous, since the
// distance from the line centre is V-shaped along the grid.
struct PointRange {
  int first = 0;
  int last = 0;
};

std::vector<PointRange> line_ranges(const ModelState& s, const std::vector<double>& wvl) {
  const int nwave = s.nnn1.nwave;
  std::vector<PointRange> ranges(static_cast<std::size_t>(s.nnn1.nline) + 1);
  for (int k = 1; k <= s.nnn1.nline; ++k) {
    const int nan = trunc_int(s.lin1.elcode(k));
    const double wline = s.lin1.wline(k);
    const double gf = s.lin1.gf(k);
    PointRange r;
    if (line_contributes(nan, gf, HUGE_VAL)) {
      r.last = nwave;  // a strong line reaches every point
    } else {
      // Within a distance of the centre: the points on either side of it
      // where the test holds adjoin the centre, so bisect each side.
      auto near = [&](int i) { return line_contributes(nan, gf, std::fabs(wvl[i] - wline)); };
      const int centre =
          static_cast<int>(std::lower_bound(wvl.begin(), wvl.end(), wline) - wvl.begin());
      int lo = 0, hi = centre;  // first point below the centre that is near
      while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (near(mid))
          hi = mid;
        else
          lo = mid + 1;
      }
      r.first = lo;
      lo = centre;
      hi = nwave;  // first point from the centre on that is not near
      while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (near(mid))
          lo = mid + 1;
        else
          hi = mid;
      }
      r.last = lo;
      if (r.last <= r.first) r = PointRange{};
    }
    ranges[static_cast<std::size_t>(k)] = r;
  }
  return ranges;
}

void depth_table(const ModelState& s, int d, double baseline, double op500,
                 const std::vector<double>& wvl, const std::vector<PointRange>& ranges,
                 const std::vector<LineConstants>& constants, double* out) {
  const int nwave = s.nnn1.nwave;
  std::fill(out, out + nwave, baseline);
  std::vector<LineSetup> setups(static_cast<std::size_t>(s.nnn1.nline) + 1);
  // The ionisation balance, velocities and van der Waals temperature factor
  // once per element at this depth; the damping constants once per line.
  std::vector<SpeciesAtDepth> species(kElementTableSize + 1);
  std::vector<bool> have(kElementTableSize + 1, false);
  for (int k = 1; k <= s.nnn1.nline; ++k) {
    const PointRange r = ranges[static_cast<std::size_t>(k)];
    if (r.last <= r.first) continue;
    const int z = trunc_int(s.lin1.elcode(k));
    if (z < 1 || z > kElementTableSize) {
      setups[static_cast<std::size_t>(k)] = line_setup(s, d, k);
      continue;
    }
    if (!have[static_cast<std::size_t>(z)]) {
      species[static_cast<std::size_t>(z)] = species_at_depth(s, d, z);
      have[static_cast<std::size_t>(z)] = true;
    }
    setups[static_cast<std::size_t>(k)] = line_setup(s, species[static_cast<std::size_t>(z)],
                                                     constants[static_cast<std::size_t>(k)], d, k);
  }
  // Points in tiles that stay in the first-level cache while every line is
  // added to them; within a tile each point still receives its lines in
  // list order.
  constexpr int kTile = 1024;
  for (int t0 = 0; t0 < nwave; t0 += kTile) {
    const int t1 = std::min(nwave, t0 + kTile);
    for (int k = 1; k <= s.nnn1.nline; ++k) {
      const PointRange r = ranges[static_cast<std::size_t>(k)];
      const int first = std::max(r.first, t0);
      const int last = std::min(r.last, t1);
      if (last <= first) continue;
      const LineSetup& setup = setups[static_cast<std::size_t>(k)];
      add_line_profile(out + first, wvl.data() + first, last - first, s.lin1.wline(k), setup.dopplr,
                       setup.aa, setup.xk, op500);
    }
  }
}

}  // namespace

std::unique_ptr<OpacityTables> kappa_fast(const ModelState& s, WorkerPool& pool, int threads) {
  const int nd = s.nnn1.ndepth;
  const int nwave = s.nnn1.nwave;
  std::vector<double> wvl(static_cast<std::size_t>(nwave));
  for (int i = 1; i <= nwave; ++i)
    wvl[static_cast<std::size_t>(i - 1)] = grid_wavelength(s.nnn2.wstart, i);
  const std::vector<PointRange> ranges = line_ranges(s, wvl);
  std::vector<LineConstants> constants(static_cast<std::size_t>(s.nnn1.nline) + 1);
  for (int k = 1; k <= s.nnn1.nline; ++k)
    constants[static_cast<std::size_t>(k)] = line_constants(s, k);
  std::vector<double> tables(static_cast<std::size_t>(nd) * static_cast<std::size_t>(nwave));
  Vec1<double> baseline(nd);

  // Depths are handed out from the deepest up: the deep layers, with their
  // strongly damped lines, take longest, and the quick ones near the surface
  // then even out the threads' finishing times.
  std::atomic<int> next{nd};
  pool.run(thread_count(threads, nd), [&](int /*id*/) {
    ContinuumState cont;  // per thread: the kept values only ever save time
    for (int d = next--; d >= 1; d = next--) {
      const WindowContinuum c = window_continuum(s, cont, d);
      baseline(d) = c.ratio;
      depth_table(
          s, d, c.ratio, c.op500, wvl, ranges, constants,
          tables.data() + static_cast<std::size_t>(d - 1) * static_cast<std::size_t>(nwave));
    }
  });
  return std::make_unique<TablesInMemory>(nd, nwave, std::move(baseline), std::move(tables));
}

}  // namespace lte
