// Work shared among the threads of one run.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace lte {

// The number of threads for a stage: the run's setting (0: all cores), at
// least 1 and at most `most`.
inline int thread_count(int setting, int most) {
  const int wanted = setting > 0 ? setting : static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(wanted, 1, std::max(1, most));
}

// Threads kept for the parallel stages of one run. A thread started at the
// moment a stage needs it may take milliseconds to be scheduled on an idle
// core (0.1 to 6 ms, 2 ms typical, on a two-core virtual machine), as long as
// a whole stage of a small run; so the run starts its workers before it
// reads its input, and between stages they wait by yielding the processor in
// a loop for a while before they sleep.
class WorkerPool {
 public:
  WorkerPool() = default;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool();

  // Makes at least `workers` threads wait for work (the pool never shrinks).
  // When the system has no further thread to give, the pool keeps fewer.
  void start(int workers);
  int workers() const { return static_cast<int>(threads_.size()); }

  // Runs work(id) for id = 0 .. threads - 1 and waits for all of them: id 0
  // on the calling thread, ids 1 .. threads - 1 on workers (started here if
  // there are too few), any left over (no thread to be had) on the calling
  // thread after its own. Work that hands out its own pieces lets every id
  // take pieces until none are left; work may also do a different task per
  // id. A failure of any id is rethrown here once all have stopped (the
  // lowest id's first), instead of ending the process. One stage at a time.
  void run(int threads, const std::function<void(int)>& work);

 private:
  void serve(int id, unsigned seen);
  // work(id), a failure kept in failures_[id].
  void run_guarded(const std::function<void(int)>& work, int id);

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::atomic<unsigned> stage_{0};  // advanced once per stage
  std::atomic<int> unfinished_{0};  // workers yet to finish the current stage
  std::atomic<bool> stopping_{false};
  const std::function<void(int)>* work_ = nullptr;
  int stage_threads_ = 0;
  std::vector<std::exception_ptr> failures_;
};

}  // namespace lte
