// Fast evaluation of the opacity tables of every depth (identical results).
#pragma once

#include <vector>

#include "run/run.h"

namespace lte {

// Fills tables with ndepth x nwave opacity ratios (depth d at offset
// (d-1) * nwave) and run.baseline; nwave must already be set and accepted.
void build_tables_fast(Run& run, std::vector<double>& tables);

}  // namespace lte
