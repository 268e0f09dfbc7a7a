// What the full setting takes from the files the readers deliver: the model
// (optical depths, temperatures, electrons, microturbulence) and the lines
// it synthesises, with every line it leaves out counted by reason.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "atmosphere/abundances.h"
#include "formats/line_record.h"
#include "formats/model_record.h"
#include "run/full_synthesis.h"

namespace lte {

// The model for the full setting. A microturbulence given here replaces the
// model's; without either the run is refused. A model without optical depths
// at 5000 A (a .krz deck) is refused too: the full setting integrates its
// optical depths on the model's own tau5000 scale.
FullModel full_model_from(const ModelAtmosphere& model, std::optional<double> microturbulence_kms,
                          ElectronSource electrons);

// Why a line of the list is not synthesised.
enum class FullLineDrop {
  kHydrogen,       // hydrogen lines need their own profiles
  kStageAboveII,   // the equation of state has stages I-III; lines of I and II only
  kNoAbundance,    // the element is absent from the composition
  kOutsideMargin,  // farther from the window than the margin
};

const char* full_line_drop_text(FullLineDrop why);

struct FullLineSelection {
  std::vector<FullLineInput> lines;
  // Lines left out, by reason and by species ("Fe I", "H I", ...).
  std::map<FullLineDrop, std::map<std::string, int>> dropped;
  int count(FullLineDrop why) const;
  // One warning per reason that matters to a user (not kOutsideMargin),
  // naming the species and their counts.
  std::vector<std::string> warnings() const;
};

// The lines of list whose centres lie within margin [A] of [wstart, wend],
// stages I and II of elements 2..92 present in the composition, each with
// its damping as the list states it. A list in the program's own layout
// keeps the classic meaning of its damping fields: all three 0 means a
// radiative width ten times the classical one and no collisional broadening;
// otherwise a field of 0 takes the classic run's own estimate (the classical
// radiative width 2.236e15 / lambda^2, Stark zksi^2.5 1e-8, van der Waals
// zksi^0.8 6.5e-9, zksi = 13.595 (stage + 1)^2 / E_up), and the van der Waals
// field, the classic half width per hydrogen atom, is doubled into
// log10 Gamma6 / N_H.
FullLineSelection select_full_lines(const LineListData& list, const Abundances& abundances,
                                    double wstart, double wend, double margin);

}  // namespace lte
