// Kurucz-style model decks (".krz"):
//   TITLE ...
//   T EFF= 5777. GRAV= 4.4  MODEL TYPE= 0 WLSTD= 5000 PLANE-PARALLEL.
//   ... OPACITY SWITCHES
//   99 abundances H .. Es, then the number of depths (closing the last line)
//   one row per depth: RHOX [g cm^-2], T [K], n_e [cm^-3], n_atoms [cm^-3], rho [g cm^-3]
// H and He abundances are fractions of all nuclei, the others log10 of that
// fraction (-20 none); they are returned as log10 N/N_H + 12. GRAV is log g.
// The deck has no optical-depth scale. The microturbulence is taken from a
// title that names it ("Vturb 1.0 km/s"), else left absent.
#pragma once

#include "core/text_file.h"
#include "formats/model_record.h"

namespace lte {

bool looks_like_krz(const TextFile& file);

ModelAtmosphere read_krz(const TextFile& file);

}  // namespace lte
