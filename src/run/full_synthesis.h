// The spectrum of the full physics setting: every element H-U in stages
// I-III, modern atomic data, the continuous opacity, the Planck function and
// the flux computed for every wavelength point, lines of any list within a
// margin of the window, and no fixed limit on depths, lines or points.
//
// A FullSynthesis is prepared once from a model, a composition and a line
// list (the equation of state of every depth, the continuous opacity along
// the window, the lines' constants); spectrum() then computes the line
// opacity and the transfer, optionally with the lines of some elements made
// stronger or weaker, which is all that an abundance fit changes.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "atmosphere/abundances.h"
#include "atmosphere/full_equation_of_state.h"
#include "continuum/continuum_nodes.h"
#include "core/worker_pool.h"
#include "lines/line_setup_full.h"

namespace lte {

// Where the electron density of each depth comes from.
enum class ElectronSource {
  kModel,        // the model's electron density or pressure (the model's own composition made it)
  kGasPressure,  // solved from the model's gas pressure with the composition in use
};

// The model as the full setting needs it, top down. tau5 and temperature
// always; electron_density or electron_pressure for ElectronSource::kModel,
// gas_pressure for kGasPressure.
struct FullModel {
  std::vector<double> tau5;               // continuum optical depth at 5000 A
  std::vector<double> temperature;        // K
  std::vector<double> electron_density;   // cm^-3 (or empty)
  std::vector<double> electron_pressure;  // dyn cm^-2 (or empty)
  std::vector<double> gas_pressure;       // dyn cm^-2 (or empty)
  std::vector<double> microturbulence;    // km/s per depth
};

// One line as the synthesis uses it: its physics and its element.
struct FullLineInput {
  FullLine line;
  int z = 0;  // atomic number; the stage is line.charge + 1
};

struct FullOptions {
  double wstart = 0;   // first point [A, air]
  double wend = 0;     // last wavelength: points wstart + k step up to it
  double step = 0.01;  // [A]
  // A line's contribution is left out where it falls below this fraction of
  // the continuous opacity at its centre (docs/full-physics.md gives the
  // change of the spectrum it allows).
  double line_cut = 1e-5;
  ElectronSource electrons = ElectronSource::kModel;
  NodeRules continuum;     // nodes of the continuous opacity along the window
  std::vector<double> mu;  // disk positions at which to give the intensity too
  int threads = 0;         // 0: all cores
  int points_per_chunk = 1024;
  // Called now and then with the points done and the total.
  std::function<void(long long, long long)> progress;
};

struct FullSpectrum {
  std::vector<double> wavelength;  // [A, air]
  std::vector<double> flux;        // surface flux [erg s^-1 cm^-2 A^-1]
  std::vector<double> continuum;   // the same without lines
  std::vector<double> normalised;  // flux / continuum
  // I(mu_k) and its continuum [erg s^-1 cm^-2 A^-1 sr^-1], per mu of the options.
  std::vector<std::vector<double>> intensity;
  std::vector<std::vector<double>> continuum_intensity;
  long long profile_points = 0;  // line profile evaluations
  int lines_used = 0;            // lines that reached a point at some depth
};

// Distance from a line's centre, in Doppler widths, beyond which
// x H(a, v) < 1 (x = xk / cut: the line's centre opacity over the opacity it
// may leave out); 0 when even the centre stays below, as H <= 1. From the
// bound H(a, v) <= exp(-v^2) + a (1 + 3 / v^2) / (sqrt(pi) v^2) beyond
// it: the Doppler core, and the Lorentzian wing with twice its first
// correction, which covers the next terms near v = 2 (checked against the
// Voigt function in tests/full_synthesis_test.cpp).
double reach_in_doppler_widths(double a, double x);

class FullSynthesis {
 public:
  FullSynthesis(const FullModel& model, const Abundances& abundances,
                std::vector<FullLineInput> lines, const FullOptions& options);

  // The spectrum; line_scale_dex[z] (if given) strengthens the lines of
  // element z as if its abundance were that much higher, everything else
  // (electrons, continuum) unchanged.
  FullSpectrum spectrum(const std::array<double, kMaxZ + 1>* line_scale_dex = nullptr);

  // Every depth's microturbulence [km/s] replaced: only the lines change.
  void set_microturbulence(double kms);

  int points() const { return static_cast<int>(wavelength_.size()); }
  int depths() const { return static_cast<int>(depth_.size()); }
  const std::vector<FullDepthState>& depth_states() const { return depth_; }
  const ContinuumNodes& continuum_nodes_used() const { return nodes_; }

 private:
  // The buffers of one thread's chunks, kept from chunk to chunk.
  struct ChunkScratch {
    std::vector<ContinuumNodes::Weights> weights, near_weights;
    std::vector<std::size_t> near;
    std::vector<double> ratio, source, slope, kappa, tau;
  };
  // strength[z]: the factor on the lines of element z.
  void compute_chunk(int first, int last, const std::array<double, kMaxZ + 1>& strength,
                     FullSpectrum& out, long long& profile_points, std::vector<char>& used,
                     ChunkScratch& scratch) const;

  FullOptions options_;
  std::vector<double> tau5_;
  std::vector<double> log_steps_;  // ln(tau5(d) / tau5(d - 1))
  std::vector<double> temperature_;
  std::vector<FullDepthState> depth_;
  std::vector<DepthTermsFull> depth_terms_;
  std::vector<LineDepth> line_depths_;  // what the lines see of each depth
  std::vector<double> kappa5000_;       // continuous opacity at 5000 A per depth [cm^-1]
  ContinuumNodes nodes_;
  std::vector<double> planck_nodes_;          // node j, depth d at j * depths + d [per A]
  std::vector<double> planck_slope_nodes_;    // dB / d ln tau5, the same layout
  std::vector<double> continuum_flux_nodes_;  // at the continuum nodes
  std::vector<std::vector<double>> continuum_intensity_nodes_;  // [mu][node]
  std::vector<double> wavelength_;
  std::vector<FullLineInput> lines_;  // sorted by wavelength
  std::vector<LineConstantsFull> constants_;
  std::vector<double> reach_;  // largest distance [A] at which a line matters, any depth
  double max_reach_ = 0;
  // The strength factors per element the reaches were found with: lines
  // made stronger reach farther.
  std::array<double, kMaxZ + 1> reach_strength_{};
  void find_reaches(const std::array<double, kMaxZ + 1>& strength);
  WorkerPool pool_;
};

}  // namespace lte
