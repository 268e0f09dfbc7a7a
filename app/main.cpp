// ltesynth: synthetic spectrum of a plane-parallel LTE model atmosphere.
// With no arguments: one prompt for the line-list file name, then the run in
// the working directory.
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#include "driver/run_driver.h"
#include "driver/run_error.h"

namespace {

// The prompt is written in Shift-JIS (code page 932); only a terminal whose
// locale says UTF-8 gets it in UTF-8, so that it is legible there.
// Redirected output always carries the Shift-JIS bytes.
bool console_is_utf8() {
  if (isatty(STDOUT_FILENO) == 0) return false;
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(var);
    if (v == nullptr || *v == '\0') continue;
    std::string s(v);
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s.find("utf-8") != std::string::npos || s.find("utf8") != std::string::npos;
  }
  return false;
}

// Files of the run that must not outlive it when it is interrupted: the
// scratch opacity tables and the spectrum files being written.
std::string g_leftovers[3];

extern "C" void remove_leftovers(int sig) {
  for (const std::string& f : g_leftovers) unlink(f.c_str());  // async-signal-safe
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void remove_leftovers_on_interrupt() {
  g_leftovers[0] = "SYNOPA.DAT";
  g_leftovers[1] = std::string("SYNFLX.DAT") + lte::kPartialSuffix;
  g_leftovers[2] = std::string("SYNROT.DAT") + lte::kPartialSuffix;
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(sig, remove_leftovers);
}

}  // namespace

int main() {
  std::cout << lte::prompt_text(console_is_utf8()) << std::flush;
  std::string answer;
  if (!std::getline(std::cin, answer)) {
    std::cerr << "ltesynth: error: no line-list file name was given on standard input\n";
    return 1;
  }
  remove_leftovers_on_interrupt();
  try {
    lte::run_in_directory(".", lte::line_list_name(answer));
  } catch (const lte::RunError& e) {
    std::cerr << "ltesynth: error: " << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "ltesynth: internal error: " << e.what() << "\n";
    return 3;
  }
  return 0;
}
