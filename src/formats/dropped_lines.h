// The line records a classic run leaves out, in words for the user: counted
// by the classic filter's reason, each reason naming its strongest lines.
// The run itself says nothing about them (its log and files stay as they
// are); the console program and the Python package show these sentences.
#pragma once

#include <string>
#include <vector>

#include "core/text_file.h"
#include "formats/classic_line_records.h"

namespace lte {

// "Fe I 6710.319": the element and stage as the classic filter reads the
// code Z.ss, and the wavelength as the file gives it.
std::string classic_line_name(const ClassicLineRecord& r);

// One sentence per reason that leaves records out, none when every record
// is synthesised:
// - elements without data in the run (naming the elements),
// - ionisation stages above II,
// - the list full at 999 lines: the record that filled it, how many records
//   after it are not read, and their wavelengths.
// Each names its strongest few lines by log gf. Throws InputError where the
// run refuses the list.
std::vector<std::string> dropped_line_warnings(const TextFile& line_list);

}  // namespace lte
