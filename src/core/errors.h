// Errors that end a run: bad input files, unreadable scratch data, refused
// windows. Each carries one message meant for the user.
#pragma once

#include <stdexcept>
#include <string>

namespace lte {

class RunError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A problem with one of the input files, located by file, record and columns.
class InputError : public RunError {
 public:
  using RunError::RunError;
};

}  // namespace lte
