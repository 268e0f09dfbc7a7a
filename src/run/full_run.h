// A run of the full setting from files: a model and a line list in any
// format the readers know, a window, a composition, options; the spectrum,
// broadened if asked, with every warning, and its file's text. The console
// program and the Python package both run it.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "atmosphere/abundances.h"
#include "broadening/broaden.h"
#include "formats/line_record.h"
#include "formats/model_record.h"
#include "run/full_inputs.h"
#include "run/full_synthesis.h"

namespace lte {

// The composition: Asplund et al. (2009), or the model file's own header
// abundances, or a table of A(X) replacing some of those; then [M/H],
// [alpha/M] and per-element offsets.
struct CompositionRequest {
  enum class Base { kAsplund2009, kModel };
  Base base = Base::kAsplund2009;
  std::string table_path;  // "symbol-or-Z  A(X)" per line, '#' comments; replaces the base's values
  AbundanceChanges changes;
};

struct FullRunRequest {
  std::string model_path;
  std::string lines_path;
  std::optional<double> wstart, wend;  // unset: the window the line list states (classic lists)
  double step = 0.01;
  double margin = 5.0;  // lines whose centres lie this far outside the window [A]
  double line_cut = 1e-5;
  std::optional<double> microturbulence_kms;  // replaces the model's
  ElectronSource electrons = ElectronSource::kModel;
  CompositionRequest composition;
  std::optional<BroadeningSettings> broadening;
  // Rotation (and macroturbulence) from the emergent intensities at disk
  // positions, integrated over the rotating disk, instead of Gray's kernel
  // with a limb-darkening coefficient; the instrument is applied after it.
  bool rotation_from_intensities = false;
  // Points computed beyond each end of the window [A], so that broadening
  // near the ends averages over points that exist; unset: the reach of the
  // request's broadening (none without one).
  std::optional<double> extra;
  int threads = 0;
  std::function<void(long long, long long)> progress;
};

struct FullRunResult {
  std::vector<double> wavelength;  // [A, air]
  std::vector<double> normalised;  // flux / continuum (broadened if asked)
  std::vector<double> flux;        // [erg s^-1 cm^-2 A^-1] (broadened if asked)
  std::vector<double> continuum;   // the same without lines
  std::vector<double> unbroadened_flux, unbroadened_continuum;
  std::vector<std::string> header;    // what was computed and from what
  std::vector<std::string> warnings;  // for standard error / Python warnings
  std::string model_format, lines_format;
  int lines_in_list = 0, lines_synthesised = 0;
  long long profile_points = 0;
  double seconds = 0;
  std::string text() const;  // the spectrum file
};

// The composition a request asks for, with the model's header abundances
// where it names them.
Abundances composition_for(const CompositionRequest& request, const ModelAtmosphere& model);

// A run prepared once (equation of state, continuum, lines), whose
// spectrum may then be computed many times with the lines of some elements
// stronger or weaker, another microturbulence and other broadening: what a
// fit changes.
class FullRun {
 public:
  FullRun(const FullRunRequest& request, const ModelAtmosphere& model, const LineListData& lines);

  // The unbroadened spectrum over the window and its extra points.
  FullSpectrum spectrum(const std::array<double, kMaxZ + 1>* line_scale_dex = nullptr);
  void set_microturbulence(double kms) { synthesis_.set_microturbulence(kms); }

  // A spectrum broadened (as the request says, or as given) and cut to the
  // window, with the header and the warnings.
  FullRunResult finish(const FullSpectrum& spectrum) const;
  FullRunResult finish(const FullSpectrum& spectrum,
                       const std::optional<BroadeningSettings>& broadening) const;

  double extra() const { return extra_; }
  const std::vector<std::string>& warnings() const { return warnings_; }

 private:
  // Fills the members before synthesis_ (declared before it) and makes it.
  static FullSynthesis prepare(const ModelAtmosphere& model, const LineListData& lines,
                               FullRun& self);
  FullRunRequest request_;  // as asked, with the window of the list where none was named
  std::string model_format_, lines_format_;
  int lines_in_list_ = 0, lines_synthesised_ = 0, depths_ = 0;
  double extra_ = 0;
  double microturbulence_ = 0;
  double iron_ = 0;  // A(Fe) of the composition
  std::vector<std::string> warnings_;
  FullSynthesis synthesis_;
  std::chrono::steady_clock::time_point started_;
};

// Throws InputError naming the file, line and value of a bad input.
FullRunResult run_full(const FullRunRequest& request);

// The same from inputs already read (the Python package reads them itself).
FullRunResult run_full(const FullRunRequest& request, const ModelAtmosphere& model,
                       const LineListData& lines);

}  // namespace lte
