// The continuous opacity of every depth along a wavelength window, computed
// exactly at nodes and interpolated linearly in wavelength between them. The
// nodes start a few Angstrom apart and are halved wherever the interpolation
// at an interval's middle misses the exact value by more than a tolerance
// at any depth, so that edges (the Balmer jump, metal edges) get nodes close
// on either side of them while the smooth stretches keep few.
#pragma once

#include <functional>
#include <vector>

namespace lte {

struct ContinuumNodes {
  int depths = 0;
  std::vector<double> lambda;   // nodes [A], increasing
  std::vector<double> opacity;  // node n, depth d at n * depths + d [cm^-1]

  // Interpolation weights of wavelength x: node j and fraction w, so that the
  // opacity of depth d is (1 - w) opacity(j, d) + w opacity(j + 1, d).
  struct Weights {
    int j;
    double w;
  };
  Weights weights(double x) const;
  double at(int node, int d) const { return opacity[static_cast<std::size_t>(node * depths + d)]; }
  double interpolate(const Weights& wt, int d) const {
    return (1.0 - wt.w) * at(wt.j, d) + wt.w * at(wt.j + 1, d);
  }
};

struct NodeRules {
  double spacing = 2.0;       // first spacing [A]
  double tolerance = 1e-5;    // relative, at every depth
  double min_spacing = 1e-3;  // intervals are not halved below this [A]
};

// Nodes over [lo, hi] for opacity(lambda, out): out[d] = opacity of depth d
// at lambda [cm^-1], for d = 0 .. depths - 1.
ContinuumNodes continuum_nodes(double lo, double hi, int depths,
                               const std::function<void(double, double*)>& opacity,
                               const NodeRules& rules = {});

}  // namespace lte
