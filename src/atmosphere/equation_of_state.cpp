#include "atmosphere/equation_of_state.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace lte {

namespace {

constexpr double kXk = 1.38054e-16f;  // Boltzmann constant, erg/K
constexpr int kNlh = 5;               // hydrogen levels stored

// log10(2 U+/U0) of each group, a constant per group.
constexpr float kPrlog[kNelem] = {0.0f,   0.6f,  0.1f,   0.62f, -0.05f, 0.0f,   0.6f,
                                  -0.48f, 0.12f, -0.05f, 0.0f,  0.6f,   -0.07f, 0.38f};

// Hydrogen, helium and potassium are fixed; the rest come from the element
// table (atomic numbers of groups 3..14, 0 for the fixed ones).
constexpr int kGroupZ[kNelem] = {0, 0, 6, 7, 8, 11, 12, 13, 14, 16, 0, 20, 24, 26};
// The same atomic numbers ascending, without the fixed groups.
constexpr auto kTableElements = [] {
  std::array<int, kNelem - 3> z{};
  std::size_t n = 0;
  for (int g : kGroupZ) {
    if (g != 0) z[n++] = g;
  }
  std::sort(z.begin(), z.end());
  return z;
}();

void fill_groups(const ModelState& s, EosState& eos) {
  for (int j = 1; j <= kNelem; ++j) {
    const int z = kGroupZ[j - 1];
    if (z == 0) continue;
    eos.alfa(j) = s.elem2.abund(z);
    eos.chi0(j) = s.elem2.chi1(z);
    eos.as(j) = s.elem2.amass(z);
  }
  eos.alfa(1) = 1.0f;
  eos.chi0(1) = 13.595f;
  eos.as(1) = 1.008f;
  eos.alfa(2) = 0.15f;
  eos.chi0(2) = 24.581f;
  eos.as(2) = 4.003f;
  eos.alfa(11) = 5e-08f;
  eos.chi0(11) = 4.339f;
  eos.as(11) = 39.098f;
}

struct Solution {
  EosFractions fr;
  double qa[kNelem + 1];  // ionised/neutral ratio of group j
  double sb[kNlh + 1];    // level populations relative to protons
  double xmu, hnum, hpnum, yhnum, etot;
};

Solution solve(const ModelState& s, EosState& eos, int d) {
  if (eos.yn <= 0) {
    eos.yn = 10;
    fill_groups(s, eos);
  }
  Solution r{};
  const double t = s.model.temp(d);
  const double pe = s.model.pe(d);
  const double theta = 5040 / t;
  const double z = 2.5f * std::log10(t);

  // Metals: electrons q per hydrogen nucleus and mean mass xmu.
  double q = 0;
  double xmu = eos.as(1);
  for (int j = 2; j <= kNelem; ++j) {
    xmu = xmu + eos.alfa(j) * eos.as(j);
    r.qa[j] = std::pow(10.0, kPrlog[j - 1] + z - theta * eos.chi0(j) - 0.4772f) / pe;
    q = q + r.qa[j] * eos.alfa(j) / (r.qa[j] + 1);
  }
  xmu = xmu / eos.as(1);

  // Equilibrium constants of H-, H2 and H2+.
  const double qhm = std::pow(10.0, z - 0.747f * theta + 0.1249f);
  const double qh2 = std::pow(10.0, 12.533505f + theta * (-4.925164f + 0.056191273f * theta -
                                                          0.003268766f * (theta * theta)));
  const double qh2p = std::pow(10.0, 11.206998f + theta * (-2.7942767f - 0.0791968f * theta +
                                                           0.024790743f * (theta * theta)));

  // Neutral hydrogen over 16 bound levels, relative to protons.
  double etot = pe / (kXk * t);
  const double term = etot * 4.1416e-16f / (t * std::sqrt(t));
  double uhyd = 0;
  for (int n = 1; n <= 16; ++n) {
    const int n2 = n * n;
    const double sbn = term * n2 * std::exp(157896 / (t * n2));
    if (n <= kNlh) r.sb[n] = sbn;
    uhyd = uhyd + sbn;
  }

  // Ratios to neutral atomic hydrogen: protons, H-, and the molecular terms.
  const double g2 = 1 / uhyd;
  const double g3 = pe / qhm;
  const double g4 = pe / qh2p;
  const double g5 = pe / qh2;

  // Fractions per hydrogen nucleus: nuclei and charge conservation with the
  // molecular equilibria give a quadratic in the neutral fraction f1.
  const double aa = 1 + g2 + g3;
  const double e = g2 * g4 / g5;
  const double bb = 2 * (1 + e);
  const double c1 = g5 * (bb * bb) + aa * (g2 - g3) * bb - e * (aa * aa);
  const double c2 = 2 * aa * e - (g2 - g3) * bb + aa * bb * q;
  const double c3 = -(e + q * bb);
  const double f1 = (std::sqrt(c2 * c2 - 4 * c1 * c3) - c2) / (2 * c1);
  const double f5 = (1 - f1 * aa) / bb;
  const double f4 = e * f5;
  const double f3 = g3 * f1;
  const double f2 = g2 * f1;
  const double fze = f2 - f3 + f4 + q;

  const double r1 = f1 / fze;
  const double y = 1 + g2 + g3 + 2 * g5 * r1 + 2 * g2 * g4 * r1;
  r.hnum = r1 * pe / (kXk * t);
  r.hpnum = g2 * r.hnum;
  r.yhnum = y * r.hnum;
  r.etot = fze * r.yhnum;
  r.xmu = xmu;
  r.fr = {f1, f2, f3, f4, f5, fze, y};
  return r;
}

double neutral_part(double x, double qa) { return x - x * qa / (qa + 1); }

}  // namespace

void state(ModelState& s, EosState& eos, int d, double& hnuc) {
  const Solution r = solve(s, eos, d);
  const double t = s.model.temp(d);
  const double pe = s.model.pe(d);

  s.popul.hplus(d) = r.hpnum;
  hnuc = r.yhnum;
  for (int n = 1; n <= kNlh; ++n) s.popul.hpop(n, d) = r.hpnum * r.sb[n];

  s.popul.cpop(d) = neutral_part(eos.alfa(3) * r.yhnum, r.qa[3]);
  s.popul.napop(d) = neutral_part(eos.alfa(6) * r.yhnum, r.qa[6]) / r.hnum;
  s.popul.alpop(d) = neutral_part(eos.alfa(8) * r.yhnum, r.qa[8]) / r.hnum;

  s.model.ne(d) = r.etot;

  const double yy = r.xmu * 1.67333e-24f;  // grams per hydrogen nucleus
  s.opac.rho(d) = yy / (r.fr.fze * (kXk * t / pe));
  s.popul.h2pop(d) = r.fr.f5 / yy;
}

EosFractions state_fractions(const ModelState& s, EosState& eos, int d) {
  return solve(s, eos, d).fr;
}

std::span<const int> eos_table_elements() { return kTableElements; }

}  // namespace lte
