// Broadening kernels against analytic facts: the closed-form profiles have
// unit area and the grid weights are their integrals over the pixels; an
// isolated line keeps its equivalent width; a narrow line takes the
// analytic FWHM of each kernel; a kernel narrower than the grid step is the
// identity; the ends are treated without inventing flux; the disk
// integration of intensities reduces to the mu quadrature without rotation
// and to Gray's rotation profile for a linearly limb-darkened disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "broadening/broaden.h"
#include "broadening/convolution.h"
#include "broadening/disk_integration.h"
#include "broadening/instrumental.h"
#include "broadening/macroturbulence.h"
#include "broadening/rotation.h"
#include "core/errors.h"
#include "core/wavelength_grid.h"

namespace {

using lte::BroadeningSettings;
using lte::KernelFactor;

constexpr double kC = 299792.458;                     // km/s
constexpr double kStep = static_cast<double>(0.01f);  // the program's grid step [A]
const double kPi = std::numbers::pi;

// The program's grid: wstart + (i - 1) * 0.01f, n points.
std::vector<double> program_grid(double wstart, std::size_t n) {
  std::vector<double> w(n);
  for (std::size_t i = 0; i < n; ++i) w[i] = lte::grid_wavelength(wstart, static_cast<int>(i + 1));
  return w;
}

// Normalised absorption lines: 1 - sum depth exp(-(x - centre)^2 / 2 sigma^2).
struct Line {
  double centre, depth, sigma;
};
std::vector<double> line_spectrum(const std::vector<double>& w, const std::vector<Line>& lines) {
  std::vector<double> f(w.size(), 1.0);
  for (std::size_t i = 0; i < w.size(); ++i) {
    for (const Line& l : lines) {
      const double x = (w[i] - l.centre) / l.sigma;
      if (std::fabs(x) < 40) f[i] -= l.depth * std::exp(-0.5 * x * x);
    }
  }
  return f;
}

// Equivalent width [A] of the points first..last of a normalised spectrum
// (in units of the continuum, times `unit`).
double equivalent_width(const std::vector<double>& f, std::size_t first, std::size_t last,
                        double unit = 1) {
  double ew = 0;
  for (std::size_t i = first; i <= last; ++i) ew += (1 - f[i] / unit) * kStep;
  return ew;
}

// FWHM [A] of the absorption line of f (units of the continuum) deepest
// between first and last: the half-depth crossings by linear interpolation.
double line_fwhm(const std::vector<double>& w, const std::vector<double>& f, std::size_t first,
                 std::size_t last) {
  std::size_t peak = first;
  for (std::size_t i = first; i <= last; ++i) peak = (1 - f[i]) > (1 - f[peak]) ? i : peak;
  const double half = (1 - f[peak]) / 2;
  auto depth = [&](std::size_t i) { return 1 - f[i]; };
  std::size_t l = peak, r = peak;
  while (l > first && depth(l) >= half) --l;
  while (r < last && depth(r) >= half) ++r;
  const double left = w[l] + (half - depth(l)) / (depth(l + 1) - depth(l)) * (w[l + 1] - w[l]);
  const double right =
      w[r - 1] + (depth(r - 1) - half) / (depth(r - 1) - depth(r)) * (w[r] - w[r - 1]);
  return right - left;
}

// Adaptive Simpson quadrature to an absolute tolerance.
double simpson(const std::function<double(double)>& f, double a, double b, double fa, double fm,
               double fb, double whole, double tol, int depth) {
  const double m = (a + b) / 2, lm = (a + m) / 2, rm = (m + b) / 2;
  const double flm = f(lm), frm = f(rm);
  const double left = (m - a) / 6 * (fa + 4 * flm + fm), right = (b - m) / 6 * (fm + 4 * frm + fb);
  if (depth <= 0 || std::fabs(left + right - whole) <= 15 * tol) {
    return left + right + (left + right - whole) / 15;
  }
  return simpson(f, a, m, fa, flm, fm, left, tol / 2, depth - 1) +
         simpson(f, m, b, fm, frm, fb, right, tol / 2, depth - 1);
}
double integrate(const std::function<double(double)>& f, double a, double b, double tol = 1e-12) {
  const double fa = f(a), fb = f(b), fm = f((a + b) / 2);
  return simpson(f, a, b, fa, fm, fb, (b - a) / 6 * (fa + 4 * fm + fb), tol, 60);
}
// The same over [a, b] cut at the given points (where a profile has a kink
// or an infinite slope).
double integrate_cut(const std::function<double(double)>& f, double a, double b,
                     std::vector<double> cuts) {
  std::vector<double> x{a};
  std::sort(cuts.begin(), cuts.end());
  for (double c : cuts) {
    if (c > a && c < b) x.push_back(c);
  }
  x.push_back(b);
  double s = 0;
  for (std::size_t i = 0; i + 1 < x.size(); ++i) s += integrate(f, x[i], x[i + 1]);
  return s;
}

// --- Closed forms, written out from the literature (docs/broadening.md), ---
// --- independently of the library's cumulative distributions.           ---

// Gaussian of the given FWHM [A].
double gaussian_profile(double x, double fwhm) {
  const double sigma = fwhm / (2 * std::sqrt(2 * std::log(2.0)));
  return std::exp(-0.5 * x * x / (sigma * sigma)) / (std::sqrt(2 * kPi) * sigma);
}
// Gray's rotation profile for Delta lambda_L = dl [A], coefficient eps.
double rotation_profile(double x, double dl, double eps) {
  const double t = x / dl;
  if (std::fabs(t) >= 1) return 0;
  return (2 * (1 - eps) * std::sqrt(1 - t * t) + kPi * eps / 2 * (1 - t * t)) /
         (kPi * dl * (1 - eps / 3));
}
// Disk-averaged radial-tangential profile of one part, 1/e width zeta [A].
double rt_profile(double x, double zeta) {
  const double u = std::fabs(x) / zeta;
  return 2 / (std::sqrt(kPi) * zeta) * (std::exp(-u * u) - std::sqrt(kPi) * u * std::erfc(u));
}
// Projected area density of the annulus V1 <= r <= V2 (velocities in A).
double ring_profile(double x, double v1, double v2) {
  const double a = std::fabs(x);
  if (a >= v2) return 0;
  const double inner = a < v1 ? std::sqrt(v1 * v1 - x * x) : 0;
  return 2 * (std::sqrt(v2 * v2 - x * x) - inner) / (kPi * (v2 * v2 - v1 * v1));
}
// Radial-tangential profile at one disk point mu (zeta in A).
double local_rt_profile(double x, double zr, double zt, double ar, double mu) {
  auto g = [x](double z) { return std::exp(-(x / z) * (x / z)) / (std::sqrt(kPi) * z); };
  return ar * g(zr * mu) + (1 - ar) * g(zt * std::sqrt(1 - mu * mu));
}

// --- Unit area -------------------------------------------------------------

struct KernelCase {
  std::string name;
  KernelFactor kernel;
  double width_angstrom;                  // the kernel's width at 6000 A
  std::function<double(double)> profile;  // closed form [1/A]
  double support;                         // [A]: the profile is negligible beyond
  std::vector<double> kinks;              // [A]
};

std::vector<KernelCase> kernel_cases() {
  const double l = 6000;
  auto a = [l](double v) { return l * v / kC; };  // km/s -> A at 6000 A
  std::vector<KernelCase> c;
  c.push_back({"gaussian R=50000",
               lte::gaussian_resolving_power(50000),
               a(kC / 50000),
               [=](double x) { return gaussian_profile(x, l / 50000); },
               8 * l / 50000,
               {}});
  c.push_back({"gaussian 0.25 A",
               lte::gaussian_fwhm_angstrom(0.25),
               0.25,
               [](double x) { return gaussian_profile(x, 0.25); },
               2.0,
               {}});
  c.push_back({"gaussian 0.012 A",
               lte::gaussian_fwhm_angstrom(0.012),
               0.012,
               [](double x) { return gaussian_profile(x, 0.012); },
               0.1,
               {}});
  for (double eps : {0.0, 0.6, 1.0}) {
    for (double vsini : {0.6, 2.0, 40.0}) {
      const std::string name =
          "rotation eps=" + std::to_string(eps) + " vsini=" + std::to_string(vsini);
      c.push_back({name,
                   lte::rotation_kernel(vsini, eps),
                   a(vsini),
                   [=](double x) { return rotation_profile(x, a(vsini), eps); },
                   a(vsini),
                   {-a(vsini), a(vsini)}});
    }
  }
  c.push_back({"radial-tangential 3.5 km/s",
               lte::radial_tangential_kernel(3.5, 3.5, 0.5),
               a(3.5),
               [=](double x) { return rt_profile(x, a(3.5)); },
               6 * a(3.5),
               {0.0}});
  c.push_back({"radial-tangential 2/6 km/s, A_R 0.3",
               lte::radial_tangential_kernel(2, 6, 0.3),
               a(6),
               [=](double x) { return 0.3 * rt_profile(x, a(2)) + 0.7 * rt_profile(x, a(6)); },
               6 * a(6),
               {0.0}});
  c.push_back({"ring 0.3-0.7, 30 km/s",
               lte::ring_kernel(30, 0.3, 0.7),
               a(30),
               [=](double x) { return ring_profile(x, 0.3 * a(30), 0.7 * a(30)); },
               0.7 * a(30),
               {-0.7 * a(30), -0.3 * a(30), 0.3 * a(30), 0.7 * a(30)}});
  c.push_back({"ring 0.99-1, 30 km/s",
               lte::ring_kernel(30, 0.99, 1.0),
               a(30),
               [=](double x) { return ring_profile(x, 0.99 * a(30), a(30)); },
               a(30),
               {-a(30), -0.99 * a(30), 0.99 * a(30), a(30)}});
  c.push_back({"local radial-tangential mu=0.4",
               lte::local_radial_tangential_kernel(4, 5, 0.5, 0.4),
               a(5 * std::sqrt(1 - 0.16)),
               [=](double x) { return local_rt_profile(x, a(4), a(5), 0.5, 0.4); },
               6 * a(5),
               {}});
  return c;
}

// The closed forms have unit area (their normalising constants are right),
// and the grid weights are their integrals over each pixel divided by the
// sum: the library's cumulative distributions are those of the profiles.
// Tolerance 1e-9: the quadrature is good to ~1e-12 per pixel, the
// truncated tails hold < 1e-13.
TEST(BroadeningKernels, UnitAreaAndPixelIntegrals) {
  for (const KernelCase& c : kernel_cases()) {
    std::vector<double> kinks = c.kinks;
    const double area = integrate_cut(c.profile, -c.support, c.support, kinks);
    EXPECT_NEAR(area, 1.0, 1e-9) << c.name;

    const std::vector<double> w = lte::pixel_weights(c.kernel, c.width_angstrom, kStep, 1 << 20);
    double sum = 0;
    for (double x : w) sum += x;
    EXPECT_NEAR(sum, 1.0, 1e-14) << c.name;
    const int m = static_cast<int>(w.size() / 2);
    double worst = 0;
    int worst_k = 0;
    for (int k = -m; k <= m; ++k) {
      const double expected = integrate_cut(c.profile, (k - 0.5) * kStep, (k + 0.5) * kStep, kinks);
      const double d = std::fabs(w[static_cast<std::size_t>(k + m)] - expected);
      if (d > worst) worst = d, worst_k = k;
    }
    EXPECT_LT(worst, 1e-9) << c.name << ": worst pixel " << worst_k << " of +-" << m;
    // Beyond the weights the profile holds nothing worth keeping.
    const double outside =
        1 - integrate_cut(c.profile, -(m + 0.5) * kStep, (m + 0.5) * kStep, kinks);
    EXPECT_LT(std::fabs(outside), 1e-9) << c.name;
  }
}

// --- Narrow kernels, flat spectra, edges ----------------------------------

BroadeningSettings settings_of(const char* what, double value) {
  BroadeningSettings s;
  const std::string k = what;
  if (k == "vmac") s.vmac_rt_kms = value;
  if (k == "vsini") s.vsini_kms = value;
  if (k == "R") s.resolving_power = value;
  if (k == "fwhm_A") s.fwhm_angstrom = value;
  if (k == "fwhm_kms") s.fwhm_kms = value;
  return s;
}

// A kernel narrower than the grid step (all of it within the central pixel)
// leaves the spectrum exactly as it is: not smoothed and, above all, not
// scaled by a weight other than 1 (as a kernel sampled at the grid points
// and multiplied by the step would be).
TEST(BroadeningKernels, NarrowerThanTheStepIsTheIdentity) {
  struct Row {
    const char* name;
    BroadeningSettings settings;
  };
  BroadeningSettings all;
  all.vmac_rt_kms = 0.02;  // zeta 4e-4 A, reach 2e-3 A
  all.vsini_kms = 0.2;     // Delta lambda_L 4e-3 A
  all.fwhm_kms = 0.05;     // FWHM 1e-3 A, reach 3e-3 A
  const Row rows[] = {
      {"vmac 0.02 km/s", settings_of("vmac", 0.02)},
      {"vsini 0.2 km/s", settings_of("vsini", 0.2)},
      {"R = 5e6", settings_of("R", 5e6)},
      {"FWHM 0.001 A", settings_of("fwhm_A", 0.001)},
      {"FWHM 0.05 km/s", settings_of("fwhm_kms", 0.05)},
      {"all at once", all},
  };
  const std::vector<double> w = program_grid(6000, 801);
  const std::vector<double> f = line_spectrum(w, {{6002, 0.7, 0.01}, {6000.003, 0.5, 0.02}});
  std::vector<double> cont(w.size());
  for (std::size_t i = 0; i < w.size(); ++i) cont[i] = 1 + 1e-4 * (w[i] - 6000);
  for (const Row& r : rows) {
    const lte::BroadenedSpectrum b = lte::broaden(w, f, cont, r.settings);
    for (std::size_t i = 0; i < w.size(); ++i) {
      ASSERT_EQ(b.flux[i], f[i]) << r.name << " at point " << i;
      ASSERT_EQ(b.continuum[i], cont[i]) << r.name << " at point " << i;
    }
  }
}

// Every kernel, wide or narrow, keeps a constant constant, to the last
// points of the grid (where the kernel is renormalised over the points that
// exist): the kernels have unit area on the grid, whatever their width.
TEST(BroadeningKernels, ConstantStaysConstantEverywhere) {
  BroadeningSettings all;
  all.vmac_rt_kms = 4;
  all.vsini_kms = 30;
  all.resolving_power = 20000;
  const BroadeningSettings rows[] = {
      settings_of("vmac", 0.3),     settings_of("vmac", 25),    settings_of("vsini", 0.9),
      settings_of("vsini", 150),    settings_of("R", 300000),   settings_of("R", 3000),
      settings_of("fwhm_A", 0.015), settings_of("fwhm_kms", 1), all};
  const std::vector<double> w = program_grid(5000, 1500);
  const std::vector<double> f(w.size(), 3.25);
  for (const BroadeningSettings& s : rows) {
    const lte::BroadenedSpectrum b = lte::broaden(w, f, f, s);
    for (std::size_t i = 0; i < w.size(); ++i) {
      ASSERT_NEAR(b.flux[i], 3.25, 3.25 * 1e-14)
          << "point " << i << ", reach " << lte::broadening_reach_angstrom(s, w[i]);
      ASSERT_NEAR(b.normalised_percent[i], 100, 1e-12) << "point " << i;
    }
  }
}

// The ends: each output point is a weighted mean of points that exist, so a
// spectrum never leaves the range of its values (no flux from beyond the
// grid); and from broadening_reach_angstrom plus one step inside the ends
// the result equals that of a window wider by a margin, to rounding.
TEST(BroadeningKernels, EdgesInventNothingAndTheReachIsExact) {
  BroadeningSettings s;
  s.vmac_rt_kms = 3.5;
  s.vsini_kms = 12;
  s.resolving_power = 40000;
  const std::vector<double> wide = program_grid(6000, 3001);
  // Lines at and near the ends of the narrow window, others beyond it.
  const std::vector<Line> lines = {{6005, 0.8, 0.03},   {6005.3, 0.5, 0.05}, {6010.0, 0.6, 0.02},
                                   {6024.7, 0.9, 0.03}, {6025.0, 0.4, 0.04}, {6027, 0.7, 0.05}};
  const std::vector<double> fw = line_spectrum(wide, lines);
  const std::size_t off = 500, n = 2001;  // the narrow window: 6005.00 to 6025.00
  const std::vector<double> w(wide.begin() + off, wide.begin() + off + n);
  const std::vector<double> f(fw.begin() + off, fw.begin() + off + n);
  const std::vector<double> one(n, 1.0), one_wide(wide.size(), 1.0);

  const lte::BroadenedSpectrum narrow = lte::broaden(w, f, one, s);
  const lte::BroadenedSpectrum full = lte::broaden(wide, fw, one_wide, s);
  double lo = 1, hi = 0;
  for (double x : f) lo = std::min(lo, x), hi = std::max(hi, x);
  const double reach = lte::broadening_reach_angstrom(s, w.back());
  std::size_t exact = 0;
  for (std::size_t i = 0; i < n; ++i) {
    EXPECT_GE(narrow.flux[i], lo - 1e-15) << "point " << i;
    EXPECT_LE(narrow.flux[i], hi + 1e-15) << "point " << i;
    if (w[i] - w.front() >= reach + kStep && w.back() - w[i] >= reach + kStep) {
      ++exact;
      ASSERT_NEAR(narrow.flux[i], full.flux[i + off], 1e-13) << "point " << i;
    }
  }
  EXPECT_GT(exact, n / 2);
  // The end points do differ: the one-sided kernel is an approximation there.
  EXPECT_GT(std::fabs(narrow.flux[0] - full.flux[off]), 1e-3);
}

// --- Equivalent width -------------------------------------------------------

struct SettingsRow {
  const char* name;
  BroadeningSettings settings;
};

std::vector<SettingsRow> every_kernel() {
  std::vector<SettingsRow> r;
  r.push_back({"macroturbulence 3.5 km/s", settings_of("vmac", 3.5)});
  BroadeningSettings rt;
  rt.vmac_radial_kms = 2;
  rt.vmac_tangential_kms = 7;
  rt.radial_fraction = 0.3;
  r.push_back({"macroturbulence 2/7 km/s, A_R 0.3", rt});
  BroadeningSettings radial_only;
  radial_only.vmac_radial_kms = 5;
  radial_only.vmac_tangential_kms = 0;
  r.push_back({"radial part only", radial_only});
  for (double eps : {0.0, 0.6, 1.0}) {
    BroadeningSettings s = settings_of("vsini", 25);
    s.limb_darkening = eps;
    r.push_back({eps == 0   ? "rotation 25 km/s eps 0"
                 : eps == 1 ? "rotation 25 km/s eps 1"
                            : "rotation 25 km/s eps 0.6",
                 s});
  }
  r.push_back({"rotation 1.9 km/s", settings_of("vsini", 1.9)});
  r.push_back({"R 115000", settings_of("R", 115000)});
  r.push_back({"R 20000", settings_of("R", 20000)});
  r.push_back({"FWHM 0.2 A", settings_of("fwhm_A", 0.2)});
  r.push_back({"FWHM 8 km/s", settings_of("fwhm_kms", 8)});
  BroadeningSettings sun;
  sun.vmac_rt_kms = 3.5;
  sun.vsini_kms = 1.9;
  sun.resolving_power = 80000;
  r.push_back({"solar: vmac 3.5, vsini 1.9, R 80000", sun});
  BroadeningSettings fast;
  fast.vmac_rt_kms = 6;
  fast.vsini_kms = 60;
  fast.fwhm_angstrom = 0.3;
  r.push_back({"fast rotator: vmac 6, vsini 60, FWHM 0.3 A", fast});
  return r;
}

// An isolated line keeps its equivalent width under every kernel, and the
// flux its integral (1e-4 asked; the kernels have unit area on the grid
// and the width changes by <= 1e-4 within a block, so ~1e-12 is expected),
// on a continuum with a slope (the normalised spectrum is the ratio of the
// two convolutions).
TEST(BroadeningKernels, IsolatedLineKeepsItsEquivalentWidth) {
  const std::vector<double> w = program_grid(6490, 2001);  // 6490-6510 A
  std::vector<double> cont(w.size()), flux(w.size());
  const std::vector<double> shape = line_spectrum(w, {{6500.004, 0.65, 0.035}});
  for (std::size_t i = 0; i < w.size(); ++i) {
    cont[i] = 2.0e-5 * (1 - 0.002 * (w[i] - 6500));
    flux[i] = cont[i] * shape[i];
  }
  const std::size_t last = w.size() - 1;
  double before = 0, flux_before = 0;
  for (std::size_t i = 0; i <= last; ++i) {
    before += (1 - flux[i] / cont[i]) * kStep;
    flux_before += flux[i];
  }
  double worst = 0;
  for (const SettingsRow& r : every_kernel()) {
    const lte::BroadenedSpectrum b = lte::broaden(w, flux, cont, r.settings);
    const double after = equivalent_width(b.normalised_percent, 0, last, 100);
    EXPECT_NEAR(after / before, 1, 1e-4) << r.name << ": " << after << " A, not " << before;
    double flux_after = 0;
    for (double x : b.flux) flux_after += x;
    EXPECT_NEAR(flux_after / flux_before, 1, 1e-4) << r.name;
    worst =
        std::max({worst, std::fabs(after / before - 1), std::fabs(flux_after / flux_before - 1)});
  }
  std::printf("worst relative change of the equivalent width or the flux: %.1e\n", worst);
}

// A window 2000 A wide (200001 points, kernels at ~400 nodes): lines all
// over it, many across a node, each keeps its
// equivalent width to 1e-4, and the rotation profile's FWHM grows with the
// wavelength (sqrt 3 lambda v sin i / c, eps = 0) at both ends.
TEST(BroadeningKernels, WideWindowScalesWidthsAndKeepsWidths) {
  const std::vector<double> w = program_grid(4000, 200001);
  std::vector<Line> lines;
  for (double c = 4020.003; c < 5980; c += 37.3) lines.push_back({c, 0.6, 0.03});
  const std::vector<double> f = line_spectrum(w, lines);
  const std::vector<double> one(w.size(), 1.0);
  BroadeningSettings all;
  all.vmac_rt_kms = 5;
  all.vsini_kms = 20;
  all.limb_darkening = 0;
  all.resolving_power = 50000;
  const lte::BroadenedSpectrum b = lte::broaden(w, f, one, all);
  auto index = [&](double lambda) {
    return static_cast<std::size_t>(std::lround((lambda - 4000) / kStep));
  };
  double worst = 0;
  for (const Line& l : lines) {
    const std::size_t first = index(l.centre - 15), last = index(l.centre + 15);
    const double before = equivalent_width(f, first, last);
    const double after = equivalent_width(b.normalised_percent, first, last, 100);
    worst = std::max(worst, std::fabs(after / before - 1));
    EXPECT_NEAR(after / before, 1, 1e-4) << "line at " << l.centre;
  }
  std::printf("worst relative change of an equivalent width over 4000-6000 A: %.2e\n", worst);

  // Rotation alone on a narrow line at each end.
  const std::vector<double> g = line_spectrum(w, {{4010, 0.5, 0.002}, {5990, 0.5, 0.002}});
  BroadeningSettings rot = settings_of("vsini", 20);
  rot.limb_darkening = 0;
  const lte::BroadenedSpectrum r = lte::broaden(w, g, one, rot);
  for (double centre : {4010.0, 5990.0}) {
    const double measured = line_fwhm(w, r.flux, index(centre - 2), index(centre + 2));
    const double expected = std::sqrt(3.0) * centre * 20 / kC;
    EXPECT_NEAR(measured / expected, 1, 0.01) << "at " << centre << " A";
  }
}

// Between the nodes at which the velocity kernels are computed, every point
// sees the kernel of its own wavelength: the broadened spectrum equals a
// direct sum with weights computed at each point's wavelength, across
// several nodes (tolerance 1e-6 of the continuum for a line 60 % deep: the
// mixture of the nodes' kernels differs from the exact one at second order
// in their spacing, 2e-3).
TEST(BroadeningKernels, EveryPointSeesItsOwnWidth) {
  const std::vector<double> w = program_grid(6480, 6001);  // 6480-6540 A, across ~5 nodes
  std::vector<Line> lines;
  for (double c = 6481.003; c < 6539; c += 0.61) lines.push_back({c, 0.6, 0.02});
  const std::vector<double> f = line_spectrum(w, lines);
  const std::vector<double> one(w.size(), 1.0);
  BroadeningSettings s;
  s.vmac_rt_kms = 3;
  s.vsini_kms = 9;
  s.resolving_power = 40000;
  const std::vector<double> b = lte::broaden(w, f, one, s).flux;
  const std::vector<KernelFactor> kernels = lte::broadening_kernels(s);
  double worst = 0, at = 0;
  for (std::size_t i = 300; i + 300 < w.size(); i += 7) {
    std::vector<double> k{1.0};
    for (const KernelFactor& kf : kernels) {
      k = lte::convolve_weights(k, lte::pixel_weights(kf, w[i] * kf.width / kC, kStep, 1000));
    }
    const std::size_t m = k.size() / 2;
    double direct = 0;
    for (std::size_t j = 0; j < k.size(); ++j) direct += k[j] * f[i + m - j];
    if (std::fabs(direct - b[i]) > worst) worst = std::fabs(direct - b[i]), at = w[i];
  }
  std::printf("largest difference from per-point kernels: %.1e at %.2f A\n", worst, at);
  EXPECT_LT(worst, 1e-6) << "at " << at << " A";
}

// --- FWHM -------------------------------------------------------------------

// FWHM of the disk-averaged radial-tangential profile A_R M_zr + A_T M_zt
// (zeta in A), from its closed form by bisection on the half maximum.
double rt_fwhm(double zr, double zt, double ar) {
  auto p = [=](double x) { return ar * rt_profile(x, zr) + (1 - ar) * rt_profile(x, zt); };
  const double half = p(0) / 2;
  double lo = 0, hi = 10 * std::max(zr, zt);
  for (int i = 0; i < 200; ++i) {
    const double mid = (lo + hi) / 2;
    (p(mid) > half ? lo : hi) = mid;
  }
  return 2 * lo;
}

// A narrow line (Gaussian sigma 0.003 A, 0.3 grid steps, centred on a grid
// point) broadened by one kernel takes the kernel's analytic FWHM, to 1 %.
// The widths are many grid steps wide: the weights are pixel integrals, so
// the kernel seen on the grid is the profile averaged over one step, which
// rounds the cusp of the radial-tangential profile at its centre (0.5 % on
// its FWHM at zeta = 120 steps, 1.4 % at 40).
TEST(BroadeningKernels, NarrowLineTakesTheKernelsFwhm) {
  const double centre = 6000.0 + 1000 * kStep;  // a grid point
  const std::vector<double> w = program_grid(6000, 2001);
  const std::vector<double> f = line_spectrum(w, {{centre, 0.5, 0.003}});
  const std::vector<double> one(w.size(), 1.0);
  auto dl = [&](double v) { return centre * v / kC; };
  struct Row {
    const char* name;
    BroadeningSettings settings;
    double fwhm;  // A
  };
  BroadeningSettings eps0 = settings_of("vsini", 20), eps1 = settings_of("vsini", 20);
  eps0.limb_darkening = 0;
  eps1.limb_darkening = 1;
  BroadeningSettings unequal;
  unequal.vmac_radial_kms = 40;
  unequal.vmac_tangential_kms = 80;
  unequal.radial_fraction = 0.3;
  const Row rows[] = {
      {"Gaussian R 20000", settings_of("R", 20000), centre / 20000},
      {"Gaussian R 60000", settings_of("R", 60000), centre / 60000},
      {"Gaussian FWHM 0.25 A", settings_of("fwhm_A", 0.25), 0.25},
      {"Gaussian FWHM 12 km/s", settings_of("fwhm_kms", 12), dl(12)},
      {"rotation eps 0: sqrt(3) dl_L", eps0, std::sqrt(3.0) * dl(20)},
      {"rotation eps 1: sqrt(2) dl_L", eps1, std::sqrt(2.0) * dl(20)},
      {"radial-tangential 60 km/s", settings_of("vmac", 60), rt_fwhm(dl(60), dl(60), 0.5)},
      {"radial-tangential 40/80 km/s, A_R 0.3", unequal, rt_fwhm(dl(40), dl(80), 0.3)},
  };
  for (const Row& r : rows) {
    const lte::BroadenedSpectrum b = lte::broaden(w, f, one, r.settings);
    const double measured = line_fwhm(w, b.flux, 0, w.size() - 1);
    EXPECT_NEAR(measured / r.fwhm, 1, 0.01)
        << r.name << ": " << measured << " A, analytic " << r.fwhm;
    std::printf("FWHM %-40s %.5f A, analytic %.5f A (%+.2f %%)\n", r.name, measured, r.fwhm,
                100 * (measured / r.fwhm - 1));
  }
  // The closed form's FWHM for equal parts is 0.69945 zeta (the half
  // maximum of exp(-u^2) - sqrt(pi) u erfc(u) lies at u = 0.349727).
  EXPECT_NEAR(rt_fwhm(1, 1, 0.5), 0.6994548, 1e-6);
}

// --- Arguments --------------------------------------------------------------

TEST(BroadeningKernels, RefusesBadArguments) {
  struct Row {
    const char* name;
    std::function<void(BroadeningSettings&)> edit;
    const char* message;
  };
  const Row rows[] = {
      {"negative vmac", [](BroadeningSettings& s) { s.vmac_rt_kms = -1; },
       "vmac_rt must be at least 0"},
      {"negative radial part", [](BroadeningSettings& s) { s.vmac_radial_kms = -2; },
       "radial macroturbulence"},
      {"NaN tangential part", [](BroadeningSettings& s) { s.vmac_tangential_kms = NAN; },
       "tangential"},
      {"radial fraction 1.5", [](BroadeningSettings& s) { s.radial_fraction = 1.5; },
       "radial fraction"},
      {"negative vsini", [](BroadeningSettings& s) { s.vsini_kms = -0.1; },
       "v sin i must be at least 0"},
      {"vsini above c", [](BroadeningSettings& s) { s.vsini_kms = 3e5; },
       "below the speed of light"},
      {"epsilon 1.2", [](BroadeningSettings& s) { s.limb_darkening = 1.2; },
       "limb-darkening coefficient must lie in [0, 1], found 1.2"},
      {"epsilon -0.1", [](BroadeningSettings& s) { s.limb_darkening = -0.1; }, "limb-darkening"},
      {"R = 0", [](BroadeningSettings& s) { s.resolving_power = 0; },
       "resolving power must be a finite number above 0, found 0"},
      {"R < 0", [](BroadeningSettings& s) { s.resolving_power = -5000; }, "found -5000"},
      {"negative FWHM", [](BroadeningSettings& s) { s.fwhm_angstrom = -0.1; },
       "instrumental FWHM must be at least 0, found -0.1 A"},
      {"two instruments", [](BroadeningSettings& s) { s.resolving_power = 5e4, s.fwhm_kms = 3; },
       "give one instrumental width"},
  };
  const std::vector<double> w = program_grid(5000, 11), f(11, 1.0);
  for (const Row& r : rows) {
    BroadeningSettings s;
    r.edit(s);
    try {
      lte::broaden(w, f, f, s);
      ADD_FAILURE() << r.name << ": accepted";
    } catch (const lte::InputError& e) {
      EXPECT_NE(std::string(e.what()).find(r.message), std::string::npos)
          << r.name << ": " << e.what();
    }
  }
  // The grid and the spectra.
  std::vector<double> uneven = w;
  uneven[5] += 0.003;
  EXPECT_THROW(lte::broaden(uneven, f, f, BroadeningSettings{}), lte::InputError);
  std::vector<double> decreasing(w.rbegin(), w.rend());
  EXPECT_THROW(lte::broaden(decreasing, f, f, BroadeningSettings{}), lte::InputError);
  EXPECT_THROW(lte::broaden(w, std::vector<double>(10, 1.0), f, BroadeningSettings{}),
               lte::InputError);
  std::vector<double> zero_continuum = f;
  zero_continuum[3] = 0;
  EXPECT_THROW(lte::broaden(w, f, zero_continuum, BroadeningSettings{}), lte::InputError);
}

// --- Disk integration -------------------------------------------------------

// Intensities at the nodes of `annuli`: continuum (1 - eps + eps mu) times
// a line whose depth and width change from centre to limb when `varying`.
std::vector<std::vector<double>> disk_intensities(const std::vector<double>& w,
                                                  const lte::DiskAnnuli& annuli, double eps,
                                                  const Line& line, bool varying) {
  std::vector<std::vector<double>> I;
  for (double mu : annuli.mu) {
    Line l = line;
    if (varying) l.depth *= 0.6 + 0.4 * mu, l.sigma *= 1.5 - 0.5 * mu;
    std::vector<double> s = line_spectrum(w, {l});
    for (double& x : s) x *= 1 - eps + eps * mu;
    I.push_back(s);
  }
  return I;
}

// Gauss-Legendre annuli: areas add up to 1, each node inside its annulus,
// and the quadrature 2 pi int I mu dmu is exact for I polynomial in mu up
// to degree 2n - 2.
TEST(DiskIntegration, GaussLegendreAnnuli) {
  for (int n : {1, 2, 3, 7, 12, 40}) {
    const lte::DiskAnnuli d = lte::gauss_legendre_annuli(n);
    ASSERT_EQ(d.mu.size(), static_cast<std::size_t>(n));
    double r2 = 0, total = 0;
    for (int i = 0; i < n; ++i) {
      const double node_r2 = 1 - d.mu[i] * d.mu[i];
      EXPECT_GE(node_r2, r2) << "n " << n << " node " << i;
      r2 += d.area[i];
      EXPECT_LE(node_r2, r2 + 1e-15) << "n " << n << " node " << i;
      total += d.area[i];
    }
    EXPECT_NEAR(total, 1, 1e-15) << n;
    for (int degree = 0; degree <= 2 * n - 2; ++degree) {
      double q = 0;  // pi sum a_i mu_i^degree against 2 pi / (degree + 2)
      for (int i = 0; i < n; ++i) q += kPi * d.area[i] * std::pow(d.mu[i], degree);
      EXPECT_NEAR(q, 2 * kPi / (degree + 2), 1e-13) << "n " << n << " degree " << degree;
    }
  }
}

// The flux of a disk darkened by the square-root law I = 1 - a (1 - mu) -
// b (1 - sqrt mu), exact 2 pi (1/2 - a/6 - b/10), which no polynomial in mu
// fits (its slope is infinite at the limb): 7 Gauss-Legendre nodes give it
// to 1e-5 (measured 4.5e-6 for a = 0.3, b = 0.5), 3 nodes to 3e-4.
TEST(DiskIntegration, GaussLegendreFluxOfASquareRootLaw) {
  const double a = 0.3, b = 0.5;
  const double exact = 2 * kPi * (0.5 - a / 6 - b / 10);
  for (auto [n, tolerance] : {std::pair{3, 3e-4}, std::pair{7, 1e-5}, std::pair{20, 1e-7}}) {
    const lte::DiskAnnuli d = lte::gauss_legendre_annuli(n);
    double q = 0;
    for (int i = 0; i < n; ++i)
      q += kPi * d.area[i] * (1 - a * (1 - d.mu[i]) - b * (1 - std::sqrt(d.mu[i])));
    EXPECT_NEAR(q / exact, 1, tolerance) << n << " nodes";
    std::printf("square-root law, %2d nodes: relative flux error %.1e\n", n, q / exact - 1);
  }
}

// Without motions the disk integration is the mu quadrature of the
// intensities, pi sum a_i I_i (here I changes with mu line and continuum
// alike), and for I = 1 - eps + eps mu it is the exact flux pi (1 - eps/3).
TEST(DiskIntegration, WithoutRotationIsTheMuQuadrature) {
  const std::vector<double> w = program_grid(5500, 401);
  for (int n : {3, 7}) {
    const lte::DiskAnnuli d = lte::gauss_legendre_annuli(n);
    const auto I = disk_intensities(w, d, 0.6, {5502, 0.7, 0.04}, true);
    const std::vector<double> F = lte::integrate_rotating_disk(w, d, I, lte::DiskMotions{});
    for (std::size_t j = 0; j < w.size(); ++j) {
      double q = 0;
      for (int i = 0; i < n; ++i) q += kPi * d.area[i] * I[i][j];
      ASSERT_NEAR(F[j], q, 1e-14 * q) << "n " << n << " point " << j;
    }
    EXPECT_NEAR(F[0], kPi * (1 - 0.6 / 3), 1e-13) << n;  // the continuum, far from the line
  }
}

// A linearly limb-darkened disk with the same line at every mu, integrated
// with rotation, is the flux pi (1 - eps/3) P convolved with Gray's
// rotation profile. The annuli hold I constant over their width, so the
// two differ by a few 1e-4 of the continuum with 7 Gauss-Legendre nodes
// (measured 1e-4 to 3e-4 for this 60 %-deep line at 5-60 km/s) and converge
// as the annuli narrow.
TEST(DiskIntegration, LinearLimbDarkeningGivesGraysRotationProfile) {
  const std::vector<double> w = program_grid(5990, 2001);
  const Line line{6000, 0.6, 0.02};
  const std::vector<double> P = line_spectrum(w, {line});
  const std::vector<double> one(w.size(), 1.0);
  for (double eps : {0.0, 0.6, 1.0}) {
    for (double vsini : {5.0, 20.0, 60.0}) {
      BroadeningSettings s = settings_of("vsini", vsini);
      s.limb_darkening = eps;
      const std::vector<double> gray = lte::broaden(w, P, one, s).flux;
      double err[2];
      int k = 0;
      for (int n : {7, 20}) {
        const lte::DiskAnnuli d = lte::gauss_legendre_annuli(n);
        lte::DiskMotions m;
        m.vsini_kms = vsini;
        const auto F =
            lte::integrate_rotating_disk(w, d, disk_intensities(w, d, eps, line, false), m);
        const double fc = kPi * (1 - eps / 3);
        err[k] = 0;
        for (std::size_t j = 0; j < w.size(); ++j)
          err[k] = std::max(err[k], std::fabs(F[j] / fc - gray[j]));
        ++k;
      }
      const std::string row = "eps " + std::to_string(eps) + ", v sin i " + std::to_string(vsini);
      // A uniform disk (eps = 0) is exact for any annuli.
      const double tolerance = eps == 0 ? 1e-12 : 8e-4 * eps;
      EXPECT_LT(err[0], tolerance) << row << " (7 nodes)";
      if (eps > 0) EXPECT_LT(err[1], err[0] / 2) << row << ": 20 nodes no better than 7";
      std::printf("disk vs Gray: %-34s 7 nodes %.1e, 20 nodes %.1e of the continuum\n", row.c_str(),
                  err[0], err[1]);
    }
  }
}

// Radial-tangential macroturbulence at each mu, integrated over a disk
// without limb darkening and without rotation, is the disk-averaged
// profile of the closed form (tolerance: the quadrature of Theta over mu,
// measured below 2e-4 of the continuum with 20 nodes).
TEST(DiskIntegration, LocalMacroturbulenceAveragesToTheClosedForm) {
  const std::vector<double> w = program_grid(5990, 2001);
  const Line line{6000, 0.6, 0.02};
  const std::vector<double> P = line_spectrum(w, {line});
  const std::vector<double> one(w.size(), 1.0);
  const std::vector<double> closed = lte::broaden(w, P, one, settings_of("vmac", 8)).flux;
  const lte::DiskAnnuli d = lte::gauss_legendre_annuli(20);
  lte::DiskMotions m;
  m.vmac_radial_kms = m.vmac_tangential_kms = 8;
  const auto F = lte::integrate_rotating_disk(w, d, disk_intensities(w, d, 0, line, false), m);
  double err = 0;
  for (std::size_t j = 0; j < w.size(); ++j) err = std::max(err, std::fabs(F[j] / kPi - closed[j]));
  std::printf("disk-integrated vs closed-form radial-tangential, 20 nodes: %.1e\n", err);
  EXPECT_LT(err, 2e-4);
}

TEST(DiskIntegration, RefusesBadAnnuli) {
  const std::vector<double> w = program_grid(5000, 11);
  lte::DiskAnnuli d = lte::gauss_legendre_annuli(3);
  const std::vector<std::vector<double>> I(3, std::vector<double>(11, 1.0));
  lte::DiskAnnuli short_area = d;
  short_area.area[0] *= 0.5;
  EXPECT_THROW(lte::integrate_rotating_disk(w, short_area, I, {}), lte::InputError);
  lte::DiskAnnuli zero_mu = d;
  zero_mu.mu[2] = 0;
  EXPECT_THROW(lte::integrate_rotating_disk(w, zero_mu, I, {}), lte::InputError);
  EXPECT_THROW(lte::integrate_rotating_disk(w, d, {I[0], I[1]}, {}), lte::InputError);
  lte::DiskMotions m;
  m.vsini_kms = -3;
  EXPECT_THROW(lte::integrate_rotating_disk(w, d, I, m), lte::InputError);
  EXPECT_THROW(lte::gauss_legendre_annuli(0), lte::InputError);
}

}  // namespace
