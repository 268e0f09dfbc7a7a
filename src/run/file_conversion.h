// Converting what astronomers have into the program's own input files: a
// model atmosphere (MARCS .mod, Kurucz-style deck) into a "MODEL.DAT", a line
// list (VALD, MOOG, Turbospectrum, Kurucz gfall) into a line list for one
// window, with a report of what the classic run will drop or approximate.
// The console program's "convert" command and the Python package use this.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "formats/classic_line_writer.h"
#include "formats/classic_model_writer.h"
#include "formats/format_detection.h"

namespace lte {

struct ConversionRequest {
  std::string input;             // path of the file to convert
  std::string format;            // "" to recognise it; else a line format or model format name
  std::optional<Medium> medium;  // of line lists that do not state it
  // Line lists: the window (required), its margins, the ABO matching
  // temperature, the title.
  std::optional<std::pair<double, double>> window;
  ClassicLineOptions lines;
  // Models: the depth grid, vturb, vmac, the title.
  ClassicModelOptions model;
};

struct ConversionResult {
  bool is_model = false;
  std::string format_name;           // what was read
  std::string text;                  // the program's file
  std::vector<std::string> summary;  // what was done, counts by reason
  std::vector<std::string> report;   // one line per line dropped or approximated
};

// Throws InputError (a file it cannot read or convert, a missing window).
ConversionResult convert_file(const ConversionRequest& request);

// The model's log tau5000 scale, when the file has none (a deck): see
// run/deck_optical_depth.h. Returns the notes of the computation, or throws
// InputError when the model lacks what it needs.
std::vector<std::string> ensure_tau5000(ModelAtmosphere& model);

}  // namespace lte
