// A model atmosphere of any format turned into the program's own "MODEL.DAT".
//
// Rule (the one the bundled solar and giant models were made by): the depths
// are put on an even grid in log tau5000, by default 41 points from -4.0 to
// +1.5; T and log Ne are interpolated in log tau5000 with a local cubic
// (Lagrange through the 4 source depths around each point, 3 at the ends).
// Ne is the file's electron density, or Pe / (k T) with k = 1.38066e-16 erg/K
// (the value the run uses to turn Ne back into Pe). vturb is the model's
// microturbulence, constant with depth; vmac a choice (2.0 km/s by default).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "formats/model_record.h"

namespace lte {

struct ClassicModelOptions {
  double log_tau_min = -4.0;
  double log_tau_max = 1.5;
  int depths = 41;              // 2 .. 41, the run's limit
  double vmac = 2.0;            // km/s, the broadening velocity of the last record
  std::optional<double> vturb;  // km/s; unset: the model's microturbulence
  std::string title;            // empty: made from the model's name and parameters
};

struct ClassicModelConversion {
  std::string text;  // the "MODEL.DAT" file
  std::string title;
  std::vector<std::string> notes;  // the rules applied, with the model's ranges
};

// Throws InputError when the model has no log tau5000 scale (a deck: see
// run/deck_optical_depth.h), does not cover the grid, its log tau5000 does
// not increase with depth, it has neither Ne nor Pe, or a value does not fit
// its field.
ClassicModelConversion convert_to_classic_model(const ModelAtmosphere& model,
                                                const ClassicModelOptions& options = {});

// Lagrange interpolation through the 4 points of xs around x (3 at the ends);
// xs ascending, x inside [xs.front(), xs.back()].
double local_cubic(double x, const std::vector<double>& xs, const std::vector<double>& ys);

}  // namespace lte
