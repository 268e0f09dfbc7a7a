#include "continuum/hminus_free_free.h"

#include <cmath>

namespace lte {
namespace {

// John (1988): the row of n holds A_n .. F_n. Above 0.3645 um the first
// row is zero; from 0.1823 to 0.3645 um the last two are. Laid out this way
// the coefficients pass every check of tests/continuum_full_test.cpp
// (docs/full-physics.md): the two ranges join within 0.6 % at 0.3645 um for
// 1400-10080 K, the values are positive over 0.18-20 um and rise with
// wavelength from 0.25 um, K_ff grows as lambda^2 in the infrared, and they
// agree with the fit kept by the classic setting within 1.2 % over
// 5000-10000 A at 5040 K. (Read with the long-wavelength block transposed,
// the ranges differ by factors and K_ff stops growing as lambda^2.)
constexpr double kLong[6][6] = {
    {0, 0, 0, 0, 0, 0},
    {2483.3460, 285.8270, -2054.2910, 2827.7760, -1341.5370, 208.9520},
    {-3449.8890, -1158.3820, 8746.5230, -11485.6320, 5303.6090, -812.9390},
    {2200.0400, 2427.7190, -13651.1050, 16755.5240, -7510.4940, 1132.7380},
    {-696.2710, -1841.4000, 8624.9700, -10051.5300, 4400.0670, -655.0200},
    {88.2830, 444.5170, -1863.8640, 2095.2880, -901.7880, 132.9850},
};
constexpr double kShort[6][6] = {
    {518.1021, -734.8666, 1021.1775, -479.0721, 93.1373, -6.4285},
    {473.2636, 1443.4137, -1977.3395, 922.3575, -178.9275, 12.3600},
    {-482.2089, -737.1616, 1096.8827, -521.1341, 101.7963, -7.0571},
    {115.5291, 169.6374, -245.6490, 114.2430, -21.9972, 1.5097},
    {0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0},
};

constexpr double kJoin = 0.3645;  // [um] the two sets meet here
constexpr double kShortest = 0.1823;

}  // namespace

double hminus_ff_john(double lambda_um, double t) {
  if (!(lambda_um >= kShortest)) return 0;
  const double(*c)[6] = lambda_um > kJoin ? kLong : kShort;
  const double theta = 5040.0 / t;
  const double l = lambda_um, r = 1.0 / lambda_um;
  double sum = 0;
  double power = theta;  // theta^((n+1)/2) for n = 1 is theta
  const double root = std::sqrt(theta);
  for (int n = 0; n < 6; ++n) {
    const double* k = c[n];
    const double poly = k[0] * l * l + k[1] + r * (k[2] + r * (k[3] + r * (k[4] + r * k[5])));
    sum += power * poly;
    power *= root;
  }
  return 1e-29 * sum;
}

}  // namespace lte
