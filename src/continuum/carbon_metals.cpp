/*
 * Sums bound-free absorption from stepwise fits: a frequency selects the edges that contribute,
 * and Boltzmann factors in kT weight them by temperature. The carbon part is stateless, while the
 * metal part keeps its frequency-only terms in the caller's state. Temperature terms are
 * recomputed on every call, so one state can serve many depths at one frequency.
 */
#include "continuum/carbon_metals.h"

#include <cmath>

namespace lte {

double avcar(double theta, double nu) {
  if (nu < 2.0761081e15f) return 0;
  const double d = 0.43429f / theta;  // kT in eV
  if (nu < 2.4196128e15f) return 8.98e7f / std::exp(2.56f / d);
  if (nu < 2.7253637e15f) return 4.86e8f / std::exp(1.18f / d);
  return 7.5e23f / nu + 7.76e8f;
}

namespace {

// Edge frequencies, Hz, descending.
constexpr float kFlim[10] = {1.963e15f, 1.847e15f, 1.781e15f, 1.508e15f, 1.443e15f,
                             1.19e15f,  7.99e14f,  7.73e14f,  6e14f,     4.29e14f};

}  // namespace

double avmet(AvmetState& st, double theta, double nu, double a, double b) {
  const double d = 0.43429f / theta;  // kT in eV
  if (nu != st.nur) {
    st.nur = nu;
    st.e = nu * 4.1352e-15f;
    st.r11 = std::pow(1.191e15f / nu, 11);
    st.s15 = std::sqrt(std::pow(nu / 1.508e15f, 3));
    st.k = 11;
    for (int k = 1; k <= 10; ++k) {
      // A frequency exactly on an edge counts as above it; 1.6e15 Hz gives k = 4, dropping a1, b1
      // and a2.
      if (kFlim[k - 1] - nu <= 0) {
        st.k = k;
        break;
      }
    }
  }
  const int k = st.k;
  const double e = st.e;
  double a1 = 0, a2 = 0, a3 = 0, a4 = 0, a5 = 0;
  double b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0;
  if (k == 1) {
    if (nu <= 2.22e15f) {
      a1 = std::pow(nu / 1.963e15f, 3);
    } else {
      // Joins the cubic rise at 2.22e15 Hz, where (2.22 / 1.963)^3 = 1.446.
      const double r = 2.22e15f / nu;
      a1 = 1.446f * (r * r);  // a square: r * r, not a power call
    }
  }
  if (k <= 2) b1 = 0.0282f;
  if (k <= 3) a2 = 0.444f / std::exp(0.78f / d);
  if (k <= 4) a3 = (st.s15 * 0.0628f) / std::exp(1.91f / d);
  if (k <= 6) b2 = (st.r11 * 2.32f) / std::exp(2.71f / d);
  if (k <= 7) b3 = 0.065f / std::exp(4.33f / d);
  // Past their edges a4 and b4 decay exponentially with falling photon energy instead of
  // vanishing.
  a4 = k <= 8 ? (d * 0.974f) / std::exp(5 / d) : (d * 0.493f) / std::exp((8.14f - e) / d);
  b4 = k <= 9 ? (d * 1.9f) / std::exp(5.24f / d) : (d * 0.962f) / std::exp((7.64f - e) / d);
  if (k <= 9) a5 = 0.069f / std::exp(5.7f / d);
  if (k <= 10) b5 = 0.09f / std::exp(5.9f / d);

  const double s1 = a1 + a2 + a3 + a4 + a5;
  const double s2 = b1 + b2 + b3 + b4 + b5;
  const double p = (a * s1) * 0.825f + (b * s2) * 0.725f;
  // The last factor corrects for stimulated emission, e / d being h nu / kT.
  return (2.815e29f / nu / nu) * ((1e26f / nu) * p) * (1 - std::exp(-(e / d)));
}

}  // namespace lte
