// VALD3 extracts ("extract all" and "extract stellar", short and long
// format): the atomic lines with every damping constant as VALD gives it.
//
// The column labels say the medium ("WL_air(" / "WL_vac(") and the units of
// wavelength (A, nm or cm^-1) and energy (eV or cm^-1). Molecules are skipped
// and counted by species; hydrogen lines are kept. Where the footer says the
// oscillator strengths were NOT scaled by the solar isotopic ratios, the log
// gf of a line whose reference names one isotope ("(62)Ni") gets log10 of
// that isotope's fraction added (formats/isotope_table.h).
#pragma once

#include "core/text_file.h"
#include "formats/line_record.h"

namespace lte {

// Whether the file has the column labels of a VALD3 extract.
bool looks_like_vald(const TextFile& file);

// Throws InputError naming file, line and columns for a malformed record.
LineListData read_vald(const TextFile& file);

}  // namespace lte
