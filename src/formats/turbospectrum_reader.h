// Turbospectrum atomic line lists: for each species a header
//   '  26.000            '    1      2342
// (code Z.iso with three digits of mass number per atom, 000 the natural
// mixture; ionisation stage, 1 neutral; the number of lines that follow),
// a quoted name line ('Fe I '), then that many lines of
//   wavelength [A, air]  E_low [eV]  log gf  fdamp  g_up  Gamma_rad [s^-1, linear]
//   [Gamma_Stark]  'l' 'u'  EW  EW error  'comment'
// fdamp < 0 is log10 Gamma_6/N_H at 10^4 K, fdamp >= 20 packed ABO
// sigma.alpha, 0 < fdamp < 20 a factor on the Unsold width, 0 none.
// Gamma_rad 0 is none; Gamma_Stark < 0 is log10 Gamma_4/N_e at 10^4 K, 0 none.
// The orbital letters are not used. The line count of a header must match
// the lines that follow it. Molecular species (codes above 100) are skipped.
#pragma once

#include "core/text_file.h"
#include "formats/line_record.h"

namespace lte {

bool looks_like_turbospectrum(const TextFile& file);

// medium: of the wavelengths; the file does not say (Turbospectrum works in air).
LineListData read_turbospectrum(const TextFile& file, Medium medium = Medium::kAir);

}  // namespace lte
