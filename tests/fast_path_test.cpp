// The fast evaluation (line by line over all points, depths in parallel,
// partial reads of the scratch file) must write exactly the bytes of the
// literal evaluation order, whatever the number of threads.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "run/synthesis_api.h"
#include "test_support.h"

namespace lte::testing {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr double kWidth = 4.0;  // the literal order is slow under the sanitizers
constexpr int kLines = 120;
#else
constexpr double kWidth = 20.0;  // 2001 points
constexpr int kLines = 300;
#endif

// Lines of many elements and both stages, weak and strong, with every kind
// of damping column (none, van der Waals only, all three, large Stark), in
// and around the window, some far outside.
std::string mixed_line_list() {
  const int elements[] = {6, 8, 11, 12, 13, 14, 20, 22, 24, 26, 26, 26, 28, 38, 56, 57, 60, 63, 80};
  std::mt19937 rng(2024);
  std::uniform_real_distribution<double> u(0, 1);
  const double w0 = 6200.0;
  std::string records;
  for (int k = 0; k < kLines; ++k) {
    const int z = elements[k % (sizeof elements / sizeof elements[0])];
    const double code = z + (u(rng) < 0.3 ? 0.01 : 0.0);
    double wl = w0 - 6 + (kWidth + 12) * u(rng);
    if (k % 37 == 0) wl = w0 - 40 - 30 * u(rng);           // far below the window
    if (k % 41 == 0) wl = w0 + kWidth + 40 + 30 * u(rng);  // far above
    const double elow = 6 * u(rng);
    const double loggf = -3.5 + 4.0 * u(rng);
    double grad = 0, gstark = 0, gvdw = 0;
    switch (k % 5) {
      case 0:
        break;
      case 1:
        gvdw = -7.8 + 0.6 * u(rng);
        break;
      case 2:
        grad = 7.0 + 1.5 * u(rng);
        gstark = -6.5 + u(rng);
        gvdw = -7.6 + 0.4 * u(rng);
        break;
      case 3:
        grad = 8.2;
        gstark = -2.0 - u(rng);
        break;
      case 4:
        gstark = -5.0;
        break;
    }
    records += line_record(code, wl, elow, loggf, grad, gstark, gvdw);
  }
  return line_list(w0, w0 + kWidth, records);
}

SynthesisResult run_with(EvalMode mode, int threads) {
  SynthesisInputs in;
  in.abundance_offsets = zero_offsets();
  in.model = solar_model_text();
  in.line_list = mixed_line_list();
  in.settings.mode = mode;
  in.settings.threads = threads;
  return synthesize(in);
}

TEST(FastPath, WritesTheBytesOfTheLiteralOrder) {
  const SynthesisResult literal = run_with(EvalMode::kLiteral, 1);
  ASSERT_GT(literal.wavelength.size(), 100u);
  for (int threads : {1, 2}) {
    SCOPED_TRACE(threads);
    const SynthesisResult fast = run_with(EvalMode::kFast, threads);
    EXPECT_EQ(fast.log, literal.log);
    EXPECT_EQ(fast.raw_flux_file, literal.raw_flux_file);
    EXPECT_EQ(fast.normalised_file, literal.normalised_file);
    for (std::size_t i = 0; i < literal.raw_flux.size(); ++i) {
      ASSERT_EQ(fast.raw_flux[i], literal.raw_flux[i]) << "point " << i + 1;
    }
  }
}

}  // namespace
}  // namespace lte::testing
