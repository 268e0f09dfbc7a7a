// "ltesynth fit" and "ltesynth widths" hand over to the Python package:
// the interpreter replaces the program with "-m ltesynth" and the same
// arguments, the package directory first on PYTHONPATH, and its exit status
// is the command's. A stand-in interpreter (a shell script recording what it
// was given) shows the hand-over without Python; a missing package or
// interpreter is refused with status 1 and the reason.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "test_support.h"

namespace lte::testing {
namespace {

struct CommandRun {
  int status;
  std::string out, err;
};

CommandRun run_with_env(const TempDir& dir, const std::string& env, const std::string& args) {
  const std::string cmd = "cd '" + dir.path() + "' && env " + env + " '" +
                          std::string(LTESYNTH_BINARY) + "' " + args + " > '" + dir.file("out") +
                          "' 2> '" + dir.file("err") + "' < /dev/null";
  const int raw = std::system(cmd.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(dir.file("out")),
          read_file(dir.file("err"))};
}

// A package directory holding ltesynth/__init__.py and a stand-in
// interpreter that prints its arguments, PYTHONPATH and LTESYNTH_PROG and
// exits with status 7.
void fake_package_and_interpreter(const TempDir& dir) {
  std::filesystem::create_directories(dir.file("pkg/ltesynth"));
  write_file(dir.file("pkg/ltesynth/__init__.py"), "");
  write_file(dir.file("python"),
             "#!/bin/sh\necho \"args: $*\"\necho \"path: $PYTHONPATH\"\n"
             "echo \"prog: $LTESYNTH_PROG\"\nexit 7\n");
  chmod(dir.file("python").c_str(), 0755);
}

TEST(PythonCommand, HandsTheArgumentsToThePackageAndReturnsItsStatus) {
  TempDir dir;
  fake_package_and_interpreter(dir);
  for (const char* command : {"fit", "widths"}) {
    const CommandRun r =
        run_with_env(dir,
                     "LTESYNTH_PYTHONPATH='" + dir.file("pkg") + "' LTESYNTH_PYTHON='" +
                         dir.file("python") + "' PYTHONPATH=/elsewhere",
                     std::string(command) + " --window 5700 5720 -o 'a b.json'");
    EXPECT_EQ(r.status, 7) << command << ": " << r.err;
    EXPECT_EQ(r.out, "args: -m ltesynth " + std::string(command) +
                         " --window 5700 5720 -o a b.json\npath: " + dir.file("pkg") +
                         ":/elsewhere\nprog: ltesynth\n")
        << command;
  }
}

TEST(PythonCommand, RefusesWithoutThePackageOrTheInterpreter) {
  TempDir dir;
  fake_package_and_interpreter(dir);
  const CommandRun no_package =
      run_with_env(dir, "LTESYNTH_PYTHONPATH='" + dir.file("nowhere") + "'", "fit --help");
  EXPECT_EQ(no_package.status, 1);
  EXPECT_NE(no_package.err.find("'ltesynth fit' needs the Python package"), std::string::npos)
      << no_package.err;
  const CommandRun no_python = run_with_env(
      dir, "LTESYNTH_PYTHONPATH='" + dir.file("pkg") + "' LTESYNTH_PYTHON=/no/such/python",
      "widths --help");
  EXPECT_EQ(no_python.status, 1);
  EXPECT_NE(no_python.err.find("cannot run the Python interpreter \"/no/such/python\""),
            std::string::npos)
      << no_python.err;
}

}  // namespace
}  // namespace lte::testing
