// A flow network whose arcs carry integer capacities: the graph store works with any label type,
// not only the text labels of graph files.
//
// Builds the network, queries it, walks it, and then raises one capacity: the new graph has the
// new capacity while the older one, still in use, keeps the old.
#include <cassert>
#include <iostream>
#include <optional>
#include <utility>

#include "graph/graph.hpp"

namespace {

using capacity = long;
using network = Graph::graph<capacity>;

// The sum of the capacities of all arcs.
capacity total(const network& g) {
  return Graph::e_fold(
      g, [](capacity sum, Graph::node_id, Graph::node_id, capacity c) { return sum + c; },
      capacity{0});
}

void print_arcs(const network& g) {
  Graph::e_iter(g, [](Graph::node_id from, Graph::node_id to, capacity c) {
    std::cout << "  " << from << " -> " << to << "  capacity " << c << '\n';
  });
}

}  // namespace

int main() {
  // Source 0, sink 3. Nodes are added one by one; each call returns a new graph.
  network net = Graph::empty_graph<capacity>();
  for (Graph::node_id id = 0; id <= 3; ++id) net = Graph::new_node(std::move(net), id);
  net = Graph::new_arc(std::move(net), 0, 1, 16);
  net = Graph::new_arc(std::move(net), 0, 2, 13);
  net = Graph::new_arc(std::move(net), 1, 2, 10);
  net = Graph::new_arc(std::move(net), 1, 3, 12);
  net = Graph::new_arc(std::move(net), 2, 3, 14);

  // Queries.
  assert(Graph::node_exists(net, 3));
  assert(!Graph::node_exists(net, 4));
  assert(Graph::find_arc(net, 0, 1) == 16);
  assert(!Graph::find_arc(net, 3, 0));  // no arc back from the sink
  std::cout << "arcs leaving the source, latest first:";
  for (const auto& arc : Graph::out_arcs(net, 0)) {
    std::cout << ' ' << arc.destination << " (" << arc.label << ')';
  }
  std::cout << '\n';

  // Traversals: nodes in ascending order, arcs in the store's order (the node changed most
  // recently first, and within a node the arc set most recently first).
  std::cout << "nodes:";
  Graph::n_iter_sorted(net, [](Graph::node_id id) { std::cout << ' ' << id; });
  std::cout << "\narcs:\n";
  print_arcs(net);
  std::cout << "total capacity: " << total(net) << '\n';

  // Raising a capacity gives a new graph; the old one is unchanged and still usable.
  const network wider = Graph::new_arc(net, 0, 2, 20);
  assert(Graph::find_arc(wider, 0, 2) == 20);
  assert(Graph::find_arc(net, 0, 2) == 13);
  assert(total(wider) == total(net) + 7);
  std::cout << "after raising 0 -> 2 to 20:\n";
  print_arcs(wider);
  std::cout << "total capacity: " << total(wider) << " (the older graph still has " << total(net)
            << ")\n";

  // A source that is not a node is an error; the graph stays as it was.
  try {
    (void)Graph::new_arc(net, 7, 0, 1);
  } catch (const Graph::Graph_error& e) {
    std::cout << "error: " << e.what() << '\n';
  }
  assert(total(net) == 65);
}
