// Readers of the three input files: abundance offsets ("ELMNT.txt"), the
// model atmosphere ("MODEL.DAT") and the line list (any name).
#pragma once

#include <string>

#include "core/model_state.h"
#include "core/text_file.h"

namespace lte {

// The classic model file holds 2 to 41 depths.
inline constexpr int kClassicMaxDepths = 41;

// Adds the 82 offsets (dex) to the built-in log abundances. Refuses, naming
// the line, an offset whose abundance 10^(log - 12) would not be finite.
void read_abundance_offsets(const TextFile& file, ModelState& s);

// Title, depth count, the depth table (log tau5000, T, log ne, vturb as read)
// and the broadening velocity. Refuses, naming the line: depth counts outside
// 2..41, non-positive temperatures, rows whose electron pressure (from the
// linear density) or linear optical depth would not be a positive, finite
// number, log tau5000 not increasing strictly with depth (the first depth
// out of order is named), and a broadening velocity below 0 or from the
// speed of light up.
void read_model_atmosphere(const TextFile& file, ModelState& s, std::string& title);

// Electron pressure, dyn cm^-2, of the linear electron density ne (cm^-3) at
// temperature temp (K): ideal gas with Boltzmann's constant in erg/K.
inline double electron_pressure(double ne, double temp) { return ne * 1.38066e-16f * temp; }

// Title, window, velocity, record count and the line records, keeping only
// neutral and singly ionised lines of the accepted elements, at most 999.
// Refuses a window ending below its start or outside 0..1000000 A, a negative
// record count, and kept lines whose wavelength is not positive or whose
// log gf or damping constants overflow as powers of ten.
void read_line_list(const TextFile& file, ModelState& s, std::string& title);

}  // namespace lte
