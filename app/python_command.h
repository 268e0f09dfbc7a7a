// Console commands carried out by the Python package: "ltesynth fit ..."
// runs "python3 -m ltesynth fit ..." (likewise "ltesynth widths": equivalent
// widths and abundances from them) with the package that was built beside
// the program, so that the console, Python and the grid tools share one
// fitting code (least squares from SciPy, plots from matplotlib, neither of
// which has a C++ counterpart here).
//
// Where: the package directory is <directory of the program>/python (the
// build tree's layout: build/release/ltesynth and build/release/python/
// ltesynth), or LTESYNTH_PYTHONPATH; the interpreter is the one the package
// was built for (LTESYNTH_PYTHON_EXECUTABLE, set by CMake), or
// LTESYNTH_PYTHON. The program is replaced by the interpreter (exec), so
// its exit status, output and signals are the command's.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#ifndef LTESYNTH_PYTHON_EXECUTABLE
#define LTESYNTH_PYTHON_EXECUTABLE "/usr/bin/python3"
#endif

namespace lte::app {

inline bool is_python_command(int argc, char** argv) {
  if (argc < 2) return false;
  const std::string command = argv[1];
  return command == "fit" || command == "widths";
}

// The directory holding this program, from /proc/self/exe (argv[0] as a
// fallback where /proc is missing).
inline std::filesystem::path program_directory(const char* argv0) {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) self = std::filesystem::absolute(argv0, ec);
  return self.parent_path();
}

// Replaces this process by the Python command; returns only on failure
// (exit status 1 with the reason on standard error).
inline int run_python_command(int argc, char** argv) {
  const char* given_path = std::getenv("LTESYNTH_PYTHONPATH");
  const std::filesystem::path package_dir = given_path != nullptr && *given_path != '\0'
                                                ? std::filesystem::path(given_path)
                                                : program_directory(argv[0]) / "python";
  std::error_code ec;
  if (!std::filesystem::exists(package_dir / "ltesynth" / "__init__.py", ec)) {
    std::cerr << "ltesynth: error: 'ltesynth " << argv[1] << "' needs the Python package, "
              << "which is not at " << (package_dir / "ltesynth").string()
              << " (build it with the program: cmake -DLTESYNTH_PYTHON=ON; or set "
              << "LTESYNTH_PYTHONPATH to the directory holding ltesynth/)\n";
    return 1;
  }
  const char* given_python = std::getenv("LTESYNTH_PYTHON");
  const std::string python =
      given_python != nullptr && *given_python != '\0' ? given_python : LTESYNTH_PYTHON_EXECUTABLE;
  std::string pythonpath = package_dir.string();
  if (const char* old = std::getenv("PYTHONPATH"); old != nullptr && *old != '\0') {
    pythonpath += ":" + std::string(old);
  }
  setenv("PYTHONPATH", pythonpath.c_str(), 1);
  setenv("LTESYNTH_PROG", "ltesynth", 1);  // usage and messages name the console command
  std::vector<std::string> args = {python, "-m", "ltesynth"};
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  std::vector<char*> c_args;
  for (std::string& a : args) c_args.push_back(a.data());
  c_args.push_back(nullptr);
  execv(python.c_str(), c_args.data());
  std::cerr << "ltesynth: error: cannot run the Python interpreter \"" << python
            << "\" for 'ltesynth " << argv[1] << "': " << std::strerror(errno)
            << " (set LTESYNTH_PYTHON to another)\n";
  return 1;
}

}  // namespace lte::app
