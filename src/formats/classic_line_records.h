// The program's own line-list file read record by record, with the classic
// filter's verdict on each: the one reader behind the run's line list, the
// Python package and the converters.
#pragma once

#include <string>
#include <vector>

#include "core/text_file.h"
#include "formats/classic_line_filter.h"

namespace lte {

struct ClassicLineRecord {
  double code = 0;        // Z.ss
  double wavelength = 0;  // Angstrom
  double e_low = 0;       // eV
  double log_gf = 0;
  double log_gamma_rad = 0;    // 0: not given
  double log_gamma_stark = 0;  // 0: not given
  double log_gamma_vdw = 0;    // 0: not given
  int line = 0;                // of the file
  LineVerdict verdict = LineVerdict::kKept;
};

struct ClassicLineList {
  std::string title;
  double wstart = 0;
  double wend = 0;
  double velocity = 0;
  long long count = 0;                     // records announced
  std::vector<ClassicLineRecord> records;  // as read, in file order
  int kept = 0;                            // records with verdict kKept
};

// The field (0..6: code, wavelength, E_low, log gf, the three damping
// constants) of a kept record whose value the run cannot use, and why
// ("is out of range"); -1 when the run can use them all. The run needs a
// positive wavelength whose classical radiative damping 2.236e15 / lambda^2
// is finite, and log gf and damping constants whose powers of ten are.
int unusable_field(const ClassicLineRecord& r, std::string& why);

enum class ClassicReadScope {
  // As the run reads: up to and including the record at which the list is
  // full (the 1000th that passes the filter); later records are not read.
  kAsTheRunReads,
  // Every announced record, each with its verdict (kListFull for those the
  // run would not reach that pass the filter otherwise).
  kEveryRecord,
};

// Refuses, naming file, line and columns: a window ending below its start or
// outside 0..1000000 A, a negative record count, a record that cannot be read
// by the layout, and kept lines whose wavelength is not positive or whose log
// gf or damping constants overflow as powers of ten.
ClassicLineList read_classic_line_records(const TextFile& file, ClassicReadScope scope);

}  // namespace lte
