#include "continuum/continuum_full.h"

#include <cmath>

#include "continuum/hminus_bound_free.h"
#include "continuum/hminus_free_free.h"
#include "continuum/hydrogenic_metals.h"
#include "core/codata.h"

namespace lte {

using namespace codata;

namespace {

// The Rayleigh series in 1 / lambda^2 hold only longward of Lyman alpha.
double rayleigh_wavelength(double lambda) { return lambda < 1215.7 ? 1215.7 : lambda; }

}  // namespace

double rayleigh_h1(double lambda) {
  const double q = 1.0 / (rayleigh_wavelength(lambda) * rayleigh_wavelength(lambda));
  return q * q * (5.799e-13 + q * (1.422e-6 + q * 2.784));
}

double rayleigh_h2(double lambda) {
  const double q = 1.0 / (rayleigh_wavelength(lambda) * rayleigh_wavelength(lambda));
  return q * q * (8.14e-13 + q * (1.28e-6 + q * 1.61));
}

ContinuumSources continuum_sources_full(ContinuumFullState& st, const ContinuumInput& in,
                                        double nu) {
  const double t = in.t;
  const double lambda = kSpeedOfLight / nu * 1e8;  // vacuum [A]
  const double stimulated = -std::expm1(-kPlanck * nu / (kBoltzmann * t));
  const double pe = in.n_e * kBoltzmann * t;  // [dyn cm^-2]
  if (nu != st.nu) {
    st.nu = nu;
    st.hminus_sigma = hminus_bf_cross_section(nu);
  }
  // The classic sources. abhyd weights level m by m^2 exp(-E_m / kT) and the
  // free-free term by the Saha ratio of protons and electrons to n = 1: per
  // ground-state atom, whatever the partition function (the classic run
  // multiplies it by the sum of levels 1-5, the same to 1e-4 in photospheres).
  // h2plop is per ground-state atom and proton, avcar in 1e-26 cm^2 per
  // atom, and avmet linear in its two populations (the classic run gives
  // them per H atom and multiplies back).
  const double theta = 5040.0 / t;
  ContinuumSources s{};
  s.hminus_bf = st.hminus_sigma * stimulated * in.n_hminus;
  s.hminus_ff = hminus_ff_john(lambda * 1e-4, t) * pe * in.n_h1_ground;
  s.hydrogen = abhyd(st.hydrogen, t, nu) * in.n_h1_ground;
  s.h2_plus = h2plop(st.h2_plus, t, nu) * in.n_h1_ground * in.n_hplus;
  s.carbon = avcar(theta, nu) * 1e-26 * in.n_c1;
  s.metals = avmet(st.metals, theta, nu, in.n_al1, in.n_na1) * 1e-26;
  s.metal_levels = hydrogenic_levels_bf(t, nu) * stimulated * in.n_ion_cores * in.n_e;
  s.ion_ff = hydrogenic_free_free(t, nu) * stimulated * in.n_ions_z2 * in.n_e;
  s.rayleigh_h1 = rayleigh_h1(lambda) * in.n_h1_ground;
  s.rayleigh_h2 = rayleigh_h2(lambda) * in.n_h2;
  s.thomson = kThomson * in.n_e;
  return s;
}

ContinuumOpacity continuous_opacity_full(ContinuumFullState& st, const ContinuumInput& in,
                                         double nu) {
  const ContinuumSources s = continuum_sources_full(st, in, nu);
  return {s.absorption(), s.scattering()};
}

}  // namespace lte
