#include "transfer/flux_quadrature.h"

#include <cmath>

#include "transfer/interpolation.h"

namespace lte {

const float kQuadTau[kNtau] = {-1.6986517f, -1.1085987f, -0.8859529f, -0.6642571f, -0.5242399f,
                               -0.353331f,  -0.2393295f, -0.0933218f, 0.0046034f,  0.1319414f,
                               0.2195632f,  0.336687f,   0.4193746f,  0.5331228f,  0.6271834f,
                               0.7922465f,  0.9314575f,  1.0481578f};
const float kQuadCoef[kNtau] = {
    0.044085f,    0.03962354f,   0.04843553f,   0.0431718f,    0.05563409f,   0.047445673f,
    0.0532227f,   0.04267868f,   0.039544534f,  0.029418955f,  0.022992747f,  0.01534136f,
    0.009563723f, 0.0053585605f, 0.0027514764f, 0.0007004444f, 2.668572E-05f, 4.494923E-06f};

void planck_at_window_middle(const ModelState& s, Flux2State& st) {
  if (st.iq != 1) return;
  const int nd = s.nnn1.ndepth;
  // The Planck function of the window middle stands for the whole window.
  st.wvv = (s.nnn2.wstart + s.nnn2.wend) / 2;
  st.fr = 2.997925E18f / st.wvv;
  st.fr10 = st.fr * 1.0E-10f;
  st.bnu = DepthVec(nd);
  for (int d = 1; d <= nd; ++d) {
    const double x = st.fr * 4.79943E-11f / s.model.temp(d);  // h nu / kT
    const double ex = std::exp(x) - 1;
    st.bnu(d) = 1.47452E-17f * std::pow(st.fr10, 3) / ex;
  }
  st.iq = -1;
}

double flux2(const ModelState& s, Flux2State& st, RunLog& log, const double* logtau) {
  planck_at_window_middle(s, st);
  return flux2_quadrature(s, st, log, logtau);
}

double flux2_quadrature(const ModelState& s, const Flux2State& st, RunLog& log,
                        const double* logtau) {
  const int nd = s.nnn1.ndepth;
  // In a scale that never falls, the point where interpolation starts never
  // moves back as the nodes rise: one sweep finds it for every node, where
  // hokan searches from the top each time (same point, same value).
  bool ordered = true;
  for (int d = 1; d < nd; ++d) ordered = ordered && logtau[d] >= logtau[d - 1];
  int j = 1;
  double fout = 0;
  for (int k = 1; k <= kNtau; ++k) {
    const double node = kQuadTau[k - 1];
    double flx;
    if (logtau[0] > node) {
      flx = st.bnu(1);
    } else if (node > logtau[nd - 1]) {
      flx = st.bnu(nd);
    } else if (ordered) {
      // hokan's search with logtau[0] <= node: the first point at or above it.
      while (!(node - logtau[j - 1] <= 0)) ++j;
      flx = node == logtau[j - 1] ? st.bnu(j) : hokan_at(nd, logtau, st.bnu.data(), 2, node, j);
    } else {
      flx = hokan(log, nd, logtau, st.bnu.data(), 2, node);
    }
    fout = fout + kQuadCoef[k - 1] * flx;
  }
  return fout;
}

}  // namespace lte
