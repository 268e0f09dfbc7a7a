/*
 * Resamples a model atmosphere onto an even grid in log tau5000 and writes it as the fixed-column
 * text the run reads. The conversion checks the source scale, the grid, the electron data, the
 * velocities and the title before it writes anything. T and log Ne are then interpolated row by
 * row with local_cubic. Last, the finished text is read back with the run's own reader, and only
 * then returned with its notes. Refusals are InputErrors that open with the model's title and
 * format.
 */
#include "formats/classic_model_writer.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "core/errors.h"
#include "core/model_state.h"
#include "formats/classic_inputs.h"
#include "formats/classic_layouts.h"

namespace lte {

namespace {

// The format must take exactly one double. Text beyond 63 characters is cut by snprintf, not
// written past the buffer.
std::string fixed(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// A metallicity that is not finite counts as unknown and is left out. The cut to 80 bytes makes a
// long model title pass the caller's length check, while a line break inside it is still refused
// there.
std::string default_title(const ModelAtmosphere& m, double vturb) {
  std::string t = m.title + " Teff=" + fixed("%.0f", m.teff) + " logg=" + fixed("%.2f", m.log_g);
  if (std::isfinite(m.metallicity)) t += " [Fe/H]=" + fixed("%+.2f", m.metallicity);
  t += " vt=" + fixed("%.1f", vturb);
  if (t.size() > 80) t.resize(80);
  return t;
}

}  // namespace

// The window is two points on each side of x, clipped at the ends. With xs = 0, 1, 2, 3, 4 and x =
// 2.5, j stops at 3 and points 1 to 4 are used; x = 0.5 leaves j at 1 and uses points 0 to 2. Two
// source points give a straight line. The caller makes sure there are at least two.
double local_cubic(double x, const std::vector<double>& xs, const std::vector<double>& ys) {
  const std::size_t n = xs.size();
  std::size_t j = 1;
  while (j < n - 1 && xs[j] < x) ++j;  // the first source point at or beyond x
  const std::size_t i0 = j >= 2 ? j - 2 : 0;
  const std::size_t i1 = std::min(j + 1, n - 1);
  double total = 0;
  for (std::size_t a = i0; a <= i1; ++a) {
    double w = 1;
    for (std::size_t b = i0; b <= i1; ++b) {
      // The weight is 1 at its own point and 0 at the others, so a grid depth that falls on a
      // source depth takes the source value. Equal xs would divide by zero, hence the strict
      // increase demanded below.
      if (b != a) w *= (x - xs[b]) / (xs[a] - xs[b]);
    }
    total += w * ys[a];
  }
  return total;
}

ClassicModelConversion convert_to_classic_model(const ModelAtmosphere& m,
                                                const ClassicModelOptions& options) {
  const std::string what = "cannot convert the model \"" + m.title + "\" (" + m.format_name + ")";
  const int nd = m.depths();
  if (m.log_tau5000.empty()) {
    throw InputError(what +
                     ": it has no log tau5000 scale; a deck's optical depths must first be "
                     "computed from its continuous opacity");
  }
  if (static_cast<int>(m.log_tau5000.size()) != nd || nd < 2) {
    throw InputError(what + ": it needs at least two depths with log tau5000 and T");
  }
  for (int d = 1; d < nd; ++d) {
    // Written as a negated "greater than" so that a NaN is refused too. Depths in the message
    // count from 1.
    if (!(m.log_tau5000[static_cast<std::size_t>(d)] >
          m.log_tau5000[static_cast<std::size_t>(d - 1)])) {
      throw InputError(what + ": log tau5000 does not increase from depth " + std::to_string(d) +
                       " to " + std::to_string(d + 1));
    }
  }
  // One depth is refused because the grid step divides by depths - 1.
  if (!(options.depths >= 2 && options.depths <= kClassicMaxDepths) ||
      !(options.log_tau_max > options.log_tau_min)) {
    throw InputError(what + ": the grid must have 2 to " + std::to_string(kClassicMaxDepths) +
                     " depths over an increasing log tau5000 range");
  }
  // Both ends must lie inside the source range: a cubic carried beyond its points can run far off.
  if (m.log_tau5000.front() > options.log_tau_min || m.log_tau5000.back() < options.log_tau_max) {
    throw InputError(what + ": it covers log tau5000 " + fixed("%.3f", m.log_tau5000.front()) +
                     " to " + fixed("%.3f", m.log_tau5000.back()) + ", not the grid's " +
                     fixed("%.3f", options.log_tau_min) + " to " +
                     fixed("%.3f", options.log_tau_max));
  }
  // log Ne per source depth.
  std::vector<double> log_ne;
  std::string ne_rule;
  // The density wins when both are given. An array whose length is not the number of depths counts
  // as not given.
  if (static_cast<int>(m.electron_density.size()) == nd) {
    for (double ne : m.electron_density) log_ne.push_back(std::log10(ne));
    ne_rule = "log Ne = log10 of the model's electron density";
  } else if (static_cast<int>(m.electron_pressure.size()) == nd) {
    for (int d = 0; d < nd; ++d) {
      const std::size_t i = static_cast<std::size_t>(d);
      // Ne = Pe / (k T) with the run's k, so that the run's Pe = Ne k T is
      // the model's Pe again.
      log_ne.push_back(
          std::log10(m.electron_pressure[i] / electron_pressure(1.0, m.temperature[i])));
    }
    ne_rule = "log Ne = log10 (Pe / k T), k = 1.38066e-16 erg/K as the run uses it";
  } else {
    throw InputError(what + ": it gives neither the electron density nor the electron pressure");
  }
  const double vturb = options.vturb ? *options.vturb : m.microturbulence;
  // Zero is accepted; a negative or NaN value is taken as no microturbulence.
  if (!(vturb >= 0)) {
    throw InputError(what + ": it states no microturbulence; give one (vturb)");
  }
  const std::string title = options.title.empty() ? default_title(m, vturb) : options.title;
  // The title is the first record, so a line break in it would shift every record after it. A
  // title given by the caller is refused when too long, not shortened.
  if (title.size() > 80 || title.find('\n') != std::string::npos) {
    throw InputError(what + ": the title must be one line of at most 80 bytes");
  }
  if (!(options.vmac >= 0 && options.vmac < 299793)) {
    throw InputError(what +
                     ": the broadening velocity must be at least 0 and below the speed of "
                     "light, found " +
                     fixed("%g", options.vmac));
  }

  ClassicModelConversion out;
  out.title = title;
  std::string text = title + "\n";
  try {
    const double count[] = {static_cast<double>(options.depths)};
    text += classic_record(kDepthCount, count, "the model") + "\n";
    for (int k = 0; k < options.depths; ++k) {
      // With the defaults the step is 5.5 / 40 = 0.1375, so the rows run -4.0, -3.8625, ... 1.5.
      const double x = options.log_tau_min +
                       (options.log_tau_max - options.log_tau_min) * k / (options.depths - 1);
      const double row[] = {x, local_cubic(x, m.log_tau5000, m.temperature),
                            local_cubic(x, m.log_tau5000, log_ne), vturb};
      text += classic_record(kDepthRow, row, "depth " + std::to_string(k + 1)) + "\n";
    }
    const double vmac[] = {options.vmac};
    text += classic_record(kBroadeningVelocity, vmac, "the model") + "\n";
  } catch (const std::invalid_argument& e) {
    // A value that does not fit its field arrives as invalid_argument; it is rethrown as the
    // InputError callers expect.
    throw InputError(what + ": " + e.what());
  }
  // The file must be one the run reads: interpolation between irregular
  // depths can overshoot to a temperature or density it refuses.
  try {
    // The state and title read here are scratch: only whether the reader accepts the text matters.
    auto state = std::make_unique<ModelState>();
    std::string read_title;
    read_model_atmosphere(TextFile::from_text("the MODEL.DAT made of it", text), *state,
                          read_title);
  } catch (const InputError& e) {
    throw InputError(what + ": " + e.what());
  }
  out.text = std::move(text);
  out.notes.push_back(
      std::to_string(nd) + " source depths, log tau5000 " + fixed("%.3f", m.log_tau5000.front()) +
      " to " + fixed("%.3f", m.log_tau5000.back()) + " -> " + std::to_string(options.depths) +
      " depths evenly spaced from " + fixed("%.3f", options.log_tau_min) + " to " +
      fixed("%.3f", options.log_tau_max));
  out.notes.push_back(
      "T and log Ne interpolated in log tau5000 by a local cubic (4-point Lagrange)");
  out.notes.push_back(ne_rule);
  out.notes.push_back("vturb " + fixed("%.1f", vturb) + " km/s at every depth" +
                      (options.vturb ? " (given)" : " (the model's microturbulence)"));
  out.notes.push_back("vmac " + fixed("%.1f", options.vmac) +
                      " km/s (a choice, not part of the model)");
  // Spherical geometry is no reason to refuse, so the user learns of it from a note.
  if (m.spherical) {
    out.notes.push_back(
        "the model is spherical; the run treats it as plane-parallel (only log "
        "tau5000, T and Ne are used)");
  }
  return out;
}

}  // namespace lte
