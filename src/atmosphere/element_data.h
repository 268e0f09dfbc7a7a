// Built-in per-element constants and the list of elements whose lines are accepted.
#pragma once

#include "core/model_state.h"

namespace lte {

// Fills amass, chi1, chi2 and the log abundances (H = 12) of the 39 elements
// with data; every other atomic number holds 1.0 in all four columns.
void fill_element_table(Elem2& elem2);

}  // namespace lte
