#include "continuum/h2_plus.h"

#include <cmath>

namespace lte {

double h2plop(H2plopState& st, double t, double nu) {
  if (nu != st.nur) {
    st.nur = nu;
    st.x = nu * 1e-15f;
    const double x = st.x;
    const double l = std::log(nu);
    st.es = ((((0.1224f - 0.01351f * x) * x - 0.423f) * x + 1.028f) * x - 2.409f) * x - 0.007342f;
    st.us = (((0.39207f - 0.0031672f * l) * l - 18.2496f) * l + 377.97f) * l - 3023.3f;
  }
  // 8.61734e-5 eV/K is Boltzmann's constant; 47992.746 K is h/k per 1e15 Hz.
  return std::exp(st.us - st.es / (8.61734e-5f * t)) * (1 - std::exp(-(st.x * 47992.746f) / t));
}

}  // namespace lte
