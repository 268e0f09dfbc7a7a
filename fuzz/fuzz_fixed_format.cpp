// The fixed-format field reader: records under the layouts of the input
// files, and single real and integer fields.
#include "harness.h"

LTESYNTH_FUZZ_TARGET(check_fixed_format)
