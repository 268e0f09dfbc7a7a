// Work shared among threads: every piece done once, failures handed back.
#include "driver/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace lte {
namespace {

TEST(RunOnThreads, EveryPieceIsDoneOnce) {
  for (int threads : {1, 2, 5}) {
    std::vector<std::atomic<int>> done(1000);
    std::atomic<int> next{0};
    run_on_threads(threads, [&](int) {
      for (int i = next++; i < 1000; i = next++) ++done[static_cast<std::size_t>(i)];
    });
    for (const std::atomic<int>& d : done) ASSERT_EQ(d.load(), 1) << threads << " threads";
  }
}

TEST(RunOnThreads, EveryIdRunsOnce) {
  std::vector<std::atomic<int>> ran(3);
  run_on_threads(3, [&](int id) { ++ran[static_cast<std::size_t>(id)]; });
  for (const std::atomic<int>& r : ran) EXPECT_EQ(r.load(), 1);
}

TEST(RunOnThreads, AFailureOnAnyThreadReachesTheCaller) {
  for (int failing : {0, 1}) {
    std::atomic<int> finished{0};
    EXPECT_THROW(run_on_threads(2,
                                [&](int id) {
                                  if (id == failing) throw std::runtime_error("failed");
                                  ++finished;
                                }),
                 std::runtime_error);
    EXPECT_EQ(finished.load(), 1);  // the other thread ran to its end first
  }
}

TEST(ThreadCount, SettingOrAllCoresWithinBounds) {
  EXPECT_EQ(thread_count(3, 10), 3);
  EXPECT_EQ(thread_count(3, 2), 2);
  EXPECT_EQ(thread_count(5, 0), 1);
  EXPECT_GE(thread_count(0, 64), 1);
}

}  // namespace
}  // namespace lte
