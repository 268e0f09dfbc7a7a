// The run from the input files to the spectrum files.
#pragma once

#include <string>
#include <vector>

#include "core/text_file.h"
#include "run/run.h"

namespace lte {

// The prompt for the line-list file name, as bytes for the console: Shift-JIS
// by default, UTF-8 when utf8 is true.
std::string prompt_text(bool utf8);

// The typed answer: its first 20 characters, trailing blanks dropped.
std::string line_list_name(const std::string& answer);

// What a completed run leaves besides its files.
struct RunOutput {
  std::string raw_flux;                 // text of the raw flux file
  std::string normalised;               // text of the normalised spectrum file
  double fcont = 0;                     // continuum flux at the window middle
  std::vector<double> raw_flux_values;  // fspec before broadening, points 1..nwave
};

// Starts the threads of the run's parallel stages (as many as its setting
// gives), so that they are running by the time the first stage needs them.
void start_workers(Run& run);

// Reads the three inputs into the run, echoes them to the log, converts and
// solves every depth, builds the opacity tables on the run's scratch file,
// synthesises, broadens and normalises. Throws RunError on a failure.
RunOutput execute(Run& run, const TextFile& elmnt, const TextFile& model, const TextFile& lines);

// The steps between reading and the opacity stage, on an already read run:
// the log echo, the conversions and the equation of state per depth.
void echo_input(Run& run);
void convert_and_solve(Run& run);

// A complete run in directory dir with the line list of the given name:
// reads "ELMNT.txt", "MODEL.DAT" and the line list, writes "log.txt",
// "SYNFLX.DAT" and "SYNROT.DAT" (each spectrum file replaced only when it is
// complete) and removes the scratch file "SYNOPA.DAT" on every path.
RunOutput run_in_directory(const std::string& dir, const std::string& line_list,
                           const RunSettings& settings = {});

// Writes text to path through a temporary file in the same directory (path
// followed by kPartialSuffix), so the file is either the old one or the
// complete new one.
inline constexpr const char* kPartialSuffix = ".part";
void write_file_atomically(const std::string& path, const std::string& text);

}  // namespace lte
