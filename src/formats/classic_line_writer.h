// A line list of any format turned into the program's own line list for one
// window: which lines are written, how each record's values become the seven
// fields of a classic record, and a report of every line the classic run
// would drop or approximate.
//
// Rules (docs/file-formats.md states them with their sources):
// - lines whose (air) wavelength lies within the window widened by a margin
//   (5 A by default) are taken, sorted by wavelength, then Z, then charge;
// - a line the classic filter drops (element not synthesised, stage above
//   II) is not written, and reported;
// - when more than 999 remain, the 999 strongest by the index
//   log eps + log gf - (5040 / 5000 K) E_low[eV] are written (log eps of the
//   program's element table), the others reported;
// - damping: log gamma_rad and log (Gamma_4/N_e) are written as they are;
//   van der Waals by classic_vdw (formats/classic_damping.h); a missing value
//   is written as 0.00, which the run replaces by its own estimate.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "formats/classic_line_records.h"
#include "formats/line_record.h"

namespace lte {

struct ClassicLineOptions {
  double margin = 5.0;  // Angstrom beyond each end of the window
  double t_ref = 1e4;   // K: temperature at which ABO and C6 widths are matched
  double velocity = 0;  // the velocity record (not used by the run)
  std::string title;    // empty: the title of the list read
};

// One line the classic run drops or approximates.
struct ClassicLineNote {
  int source_line = 0;
  std::string species;
  double wavelength = 0;
  std::string reason;  // the group in the report ("element not synthesised", ...)
  std::string detail;
};

struct ClassicLineConversion {
  std::string text;  // the line-list file
  std::string title;
  int written = 0;
  int outside_window = 0;  // lines beyond the window and its margins
  std::vector<ClassicLineNote> dropped;
  std::vector<ClassicLineNote> approximated;
  std::vector<std::string> summary;  // counts by reason, and the reader's warnings
};

// The record of one line as the classic record holds it (verdict from the
// classic filter with no line kept before it); each approximation the run
// would make is appended to notes (reason and detail filled).
ClassicLineRecord classic_line_of(const AtomicLine& line, double t_ref,
                                  std::vector<ClassicLineNote>& notes);

struct ClassicSelection {
  std::vector<std::size_t> written;   // indices into the lines, in file order
  std::vector<std::size_t> dropped;   // indices, with their verdict set in verdicts
  std::vector<LineVerdict> verdicts;  // per line: kKept for written, the reason otherwise
  int outside_window = 0;
};

// Which records are written for the window, by the rules above; the
// records' own verdicts are not used.
ClassicSelection select_classic_lines(std::span<const ClassicLineRecord> lines, double wstart,
                                      double wend, double margin);

// The text of a line-list file holding the given records in the given order.
// Throws InputError when a value does not fit its field or the title is
// longer than 80 bytes or the window is not one the run accepts.
std::string write_classic_line_list(const std::string& title, double wstart, double wend,
                                    double velocity, std::span<const ClassicLineRecord> lines);

ClassicLineConversion convert_to_classic_lines(const LineListData& data, double wstart, double wend,
                                               const ClassicLineOptions& options = {});

}  // namespace lte
