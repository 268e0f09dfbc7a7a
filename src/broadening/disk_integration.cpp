/*
 * Computes a rotating star's flux by cutting the projected disk into rings and summing their
 * broadened intensity spectra. A quadrature on mu supplies the nodes and areas, though a caller
 * may bring its own. The integration first checks annuli, velocities, spectra and grid, then walks
 * the rings from the centre outwards. Each ring's radii follow from the running sum of areas, so
 * the order of the walk fixes which velocities a spectrum is convolved with. The only state
 * carried between rings is that sum, the last edge and the accumulating flux.
 */
#include "broadening/disk_integration.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <numeric>
#include <string>

#include "broadening/broaden.h"
#include "broadening/convolution.h"
#include "broadening/macroturbulence.h"
#include "broadening/rotation.h"
#include "core/errors.h"

namespace lte {

namespace {

std::string number(double x) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", x);
  return buf;
}

// Legendre polynomial P_n(x) and its derivative, by the three-term recurrence.
void legendre(int n, double x, double& p, double& dp) {
  // p0 and p1 hold P_{k-1} and P_k as k rises. For n = 1 the loop does not run and they stay 1 and
  // x.
  double p0 = 1, p1 = x;
  if (n == 0) {
    p = 1, dp = 0;
    return;
  }
  for (int k = 2; k <= n; ++k) {
    const double pk = ((2 * k - 1) * x * p1 - (k - 1) * p0) / k;
    p0 = p1;
    p1 = pk;
  }
  p = p1;
  // Uses P_n and P_{n-1}, which is what p1 and p0 hold after the loop. It divides by zero at x =
  // -1 or 1, so x must lie strictly between them.
  dp = n * (x * p1 - p0) / (x * x - 1);
}

void check_annuli(const DiskAnnuli& annuli) {
  if (annuli.mu.empty() || annuli.mu.size() != annuli.area.size()) {
    throw InputError("disk integration: " + std::to_string(annuli.mu.size()) + " mu nodes and " +
                     std::to_string(annuli.area.size()) + " areas; at least one node is needed");
  }
  double total = 0;
  for (std::size_t i = 0; i < annuli.mu.size(); ++i) {
    // The conditions are negated as a whole so that a NaN, which fails every comparison, is
    // rejected too.
    if (!(annuli.mu[i] > 0 && annuli.mu[i] <= 1) || !(annuli.area[i] > 0)) {
      throw InputError("disk integration: node " + std::to_string(i + 1) + " has mu " +
                       number(annuli.mu[i]) + " and area " + number(annuli.area[i]) +
                       "; mu must lie in (0, 1] and the area be above 0");
    }
    total += annuli.area[i];
  }
  if (!(std::fabs(total - 1) <= 1e-9)) {
    throw InputError("disk integration: the annuli's areas add up to " + number(total) + ", not 1");
  }
}

}  // namespace

DiskAnnuli gauss_legendre_annuli(int n) {
  if (n < 1 || n > 200) {
    throw InputError(
        "disk integration: the number of Gauss-Legendre nodes must lie in 1..200, found " +
        std::to_string(n));
  }
  DiskAnnuli d;
  // Roots of P_n on [-1, 1] by Newton's method from the usual asymptotic
  // guesses, largest first; mapped to mu = (x + 1) / 2, weight w / 2.
  for (int i = 1; i <= n; ++i) {
    // For n = 1 the guess is cos(pi / 2) = 0, the root itself; then dp = 1, w = 2, mu = 0.5 and
    // the area is 1, the whole disk.
    double x = std::cos(std::numbers::pi * (i - 0.25) / (n + 0.5));
    double p = 0, dp = 1;
    for (int iter = 0; iter < 100; ++iter) {
      legendre(n, x, p, dp);
      const double dx = p / dp;
      x -= dx;
      if (std::fabs(dx) <= 1e-15) break;
    }
    // The last Newton step moved x after dp was computed, so the derivative is taken again at the
    // final root for the weight.
    legendre(n, x, p, dp);
    const double w = 2 / ((1 - x * x) * dp * dp);
    const double mu = (x + 1) / 2;
    d.mu.push_back(mu);
    d.area.push_back(2 * (w / 2) * mu);
  }
  // The weights of mu dmu add up to 1/2 only to rounding; scaled to 1 exactly.
  const double total = std::accumulate(d.area.begin(), d.area.end(), 0.0);
  for (double& a : d.area) a /= total;
  return d;
}

std::vector<double> integrate_rotating_disk(std::span<const double> wavelength,
                                            const DiskAnnuli& annuli,
                                            const std::vector<std::vector<double>>& intensity,
                                            const DiskMotions& motions) {
  check_annuli(annuli);
  BroadeningSettings check;  // the same limits on the velocities as for broaden()
  check.vsini_kms = motions.vsini_kms;
  check.vmac_radial_kms = motions.vmac_radial_kms;
  check.vmac_tangential_kms = motions.vmac_tangential_kms;
  check.radial_fraction = motions.radial_fraction;
  // Fields not set above keep defaults that ask for no instrumental width, so only the motions are
  // tested.
  validate(check);
  const std::size_t n = wavelength.size();
  if (intensity.size() != annuli.mu.size()) {
    throw InputError("disk integration: " + std::to_string(annuli.mu.size()) + " mu nodes but " +
                     std::to_string(intensity.size()) + " intensity spectra");
  }
  for (std::size_t i = 0; i < intensity.size(); ++i) {
    if (intensity[i].size() != n) {
      throw InputError("disk integration: the intensity at node " + std::to_string(i + 1) +
                       " has " + std::to_string(intensity[i].size()) + " points, the grid " +
                       std::to_string(n));
    }
    // One NaN or infinity would spread through the convolution to every point within the kernel's
    // reach, so it is stopped here with its position.
    for (std::size_t j = 0; j < n; ++j) {
      if (!std::isfinite(intensity[i][j])) {
        throw InputError("disk integration: the intensity at node " + std::to_string(i + 1) +
                         ", point " + std::to_string(j + 1) + " is " + number(intensity[i][j]));
      }
    }
  }
  // A single point has no step to test.
  if (n >= 2) require_uniform_grid(wavelength, "disk integration");

  // Annuli from the centre outwards: nodes in order of decreasing mu.
  std::vector<std::size_t> order(annuli.mu.size());
  std::iota(order.begin(), order.end(), 0);
  // Only indices are sorted, so areas and spectra stay paired with their mu. Nodes of equal mu
  // keep the caller's order, the earlier one taking the inner ring.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return annuli.mu[a] > annuli.mu[b]; });
  // Edges at r^2 = the cumulative areas, scaled to end at exactly 1 (the
  // areas add up to 1 only to rounding), so that they strictly increase.
  double total = 0;
  for (double a : annuli.area) total += a;
  std::vector<double> flux(n, 0.0);
  double cumulative = 0, r2_inner = 0;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::size_t i = order[k];
    cumulative += annuli.area[i];
    // With the two-node quadrature the areas are 0.7887 and 0.2113, so the edges in r^2 are 0,
    // 0.7887 and 1. The nodes, at r^2 = 1 - mu^2 = 0.378 and 0.955, fall inside their rings.
    const double r2_outer = k + 1 == order.size() ? 1.0 : cumulative / total;
    std::vector<KernelFactor> kernels;
    // With no motion the kernel list stays empty and the convolution returns the intensity
    // unchanged.
    if (motions.vsini_kms > 0) {
      kernels.push_back(ring_kernel(motions.vsini_kms, std::sqrt(r2_inner), std::sqrt(r2_outer)));
    }
    if (motions.vmac_radial_kms > 0 || motions.vmac_tangential_kms > 0) {
      kernels.push_back(local_radial_tangential_kernel(motions.vmac_radial_kms,
                                                       motions.vmac_tangential_kms,
                                                       motions.radial_fraction, annuli.mu[i]));
    }
    // Built anew for each ring, since the kernels depend on its radii and mu.
    const std::vector<double> ring = BroadeningConvolution(wavelength, kernels).apply(intensity[i]);
    const double weight = std::numbers::pi * annuli.area[i];
    for (std::size_t j = 0; j < n; ++j) flux[j] += weight * ring[j];
    // The next ring starts exactly where this one ends, leaving no gap or overlap.
    r2_inner = r2_outer;
  }
  return flux;
}

}  // namespace lte
