// MARCS model atmospheres in the ".mod" text layout (Gustafsson et al. 2008,
// A&A 486, 951), plane-parallel and spherical: the header (Teff, surface
// gravity, microturbulence, mass, [Fe/H] and [alpha/Fe], radius, the 92 log
// abundances with H = 12 and -99 for none), the number of depths, and the two
// structure tables
//   k lgTauR lgTau5 Depth T Pe Pg Prad Pturb
//   k lgTauR KappaRoss Density Mu Vconv Fconv/F RHOX
// of which log tau_Ross, log tau5000, T, Pe, Pg, the density and the column
// mass (RHOX) are kept. The partial pressures after them are not read. A
// model is spherical when its radius exceeds 1 cm (plane-parallel models
// give "1 cm radius").
#pragma once

#include "core/text_file.h"
#include "formats/model_record.h"

namespace lte {

bool looks_like_marcs(const TextFile& file);

ModelAtmosphere read_marcs(const TextFile& file);

}  // namespace lte
