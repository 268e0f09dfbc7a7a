#include "continuum/hydrogen.h"

#include <cmath>

#include "core/numeric.h"

namespace lte {

double gaunt(double nu, double xm) {
  const int n = trunc_int(xm);
  const double w = 2.9979e14f / nu;  // micrometres
  if (n <= 1) return (0.09068f - 25.24f * w) * w + 0.9916f;
  switch (n) {
    case 2:
      return (0.4536f * w - 0.7922f) * w + 1.105f;
    case 3:
      return (0.1152f * w - 0.329f) * w + 1.101f;
    case 4:
      return (0.0511f * w - 0.1923f) * w + 1.101f;
    case 5:
      return (0.02638f * w - 0.1304f) * w + 1.102f;
    case 6:
      return (0.01367f * w - 0.0902f) * w + 1.0986f;
    default:
      return 1;
  }
}

double abhyd(AbhydState& st, double t, double nu) {
  const double u1 = 157786.45f / t;  // ionisation energy of H over kT
  const double u10 = u1 / 100;
  const double ehkt = std::exp(-(nu * (4.799275e-11f / t)));

  int i = 2;  // 2: Gaunt factors of the kept frequency are reused
  if (nu - st.fr != 0) {
    st.fr = nu;
    i = 1;
    // Lowest level whose threshold 3.2880514e15 / n^2 lies below nu.
    st.m0 = trunc_int(std::sqrt(3.2880514e15f / nu)) + 1;
    st.w = 2.9979e14f / nu;
    st.j = (st.w - 0.545f >= 0) ? 2 : 1;
  }

  double bf = 0;
  for (int m = st.m0; m <= 9; ++m) {
    const double xm = m;
    const double xm2 = xm * xm;
    if (i != 2) st.g[m] = gaunt(nu, xm);
    bf = bf + ((st.g[m] * std::exp(u1 / xm2)) / xm) / xm2;
  }

  double g2 = 1;  // free-free Gaunt factor
  if (st.j == 2) {
    const double aa = 3.729863e-6f * t + 1.084f;
    const double bb = 5.279343e-6f * t + 0.00161f;
    const double cc =
        (((1.13162e-18f * t - 6.11302e-14f) * t + 1.115107e-9f) * t - 7.715657e-6f) * t + 0.0192f;
    g2 = aa + st.w * (bb - cc * st.w);
  }
  // Levels from 10 upward as an integral, plus free-free.
  const double ff = (((std::exp(u10) - 1) + g2) / 2) / u1;
  const double w = st.w;
  return ((bf + ff) * 2.0898e-14f) * std::exp(-u1) * (1 - ehkt) * w * w * w / 2;
}

}  // namespace lte
