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

// Runs work(id) for id = 0 .. threads - 1, each on a thread of its own, the
// calling thread taking id 0, and waits for all of them. Work that hands out
// its own pieces lets every id take pieces until none are left; work may
// also do a different task per id. When the system has no further thread to
// give, the ids left over run on the calling thread after its own. A failure
// of any id is rethrown here once all have stopped (the lowest id's first),
// instead of ending the process.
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
  int started = 1;
  try {
    for (; started < threads; ++started) pool.emplace_back(guarded, started);
  } catch (const std::system_error&) {
    // No further thread to be had: the ids from `started` on run below.
  }
  guarded(0);
  for (int id = started; id < threads; ++id) guarded(id);
  for (std::thread& t : pool) t.join();
  for (const std::exception_ptr& f : failures) {
    if (f) std::rethrow_exception(f);
  }
}

}  // namespace lte
