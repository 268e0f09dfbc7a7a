/*
 * Serves blocks of opacity ratios from memory or a scratch file, turning tables stored depth by
 * depth into blocks ordered point by point. A load from memory only reads the store, while a load
 * from file rewinds it and overwrites a member buffer, so those must run one at a time.
 */
#include "core/opacity_table_store.h"

#include "core/errors.h"

namespace lte {

TablesInMemory::TablesInMemory(int depths, int points, Vec1<double> floor,
                               std::vector<double> values)
    : OpacityTables(depths, points, std::move(floor)), values_(std::move(values)) {}

bool TablesInMemory::load_block(int first, int count, std::vector<double>& block) {
  const int nd = depths();
  const std::size_t n = static_cast<std::size_t>(points());
  block.resize(static_cast<std::size_t>(count) * static_cast<std::size_t>(nd));
  for (int d = 1; d <= nd; ++d) {
    const double* table = values_.data() + static_cast<std::size_t>(d - 1) * n;
    for (int m = 1; m <= count; ++m) {
      // With nd = 3 and first = 5, the entry m = 2, d = 1 takes table[5], which is point 6, into
      // block[3].
      block[static_cast<std::size_t>((m - 1) * nd + (d - 1))] =
          table[static_cast<std::size_t>(first + m - 2)];
    }
  }
  return true;
}

// Keeps only a reference, so the scratch file must outlive this object.
TablesOnScratchFile::TablesOnScratchFile(int depths, int points, Vec1<double> floor,
                                         ScratchFile& file)
    : OpacityTables(depths, points, std::move(floor)), file_(file) {}

bool TablesOnScratchFile::load_block(int first, int count, std::vector<double>& block) {
  const int nd = depths();
  block.resize(static_cast<std::size_t>(count) * static_cast<std::size_t>(nd));
  table_.resize(static_cast<std::size_t>(points()));
  file_.rewind();
  for (int d = 1; d <= nd; ++d) {
    int drec = 0;
    int nrec = 0;
    file_.read_header(drec, nrec);
    if (nrec != points()) throw RunError("scratch file: damaged depth header record");
    file_.read_table(table_.data(), nrec, 0, nrec);
    // A wrong depth number leaves the block partly filled, so its contents count only when true is
    // returned.
    if (drec != d) return false;
    for (int m = 1; m <= count; ++m) {
      block[static_cast<std::size_t>((m - 1) * nd + (d - 1))] =
          table_[static_cast<std::size_t>(first + m - 2)];
    }
  }
  return true;
}

}  // namespace lte
