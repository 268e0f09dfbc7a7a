#include "broadening/rotation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lte {

namespace {

// Integral of sqrt(r^2 - t^2) dt from 0 to x, x clamped to [-r, r].
double half_disk_area(double x, double r) {
  if (r <= 0) return 0;
  const double t = std::clamp(x, -r, r);
  return 0.5 * (t * std::sqrt(std::max(0.0, r * r - t * t)) + r * r * std::asin(t / r));
}

}  // namespace

double rotation_cumulative(double x, double limb_darkening) {
  const double eps = limb_darkening;
  const double t = std::clamp(x, -1.0, 1.0);
  const double pi = std::numbers::pi;
  // Integral of G from 0 to t: the uniform disk's semi-ellipse and the
  // limb-darkened part's parabola.
  const double ellipse = (1 - eps) * (t * std::sqrt(std::max(0.0, 1 - t * t)) + std::asin(t));
  const double parabola = (pi * eps / 2) * (t - t * t * t / 3);
  return 0.5 + (ellipse + parabola) / (pi * (1 - eps / 3));
}

KernelFactor rotation_kernel(double vsini_kms, double limb_darkening) {
  return {[limb_darkening](double x) { return rotation_cumulative(x, limb_darkening); }, 1.0,
          vsini_kms, WidthScale::kVelocity};
}

double ring_cumulative(double x, double r_inner, double r_outer) {
  const double area = half_disk_area(x, r_outer) - half_disk_area(x, r_inner);
  return 0.5 + area / (std::numbers::pi / 2 * (r_outer * r_outer - r_inner * r_inner));
}

KernelFactor ring_kernel(double vsini_kms, double r_inner, double r_outer) {
  return {[r_inner, r_outer](double x) { return ring_cumulative(x, r_inner, r_outer); }, r_outer,
          vsini_kms, WidthScale::kVelocity};
}

}  // namespace lte
