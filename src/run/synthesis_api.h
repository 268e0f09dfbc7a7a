// One synthesis from inputs held in memory: the entry point for programs that
// embed the library (the console program works on files in a directory).
#pragma once

#include <string>
#include <vector>

#include "run/run.h"

namespace lte {

struct SynthesisInputs {
  std::string abundance_offsets;             // text of an "ELMNT.txt"
  std::string model;                         // text of a "MODEL.DAT"
  std::string line_list;                     // text of a line-list file
  std::string line_list_name = "line list";  // for messages
  RunSettings settings;
};

struct SynthesisResult {
  std::vector<double> wavelength;  // Angstrom, grid points
  std::vector<double> raw_flux;    // emergent flux / (2 pi), per unit frequency
  std::vector<double> normalised;  // broadened, per cent of the continuum
  double continuum_flux = 0;       // at the window middle, same units as raw_flux
  std::string log;                 // what the run wrote to its log
  std::string raw_flux_file;       // the text of "SYNFLX.DAT"
  std::string normalised_file;     // the text of "SYNROT.DAT"
};

// Runs one independent synthesis. The scratch file lives in a private
// temporary directory and is removed afterwards. Throws RunError (InputError
// for bad input) with the same message the console program prints.
SynthesisResult synthesize(const SynthesisInputs& inputs);

}  // namespace lte
