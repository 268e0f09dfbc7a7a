// The console program's exit status of a piece of work: 0 when it completes,
// 1 for a refused input or a run that cannot complete (the message on
// standard error), 3 for an internal error.
#pragma once

#include <exception>
#include <iostream>

#include "core/errors.h"

namespace lte::app {

template <class Work>
int exit_status_of(Work work) {
  try {
    work();
  } catch (const RunError& e) {
    std::cerr << "ltesynth: error: " << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "ltesynth: internal error: " << e.what() << "\n";
    return 3;
  }
  return 0;
}

}  // namespace lte::app
