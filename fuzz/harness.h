// The libFuzzer entry point around one check of reader_targets.h: a finding
// is printed and ends the process, which libFuzzer records as a crash and
// saves the input that caused it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "format_targets.h"
#include "reader_targets.h"

#define LTESYNTH_FUZZ_TARGET(check)                                                      \
  extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {    \
    const std::string finding =                                                          \
        lte::fuzz::check(std::string_view(reinterpret_cast<const char*>(data), size));   \
    if (!finding.empty()) {                                                              \
      std::fprintf(stderr, "ltesynth fuzz finding (" #check "): %s\n", finding.c_str()); \
      std::abort();                                                                      \
    }                                                                                    \
    return 0;                                                                            \
  }
