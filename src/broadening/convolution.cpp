#include "broadening/convolution.h"

#include <algorithm>
#include <cmath>

namespace lte {

std::vector<double> pixel_weights(const KernelFactor& kernel, double width_angstrom, double step,
                                  int max_half_points) {
  // All of the kernel inside the central pixel: exactly the identity, so a
  // kernel narrower than the grid leaves the spectrum as it is.
  if (!(width_angstrom > 0) || kernel.reach * width_angstrom <= step / 2) return {1.0};
  // Pixel m is the last one the kernel reaches: (m + 1/2) step > reach.
  const double reach_points = kernel.reach * width_angstrom / step;
  const int m = static_cast<int>(std::min(static_cast<double>(max_half_points),
                                          std::floor(reach_points + 0.5)));
  std::vector<double> edge(static_cast<std::size_t>(2 * m + 2));
  for (int j = 0; j < 2 * m + 2; ++j) {
    edge[static_cast<std::size_t>(j)] = kernel.cumulative((j - m - 0.5) * step / width_angstrom);
  }
  std::vector<double> w(static_cast<std::size_t>(2 * m + 1));
  double sum = 0;
  for (std::size_t k = 0; k < w.size(); ++k) {
    w[k] = edge[k + 1] - edge[k];
    sum += w[k];
  }
  // A kernel so much wider than the grid that its cumulative distribution
  // does not change in double precision across it is flat there.
  if (!(sum > 0)) {
    std::fill(w.begin(), w.end(), 1.0);
    sum = static_cast<double>(w.size());
  }
  for (double& x : w) x /= sum;
  return w;
}

std::vector<double> convolve_weights(std::span<const double> a, std::span<const double> b) {
  std::vector<double> c(a.size() + b.size() - 1, 0.0);
  for (std::size_t i = 0; i < a.size(); ++i) {
    for (std::size_t j = 0; j < b.size(); ++j) c[i + j] += a[i] * b[j];
  }
  return c;
}

namespace {

// The combined weights of all factors at wavelength lambda, at most
// max_half points on each side, adding up to 1.
std::vector<double> combined_weights(std::span<const KernelFactor> factors, double lambda,
                                     double step, int max_half) {
  std::vector<double> w{1.0};
  for (const KernelFactor& f : factors) {
    const double width =
        f.scale == WidthScale::kVelocity ? lambda * f.width / kSpeedOfLightKms : f.width;
    const std::vector<double> fw = pixel_weights(f, width, step, max_half);
    if (fw.size() == 1) continue;  // the identity
    w = convolve_weights(w, fw);
    // Offsets beyond the grid's length can never meet a grid point.
    const int half = static_cast<int>(w.size() / 2);
    if (half > max_half) {
      w = std::vector<double>(w.begin() + (half - max_half), w.end() - (half - max_half));
    }
  }
  double sum = 0;
  for (double x : w) sum += x;
  for (double& x : w) x /= sum;
  return w;
}

// out[i - first] = sum_k w_k values(i - k) for the points first..last; near
// the ends of the grid, over the points that exist, renormalised.
void convolve_points(std::span<const double> weights, std::span<const double> values,
                     std::size_t first, std::size_t last, double* out) {
  const std::size_t n = values.size();
  const std::size_t m = weights.size() / 2;
  const double* w = weights.data();
  // Points whose whole kernel lies on the grid: m <= i <= n - 1 - m. The
  // loop over the weights runs outside the loop over the points so that
  // the points are independent sums the compiler can vectorise.
  const bool any_inner = n > 2 * m;
  const std::size_t lo = std::max(first, m);
  const std::size_t hi = any_inner ? std::min(last, n - 1 - m) : 0;
  const bool inner = any_inner && lo <= hi;
  if (inner) {
    double* o = out + (lo - first);
    const std::size_t count = hi - lo + 1;
    std::fill(o, o + count, 0.0);
    for (std::size_t k = 0; k < weights.size(); ++k) {
      const double wk = w[k];
      const double* s = values.data() + (lo + m - k);  // values(i - (k - m))
      for (std::size_t i = 0; i < count; ++i) o[i] += wk * s[i];
    }
  }
  for (std::size_t i = first; i <= last; ++i) {
    if (inner && i >= lo && i <= hi) continue;
    const std::size_t kmin = i + m >= n ? i + m - (n - 1) : 0;  // keeps i - (k - m) <= n - 1
    const std::size_t kmax = std::min(2 * m, i + m);            // keeps i - (k - m) >= 0
    double sum = 0, wsum = 0;
    for (std::size_t k = kmin; k <= kmax; ++k) {
      sum += w[k] * values[i + m - k];
      wsum += w[k];
    }
    out[i - first] = sum / wsum;
  }
}

}  // namespace

BroadeningConvolution::BroadeningConvolution(std::span<const double> wavelength,
                                             std::span<const KernelFactor> factors)
    : wavelength_(wavelength.begin(), wavelength.end()) {
  const std::size_t n = wavelength.size();
  if (n == 0) return;
  if (n == 1) {
    nodes_.push_back({wavelength[0], {1.0}});
    segments_.push_back({0, 0, 0});
    return;
  }
  const double step = (wavelength[n - 1] - wavelength[0]) / static_cast<double>(n - 1);
  const int max_half = static_cast<int>(std::min<std::size_t>(n - 1, 1u << 30));
  bool scales = false;
  for (const KernelFactor& f : factors) {
    scales = scales || (f.scale == WidthScale::kVelocity && f.width > 0);
  }
  if (!scales) {
    nodes_.push_back({wavelength[n / 2], combined_weights(factors, wavelength[n / 2], step, max_half)});
    segments_.push_back({0, n - 1, 0});
    return;
  }
  // Nodes on one lattice for every window, so that a point's kernel does not
  // depend on where its window starts.
  const double log_spacing = std::log1p(kKernelNodeSpacing);
  auto node_wavelength = [log_spacing](double b) { return std::exp(b * log_spacing); };
  double b = std::floor(std::log(wavelength[0]) / log_spacing);
  // The logarithm may round across a node: step back until the node lies at
  // or below the first point.
  while (node_wavelength(b) > wavelength[0]) b -= 1;
  nodes_.push_back({node_wavelength(b), combined_weights(factors, node_wavelength(b), step, max_half)});
  std::size_t i = 0;
  while (i < n) {
    const double upper = node_wavelength(b + 1);
    nodes_.push_back({upper, combined_weights(factors, upper, step, max_half)});
    const std::size_t first = i;
    while (i < n && wavelength[i] < upper) ++i;
    if (i > first) segments_.push_back({first, i - 1, nodes_.size() - 2});
    b += 1;
  }
}

int BroadeningConvolution::max_half_points() const {
  std::size_t m = 0;
  for (const Node& node : nodes_) m = std::max(m, node.weights.size() / 2);
  return static_cast<int>(m);
}

std::vector<double> BroadeningConvolution::apply(std::span<const double> values) const {
  const std::size_t n = wavelength_.size();
  std::vector<double> out(n, 0.0);
  if (nodes_.size() == 1) {
    if (n > 0) convolve_points(nodes_[0].weights, values, 0, n - 1, out.data());
    return out;
  }
  std::vector<double> upper;
  for (const Segment& s : segments_) {
    const Node& a = nodes_[s.node];
    const Node& b = nodes_[s.node + 1];
    upper.resize(s.last - s.first + 1);
    convolve_points(a.weights, values, s.first, s.last, out.data() + s.first);
    convolve_points(b.weights, values, s.first, s.last, upper.data());
    // The kernel (1 - t) K_a + t K_b, t linear in wavelength between the nodes.
    const double span = b.wavelength - a.wavelength;
    for (std::size_t i = s.first; i <= s.last; ++i) {
      const double t = (wavelength_[i] - a.wavelength) / span;
      out[i] += t * (upper[i - s.first] - out[i]);
    }
  }
  return out;
}

}  // namespace lte
