// ltesynth: synthetic spectrum of a plane-parallel LTE model atmosphere.
// With no arguments: one prompt for the line-list file name, then the run in
// the working directory. Scripts may name the line list on the command line
// (no prompt, nothing read from standard input) and choose the directory.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#include "broadening_options.h"
#include "run/run_driver.h"
#include "core/errors.h"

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

constexpr const char* kUsageFooter = R"USAGE(
Input files (in the run directory):
  ELMNT.txt   82 abundance offsets in dex, one record "(i3,f7.2)" per atomic number
  MODEL.DAT   model atmosphere: title, depth count, rows of log tau5000, T, log Ne,
              microturbulence, then the broadening velocity (km/s)
  LINELIST    line list: title, window start and end (A), a velocity, record count,
              then records "(f9.2,f10.3,2f8.3,3f7.2)": Z.ss, wavelength, lower
              excitation potential, log gf, log gamma rad, Stark, van der Waals
Output files:
  log.txt     run log
  SYNFLX.DAT  raw emergent flux on the 0.01 A grid
  SYNROT.DAT  broadened spectrum in per cent of the continuum
Example:
  cd examples/sun && ltesynth vald_6705-6715.lst
  ltesynth -C examples/sun vald_6705-6715.lst
  ltesynth -C examples/sun --vmac 3.5 --vsini 1.9 --resolution 70000 vald_6705-6715.lst
Documentation: docs/ in the source tree.)USAGE";

int run(const std::string& line_list, const lte::RunSettings& settings) {
  remove_leftovers_on_interrupt();
  try {
    lte::run_in_directory(".", line_list, settings);
  } catch (const lte::RunError& e) {
    std::cerr << "ltesynth: error: " << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "ltesynth: internal error: " << e.what() << "\n";
    return 3;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"ltesynth: synthetic spectrum of a plane-parallel LTE model atmosphere.\n"
               "Without arguments it asks for the line-list file name and runs in the\n"
               "working directory.",
               "ltesynth"};
  std::string line_list;
  std::string directory;
  app.add_option("LINELIST", line_list, "Line-list file (no prompt is written then)");
  app.add_option("-C,--directory", directory, "Run in DIR instead of the working directory")
      ->type_name("DIR");
  lte::app::BroadeningOptions broadening(app);
  lte::RunSettings settings;
  app.set_version_flag("--version", std::string("ltesynth ") + LTESYNTH_VERSION);
  app.footer(kUsageFooter);
  try {
    app.parse(argc, argv);
    settings.broadening = broadening.settings();
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "ltesynth: " << e.what() << "\nRun 'ltesynth --help' for usage.\n";
    return 2;
  }
  if (!directory.empty() && chdir(directory.c_str()) != 0) {
    std::cerr << "ltesynth: cannot run in directory \"" << directory << "\": "
              << std::strerror(errno) << "\n";
    return 2;
  }
  if (!line_list.empty()) return run(line_list, settings);

  std::cout << lte::prompt_text(console_is_utf8()) << std::flush;
  std::string answer;
  if (!std::getline(std::cin, answer)) {
    std::cerr << "ltesynth: error: no line-list file name was given on standard input\n";
    return 1;
  }
  return run(lte::line_list_name(answer), settings);
}
