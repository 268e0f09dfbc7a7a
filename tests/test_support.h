// Shared fixtures of the tests: the bundled solar model as a solved run,
// scratch directories, and running the built program as a user would.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/text_file.h"
#include "formats/classic_inputs.h"
#include "formats/classic_layouts.h"
#include "run/run.h"
#include "run/run_driver.h"

namespace lte::testing {

inline std::string source_path(const std::string& rel) {
  return std::string(LTESYNTH_SOURCE_DIR) + "/" + rel;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// 82 records of zero abundance offsets.
inline std::string zero_offsets() {
  std::string t;
  for (int z = 1; z <= 82; ++z) {
    const double f[] = {static_cast<double>(z), 0.0};
    t += classic_record(kAbundanceRecord, f, "a test record") + "\n";
  }
  return t;
}

// A line-list file: window, and records already laid out.
inline std::string line_list(double wstart, double wend, const std::string& records = "",
                             int count = -1) {
  if (count < 0) {
    count = 0;
    for (char c : records) count += c == '\n';
  }
  const double window[] = {wstart, wend}, velocity[] = {0.0};
  const double n[] = {static_cast<double>(count)};
  return "test line list\n" + classic_record(kWindow, window, "a test list") + "\n" +
         classic_record(kLineListVelocity, velocity, "a test list") + "\n" +
         classic_record(kLineCount, n, "a test list") + "\n" + records;
}

// One line record "(f9.2,f10.3,2f8.3,3f7.2)".
inline std::string line_record(double code, double wl, double elow, double loggf, double grad = 0,
                               double gstark = 0, double gvdw = 0) {
  const double f[] = {code, wl, elow, loggf, grad, gstark, gvdw};
  return classic_record(kLineRecord, f, "a test line") + "\n";
}

inline std::string solar_model_text() {
  return read_file(source_path("examples/sun_vald/MODEL.DAT"));
}

// A run of the solar model read, echoed, converted and solved at every depth
// (the state just before the opacity stage), in memory only.
inline std::unique_ptr<Run> solved_run(const std::string& lines_text,
                                       const std::string& model_text = solar_model_text(),
                                       const std::string& offsets = zero_offsets()) {
  auto run = make_run();
  read_abundance_offsets(TextFile::from_text("ELMNT.txt", offsets), run->s);
  read_model_atmosphere(TextFile::from_text("MODEL.DAT", model_text), run->s, run->model_title);
  read_line_list(TextFile::from_text("lines.lst", lines_text), run->s, run->line_title);
  echo_input(*run);
  convert_and_solve(*run);
  return run;
}

// A fresh directory under the system's temporary directory, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "ltesynth-test-XXXXXX").string();
    path_ = mkdtemp(templ.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

struct ProgramResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the built program in dir with the given arguments and standard input.
inline ProgramResult run_program(const std::string& dir, const std::string& args,
                                 const std::string& input) {
  TempDir io;
  write_file(io.file("in"), input);
  const std::string cmd = "cd '" + dir + "' && env -u LC_ALL -u LC_CTYPE LANG=C '" +
                          std::string(LTESYNTH_BINARY) + "' " + args + " < '" + io.file("in") +
                          "' > '" + io.file("out") + "' 2> '" + io.file("err") + "'";
  const int raw = std::system(cmd.c_str());
  ProgramResult r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = read_file(io.file("out"));
  r.err = read_file(io.file("err"));
  return r;
}

}  // namespace lte::testing
