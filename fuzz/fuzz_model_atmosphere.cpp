// The model-atmosphere reader ("MODEL.DAT") on arbitrary file contents.
#include "harness.h"

LTESYNTH_FUZZ_TARGET(check_model_atmosphere)
