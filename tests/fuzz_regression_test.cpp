// Inputs on which the fuzz harnesses (fuzz/) once found a fault, kept under
// tests/data/fuzz_regressions/NAME/ and fed again through the check of
// harness NAME: the reader must read the input or refuse it with an
// InputError, and an input it reads must leave a model state the run can use.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "../fuzz/format_targets.h"
#include "../fuzz/reader_targets.h"
#include "test_support.h"

namespace lte::testing {
namespace {

namespace fs = std::filesystem;

TEST(FuzzRegressions, SavedInputsAreReadOrRefused) {
  const std::map<std::string, std::string (*)(std::string_view)> checks = {
      {"abundances", fuzz::check_abundances},
      {"abundance_table", fuzz::check_abundance_table},
      {"model_atmosphere", fuzz::check_model_atmosphere},
      {"line_list", fuzz::check_line_list},
      {"fixed_format", fuzz::check_fixed_format},
      {"vald", fuzz::check_vald},
      {"moog", fuzz::check_moog},
      {"turbospectrum", fuzz::check_turbospectrum},
      {"kurucz_gfall", fuzz::check_kurucz_gfall},
      {"marcs", fuzz::check_marcs},
      {"krz", fuzz::check_krz},
  };
  for (const fs::directory_entry& harness :
       fs::directory_iterator(source_path("tests/data/fuzz_regressions"))) {
    const auto check = checks.find(harness.path().filename().string());
    ASSERT_NE(check, checks.end()) << "no harness for " << harness.path();
    for (const fs::directory_entry& input : fs::directory_iterator(harness.path())) {
      EXPECT_EQ(check->second(read_file(input.path().string())), "") << input.path();
    }
  }
}

}  // namespace
}  // namespace lte::testing
