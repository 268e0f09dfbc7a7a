// A table of abundances A(X) = log10(N_X / N_H) + 12: one element per line,
// its symbol or atomic number, then its abundance; '#' starts a comment and
// blank lines are skipped.
#pragma once

#include <utility>
#include <vector>

#include "core/text_file.h"

namespace lte {

// The (atomic number, A(X)) pairs in the order of the file. An element
// beyond max_z, a line without a finite abundance or a name that is no
// element raises an InputError naming the file, the line and what was found.
std::vector<std::pair<int, double>> read_abundance_table(const TextFile& file, int max_z);

}  // namespace lte
