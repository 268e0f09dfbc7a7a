// Kurucz line lists in the gfall layout: one fixed-column record per line,
//   1-11 wavelength [nm]   12-18 log gf   19-24 code Z.cc (56.01 = Ba II)
//   25-36 E [cm^-1]  37-41 J  43-52 label   53-64 E [cm^-1]  65-69 J  71-80 label
//   81-86 log Gamma_rad   87-92 log Gamma_4/N_e   93-98 log Gamma_6/N_H (0.00 none)
//   99-102 reference  103-106 NLTE levels  107-109 isotope  110-115 log
//   hyperfine fraction  116-118 isotope  119-124 log isotopic fraction ...
// A negative energy marks a predicted level (its magnitude is the energy);
// the lower level is the one of lower energy. The log gf of a component is
// log gf + the hyperfine and isotopic fractions of columns 110-115 and
// 119-124. Wavelengths are in air above 200 nm (vacuum below) in "gfall"
// files, in vacuum throughout in "gfallvac" files. Molecules (codes from 100
// up) are skipped.
#pragma once

#include <optional>

#include "core/text_file.h"
#include "formats/line_record.h"

namespace lte {

struct GfallOptions {
  // Vacuum throughout, or air above 200 nm. Unset: vacuum when the file name
  // contains "vac" (Kurucz's "gfallvac" files), air above 200 nm otherwise.
  std::optional<Medium> medium;
};

bool looks_like_kurucz_gfall(const TextFile& file);

LineListData read_kurucz_gfall(const TextFile& file, const GfallOptions& options = {});

}  // namespace lte
