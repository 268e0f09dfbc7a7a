#include "lines/line_opacity.h"

#include <cmath>

#include "atmosphere/partition.h"
#include "core/numeric.h"
#include "lines/voigt.h"

namespace lte {

namespace {
constexpr double kHck = 1.4387862e8f;  // h c / k, Angstrom K
}

SpeciesAtDepth species_at_depth(const ModelState& s, int d, int z) {
  const double t = s.model.temp(d);
  const double pe = s.model.pe(d);
  const double u1 = part(t, z, 1);
  const double u2 = part(t, z, 2);
  const double u3 = part(t, z, 3);
  const double u12 = std::log10(2 * u2 / u1);
  const double u23 = std::log10(2 * u3 / u2);

  const double vturb = s.model.vturb(d);
  SpeciesAtDepth out;
  out.vel = std::sqrt(0.01651225f * t / s.elem2.amass(z) + vturb * vturb);  // km/s

  // Saha ratios II/I and III/II, and the fraction in each stage.
  const double p9 = 2.5f * std::log10(t) - 0.4772f;
  const double ph1 = std::pow(10.0, p9 + u12 - 5040 * s.elem2.chi1(z) / t) / pe;
  const double ph2 = std::pow(10.0, p9 + u23 - 5040 * s.elem2.chi2(z) / t) / pe;
  const double frac = 1 / (ph1 * (ph2 + 1) + 1);
  const double fracs[3] = {frac, frac * ph1, frac * ph1 * ph2};
  const double us[3] = {u1, u2, u3};
  for (int ion = 0; ion < 3; ++ion) {
    // Absorbers per gram of the stage, up to the Boltzmann factor of the
    // line's lower level, in the order the product is written.
    out.absorbers[ion] = fracs[ion] * s.elem2.abund(z) * s.popul.hnuc(d);
    out.u[ion] = us[ion];
  }
  out.vdw_temperature = std::pow(0.0001f * t, 0.3f);
  return out;
}

namespace {

// Stage code of line k: 0 neutral, 1 singly ionised, ... The two decimals
// are read as fraction x 100 + 0.01, where the line filter reads
// (fraction + 0.001) x 100: both margins lift a stage held just below its
// hundredth (0.00999...) to it, and the two agree on every code of two
// decimals, as the list's f9.2 field writes it (tests/input_files_test.cpp).
int stage_code(const ModelState& s, int k) {
  const double elcode = s.lin1.elcode(k);
  const int z = trunc_int(elcode);
  return trunc_int((elcode - z) * 100 + 0.01f);
}

}  // namespace

LineConstants line_constants(const ModelState& s, int k) {
  const int ion = stage_code(s, k);
  LineConstants out{s.lin1.gstark(k), s.lin1.gvdw(k)};
  // Effective charge seen by the optical electron, squared; held as a double
  // so that the product with the ionisation energy of hydrogen (13.595 eV)
  // is formed in double precision, not in the precision of the literal.
  const double zeff = (ion + 1) * (ion + 1);
  const double epup = s.lin1.elow(k) + 0.000123985f / (s.lin1.wline(k) * 1e-8f);  // upper level, eV
  const double zksi = zeff * 13.595f / epup;
  if (s.lin1.gstark(k) == 1.0) out.c44 = std::pow(zksi, 2.5f) * 1e-8f;
  if (s.lin1.gvdw(k) == 1.0) out.c66 = std::pow(zksi, 0.8f) * 6.5e-9f;
  return out;
}

LineSetup line_setup(const ModelState& s, int d, int k) {
  const double elcode = s.lin1.elcode(k);
  const int z = trunc_int(elcode);
  return line_setup(s, species_at_depth(s, d, z), line_constants(s, k), d, k);
}

LineSetup line_setup(const ModelState& s, const SpeciesAtDepth& sp, const LineConstants& lc, int d,
                     int k) {
  const double t = s.model.temp(d);
  const double lambda = s.lin1.wline(k);
  const int ion = stage_code(s, k);
  const double vel = sp.vel;

  // Absorbers per gram in the lower level, over the stage's partition
  // function. Any other stage code takes the first stage's fraction and the
  // third stage's partition function, as the balance over three stages is
  // written.
  const double elow = s.lin1.elow(k);
  const int fraction_stage = ion == 1 ? 1 : ion == 2 ? 2 : 0;
  const int partition_stage = ion == 0 ? 0 : ion == 1 ? 1 : 2;
  const double xno = sp.absorbers[fraction_stage] * std::exp(-11604.5f * elow / t) /
                     (s.opac.rho(d) * sp.u[partition_stage]);

  double gamma;  // damping constant, s^-1
  if (s.lin2.idamp(k) == 1) {
    gamma = 10 * s.lin1.grad(k);
  } else {
    const double g4 = lc.c44 * s.model.ne(d);
    // Hydrogen nuclei that are not ionised perturb by van der Waals forces.
    const double g6 = sp.vdw_temperature * 2 * lc.c66 * (s.popul.hnuc(d) - s.popul.hplus(d));
    gamma = s.lin1.grad(k) + g4 + g6;
  }

  const double dnud = vel * 1e13f / lambda;  // Doppler width, Hz
  LineSetup out;
  out.dopplr = vel * lambda / 299792.5f;  // Doppler width, Angstrom
  out.aa = gamma / (12.5664f * dnud);
  out.xk = (1 - std::exp(-kHck / (lambda * t))) * (0.01479733f * s.lin1.gf(k) * xno / dnud);
  return out;
}

double opline(const ModelState& s, OplineState& st, int d, int k, double dlam, double& dopplr) {
  if (d != st.idold || k != st.noold) {
    const LineSetup setup = line_setup(s, d, k);
    st.aa = setup.aa;
    st.xk = setup.xk;
    dopplr = setup.dopplr;
  }
  const double v = dlam / dopplr;
  const double result = st.xk * voigt(st.aa, v);
  st.idold = d;
  st.noold = k;
  return result;
}

}  // namespace lte
