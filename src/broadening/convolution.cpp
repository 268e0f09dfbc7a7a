#include "broadening/convolution.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lte {

std::vector<double> pixel_weights(const KernelFactor& kernel, double width_angstrom, double step,
                                  int max_half_points) {
  // All of the kernel inside the central pixel: exactly the identity, so a
  // kernel narrower than the grid leaves the spectrum as it is.
  if (!(width_angstrom > 0) || kernel.reach * width_angstrom <= step / 2) return {1.0};
  // Pixel m is the last one the kernel reaches: (m + 1/2) step > reach.
  const double reach_points = kernel.reach * width_angstrom / step;
  const int m = static_cast<int>(
      std::min(static_cast<double>(max_half_points), std::floor(reach_points + 0.5)));
  std::vector<double> edge(static_cast<std::size_t>(2 * m + 2));
  for (int j = 0; j < 2 * m + 2; ++j) {
    edge[static_cast<std::size_t>(j)] = kernel.cumulative((j - m - 0.5) * step / width_angstrom);
  }
  std::vector<double> w(static_cast<std::size_t>(2 * m + 1));
  double sum = 0;
  for (std::size_t k = 0; k < w.size(); ++k) {
    // Never below 0, where rounding of a flat cumulative distribution would
    // put it: every output point stays a weighted mean of input points.
    w[k] = std::max(0.0, edge[k + 1] - edge[k]);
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

// Area of a combined kernel that may be left out of its tails, matching
// what each factor leaves beyond its reach.
constexpr double kTailMass = 1e-13;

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
  // The tails of a product of kernels are far shorter than the sum of the
  // factors' reaches (widths add in quadrature): the outermost weights
  // holding together less than kTailMass are left out.
  std::size_t cut = 0;
  for (double dropped = 0; 2 * cut + 1 < w.size(); ++cut) {
    dropped += w[cut] + w[w.size() - 1 - cut];
    if (dropped > kTailMass) break;
  }
  if (cut > 0) {
    w = std::vector<double>(w.begin() + static_cast<std::ptrdiff_t>(cut),
                            w.end() - static_cast<std::ptrdiff_t>(cut));
  }
  double sum = 0;
  for (double x : w) sum += x;
  for (double& x : w) x /= sum;
  return w;
}

// The kernel at point i: K_a alone, or the mixture (1 - t) K_a + t K_b with
// t = (wavelength(i) - lambda_a) / span, linear between two nodes. a and b
// are centred weights of the same odd length.
struct PointKernel {
  const double* a = nullptr;
  const double* b = nullptr;  // null: K_a alone
  std::size_t length = 0;
  double first_wavelength = 0, step = 0;  // of the grid [A]
  double lambda_a = 0, span = 1;

  double t(std::size_t i) const {
    return (first_wavelength + static_cast<double>(i) * step - lambda_a) / span;
  }
};

// sum_k w_k values(i - k) near an end of the grid: over the points that
// exist, the weights renormalised.
double edge_sum(const double* w, std::size_t m, std::span<const double> values, std::size_t i) {
  const std::size_t n = values.size();
  const std::size_t kmin = i + m >= n ? i + m - (n - 1) : 0;  // keeps i - (k - m) <= n - 1
  const std::size_t kmax = std::min(2 * m, i + m);            // keeps i - (k - m) >= 0
  double sum = 0, wsum = 0;
  for (std::size_t k = kmin; k <= kmax; ++k) {
    sum += w[k] * values[i + m - k];
    wsum += w[k];
  }
  return sum / wsum;
}

// Eight neighbouring points summed side by side, in pairs held in vectors of
// the GCC/Clang extension (one SSE2 register each), every lane an
// independent sum in the order written.
using Pair = double __attribute__((vector_size(2 * sizeof(double))));
constexpr std::size_t kPairs = 4;
constexpr std::size_t kLanes = 2 * kPairs;

// out[i - first] = sum_k w_k(i) values(i - k) for the points first..last.
template <bool kBlend>
void convolve_points(const PointKernel& kernel, std::span<const double> values, std::size_t first,
                     std::size_t last, double* out) {
  const std::size_t n = values.size();
  const std::size_t len = kernel.length;
  const std::size_t m = len / 2;
  const double* wa = kernel.a;
  const double* wb = kernel.b;
  // Points whose whole kernel lies on the grid: m <= i <= n - 1 - m. Each
  // is the sum over k in increasing order; eight neighbouring points are
  // summed at once in registers, for both kernels of a mixture from the
  // same loads (independent sums, which the compiler vectorises without
  // reordering any one of them).
  const bool any_inner = n > 2 * m;
  const std::size_t lo = std::max(first, m);
  const std::size_t hi = any_inner ? std::min(last, n - 1 - m) : 0;
  const bool inner = any_inner && lo <= hi;
  if (inner) {
    std::size_t i = lo;
    for (; i + kLanes - 1 <= hi; i += kLanes) {
      Pair acc_a[kPairs] = {}, acc_b[kPairs] = {};
      const double* s = values.data() + (i + m);  // values(i + j - (k - m)) = (s - k)[j]
      for (std::size_t k = 0; k < len; ++k) {
        for (std::size_t p = 0; p < kPairs; ++p) {
          Pair v;
          std::memcpy(&v, s - k + 2 * p, sizeof v);
          acc_a[p] += wa[k] * v;
          if constexpr (kBlend) acc_b[p] += wb[k] * v;
        }
      }
      for (std::size_t j = 0; j < kLanes; ++j) {
        const double a = acc_a[j / 2][j % 2];
        out[i + j - first] = kBlend ? a + kernel.t(i + j) * (acc_b[j / 2][j % 2] - a) : a;
      }
    }
    for (; i <= hi; ++i) {
      double acc_a = 0, acc_b = 0;
      const double* s = values.data() + (i + m);
      for (std::size_t k = 0; k < len; ++k) {
        acc_a += wa[k] * *(s - k);
        if constexpr (kBlend) acc_b += wb[k] * *(s - k);
      }
      out[i - first] = kBlend ? acc_a + kernel.t(i) * (acc_b - acc_a) : acc_a;
    }
  }
  for (std::size_t i = first; i <= last; ++i) {
    if (inner && i >= lo && i <= hi) continue;
    const double a = edge_sum(wa, m, values, i);
    out[i - first] = kBlend ? a + kernel.t(i) * (edge_sum(wb, m, values, i) - a) : a;
  }
}

// w padded with zeros on both sides to `length` (odd, >= w.size()).
std::vector<double> padded(const std::vector<double>& w, std::size_t length) {
  std::vector<double> p(length, 0.0);
  std::copy(w.begin(), w.end(), p.begin() + static_cast<std::ptrdiff_t>((length - w.size()) / 2));
  return p;
}

}  // namespace

BroadeningConvolution::BroadeningConvolution(std::span<const double> wavelength,
                                             std::span<const KernelFactor> factors)
    : points_(wavelength.size()) {
  const std::size_t n = wavelength.size();
  if (n == 0) return;
  first_wavelength_ = wavelength[0];
  if (n == 1) {
    nodes_.push_back({wavelength[0], {1.0}});
    segments_.push_back({0, 0, 0, {1.0}, {}});
    return;
  }
  const double step = (wavelength[n - 1] - wavelength[0]) / static_cast<double>(n - 1);
  step_ = step;
  const int max_half = static_cast<int>(std::min<std::size_t>(n - 1, 1u << 30));
  bool scales = false;
  for (const KernelFactor& f : factors) {
    scales = scales || (f.scale == WidthScale::kVelocity && f.width > 0);
  }
  if (!scales) {
    nodes_.push_back(
        {wavelength[n / 2], combined_weights(factors, wavelength[n / 2], step, max_half)});
    segments_.push_back({0, n - 1, 0, nodes_[0].weights, {}});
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
  nodes_.push_back(
      {node_wavelength(b), combined_weights(factors, node_wavelength(b), step, max_half)});
  std::size_t i = 0;
  while (i < n) {
    const double upper = node_wavelength(b + 1);
    nodes_.push_back({upper, combined_weights(factors, upper, step, max_half)});
    const std::size_t first = i;
    while (i < n && wavelength[i] < upper) ++i;
    if (i > first) {
      const std::vector<double>& lower = nodes_[nodes_.size() - 2].weights;
      const std::vector<double>& upper_w = nodes_.back().weights;
      const std::size_t length = std::max(lower.size(), upper_w.size());
      segments_.push_back(
          {first, i - 1, nodes_.size() - 2, padded(lower, length), padded(upper_w, length)});
    }
    b += 1;
  }
}

int BroadeningConvolution::max_half_points() const {
  std::size_t m = 0;
  for (const Node& node : nodes_) m = std::max(m, node.weights.size() / 2);
  return static_cast<int>(m);
}

std::vector<double> BroadeningConvolution::apply(std::span<const double> values) const {
  std::vector<double> out(points_);
  for (const Segment& s : segments_) {
    PointKernel k;
    k.a = s.lower.data();
    k.length = s.lower.size();
    if (s.upper.empty()) {
      convolve_points<false>(k, values, s.first, s.last, out.data() + s.first);
    } else {
      k.b = s.upper.data();
      k.first_wavelength = first_wavelength_;
      k.step = step_;
      k.lambda_a = nodes_[s.node].wavelength;
      k.span = nodes_[s.node + 1].wavelength - k.lambda_a;
      convolve_points<true>(k, values, s.first, s.last, out.data() + s.first);
    }
  }
  return out;
}

}  // namespace lte
