// The opacity tables of a run as the transfer stage reads them: at every
// depth and grid point the ratio of continuous plus line opacity to the
// continuous opacity at 5000 A, and per depth the continuum's own ratio (the
// floor of the optical-depth scale). The opacity stage fills them; they live
// in memory, or in the run's scratch file when the run reads them back from
// there.
#pragma once

#include <memory>
#include <vector>

#include "core/one_based.h"
#include "core/scratch_file.h"

namespace lte {

class OpacityTables {
 public:
  OpacityTables(int depths, int points, Vec1<double> floor)
      : depths_(depths), points_(points), floor_(std::move(floor)) {}
  virtual ~OpacityTables() = default;
  OpacityTables(const OpacityTables&) = delete;
  OpacityTables& operator=(const OpacityTables&) = delete;

  int depths() const { return depths_; }
  int points() const { return points_; }
  // Continuum ratio of depth d, d = 1..depths().
  const Vec1<double>& floor() const { return floor_; }

  // The ratios of points first .. first + count - 1 (1-based) at every depth,
  // point after point: block[(m - 1) * depths() + (d - 1)] for point
  // first + m - 1 at depth d. Returns false when the tables are not stored
  // in depth order (a damaged store; the caller reports it).
  virtual bool load_block(int first, int count, std::vector<double>& block) = 0;
  // Whether load_block may be called from several threads at once.
  virtual bool concurrent_loads() const = 0;

 private:
  int depths_;
  int points_;
  Vec1<double> floor_;
};

// Tables held in memory, depth after depth: depth d, point i at
// (d - 1) * points + (i - 1).
class TablesInMemory final : public OpacityTables {
 public:
  TablesInMemory(int depths, int points, Vec1<double> floor, std::vector<double> values);
  bool load_block(int first, int count, std::vector<double>& block) override;
  bool concurrent_loads() const override { return true; }

 private:
  std::vector<double> values_;
};

// Tables in the scratch file (a header record (d, points) and a table
// record per depth, in depth order). Each block is one pass over the file,
// reading every table whole.
class TablesOnScratchFile final : public OpacityTables {
 public:
  TablesOnScratchFile(int depths, int points, Vec1<double> floor, ScratchFile& file);
  bool load_block(int first, int count, std::vector<double>& block) override;
  bool concurrent_loads() const override { return false; }

 private:
  ScratchFile& file_;
  std::vector<double> table_;  // one depth's table as read
};

}  // namespace lte
