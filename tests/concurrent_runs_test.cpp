// Runs own all their state: two different runs at once in one process (other
// model, line list, evaluation order and thread count) give each the bytes it
// gives alone.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "run/synthesis_api.h"
#include "test_support.h"

namespace lte {
namespace {

using testing::read_file;
using testing::source_path;

SynthesisInputs inputs_from(const std::string& dir, const std::string& line_list, EvalMode mode,
                            int threads) {
  SynthesisInputs in;
  in.abundance_offsets = read_file(source_path(dir + "/ELMNT.txt"));
  in.model = read_file(source_path(dir + "/MODEL.DAT"));
  in.line_list = read_file(source_path(dir + "/" + line_list));
  in.line_list_name = line_list;
  in.settings.mode = mode;
  in.settings.threads = threads;
  return in;
}

void expect_same_files(const SynthesisResult& together, const SynthesisResult& alone,
                       const char* which) {
  EXPECT_EQ(together.log, alone.log) << which;
  EXPECT_EQ(together.raw_flux_file, alone.raw_flux_file) << which;
  EXPECT_EQ(together.normalised_file, alone.normalised_file) << which;
}

TEST(ConcurrentRuns, TwoDifferentRunsAtOnceGiveTheirOwnBytes) {
  // The giant with its 352 GALAH lines, fast, two threads; the Sun with five
  // lines in the literal order through its own scratch file, one thread.
  const SynthesisInputs giant =
      inputs_from("examples/giant", "galah_6490-6510.lst", EvalMode::kFast, 2);
  const SynthesisInputs sun =
      inputs_from("tests/data/e2e/sun_lines", "lines.lst", EvalMode::kLiteral, 1);
  const SynthesisResult giant_alone = synthesize(giant);
  const SynthesisResult sun_alone = synthesize(sun);
  ASSERT_NE(giant_alone.normalised_file, sun_alone.normalised_file);

  for (int round = 0; round < 3; ++round) {
    SynthesisResult giant_together;
    SynthesisResult sun_together;
    std::thread other([&] { sun_together = synthesize(sun); });
    giant_together = synthesize(giant);
    other.join();
    expect_same_files(giant_together, giant_alone, "giant");
    expect_same_files(sun_together, sun_alone, "sun");
  }
  EXPECT_EQ(sun_alone.normalised_file,
            read_file(source_path("tests/data/e2e/sun_lines/expected/SYNROT.DAT")));
}

}  // namespace
}  // namespace lte
