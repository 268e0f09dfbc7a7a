#include "continuum/continuous_opacity.h"

#include <cmath>

namespace lte {

double opcnt(const ModelState& s, ContinuumState& cs, int d, double lambda, int flag) {
  const double t = s.model.temp(d);
  const double theta = 5040 / t;
  const double nu = 2.997925e18f / lambda;  // Hz, lambda in Angstrom
  const Popul& p = s.popul;
  const double nh = p.hpop(1, d) + p.hpop(2, d) + p.hpop(3, d) + p.hpop(4, d) + p.hpop(5, d);
  const double rho = s.opac.rho(d);

  // Absorption: H-, neutral carbon, metals (these three in units of 1e-26),
  // neutral hydrogen, then H2+ as a two-body term.
  const double t1 = abnegh(cs.hminus, t, nu) * nh * s.model.pe(d);
  const double t2 = avcar(theta, nu) * p.cpop(d) + t1;
  const double t3 = (avmet(cs.metals, theta, nu, p.alpop(d), p.napop(d)) * nh + t2) * 1e-26f;
  const double t4 = abhyd(cs.hyd, t, nu) * nh + t3;
  const double kabs = (h2plop(cs.h2plus, t, nu) * p.hpop(1, d) * p.hplus(d) + t4) / rho;
  if (flag == 0) return kabs;

  // Rayleigh formulas are not used below Lyman alpha.
  const double l = lambda < 1215.7f ? static_cast<double>(1215.7f) : lambda;
  const double q = l * l;
  const double q4 = std::pow(q, 4);
  const double sigh = ((5.799e-13f * q + 1.422e-6f) * q + 2.784f) / q4;  // per H atom, cm^2
  const double sigh2 = ((8.14e-13f * q + 1.28e-6f) * q + 1.61f) / q4;    // per H2, cm^2
  const double thomson = s.model.ne(d) * 6.655e-25f / rho;
  return ((sigh * nh) / rho + kabs) + p.h2pop(d) * sigh2 + thomson;
}

WindowContinuum window_continuum(const ModelState& s, ContinuumState& cs, int d) {
  const double wmed = (s.nnn2.wend + s.nnn2.wstart) / 2;
  const double opcon = opcnt(s, cs, d, wmed, 1);
  const double op500 = opcnt(s, cs, d, 5000.0, 1);
  return {op500, opcon / op500};
}

}  // namespace lte
