// MOOG line lists: a title line, then one line per record with wavelength
// [A], species code, lower-level energy, log gf, damping, dissociation energy
// and equivalent width, either in seven 10-column fields (MOOG's formatted
// 7e10.3; anything beyond column 70 is a comment) or separated by blanks
// (MOOG's "freeform 1").
//
// Species codes Z.i (i = 0 neutral, 1, 2 ionised), atoms with an isotope as
// Z.iAAA (56.1137 = 137Ba II); codes above 100 are molecules and skipped.
// Energies are eV unless any exceeds 50, in which case all are cm^-1, as MOOG
// decides. log gf is taken as log10 (MOOG's default "gfstyle 0"). The damping
// column is read as MOOG's default damping option reads it: 0 none; a
// negative x stands for 10^x; then a value below 1e-15 is C_6, below 1e-4
// Gamma_6/N_H at 10^4 K, and any larger value a factor on the Unsold C_6
// (kept as the factor on the width, its 0.4th power).
#pragma once

#include <optional>

#include "core/text_file.h"
#include "formats/line_record.h"

namespace lte {

enum class MoogLayout { kDetect, kFormatted, kFree };

struct MoogOptions {
  MoogLayout layout = MoogLayout::kDetect;
  Medium medium = Medium::kAir;  // the file does not say
};

bool looks_like_moog(const TextFile& file);

// kDetect: formatted when every field of the first record lies inside one
// 10-column field, free otherwise.
LineListData read_moog(const TextFile& file, const MoogOptions& options = {});

}  // namespace lte
