#include "continuum/continuum_nodes.h"

#include <algorithm>
#include <cmath>

namespace lte {

ContinuumNodes::Weights ContinuumNodes::weights(double x) const {
  const int n = static_cast<int>(lambda.size());
  if (n < 2) return {0, 0.0};
  auto it = std::upper_bound(lambda.begin(), lambda.end(), x);
  int j = static_cast<int>(it - lambda.begin()) - 1;
  j = std::clamp(j, 0, n - 2);
  const double w = (x - lambda[static_cast<std::size_t>(j)]) /
                   (lambda[static_cast<std::size_t>(j + 1)] - lambda[static_cast<std::size_t>(j)]);
  return {j, std::clamp(w, 0.0, 1.0)};
}

namespace {

struct Node {
  double lambda;
  std::vector<double> values;
};

// Whether the middle of [a, b] is within the tolerance of the line from a to b
// at every depth.
bool linear_enough(const Node& a, const Node& b, const Node& mid, double tolerance) {
  for (std::size_t d = 0; d < mid.values.size(); ++d) {
    const double line = 0.5 * (a.values[d] + b.values[d]);
    if (!(std::fabs(line - mid.values[d]) <= tolerance * std::fabs(mid.values[d]))) return false;
  }
  return true;
}

}  // namespace

ContinuumNodes continuum_nodes(double lo, double hi, int depths,
                               const std::function<void(double, double*)>& opacity,
                               const NodeRules& rules) {
  auto node_at = [&](double x) {
    Node nd{x, std::vector<double>(static_cast<std::size_t>(depths))};
    opacity(x, nd.values.data());
    return nd;
  };
  const int first = std::max(1, static_cast<int>(std::ceil((hi - lo) / rules.spacing)));
  std::vector<Node> done;
  // Intervals still to be checked, as a stack whose top is the leftmost, so
  // that accepted nodes come out in increasing order.
  std::vector<std::pair<Node, Node>> todo;
  std::vector<Node> starts;
  for (int k = 0; k <= first; ++k)
    starts.push_back(node_at(k == first ? hi : lo + (hi - lo) * k / first));
  for (int k = first; k >= 1; --k)
    todo.emplace_back(starts[static_cast<std::size_t>(k - 1)], starts[static_cast<std::size_t>(k)]);
  if (hi <= lo) todo.clear();
  done.push_back(starts.front());
  while (!todo.empty()) {
    auto [a, b] = std::move(todo.back());
    todo.pop_back();
    const double width = b.lambda - a.lambda;
    Node mid = node_at(0.5 * (a.lambda + b.lambda));
    if (width <= rules.min_spacing || linear_enough(a, b, mid, rules.tolerance)) {
      done.push_back(std::move(mid));  // computed anyway: a node for free
      done.push_back(std::move(b));
      continue;
    }
    todo.emplace_back(mid, std::move(b));
    todo.emplace_back(std::move(a), std::move(mid));
  }
  ContinuumNodes out;
  out.depths = depths;
  for (const Node& nd : done) {
    out.lambda.push_back(nd.lambda);
    out.opacity.insert(out.opacity.end(), nd.values.begin(), nd.values.end());
  }
  return out;
}

}  // namespace lte
