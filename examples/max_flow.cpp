// A maximum flow and a minimum cut, computed by the Flow module on a network built in code.
//
// Water flows from a reservoir through pipes of given capacities (litres per second) to a town.
// How much can reach the town, which pipes carry how much, and which pipes limit it?
#include <cassert>
#include <cstdint>
#include <exception>
#include <iostream>
#include <utility>

#include "flow/flow.hpp"
#include "graph/graph.hpp"

namespace {

using pipes = Graph::graph<std::int64_t>;

constexpr Graph::node_id reservoir = 0;
constexpr Graph::node_id town = 5;

}  // namespace

int main() try {
  pipes net;
  for (Graph::node_id id = 0; id <= 5; ++id) net = Graph::new_node(std::move(net), id);
  const struct {
    Graph::node_id from, to;
    std::int64_t capacity;
  } laid[] = {{0, 1, 10}, {0, 2, 8}, {1, 2, 5}, {1, 3, 5}, {2, 4, 10},
              {3, 5, 7},  {4, 3, 8}, {4, 5, 6}, {3, 1, 2}};
  for (const auto& p : laid) net = Graph::new_arc(std::move(net), p.from, p.to, p.capacity);

  // Every algorithm finds the same amount; push-relabel is the default.
  const Flow::result r = Flow::max_flow(net, reservoir, town);
  for (const Flow::algorithm a : Flow::all_algorithms) {
    assert(Flow::max_flow(net, reservoir, town, {a}).value == r.value);
  }

  // The result proves itself: a valid flow, and a cut of the same capacity.
  assert(Flow::check(net, reservoir, town, r).empty());
  std::cout << "maximum flow from the reservoir to the town: " << Flow::to_string(r.value)
            << " l/s\n";

  // The flow itself may differ from one algorithm to another; the cut does not: it is the set
  // of pipes out of the nodes the reservoir can still reach, and every one of them is full.
  std::cout << "the pipes that limit it (a minimum cut):\n";
  for (const Flow::arc_flow& a : r.cut) {
    assert(a.flow == a.capacity);
    std::cout << "  " << a.source << " -> " << a.destination << "  capacity " << a.capacity << '\n';
  }
  std::cout << "pipe 4 -> 5 carries " << *r.flow(4, 5) << " l/s\n";
  std::cout << "on the reservoir's side:";
  for (const Graph::node_id id : r.source_side) std::cout << ' ' << id;
  std::cout << '\n';

  // Widening a pipe of the cut raises the flow; the first network is unchanged.
  const pipes wider = Graph::new_arc(net, r.cut.front().source, r.cut.front().destination,
                                     r.cut.front().capacity + 3);
  std::cout << "with pipe " << r.cut.front().source << " -> " << r.cut.front().destination
            << " widened by 3: " << Flow::to_string(Flow::max_flow(wider, reservoir, town).value)
            << " l/s\n";

  // A town that is not on the map is an error.
  try {
    (void)Flow::max_flow(net, reservoir, 9);
  } catch (const Flow::Flow_error& e) {
    std::cout << "error: " << e.message() << '\n';
  }
} catch (const std::exception& e) {
  std::cerr << "unexpected: " << e.what() << '\n';
  return 1;
}
