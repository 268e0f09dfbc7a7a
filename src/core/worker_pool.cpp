#include "core/worker_pool.h"

#include <chrono>
#include <system_error>

namespace lte {

namespace {

// How long a worker spins for the next stage before it sleeps: longer than
// the serial stretches of a run (reading the input, writing the tables),
// short enough to cost nothing worth the name after the run.
constexpr auto kSpinTime = std::chrono::milliseconds(20);

// One turn of a wait: the processor is offered to any other thread that can
// run on it. A new worker may start on the core of the thread that made it
// and stay there for some milliseconds before the scheduler moves it; waiting
// with the processor's pause instruction, it took half of that core from the
// thread reading the input (in new processes, medians of a run of one line
// went up to 13 ms where they are now 7.6 to 7.9 ms).
inline void wait_turn() { std::this_thread::yield(); }

}  // namespace

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_.store(true);
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WorkerPool::start(int workers) {
  while (static_cast<int>(threads_.size()) < workers) {
    const int id = static_cast<int>(threads_.size()) + 1;
    // A worker waits for the stages after those already run (start is
    // called only between stages).
    const unsigned seen = stage_.load(std::memory_order_acquire);
    try {
      threads_.emplace_back([this, id, seen] { serve(id, seen); });
    } catch (const std::system_error&) {
      return;  // no further thread to be had
    }
  }
}

void WorkerPool::serve(int id, unsigned seen) {
  for (;;) {
    // Wait for the next stage: spin first, then sleep.
    const auto spin_end = std::chrono::steady_clock::now() + kSpinTime;
    for (int i = 0; stage_.load(std::memory_order_acquire) == seen && !stopping_.load(); ++i) {
      wait_turn();
      if (i % 1024 == 0 && std::chrono::steady_clock::now() > spin_end) {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return stage_.load() != seen || stopping_.load(); });
      }
    }
    if (stopping_.load()) return;
    seen = stage_.load(std::memory_order_acquire);
    if (id < stage_threads_) run_guarded(*work_, id);
    unfinished_.fetch_sub(1, std::memory_order_acq_rel);
  }
}

void WorkerPool::run_guarded(const std::function<void(int)>& work, int id) {
  try {
    work(id);
  } catch (...) {
    failures_[static_cast<std::size_t>(id)] = std::current_exception();
  }
}

void WorkerPool::run(int threads, const std::function<void(int)>& work) {
  threads = std::max(threads, 1);
  start(threads - 1);
  failures_.assign(static_cast<std::size_t>(threads), nullptr);
  const int workers = this->workers();
  const bool shared = threads > 1 && workers > 0;
  if (shared) {
    work_ = &work;
    stage_threads_ = threads;
    unfinished_.store(workers, std::memory_order_relaxed);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stage_.fetch_add(1, std::memory_order_acq_rel);
    }
    wake_.notify_all();
  }
  run_guarded(work, 0);
  for (int id = workers + 1; id < threads; ++id) run_guarded(work, id);  // no worker for these
  if (shared) {
    while (unfinished_.load(std::memory_order_acquire) != 0) wait_turn();
    work_ = nullptr;
  }
  for (const std::exception_ptr& f : failures_) {
    if (f) std::rethrow_exception(f);
  }
}

}  // namespace lte
