/*
 * Computes the spectrum that emerges from a model atmosphere, with lines added to a smooth
 * continuum. The constructor does the work that stays fixed: the gas at each depth, the continuum
 * and Planck function at a set of wavelength nodes, and the sorted lines. spectrum() then hands
 * chunks of wavelength points to threads, and compute_chunk() adds the line profiles and solves
 * the transfer for its own points. The line reaches depend on both line strengths and
 * microturbulence, so find_reaches() must run again after either changes and before the threads
 * start.
 */
#include "run/full_synthesis.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <string>

#include "continuum/continuum_full.h"
#include "core/air_to_vacuum.h"
#include "core/codata.h"
#include "core/errors.h"
#include "lines/voigt_full.h"
#include "transfer/linear_source_transfer.h"
#include "transfer/planck_full.h"

namespace lte {

namespace {}  // namespace

// Gives the distance from line centre, in Doppler widths, beyond which a profile with damping a
// and strength x times the cut stays below the cut. An x of 1 or less, or NaN, gives 0: the line
// is left out there.
double reach_in_doppler_widths(double a, double x) {
  if (!(x > 1.0)) return 0.0;
  // Each half of the bound below 1 / (2 x): exp(-v^2) from v_core on, and
  // the wing a (1 + 3 / v^2) / (sqrt(pi) v^2) from the root of
  // v^4 - w v^2 - 3 w = 0, w = 2 a x / sqrt(pi).
  const double core = std::sqrt(std::log(2.0 * x));
  // The condition is a quadratic in v^2, solved for its positive root. For a = 0.01 and x = 1000
  // the core bound is sqrt(ln 2000) = 2.76, w is 11.28 and the wing bound 3.71, so the wing
  // decides. With a = 0 the wing bound is 0 and the core decides.
  const double w = 2.0 * a * x / std::sqrt(std::numbers::pi);
  const double wing = std::sqrt(0.5 * (w + std::sqrt(w * w + 12.0 * w)));
  return std::max(core, wing);
}

namespace {

// Planck function per Angstrom at vacuum wavelength lambda [A].
double planck_per_angstrom(double lambda_vac, double t) {
  // The first factor turns Angstrom into cm, the second turns a value per cm into one per
  // Angstrom.
  return planck_lambda(lambda_vac * 1e-8, t) * 1e-8;
}

// Checks only the electron column that the constructor will read, so the order of choice must stay
// the same in both: gas pressure if asked for, else electron density if present, else electron
// pressure.
void check_model(const FullModel& m, ElectronSource electrons) {
  const std::size_t n = m.tau5.size();
  if (n < 2) throw InputError("the model has fewer than two depths");
  auto sized = [&](const std::vector<double>& v, const char* what) {
    if (v.size() != n) {
      throw InputError(std::string("the model's ") + what + " has " + std::to_string(v.size()) +
                       " values for " + std::to_string(n) + " depths");
    }
  };
  sized(m.temperature, "temperature");
  sized(m.microturbulence, "microturbulence");
  if (electrons == ElectronSource::kGasPressure) {
    sized(m.gas_pressure, "gas pressure");
  } else if (!m.electron_density.empty()) {
    sized(m.electron_density, "electron density");
  } else {
    sized(m.electron_pressure, "electron pressure");
  }
  for (std::size_t d = 0; d < n; ++d) {
    const std::string at = " at depth " + std::to_string(d + 1);
    // Positive values are needed because the constructor takes the logarithm of the optical depth
    // and divides by it. The negated test also catches NaN.
    if (!(m.tau5[d] > 0) || !std::isfinite(m.tau5[d])) {
      throw InputError("the model's optical depth must be positive" + at);
    }
    // Strictly: two equal neighbours are rejected too, as they would make a step of zero length.
    if (d > 0 && !(m.tau5[d] > m.tau5[d - 1])) {
      throw InputError("the model's optical depth must increase with depth; it does not" + at);
    }
    if (!(m.temperature[d] > 0) || !std::isfinite(m.temperature[d])) {
      throw InputError("the model's temperature must be positive" + at);
    }
  }
}

// The braces fill ContinuumInput by position, so their order must follow its members. In
// density(z, stage), stage 1 is the neutral atom and stage 2 the singly charged ion.
ContinuumInput continuum_input(const FullDepthState& s) {
  ContinuumInput in{s.temperature, s.electron_density, s.h_level[1],     s.density(1, 2), s.h_minus,
                    s.h2,          s.density(6, 1),    s.density(11, 1), s.density(13, 1)};
  // The singly charged ions of He..U are the cores of the neutral atoms'
  // hydrogenic levels; they and the doubly charged ones absorb free-free.
  for (int z = 2; z <= kMaxZ; ++z) {
    in.n_ion_cores += s.density(z, 2);
    // Free-free absorption goes with the square of the charge, hence the 4: 10 singly and 2 doubly
    // charged ions add 10 to the cores and 18 here. Hydrogen is outside the loop because its ions
    // are passed on their own above.
    in.n_ions_z2 += s.density(z, 2) + 4 * s.density(z, 3);
  }
  return in;
}

}  // namespace

// Throws InputError on a bad model or window before anything is computed from them. The steps
// build on each other: the gas feeds the continuum, the continuum feeds the nodes, and the reaches
// need nodes, depth terms and line constants together.
FullSynthesis::FullSynthesis(const FullModel& model, const Abundances& abundances,
                             std::vector<FullLineInput> lines, const FullOptions& options)
    : options_(options), tau5_(model.tau5), temperature_(model.temperature) {
  check_model(model, options.electrons);
  if (!(options.step > 0) || !(options.wend >= options.wstart) || !(options.wstart > 0)) {
    throw InputError(
        "the window must have a positive start, an end not below it and a positive step");
  }
  const int nd = static_cast<int>(tau5_.size());
  log_steps_ = log_steps_of(tau5_);

  // The grid: points wstart + k step, k = 0, 1, ..., up to wend (with a
  // margin for the rounding of the quotient).
  const long long npoints =
      static_cast<long long>(std::floor((options.wend - options.wstart) / options.step + 1e-7)) + 1;
  // The cap also keeps the number of points well within int, which the chunk loops count in.
  if (npoints > 200'000'000) throw InputError("the window holds more than 2e8 points");
  wavelength_.resize(static_cast<std::size_t>(npoints));
  for (long long i = 0; i < npoints; ++i) {
    // Multiplying rather than adding up steps keeps rounding errors from growing along the window.
    wavelength_[static_cast<std::size_t>(i)] =
        options.wstart + static_cast<double>(i) * options.step;
  }

  // Each depth's gas.
  depth_.resize(static_cast<std::size_t>(nd));
  depth_terms_.resize(static_cast<std::size_t>(nd));
  std::vector<ContinuumInput> cont(static_cast<std::size_t>(nd));
  for (int d = 0; d < nd; ++d) {
    const std::size_t k = static_cast<std::size_t>(d);
    const double t = model.temperature[k];
    FullDepthState& s = depth_[k];
    if (options.electrons == ElectronSource::kGasPressure) {
      s = full_state_from_gas_pressure(abundances, t, model.gas_pressure[k]);
    } else if (!model.electron_density.empty()) {
      s = full_state_from_electron_density(abundances, t, model.electron_density[k]);
    } else {
      s = full_state_from_electron_pressure(abundances, t, model.electron_pressure[k]);
    }
    // Kept as a member so that set_microturbulence() can rebuild the depth terms without solving
    // the gas again. The factor 1e5 turns km/s into cm/s.
    line_depths_.push_back(LineDepth{t, model.microturbulence[k] * 1e5, s.electron_density,
                                     s.density(1, 1), s.density(2, 1), s.h2});
    depth_terms_[k] = depth_terms_full(line_depths_.back());
    cont[k] = continuum_input(s);
  }

  // The continuous opacity at 5000 A, to which the model's optical depths
  // refer, and along the window.
  ContinuumFullState cstate;
  kappa5000_.resize(static_cast<std::size_t>(nd));
  const double nu5000 = codata::kSpeedOfLight / 5000e-8;
  for (int d = 0; d < nd; ++d) {
    const ContinuumOpacity o =
        continuous_opacity_full(cstate, cont[static_cast<std::size_t>(d)], nu5000);
    // The model's optical depths count total extinction, so scattering is included here and at the
    // nodes alike; the ratio of the two is what the transfer uses.
    kappa5000_[static_cast<std::size_t>(d)] = o.absorption + o.scattering;
  }
  nodes_ = continuum_nodes(
      wavelength_.front(), wavelength_.back(), nd,
      [&](double lambda, double* out) {
        // The window is in air wavelengths, while the frequency needs the vacuum one.
        const double nu = codata::kSpeedOfLight / (air_to_vacuum(lambda) * 1e-8);
        for (int d = 0; d < nd; ++d) {
          const ContinuumOpacity o =
              continuous_opacity_full(cstate, cont[static_cast<std::size_t>(d)], nu);
          out[d] = o.absorption + o.scattering;
        }
      },
      options.continuum);

  // The continuum's flux and intensities at the nodes, interpolated to the
  // points later (they change with wavelength as smoothly as its opacity).
  const std::size_t nn = nodes_.lambda.size();
  continuum_flux_nodes_.resize(nn);
  // Laid out node after node, with the depths of one node side by side: entry j * nd + d.
  // compute_chunk() reads them by the same rule.
  planck_nodes_.resize(nn * static_cast<std::size_t>(nd));
  planck_slope_nodes_.resize(nn * static_cast<std::size_t>(nd));
  continuum_intensity_nodes_.assign(options.mu.size(), std::vector<double>(nn));
  std::vector<double> ratio(static_cast<std::size_t>(nd)), tau(static_cast<std::size_t>(nd)),
      source(static_cast<std::size_t>(nd)), dsdx(static_cast<std::size_t>(nd)),
      slope(static_cast<std::size_t>(nd)), log_tau5(static_cast<std::size_t>(nd));
  for (int d = 0; d < nd; ++d)
    log_tau5[static_cast<std::size_t>(d)] = std::log(tau5_[static_cast<std::size_t>(d)]);
  for (std::size_t j = 0; j < nn; ++j) {
    const double lambda_vac = air_to_vacuum(nodes_.lambda[j]);
    for (int d = 0; d < nd; ++d) {
      const std::size_t k = static_cast<std::size_t>(d);
      // This ratio is dtau/dtau5, the factor by which optical depth at this wavelength grows
      // against that at 5000 A.
      ratio[k] = nodes_.at(static_cast<int>(j), d) / kappa5000_[k];
      source[k] = planck_per_angstrom(lambda_vac, temperature_[k]);
      planck_nodes_[j * static_cast<std::size_t>(nd) + k] = source[k];
    }
    // The slope is taken against ln tau5 because that does not depend on the opacity. The stored
    // value therefore serves at points with lines too, where compute_chunk() divides by the local
    // ratio instead. For a slope of 2, a ratio of 0.5 and tau5 = 0.1, dS/dtau is 40.
    derivative_on_grid(log_tau5, source, dsdx);
    for (int d = 0; d < nd; ++d) {
      const std::size_t k = static_cast<std::size_t>(d);
      planck_slope_nodes_[j * static_cast<std::size_t>(nd) + k] = dsdx[k];
      slope[k] = dsdx[k] / (ratio[k] * tau5_[k]);  // dS/dtau = (dS/d ln tau5) / (r tau5)
    }
    optical_depths(tau5_, log_steps_, ratio, tau);
    continuum_flux_nodes_[j] = surface_flux(tau, source, slope);
    for (std::size_t m = 0; m < options.mu.size(); ++m) {
      continuum_intensity_nodes_[m][j] = emergent_intensity(tau, source, slope, options.mu[m]);
    }
  }

  // The lines, by wavelength, with how far from its centre each matters at
  // the depth where it reaches farthest.
  std::stable_sort(lines.begin(), lines.end(), [](const FullLineInput& a, const FullLineInput& b) {
    return a.line.lambda_air < b.line.lambda_air;
  });
  // From here on the index k ties together lines_, constants_ and reach_, so none of them may be
  // reordered alone. compute_chunk() also searches lines_ by wavelength and needs it sorted.
  lines_ = std::move(lines);
  constants_.reserve(lines_.size());
  for (const FullLineInput& in : lines_) constants_.push_back(line_constants_full(in.line));
  // Unit strengths match a spectrum asked for without scaling, which can then use these reaches as
  // they are.
  std::array<double, kMaxZ + 1> unit;
  unit.fill(1.0);
  find_reaches(unit);
}

// Needs depth_terms_ to be current. The strengths used are remembered so that spectrum() can tell
// whether the reaches still hold.
void FullSynthesis::find_reaches(const std::array<double, kMaxZ + 1>& strength) {
  reach_strength_ = strength;
  const int nd = depths();
  const std::size_t nlines = lines_.size();
  reach_.assign(nlines, 0.0);
  // Each line's reach on its own: blocks of lines handed out to the threads
  // (a fit asks for them again whenever the line strengths change).
  constexpr std::size_t kBlock = 256;
  // Rounded up: 600 lines make 3 blocks, the last one with 88 lines.
  const int blocks = static_cast<int>((nlines + kBlock - 1) / kBlock);
  std::atomic<int> next{0};
  pool_.run(thread_count(options_.threads, std::max(1, blocks)), [&](int) {
    // The atomic counter gives each block to one thread, so every reach_[k] has a single writer
    // and no lock is needed.
    for (int b = next++; b < blocks; b = next++) {
      const std::size_t end = std::min(nlines, (static_cast<std::size_t>(b) + 1) * kBlock);
      for (std::size_t k = static_cast<std::size_t>(b) * kBlock; k < end; ++k) {
        const FullLineInput& in = lines_[k];
        const ContinuumNodes::Weights w = nodes_.weights(in.line.lambda_air);
        const int stage = in.line.charge + 1;
        double reach = 0;
        for (int d = 0; d < nd; ++d) {
          const FullDepthState& s = depth_[static_cast<std::size_t>(d)];
          // The scaling acts on the line's population alone; the gas and the continuum stay as the
          // constructor computed them.
          const double n_over_u = s.density(in.z, stage) / s.partition(in.z, stage) *
                                  strength[static_cast<std::size_t>(in.z)];
          const LineAtDepth l = line_at_depth_from(
              constants_[k], depth_terms_[static_cast<std::size_t>(d)], n_over_u);
          // The cut is a fraction of the continuous opacity at the line's centre. A line whose xk
          // is 1000 times the cut, with a = 0.01 and a Doppler width of 0.02 A, reaches 3.71 *
          // 0.02 = 0.074 A.
          const double cut = options_.line_cut * nodes_.interpolate(w, d);
          reach = std::max(reach, reach_in_doppler_widths(l.a, l.xk / cut) * l.dlamd);
        }
        reach_[k] = reach;
      }
    }
  });
  // Bounds the search for lines in compute_chunk(); max_element must not be dereferenced on an
  // empty list.
  max_reach_ = nlines > 0 ? *std::max_element(reach_.begin(), reach_.end()) : 0.0;
}

// Replaces the model's values with one value at all depths. Must not run while spectrum() is
// computing, since it rewrites what the threads read.
void FullSynthesis::set_microturbulence(double kms) {
  if (!(kms >= 0) || !std::isfinite(kms)) {
    throw InputError("the microturbulence must be a finite number of km/s, at least 0");
  }
  for (std::size_t d = 0; d < line_depths_.size(); ++d) {
    line_depths_[d].vturb = kms * 1e5;
    depth_terms_[d] = depth_terms_full(line_depths_[d]);
  }
  // Wider or narrower Doppler cores change the reaches. This has to happen here, as spectrum()
  // compares only the strengths and would not notice.
  find_reaches(reach_strength_);
}

// Computes points first to last - 1 and writes only those entries of out, so chunks can run side
// by side. used and scratch must belong to the calling thread alone.
void FullSynthesis::compute_chunk(int first, int last,
                                  const std::array<double, kMaxZ + 1>& strength, FullSpectrum& out,
                                  long long& profile_points, std::vector<char>& used,
                                  ChunkScratch& scratch) const {
  const int nd = depths();
  const int m = last - first;
  const double* lambda = wavelength_.data() + first;
  std::vector<ContinuumNodes::Weights>& weights = scratch.weights;
  weights.resize(static_cast<std::size_t>(m));
  for (int i = 0; i < m; ++i) weights[static_cast<std::size_t>(i)] = nodes_.weights(lambda[i]);
  // The lines that may reach the chunk.
  const double lo = lambda[0] - max_reach_;
  const double hi = lambda[m - 1] + max_reach_;
  auto by_lambda = [](const FullLineInput& l, double x) { return l.line.lambda_air < x; };
  const std::size_t k0 = static_cast<std::size_t>(
      std::lower_bound(lines_.begin(), lines_.end(), lo, by_lambda) - lines_.begin());
  const std::size_t k1 = static_cast<std::size_t>(
      std::lower_bound(lines_.begin(), lines_.end(), hi, by_lambda) - lines_.begin());
  std::vector<std::size_t>& near = scratch.near;
  std::vector<ContinuumNodes::Weights>& near_weights = scratch.near_weights;
  near.clear();
  near_weights.clear();
  for (std::size_t k = k0; k < k1; ++k) {
    const double c = lines_[k].line.lambda_air;
    if (c + reach_[k] >= lambda[0] && c - reach_[k] <= lambda[m - 1]) {
      near.push_back(k);
      // Taken at the line's centre, as in find_reaches(), so the cut is the same in whichever
      // chunk the line is evaluated and its profile does not change at chunk borders.
      near_weights.push_back(nodes_.weights(c));
    }
  }

  // Opacity ratio and source function, point after point, depth by depth.
  std::vector<double>& ratio = scratch.ratio;
  std::vector<double>& source = scratch.source;
  std::vector<double>& slope = scratch.slope;
  std::vector<double>& kappa = scratch.kappa;
  // Stored point after point although filled depth by depth, because the transfer needs the depths
  // of one point side by side. kappa holds a single depth along wavelength, as the profile routine
  // needs it.
  ratio.resize(static_cast<std::size_t>(m * nd));
  source.resize(static_cast<std::size_t>(m * nd));
  slope.resize(static_cast<std::size_t>(m * nd));
  kappa.resize(static_cast<std::size_t>(m));
  for (int d = 0; d < nd; ++d) {
    const std::size_t dd = static_cast<std::size_t>(d);
    for (int i = 0; i < m; ++i)
      kappa[static_cast<std::size_t>(i)] =
          nodes_.interpolate(weights[static_cast<std::size_t>(i)], d);
    const FullDepthState& s = depth_[dd];
    for (std::size_t n = 0; n < near.size(); ++n) {
      const std::size_t k = near[n];
      const FullLineInput& in = lines_[k];
      const int stage = in.line.charge + 1;
      const double n_over_u = s.density(in.z, stage) / s.partition(in.z, stage) *
                              strength[static_cast<std::size_t>(in.z)];
      const LineAtDepth l = line_at_depth_from(constants_[k], depth_terms_[dd], n_over_u);
      const double cut = options_.line_cut * nodes_.interpolate(near_weights[n], d);
      const double half = reach_in_doppler_widths(l.a, l.xk / cut) * l.dlamd;
      // A line may be too weak at this depth and still matter at another, so it is skipped for
      // this depth only.
      if (!(half > 0)) continue;
      const double c = in.line.lambda_air;
      // a is the first point inside the reach and b one past the last. With points from 5000.00 in
      // steps of 0.01, a centre of 5000.052 and a half width of 0.02 give a = 4, b = 8: the points
      // .04 to .07.
      const int a = static_cast<int>(std::lower_bound(lambda, lambda + m, c - half) - lambda);
      const int b = static_cast<int>(std::upper_bound(lambda, lambda + m, c + half) - lambda);
      if (b <= a) continue;
      add_voigt_profile(kappa.data() + a, lambda + a, b - a, c, l.dlamd, l.a, l.xk, 1.0);
      profile_points += b - a;
      used[k] = 1;
    }
    // The Planck function changes with wavelength as smoothly as the
    // continuum: from the nodes (within 2e-7 of its value at 1 A spacing),
    // with its slope in ln tau5 for the source function's cubic in tau.
    const double k5 = kappa5000_[dd];
    for (int i = 0; i < m; ++i) {
      const std::size_t at = static_cast<std::size_t>(i * nd + d);
      const ContinuumNodes::Weights& w = weights[static_cast<std::size_t>(i)];
      // kappa now holds continuum plus lines, so the ratio must be formed after the loop over the
      // lines.
      ratio[at] = kappa[static_cast<std::size_t>(i)] / k5;
      const std::size_t a = static_cast<std::size_t>(w.j * nd + d);
      const std::size_t b = static_cast<std::size_t>((w.j + 1) * nd + d);
      // Linear between the two nodes around the point: a weight w of 0.25 takes three quarters of
      // node j and one quarter of node j + 1.
      source[at] = (1.0 - w.w) * planck_nodes_[a] + w.w * planck_nodes_[b];
      // dS/dtau = (dS/d ln tau5) / (r tau5), dtau/dtau5 being the ratio r.
      slope[at] = ((1.0 - w.w) * planck_slope_nodes_[a] + w.w * planck_slope_nodes_[b]) /
                  (ratio[at] * tau5_[dd]);
    }
  }

  // The transfer, point by point.
  std::vector<double>& tau = scratch.tau;
  tau.resize(static_cast<std::size_t>(nd));
  for (int i = 0; i < m; ++i) {
    const std::size_t p = static_cast<std::size_t>(first + i);
    const std::span<const double> r(ratio.data() + static_cast<std::size_t>(i * nd),
                                    static_cast<std::size_t>(nd));
    const std::span<const double> sf(source.data() + static_cast<std::size_t>(i * nd),
                                     static_cast<std::size_t>(nd));
    const std::span<const double> sl(slope.data() + static_cast<std::size_t>(i * nd),
                                     static_cast<std::size_t>(nd));
    // Lines change the optical depth scale, so it is integrated anew for each point; flux and
    // intensities below share it.
    optical_depths(tau5_, log_steps_, r, tau);
    out.flux[p] = surface_flux(tau, sf, sl);
    const ContinuumNodes::Weights& w = weights[static_cast<std::size_t>(i)];
    // The continuum needs no transfer of its own here: it is interpolated from the fluxes solved
    // at the nodes.
    out.continuum[p] = (1.0 - w.w) * continuum_flux_nodes_[static_cast<std::size_t>(w.j)] +
                       w.w * continuum_flux_nodes_[static_cast<std::size_t>(w.j + 1)];
    out.normalised[p] = out.flux[p] / out.continuum[p];
    for (std::size_t mu = 0; mu < options_.mu.size(); ++mu) {
      out.intensity[mu][p] = emergent_intensity(tau, sf, sl, options_.mu[mu]);
      const std::vector<double>& cn = continuum_intensity_nodes_[mu];
      out.continuum_intensity[mu][p] = (1.0 - w.w) * cn[static_cast<std::size_t>(w.j)] +
                                       w.w * cn[static_cast<std::size_t>(w.j + 1)];
    }
  }
}

// The argument is indexed by Z and given in dex: 0.3 makes an element's lines about 2 times
// stronger, and a null pointer leaves them as they are. The call may rewrite the reaches, so two
// calls on the same object must not overlap.
FullSpectrum FullSynthesis::spectrum(const std::array<double, kMaxZ + 1>* line_scale_dex) {
  // The lines' strength factors, 10^dex per element.
  std::array<double, kMaxZ + 1> strength;
  strength.fill(1.0);
  if (line_scale_dex != nullptr) {
    for (std::size_t z = 0; z < strength.size(); ++z)
      strength[z] = std::pow(10.0, (*line_scale_dex)[z]);
  }
  // An exact comparison is enough, because equal dex values give equal factors. This must come
  // before the threads start, as they read the reaches.
  if (strength != reach_strength_) find_reaches(strength);
  const int n = points();
  FullSpectrum out;
  out.wavelength = wavelength_;
  out.flux.resize(static_cast<std::size_t>(n));
  out.continuum.resize(static_cast<std::size_t>(n));
  out.normalised.resize(static_cast<std::size_t>(n));
  out.intensity.assign(options_.mu.size(), std::vector<double>(static_cast<std::size_t>(n)));
  out.continuum_intensity.assign(options_.mu.size(),
                                 std::vector<double>(static_cast<std::size_t>(n)));

  const int chunk = std::max(16, options_.points_per_chunk);
  // Rounded up, so the last chunk may be shorter: 1000 points in chunks of 300 make 4, the last
  // with 100.
  const int nchunks = (n + chunk - 1) / chunk;
  std::atomic<int> next{0};
  std::atomic<long long> done{0};
  std::atomic<long long> profile_points{0};
  std::vector<char> used(lines_.size(), 0);
  const int threads = thread_count(options_.threads, nchunks);
  // One set of marks per thread avoids two threads writing the same entry when a line falls into
  // both their chunks.
  std::vector<std::vector<char>> used_by(static_cast<std::size_t>(threads),
                                         std::vector<char>(lines_.size(), 0));
  pool_.run(threads, [&](int id) {
    long long points = 0;
    // Kept across the thread's chunks so that its vectors reuse their memory.
    ChunkScratch scratch;
    for (int c = next++; c < nchunks; c = next++) {
      const int first = c * chunk;
      const int last = std::min(n, first + chunk);
      compute_chunk(first, last, strength, out, points, used_by[static_cast<std::size_t>(id)],
                    scratch);
      const long long now = done += last - first;
      // Only thread 0 reports, so the callback is not entered by two threads at once. The count it
      // passes includes the other threads' points.
      if (id == 0 && options_.progress) options_.progress(now, n);
    }
    profile_points += points;
  });
  for (const std::vector<char>& u : used_by) {
    // Merging with "or" counts a line once, however many chunks it touched.
    for (std::size_t k = 0; k < u.size(); ++k) used[k] = static_cast<char>(used[k] | u[k]);
  }
  out.profile_points = profile_points;
  out.lines_used = static_cast<int>(std::count(used.begin(), used.end(), 1));
  // Thread 0 may finish before the others, so the complete count is reported once more at the end.
  if (options_.progress) options_.progress(n, n);
  return out;
}

}  // namespace lte
