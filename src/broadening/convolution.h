// Convolution of a spectrum on a uniform wavelength grid with broadening
// kernels whose width is fixed in velocity (so it grows in proportion to the
// wavelength across a wide window) or fixed in wavelength. The result is in
// the units of the input; every kernel has unit area on the grid, so the
// convolution conserves the integral of the spectrum away from the ends.
#pragma once

#include <functional>
#include <span>
#include <vector>

namespace lte {

// Speed of light [km/s] (exact, SI definition of the metre), for the
// Doppler widths of the velocity kernels: width [A] = lambda v / c.
constexpr double kSpeedOfLightKms = 299792.458;

// Velocity kernels are computed at nodes lambda_b = (1 + kKernelNodeSpacing)^b
// Angstrom, the same for every window, and each output point between two
// nodes takes the mixture (1 - t) K_b + t K_b+1, t linear in wavelength. The
// mixture's width is the exact width at the point to ~(spacing)^2 / 8 =
// 5e-7 (relative), and since its width changes smoothly from point to
// point, an isolated line keeps its equivalent width to the same order.
constexpr double kKernelNodeSpacing = 2e-3;

// What a kernel's width is fixed in.
enum class WidthScale {
  kVelocity,    // km/s: width [A] = lambda * width / c at the wavelength of the output point
  kWavelength,  // Angstrom, the same at every wavelength
};

// One broadening kernel, described by its cumulative distribution in units
// of its width, u = (wavelength offset) / width.
struct KernelFactor {
  // Fraction of the kernel's area at offsets below u: 0 at u <= -reach, 1 at
  // u >= reach, non-decreasing; the kernel is even about u = 0.
  std::function<double(double)> cumulative;
  // The kernel vanishes beyond |u| = reach, or holds less than 1e-13 of its
  // area there (which is then left out).
  double reach = 0;
  double width = 0;  // km/s or Angstrom by scale; 0 is no broadening
  WidthScale scale = WidthScale::kVelocity;
};

// Weights of one kernel on a grid of step `step` [A] for a width of
// width_angstrom: weight k (k = -m..m, stored at k + m) is the kernel's area
// over pixel k, [(k - 1/2) step, (k + 1/2) step], from differences of its
// cumulative distribution at the pixel edges, divided by their sum so that
// the weights add up to 1 however narrow the kernel. A kernel within the
// central pixel gives the single weight 1. m is at most max_half_points.
std::vector<double> pixel_weights(const KernelFactor& kernel, double width_angstrom, double step,
                                  int max_half_points);

// The discrete convolution of two centred weight sequences of odd length,
// itself centred.
std::vector<double> convolve_weights(std::span<const double> a, std::span<const double> b);

// The product (successive application) of several kernels on one grid, set
// up once and applied to several spectra (flux and continuum alike).
//
// Point i of the result is sum_k w_k(i) s(i - k): a gather, each output
// point with the kernels' widths at its own wavelength (velocity kernels
// interpolated between nodes, see kKernelNodeSpacing). Near the ends, where
// part of the kernel would fall outside the grid, the weights of the points
// that exist are divided by their sum: the kernel is renormalised over the
// grid, no value beyond the ends is assumed, and a constant stays constant.
// Points within the kernel's reach of an end are therefore averages over a
// one-sided kernel; a caller that needs them exact widens the window by
// broadening_reach_angstrom (broaden.h) plus one step and drops the margin:
// the other points do not depend on where the window starts or ends.
class BroadeningConvolution {
 public:
  // wavelength: uniform and increasing (checked by the caller); no factors
  // is the identity.
  BroadeningConvolution(std::span<const double> wavelength, std::span<const KernelFactor> factors);

  // The convolved spectrum; values has one point per grid wavelength.
  std::vector<double> apply(std::span<const double> values) const;

  // Number of nodes at which the kernels were computed.
  std::size_t node_count() const { return nodes_.size(); }
  // Largest half-length of the combined kernel over the grid, in points.
  int max_half_points() const;

 private:
  struct Node {
    double wavelength = 0;        // A
    std::vector<double> weights;  // odd length 2m + 1, centred, adding up to 1
  };
  // Points first..last (inclusive) lie between nodes[node] and nodes[node + 1],
  // whose weights are lower and upper, padded to one length; upper is empty
  // when there is one node for the whole grid.
  struct Segment {
    std::size_t first = 0, last = 0, node = 0;
    std::vector<double> lower, upper;
  };
  std::size_t points_ = 0;
  double first_wavelength_ = 0, step_ = 0;  // the grid [A]
  std::vector<Node> nodes_;
  std::vector<Segment> segments_;
};

}  // namespace lte
