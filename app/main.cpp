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
#include <utility>
#include <vector>

#include "broadening_options.h"
#include "core/errors.h"
#include "exit_status.h"
#include "formats/classic_layouts.h"
#include "full_options.h"
#include "python_command.h"
#include "run/file_conversion.h"
#include "run/run_driver.h"
#include "run/run_warnings.h"

namespace {

// The prompt is written in Shift-JIS (code page 932); only a terminal whose
// locale says UTF-8 gets it in UTF-8, so that it is legible there.
// Redirected output always carries the Shift-JIS bytes.
bool console_is_utf8() {
  if (isatty(STDOUT_FILENO) == 0) return false;
  // POSIX order of precedence: the first variable that is set and not empty decides. LC_ALL=C with
  // LANG=en_US.UTF-8 therefore returns false at the first turn.
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(var);
    if (v == nullptr || *v == '\0') continue;
    std::string s(v);
    // tolower() is undefined for most negative values, hence the cast; lower case lets UTF-8 and
    // utf8 both match.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s.find("utf-8") != std::string::npos || s.find("utf8") != std::string::npos;
  }
  return false;
}

// Files of the run that must not outlive it when it is interrupted: the
// scratch opacity tables and the spectrum files being written.
std::string g_leftovers[3];

// Reads names that were stored before the handler was installed. For a file that does not exist
// unlink() fails, which is ignored.
extern "C" void remove_leftovers(int sig) {
  for (const std::string& f : g_leftovers) unlink(f.c_str());  // async-signal-safe
  // With the default action back in place the raised signal ends the process, so the parent sees a
  // death by that signal and not an ordinary exit. Without the reset the raise would lead into
  // this handler again.
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// The names come before the handlers because a signal may arrive as soon as one is installed. They
// are relative to the working directory, so this has to run after main() has changed it. The two
// spectra are listed with the partial suffix, so finished files of an earlier run stay.
void remove_leftovers_on_interrupt() {
  g_leftovers[0] = "SYNOPA.DAT";
  g_leftovers[1] = std::string("SYNFLX.DAT") + lte::kPartialSuffix;
  g_leftovers[2] = std::string("SYNROT.DAT") + lte::kPartialSuffix;
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(sig, remove_leftovers);
}

constexpr const char* kUsageFooter = R"USAGE(Output files:
  log.txt     run log
  SYNFLX.DAT  raw emergent flux on the 0.01 A grid
  SYNROT.DAT  broadened spectrum in per cent of the continuum
Examples:
  cd examples/sun && ltesynth --vmac 3.5 --vsini 1.9 --resolution 70000 galah_6490-6510.lst
  ltesynth -C examples/sun galah_6490-6510.lst
  ltesynth -C examples/sun_vald vald_6705-6715.lst
Warnings (standard error) say what the run leaves out or changes silently:
line records it does not synthesise, offsets that change nothing, a broadening
velocity too small for the 0.01 A grid.
Other formats: "ltesynth convert --help" (MARCS and .krz models; VALD, MOOG,
Turbospectrum and Kurucz line lists).
Fits to an observed spectrum: "ltesynth fit --help"; equivalent widths and
abundances from them: "ltesynth widths --help" (both run the Python package).
Documentation: docs/ in the source tree.)USAGE";

// The help text's description of the input files, with the layouts of
// formats/classic_layouts.h.
std::string usage_footer() {
  return std::string(R"USAGE(
Input files (in the run directory):
  ELMNT.txt   82 abundance offsets in dex, one record ")USAGE") +
         lte::kAbundanceRecord.layout + R"USAGE(" per atomic number
  MODEL.DAT   model atmosphere: title, depth count, rows of log tau5000, T, log Ne,
              microturbulence, then the broadening velocity (km/s)
  LINELIST    line list: title, window start and end (A), a velocity, record count,
              then records ")USAGE" +
         lte::kLineRecord.layout + R"USAGE(": Z.ss, wavelength, lower
              excitation potential, log gf, log gamma rad, Stark, van der Waals
)USAGE" + kUsageFooter;
}

// The depth count and the tau limits are written out here, while the option help takes its
// defaults from the request: a changed default has to be changed in this text too.
constexpr const char* kConvertFooter = R"USAGE(
The format is recognised from the content (or named with --format) and printed.
A model becomes a MODEL.DAT: 41 depths evenly spaced in log tau5000 from -4.0
to +1.5, T and log Ne by local cubic interpolation. A line list becomes the
program's line list for the window: the lines within the margin of it, sorted,
damping converted; every line the run would drop or approximate is counted on
standard output and listed in the --report file. Rules: docs/file-formats.md.
Examples:
  ltesynth convert marcs_sun.mod -o MODEL.DAT
  ltesynth convert vald_extract.txt -o lines.lst --window 6705 6715 --report lines.report)USAGE";

// Parser targets of the convert subcommand. Window, medium and vturb are held apart from the
// request until convert() carries them over, so that an option not given leaves the request's
// field alone.
struct ConvertOptions {
  lte::ConversionRequest request;
  std::string output;
  std::string report;
  std::vector<double> window;
  std::string medium;
  // Negative means not given; 0 is a real microturbulence.
  double vturb = -1;
};

// The parser keeps references into o, which therefore has to outlive the parse. Names such as
// --vmac, --window and --margin also exist on the main command; after the word convert they are
// the subcommand's and fill o instead.
void add_convert_command(CLI::App& app, ConvertOptions& o) {
  CLI::App* c =
      app.add_subcommand("convert",
                         "Convert a model atmosphere or a line list of another program into this "
                         "program's file");
  c->add_option("INPUT", o.request.input, "The file to convert")->required();
  c->add_option("-o,--output", o.output, "The file to write")->required();
  c->add_option("--format", o.request.format,
                "Format of INPUT: vald, moog, turbospectrum, kurucz, marcs, krz, classic "
                "(default: recognised)");
  c->add_option("--window", o.window, "Line lists: first and last wavelength of the window (A)")
      ->expected(2)
      ->type_name("START END");
  c->add_option("--margin", o.request.lines.margin,
                "Line lists: lines this far beyond the window are kept (A)")
      ->capture_default_str();
  c->add_option("--t-ref", o.request.lines.t_ref,
                "Line lists: temperature at which ABO and C6 van der Waals widths are matched (K)")
      ->capture_default_str();
  c->add_option("--medium", o.medium, "Line lists that do not state it: air or vacuum")
      ->check(CLI::IsMember({"air", "vacuum"}));
  c->add_option("--report", o.report, "Line lists: write every dropped or approximated line here");
  c->add_option("--title", o.request.lines.title, "Title record of the file written (80 bytes)");
  c->add_option("--vmac", o.request.model.vmac, "Models: broadening velocity (km/s)")
      ->capture_default_str();
  c->add_option("--vturb", o.vturb, "Models: microturbulence (km/s; default: the model's)");
  c->add_option("--log-tau-min", o.request.model.log_tau_min,
                "Models: first log tau5000 of the grid")
      ->capture_default_str();
  c->add_option("--log-tau-max", o.request.model.log_tau_max, "Models: last log tau5000")
      ->capture_default_str();
  c->add_option("--depths", o.request.model.depths, "Models: depths of the grid (2..41)")
      ->capture_default_str();
  c->footer(kConvertFooter);
}

int convert(ConvertOptions& o) {
  lte::ConversionRequest& r = o.request;
  if (!o.window.empty()) r.window = std::make_pair(o.window[0], o.window[1]);
  // The parser let only air or vacuum through, so what is not air is vacuum.
  if (!o.medium.empty()) r.medium = o.medium == "air" ? lte::Medium::kAir : lte::Medium::kVacuum;
  if (o.vturb >= 0) r.model.vturb = o.vturb;
  // One --title serves both kinds of file, since at this point it is not yet known whether INPUT
  // is a model or a line list.
  r.model.title = r.lines.title;
  return lte::app::exit_status_of([&] {
    // The whole result is in memory before the output is written, so a refused input leaves an
    // existing output file untouched.
    const lte::ConversionResult result = lte::convert_file(r);
    std::cout << r.input << ": " << result.format_name << "\n";
    for (const std::string& s : result.summary) std::cout << "  " << s << "\n";
    lte::write_file_atomically(o.output, result.text);
    std::cout << "wrote " << o.output << "\n";
    if (!o.report.empty()) {
      std::string text;
      // The summary goes in as # lines ahead of the entries. The count printed below leaves them
      // out: 3 summary lines and 5 report entries are announced as 5 lines.
      for (const std::string& s : result.summary) text += "# " + s + "\n";
      for (const std::string& s : result.report) text += s + "\n";
      lte::write_file_atomically(o.report, text);
      std::cout << "wrote " << o.report << " (" << result.report.size() << " lines)\n";
    }
  });
}

// What the run did silently (lines left out, offsets that change nothing, a
// Gaussian that scales the spectrum), on standard error; the files and the
// log are the run's own.
void print_warnings(const std::string& line_list, const lte::RunSettings& settings) {
  for (const std::string& w : lte::classic_run_warnings_in_directory(".", line_list, settings)) {
    std::cerr << "ltesynth: warning: " << w << "\n";
  }
}

int run(const std::string& line_list, const lte::RunSettings& settings) {
  remove_leftovers_on_interrupt();
  return lte::app::exit_status_of([&] {
    lte::run_in_directory(".", line_list, settings);
    // Inside the wrapper as well: an exception here gives a failure status although the run itself
    // has finished.
    print_warnings(line_list, settings);
  });
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before the parser, which does not know the options of fit and widths and would refuse
  // them. The call returns only when the command could not be started.
  if (lte::app::is_python_command(argc, argv)) return lte::app::run_python_command(argc, argv);
  CLI::App app{
      "ltesynth: synthetic spectrum of a plane-parallel LTE model atmosphere.\n"
      "Without arguments it asks for the line-list file name and runs in the\n"
      "working directory.",
      "ltesynth"};
  std::string line_list;
  std::string directory;
  app.add_option("LINELIST", line_list, "Line-list file (no prompt is written then)");
  app.add_option("-C,--directory", directory, "Run in DIR instead of the working directory")
      ->type_name("DIR");
  lte::app::BroadeningOptions broadening(app);
  lte::app::FullOptions full(app);
  lte::RunSettings settings;
  app.set_version_flag("--version", std::string("ltesynth ") + LTESYNTH_VERSION);
  app.footer(usage_footer());
  ConvertOptions conversion;
  add_convert_command(app, conversion);
  try {
    app.parse(argc, argv);
    // settings() throws a CLI::ValidationError for a radial fraction on its own; inside the try it
    // is reported like a parse error, with status 2.
    settings.broadening = broadening.settings();
  } catch (const CLI::CallForHelp& e) {
    // Help and version requests derive from CLI::ParseError, so their handlers stand before the
    // general one; after it, --help would end as an error with status 2. exit() prints the text
    // and returns 0.
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "ltesynth: " << e.what() << "\nRun 'ltesynth --help' for usage.\n";
    return 2;
  }
  // Handled before the change of directory, so the paths given to convert are relative to where
  // the program was started.
  if (app.got_subcommand("convert")) {
    if (!directory.empty() || !line_list.empty()) {
      std::cerr << "ltesynth: convert takes no LINELIST or -C\nRun 'ltesynth --help' for usage.\n";
      return 2;
    }
    return convert(conversion);
  }
  // Without this refusal the classic run would ignore a given --step or --model in silence.
  if (full.misplaced()) {
    std::cerr << "ltesynth: the options of the full physics setting need --physics full\n"
                 "Run 'ltesynth --help' for usage.\n";
    return 2;
  }
  if (full.full() && !line_list.empty()) {
    std::cerr << "ltesynth: the full setting takes its line list with --lines, not LINELIST\n"
                 "Run 'ltesynth --help' for usage.\n";
    return 2;
  }
  // From here on relative names are looked up in DIR, including --model, --lines and --output of
  // the full setting.
  if (!directory.empty() && chdir(directory.c_str()) != 0) {
    std::cerr << "ltesynth: cannot run in directory \"" << directory
              << "\": " << std::strerror(errno) << "\n";
    return 2;
  }
  if (full.full()) return full.run(settings.broadening);
  if (!line_list.empty()) return run(line_list, settings);

  std::cout << lte::prompt_text(console_is_utf8()) << std::flush;
  std::string answer;
  // getline() fails at the end of input with nothing read. An empty line passes this test and goes
  // on to line_list_name().
  if (!std::getline(std::cin, answer)) {
    std::cerr << "ltesynth: error: no line-list file name was given on standard input\n";
    return 1;
  }
  return run(lte::line_list_name(answer), settings);
}
