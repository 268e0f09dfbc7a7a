// The abundance-offset reader ("ELMNT.txt") on arbitrary file contents.
#include "harness.h"

LTESYNTH_FUZZ_TARGET(check_abundances)
