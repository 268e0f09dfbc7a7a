// A small reader of what the equation-of-state tests need from a MARCS
// ".mod" model: the 92 header abundances, and per depth T, P_e, P_g, the mass
// density and the partial pressures of H I, H-, H2 and H2+. Not the program's
// model reader: it trusts the layout of the two bundled files.
#pragma once

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace lte::testing {

struct MarcsDepth {
  double t = 0, pe = 0, pg = 0;                                           // K, dyn cm^-2
  double rho = 0;                                                         // g cm^-3
  double log_p_h1 = 0, log_p_hminus = 0, log_p_h2 = 0, log_p_h2plus = 0;  // log10 dyn cm^-2
};

struct MarcsModel {
  std::vector<double> log_eps;  // Z = 1..92, -99 = absent
  std::vector<MarcsDepth> depths;
};

inline MarcsModel read_marcs_test_model(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  auto find = [&](const std::string& key) {
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].find(key) != std::string::npos) return i;
    throw std::runtime_error(path + ": no line with \"" + key + "\"");
  };

  MarcsModel m;
  {
    std::size_t i = find("Logarithmic chemical number abundances") + 1;
    while (m.log_eps.size() < 92) {
      std::istringstream row(lines.at(i++));
      for (double v; row >> v;) m.log_eps.push_back(v);
    }
  }
  const std::size_t n = std::stoul(lines.at(find("Number of depth points")));
  m.depths.resize(n);
  const std::size_t structure = find("Model structure") + 2;
  const std::size_t second = structure + n + 1;  // "k lgTauR KappaRoss Density ..." rows
  const std::size_t pressures = find("Assorted logarithmic partial pressures") + 2;
  for (std::size_t d = 0; d < n; ++d) {
    MarcsDepth& x = m.depths[d];
    double k, tau_r, tau5, depth, prad, pturb, kappa, mu;
    std::istringstream a(lines.at(structure + d));
    a >> k >> tau_r >> tau5 >> depth >> x.t >> x.pe >> x.pg >> prad >> pturb;
    std::istringstream b(lines.at(second + d));
    b >> k >> tau_r >> kappa >> x.rho >> mu;
    std::istringstream c(lines.at(pressures + d));
    double log_pg;
    c >> k >> log_pg >> x.log_p_h1 >> x.log_p_hminus >> x.log_p_h2 >> x.log_p_h2plus;
    if (!a || !b || !c)
      throw std::runtime_error(path + ": cannot read depth " + std::to_string(d + 1));
  }
  return m;
}

}  // namespace lte::testing
