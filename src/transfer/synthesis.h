// The synthesis loop: transposes the per-depth opacity tables of the scratch
// file in blocks of 100 wavelength points and computes the emergent flux of
// every point; then writes the raw flux spectrum.
#pragma once

#include <string>

#include "core/wavelength_grid.h"
#include "run/run.h"

namespace lte {

inline constexpr int kBlock = 100;

// Fills fspec(1..nwave). Returns false when a scratch record carries another
// depth than expected (logged; the spectrum is then incomplete).
bool synth2(Run& run);

// The optical-depth scale of one wavelength from the opacity ratio of each
// depth (integrated over tau5000, guarded with the floor ratios), as log10.
void log_depth_scale(const ModelState& s, const double* ratio, const double* floor,
                     double* logtau);

// Emergent flux of point iw from the optical depth per depth (log10 is taken
// here); stores it in fspec(iw).
void flux(Run& run, double* logtau, int iw);

// The text of the raw flux file, of the window and grid of s and the fluxes
// flux[0 .. nwave - 1] (fspec as the synthesis loop left it).
std::string raw_flux_text(const ModelState& s, const double* flux);

}  // namespace lte
