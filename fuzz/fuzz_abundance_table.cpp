// The full setting's table of abundances A(X) on arbitrary file contents.
#include "harness.h"

LTESYNTH_FUZZ_TARGET(check_abundance_table)
