// The line-list reader on arbitrary file contents.
#include "harness.h"

LTESYNTH_FUZZ_TARGET(check_line_list)
