// Work shared among the threads of a run: every piece done once, every id
// once, failures handed back, and the workers kept from stage to stage.
#include "core/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace lte {
namespace {

TEST(WorkerPool, EveryPieceIsDoneOnce) {
  WorkerPool pool;
  pool.start(1);
  for (int threads : {1, 2, 5, 2}) {
    std::vector<std::atomic<int>> done(1000);
    std::atomic<int> next{0};
    pool.run(threads, [&](int) {
      for (int i = next++; i < 1000; i = next++) ++done[static_cast<std::size_t>(i)];
    });
    for (const std::atomic<int>& d : done) ASSERT_EQ(d.load(), 1) << threads << " threads";
  }
  EXPECT_EQ(pool.workers(), 4);  // started for the stage of five, then kept
}

TEST(WorkerPool, EveryIdRunsOnce) {
  WorkerPool pool;  // no worker yet: the stage starts them
  std::vector<std::atomic<int>> ran(3);
  pool.run(3, [&](int id) { ++ran[static_cast<std::size_t>(id)]; });
  for (const std::atomic<int>& r : ran) EXPECT_EQ(r.load(), 1);
}

TEST(WorkerPool, AFailureOnAnyThreadReachesTheCaller) {
  WorkerPool pool;
  for (int failing : {0, 1}) {
    std::atomic<int> finished{0};
    EXPECT_THROW(pool.run(2,
                          [&](int id) {
                            if (id == failing) throw std::runtime_error("failed");
                            ++finished;
                          }),
                 std::runtime_error);
    EXPECT_EQ(finished.load(), 1);  // the other thread ran to its end first
  }
  std::atomic<int> ran{0};
  pool.run(2, [&](int) { ++ran; });  // the pool still works after failures
  EXPECT_EQ(ran.load(), 2);
}

TEST(WorkerPool, SleepingWorkersWakeForTheNextStage) {
  WorkerPool pool;
  pool.start(1);
  // Longer than the workers spin: they are asleep when the stage comes.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  std::atomic<int> ran{0};
  pool.run(2, [&](int) { ++ran; });
  EXPECT_EQ(ran.load(), 2);
}

TEST(ThreadCount, SettingOrAllCoresWithinBounds) {
  EXPECT_EQ(thread_count(3, 10), 3);
  EXPECT_EQ(thread_count(3, 2), 2);
  EXPECT_EQ(thread_count(5, 0), 1);
  EXPECT_GE(thread_count(0, 64), 1);
}

}  // namespace
}  // namespace lte
