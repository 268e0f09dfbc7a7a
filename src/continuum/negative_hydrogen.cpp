/*
 * Evaluates the H- fit in two parts: wavelength terms are kept in the caller's state until the
 * frequency changes and temperature terms are formed on every call, so repeated calls at one
 * frequency skip the cross-section polynomials.
 */
#include "continuum/negative_hydrogen.h"

#include <cmath>

namespace lte {

double abnegh(AbneghState& st, double t, double nu) {
  const double theta = 5040 / t;
  if (nu != st.nur) {
    st.nur = nu;
    st.hk = nu * 9.5224e-15f;
    st.x = 2.9979e15f / nu;
    // At 15000 A, x = 15 and d = 1.419, so the polynomial in d applies, which falls to zero at the
    // threshold.
    const double d = 16.419f - st.x;  // distance from the detachment threshold
    st.bound = d >= 0;
    if (st.bound) {
      const double x = st.x;
      st.sigma = x > 14.2f
                     ? (((0.00273236f * d - 0.0411288f) * d + 0.22019f) * d + 0.269818f) * d
                     : (((0.000595244f * x - 0.0204842f) * x + 0.16479f) * x + 0.178708f) * x +
                           0.00680133f;
    }
  }
  const double x = st.x;
  const double a = (0.027039f * theta - 0.011493f) * theta + 0.0053666f;
  const double b = (11.924f - 5.939f * theta) * theta - 3.2062f;
  const double c = (7.0355f - 0.34592f * theta) * theta - 0.40192f;
  double result = ((c * x + b) * x) / 1000 + a;
  if (st.bound) {
    // Ionisation equilibrium of H-: 0.4158 theta^2.5 exp(1.737 theta).
    const double s = ((theta * 0.4158f) * theta) * std::sqrt(theta) * std::exp(theta * 1.737f);
    // Only the bound-free term is multiplied by the stimulated-emission factor here.
    result = result + (1 - std::exp(-(theta * st.hk))) * s * st.sigma;
  }
  return result;
}

}  // namespace lte
