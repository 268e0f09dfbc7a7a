// A benchmark's run in a child process, so that its wall time and peak
// memory are its own: work() runs in a fork, an exception or a failed exit
// ends the benchmark with status 1.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace bench {

struct Timing {
  double seconds;
  long peak_kib;  // the child's maximum resident set
};

template <class Work>
Timing in_child(Work work) {
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    try {
      work();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "run failed: %s\n", e.what());
      _exit(1);
    }
    _exit(0);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const auto t1 = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "benchmark run failed\n");
    std::exit(1);
  }
  return {std::chrono::duration<double>(t1 - t0).count(), usage.ru_maxrss};
}

}  // namespace bench
