// The Turbospectrum line list reader, and the conversion of what it accepts, on arbitrary file
// contents.
#include "harness.h"

LTESYNTH_FUZZ_TARGET(check_turbospectrum)
