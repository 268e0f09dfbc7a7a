// Runs one synthesis through the installed library: the bundled solar model
// with one iron line in a 1 A window; prints the deepest point of the
// normalised spectrum.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "run/synthesis_api.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::ifstream in(argv[1]);
  std::stringstream model;
  model << in.rdbuf();
  lte::SynthesisInputs inputs;
  for (int z = 1; z <= 82; ++z) {
    char rec[16];
    std::snprintf(rec, sizeof rec, "%3d%7.2f\n", z, 0.0);
    inputs.abundance_offsets += rec;
  }
  inputs.model = model.str();
  inputs.line_list =
      "consumer\n   6705.00   6706.00\n       0.0\n         1\n"
      "    26.00  6705.500   4.607  -1.392   8.12  -5.21  -7.54\n";
  const lte::SynthesisResult r = lte::synthesize(inputs);
  const double depth = *std::min_element(r.normalised.begin(), r.normalised.end());
  std::printf("%zu points, minimum %.3f per cent\n", r.wavelength.size(), depth);
  return r.wavelength.size() == 101 && depth < 99.9 && depth > 50 ? 0 : 1;
}
