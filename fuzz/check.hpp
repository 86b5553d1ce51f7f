// Shared by the fuzz targets: a check that stops the run with a message, and the complete
// observable content of a graph (of the store or of the test model), for comparing the two.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "graph/graph.hpp"

namespace Fuzz {

// Stops the run (libFuzzer keeps the input) when a property does not hold.
inline void expect(bool holds, std::string_view property, std::string_view detail = {}) {
  if (holds) return;
  const std::string report =
      "property violated: " + std::string(property) + "\n" + std::string(detail) + "\n";
  std::fwrite(report.data(), 1, report.size(), stderr);
  std::abort();
}

using arc_triple = std::tuple<Graph::node_id, Graph::node_id, std::string>;

// What the traversals of a graph show: the nodes front to back and in ascending order, the arcs
// in traversal order, and the same sequences again through the folds.
struct Snapshot {
  std::vector<Graph::node_id> nodes, sorted_nodes, folded_nodes;
  std::vector<arc_triple> arcs, folded_arcs;
  bool operator==(const Snapshot&) const = default;
};

// G is a graph of either kind, labelled with byte strings (std::string or Gfile::text); the
// traversals are found by argument-dependent lookup in the graph's own namespace.
template <class G>
Snapshot snapshot(const G& g) {
  Snapshot s;
  n_iter(g, [&](Graph::node_id id) { s.nodes.push_back(id); });
  n_iter_sorted(g, [&](Graph::node_id id) { s.sorted_nodes.push_back(id); });
  s.folded_nodes = n_fold(
      g,
      [](std::vector<Graph::node_id> acc, Graph::node_id id) {
        acc.push_back(id);
        return acc;
      },
      std::vector<Graph::node_id>{});
  e_iter(g, [&](Graph::node_id src, Graph::node_id dst, const auto& label) {
    s.arcs.emplace_back(src, dst, std::string(label));
  });
  s.folded_arcs = e_fold(
      g,
      [](std::vector<arc_triple> acc, Graph::node_id src, Graph::node_id dst, const auto& label) {
        acc.emplace_back(src, dst, std::string(label));
        return acc;
      },
      std::vector<arc_triple>{});
  return s;
}

}  // namespace Fuzz
