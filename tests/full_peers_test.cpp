// The full physics setting against two established codes on the same staged
// solar inputs (tests/data/peers/PROVENANCE.md): the normalised spectrum
// point by point and the window's equivalent width.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "run/full_run.h"
#include "test_support.h"

namespace lte {
namespace {

using testing::source_path;

// Flux over continuum by wavelength (hundredths of an Angstrom).
std::map<long, double> peer(const std::string& name) {
  std::ifstream in(source_path("tests/data/peers/" + name));
  std::map<long, double> out;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream row(line);
    double w = 0, f = 0;
    row >> w >> f;
    out[std::lround(w * 100)] = f;
  }
  return out;
}

struct Agreement {
  double rms = 0, worst = 0;
};

Agreement agreement(const FullRunResult& r, const std::map<long, double>& p) {
  Agreement a;
  int n = 0;
  for (std::size_t i = 0; i < r.wavelength.size(); ++i) {
    const auto it = p.find(std::lround(r.wavelength[i] * 100));
    if (it == p.end()) continue;
    const double d = r.normalised[i] - it->second;
    a.rms += d * d;
    a.worst = std::max(a.worst, std::fabs(d));
    ++n;
  }
  EXPECT_EQ(n, 1001);
  a.rms = std::sqrt(a.rms / n);
  return a;
}

// Equivalent width as the peers' is measured: the sum of 1 - F/Fc times
// the 0.01 A step [mA].
double equivalent_width(const std::map<long, double>& p) {
  double s = 0;
  for (const auto& [w, f] : p) s += 1 - f;
  return s * 10;
}

TEST(FullPeers, StagedSolarInputsAgreeWithBothCodes) {
  FullRunRequest request;
  request.model_path = source_path("tests/data/marcs/sun.mod");
  request.lines_path = source_path("tests/data/peers/vald_6705-6715.lst");
  request.composition.table_path = source_path("tests/data/peers/abundances_staged.txt");
  const FullRunResult r = run_full(request);
  ASSERT_EQ(r.wavelength.size(), 1001u);
  const std::map<long, double> first = peer("ts19_sun_vald_6705-6715.txt");
  const std::map<long, double> second = peer("moog_sun_vald_6705-6715.txt");
  const Agreement with_first = agreement(r, first);
  const Agreement with_second = agreement(r, second);
  // The two codes differ from each other by an rms of 0.09 % and at most
  // 0.47 % of the continuum: the program is to be as close to each as they
  // are to each other (measured: 0.029 % and 0.074 %, at most 0.15 % and
  // 0.41 %).
  EXPECT_LT(with_first.rms, 0.0009);
  EXPECT_LT(with_second.rms, 0.0009);
  EXPECT_LT(with_first.worst, 0.003);
  EXPECT_LT(with_second.worst, 0.005);
  // The equivalent width between the two codes' (272.1 and 275.1 mA), each
  // widened by 0.5 %: 270.7-276.5 mA (measured 275.2).
  std::map<long, double> mine;
  for (std::size_t i = 0; i < r.wavelength.size(); ++i)
    mine[std::lround(r.wavelength[i] * 100)] = r.normalised[i];
  const double w = equivalent_width(mine);
  EXPECT_GT(w, 0.995 * equivalent_width(second));
  EXPECT_LT(w, 1.005 * equivalent_width(first));
}

}  // namespace
}  // namespace lte
