// Work shared among the threads of one run.
#pragma once

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace lte {

// The number of threads for a stage: the run's setting (0: all cores), at
// least 1 and at most `most`.
inline int thread_count(int setting, int most) {
  const int wanted = setting > 0 ? setting : static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(wanted, 1, std::max(1, most));
}

// Runs work(id), id = 0 .. threads - 1, on that many threads, the calling
// thread being thread 0, and waits for all of them. The work hands out its
// own pieces. A failure on any thread is rethrown here once every thread has
// stopped (the first by thread number), instead of ending the process.
template <class Work>
void run_on_threads(int threads, Work work) {
  std::vector<std::exception_ptr> failures(static_cast<std::size_t>(threads));
  auto guarded = [&](int id) {
    try {
      work(id);
    } catch (...) {
      failures[static_cast<std::size_t>(id)] = std::current_exception();
    }
  };
  std::vector<std::thread> pool;
  try {
    for (int t = 1; t < threads; ++t) pool.emplace_back(guarded, t);
  } catch (const std::system_error&) {
    // No further thread to be had: the threads there are share the work.
  }
  guarded(0);
  for (std::thread& t : pool) t.join();
  for (const std::exception_ptr& f : failures) {
    if (f) std::rethrow_exception(f);
  }
}

}  // namespace lte
