// Maximum flows and minimum cuts of capacity networks held as Graph values.
//
// A network is a Graph::graph whose arc labels are capacities: integers (any signed or unsigned
// integer type) or, through a function capacity_of(label) -> std::int64_t, any label type. Its
// nodes are the graph's entries and the destinations of its arcs, also those without an entry
// of their own; the source and the sink must be entries. Capacities are 0 .. max_capacity; the
// value and every excess are exact (see network.hpp).
//
// max_flow compiles the network once into the dense form of network.hpp (node identifiers
// numbered in ascending order, arcs in the order of Graph::e_iter) and solves it there.
//
// A network that changes between solves is a sequence of versions; graph_solver
// (flow/graph_solver.hpp) keeps what it compiled and the last flow, and solves each version from
// the one before, finding the arcs whose capacities changed by comparing the two versions
// (Graph::diff, which skips what they share):
//
//   Flow::graph_solver<std::int64_t> solver;           // graph_solver<L>(capacity_of, options)
//   Flow::result first = solver.max_flow(g, s, t);      // as Flow::max_flow(g, s, t)
//   g = Graph::new_arc(std::move(g), 3, 7, 40);
//   Flow::result second = solver.max_flow(g, s, t);     // the same result, from first's flow
//
// Nodes or arcs added or removed compile the network again (the cost of max_flow).
//
// Failures are Flow_error, checked in this order:
//   "Source 9 is not a node of the network."
//   "Sink 9 is not a node of the network."
//   "Node 3 is both the source and the sink."
//   "Arc 3 -> 7 has capacity -2; capacities must be 0 or more."
//   "Arc 3 -> 7 has capacity 4611686018427387904; capacities must be at most 4611686018427387903."
// the arcs in the order of Graph::e_iter, the first bad one raised; and for networks beyond the
// 32-bit indices, "The network has N arcs; at most 2147483647 are supported." (nodes alike,
// 4294967294). Whatever capacity_of raises passes through.
//
// check returns "" or one of these sentences, for the first violation found, in this order:
//   "The result has 8 arcs; the network has 9."
//   "Arc 5 of the result is 2 -> 4; the network's arc 5 is 2 -> 3."
//   "Arc 2 -> 3 of the result has capacity 4; the network says 5."
//   "Arc 2 -> 3 carries flow -1; flows must be 0 or more."
//   "Arc 2 -> 3 carries flow 6, above its capacity 5."
//   "Node 4 receives 10 and sends 9: flow is not conserved."
//   "The value is 23; the net outflow of the source is 22."
//   "The source side does not contain the source 0."
//   "The source side contains the sink 5."
//   "The source side is not in ascending order at node 4."
//   "The source side contains 12, which is not a node of the network."
//   "The cut lists 3 arcs; 4 arcs leave the source side."
//   "Cut arc 2 is 1 -> 3; the arc leaving the source side there is 1 -> 4."
//   "Cut arc 2, 1 -> 3, has flow 4 and capacity 6; the arc has flow 4 and capacity 5."
//   "The cut has capacity 24; the value is 23."
// (network.hpp lists the dense check's sentences).
#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "flow/detail/messages.hpp"
#include "flow/network.hpp"
#include "graph/graph.hpp"

namespace Flow {

using Graph::node_id;

// One arc of the network with its flow.
struct arc_flow {
  node_id source;
  node_id destination;
  std::int64_t flow;
  std::int64_t capacity;
};

// A maximum flow and its two extreme minimum cuts: the smallest source side (the nodes reachable
// from the source in the final residual network) and the largest (every node but those that
// reach the sink there). With options.flows false (the value and the cut only) arcs is
// empty, and each cut arc carries its capacity as its flow, as it does in every maximum flow;
// check() needs the flows, so it refuses such a result ("The result has 0 arcs; ...").
struct result {
  amount value = 0;
  std::vector<arc_flow> arcs;        // every arc of the network, in Graph::e_iter order (or none)
  std::vector<node_id> source_side;  // ascending: the nodes reachable from the source in the final
                                     // residual network (arc ends without an entry included)
  std::vector<arc_flow> cut;         // the arcs from the source side to the rest, ascending by
                                     // (source, destination); their capacities add up to value
  std::vector<node_id> sink_side;    // ascending: the nodes that reach the sink in the final
                                     // residual network; the other nodes are the largest source
                                     // side of a minimum cut
  std::vector<arc_flow> sink_cut;    // the arcs from the other nodes into the sink side,
                                     // ascending as cut; their capacities add up to value too
  std::size_t nodes = 0;             // entries and arc ends without an entry
  algorithm method = algorithm::push_relabel;
  counters work;

  // The flow on the arc from source to destination (the first such arc), or nullopt when there
  // is none. O(m): a linear scan.
  [[nodiscard]] std::optional<std::int64_t> flow(node_id source, node_id destination) const;
  // True when the node is on the source side. O(log n).
  [[nodiscard]] bool on_source_side(node_id id) const;
  // True when the node is on the sink side (reaches the sink). O(log n).
  [[nodiscard]] bool on_sink_side(node_id id) const;
};

namespace detail {

// Node identifiers -> dense indices: an offset when the identifiers are consecutive, else an
// open-addressing table (linear probing, at most half full).
class node_index {
 public:
  static constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();

  // ids ascending, no repeats.
  explicit node_index(std::span<const node_id> ids);

  [[nodiscard]] std::uint32_t find(node_id id) const noexcept {
    if (dense_) {
      const auto offset = static_cast<std::uint64_t>(id) - static_cast<std::uint64_t>(first_);
      return offset < count_ ? static_cast<std::uint32_t>(offset) : none;
    }
    for (std::size_t i = home(id);; i = (i + 1) & mask_) {
      const slot& s = slots_[i];
      if (s.index == none || s.id == id) return s.index;
    }
  }

 private:
  struct slot {
    node_id id = 0;
    std::uint32_t index = none;
  };
  [[nodiscard]] std::size_t home(node_id id) const noexcept {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(id) * 0x9E3779B97F4A7C15ull) >>
                                    shift_);
  }

  bool dense_ = true;
  node_id first_ = 0;
  std::uint64_t count_ = 0;
  std::vector<slot> slots_;
  std::size_t mask_ = 0;
  unsigned shift_ = 63;
};

// A network gathered from a graph: the dense form plus the identifier of every index.
struct gathered {
  std::vector<node_id> ids;     // entries ascending, then arc ends without an entry ascending
  std::uint32_t entries = 0;    // the number of entries
  std::vector<input_arc> arcs;  // in e_iter order
  std::uint32_t source = 0;
  std::uint32_t sink = 0;
};

// Numbers the arc ends without an entry (arcs' heads hold none there, in order of ends[]) and
// sets those heads.
void number_undeclared(gathered& g, std::vector<std::pair<node_id, std::uint32_t>>& ends);

// The result for the gathered network from its solution.
[[nodiscard]] result make_result(const gathered& g, solution&& s);

// The same from the parts of a gathered network, the arcs of the result in another order: its
// k-th arc is arcs[order[k]] (with order empty, arcs[k]).
[[nodiscard]] result make_result(std::span<const node_id> ids, std::uint32_t entries,
                                 std::span<const input_arc> arcs, solution&& s,
                                 std::span<const std::uint32_t> order);

// The capacity c of the arc from source to destination, checked: raises Flow_error unless
// 0 <= c <= max_capacity.
template <std::integral C>
[[nodiscard]] std::int64_t checked_capacity(node_id source, node_id destination, const C& c) {
  if constexpr (std::is_signed_v<C>) {
    if (c < 0) negative_capacity(source, destination, std::to_string(c));
  }
  if (static_cast<std::make_unsigned_t<C>>(c) > static_cast<std::uint64_t>(max_capacity)) {
    large_capacity(source, destination, std::to_string(c));
  }
  return static_cast<std::int64_t>(c);
}

// The number of arcs of the network. O(n).
template <class L>
[[nodiscard]] std::size_t arc_count(const Graph::graph<L>& network) {
  std::size_t arcs = 0;
  Graph::n_iter(network, [&](node_id id) { arcs += Graph::out_arcs(network, id).size(); });
  return arcs;
}

// The network in dense form; capacity(source, destination, label) gives each arc's capacity,
// checked.
template <class L, class F>
[[nodiscard]] gathered gather(const Graph::graph<L>& network, node_id source, node_id sink,
                              F&& capacity) {
  gathered g;
  Graph::n_iter_sorted(network, [&](node_id id) { g.ids.push_back(id); });
  if (g.ids.size() > std::numeric_limits<std::uint32_t>::max() - 1) too_many_nodes(g.ids.size());
  g.entries = static_cast<std::uint32_t>(g.ids.size());
  const node_index index(g.ids);
  g.source = index.find(source);
  if (g.source == node_index::none) missing_terminal("Source", source);
  g.sink = index.find(sink);
  if (g.sink == node_index::none) missing_terminal("Sink", sink);
  if (source == sink) same_terminals(source);

  const std::size_t arcs = arc_count(network);
  if (arcs > std::numeric_limits<std::int32_t>::max()) too_many_arcs(arcs);
  g.arcs.reserve(static_cast<std::size_t>(arcs));
  std::vector<std::pair<node_id, std::uint32_t>> undeclared;  // (identifier, arc position)
  node_id last = 0;
  std::uint32_t tail = node_index::none;
  Graph::e_iter(network, [&](node_id s, node_id d, const L& label) {
    if (tail == node_index::none || s != last) {
      last = s;
      tail = index.find(s);
    }
    const std::int64_t c = capacity(s, d, label);
    const std::uint32_t head = index.find(d);
    if (head == node_index::none) {
      undeclared.emplace_back(d, static_cast<std::uint32_t>(g.arcs.size()));
    }
    g.arcs.push_back(input_arc{tail, head, c});
  });
  if (!undeclared.empty()) number_undeclared(g, undeclared);
  return g;
}

[[noreturn]] void foreign_result();

template <class N, class L, class Label>
[[nodiscard]] Graph::graph<L> replay(const Graph::graph<N>& network, const result& r,
                                     Label&& label_of) {
  std::vector<std::pair<node_id, std::size_t>> nodes;  // (id, number of arcs), n_iter order
  Graph::n_iter(network,
                [&](node_id id) { nodes.emplace_back(id, Graph::out_arcs(network, id).size()); });
  std::size_t total = 0;
  for (const auto& n : nodes) total += n.second;
  if (total != r.arcs.size()) foreign_result();
  // The arcs of node k are r.arcs[start_k, start_k + count_k), nodes front to back. Replaying
  // the nodes from the back, each followed by its arcs from the back, rebuilds the same order.
  Graph::builder<L> b;
  std::size_t end = total;
  for (std::size_t k = nodes.size(); k-- > 0;) {
    const node_id id = nodes[k].first;
    const std::size_t start = end - nodes[k].second;
    b.new_node(id);
    for (std::size_t i = end; i-- > start;) {
      const arc_flow& a = r.arcs[i];
      if (a.source != id) foreign_result();
      b.new_arc(id, a.destination, label_of(a));
    }
    end = start;
  }
  return std::move(b).build();
}

// What check does without the graph, once r.arcs are known to be the network's arcs: ids
// are all nodes of the network, ascending.
[[nodiscard]] std::string check_flows(std::span<const node_id> ids, node_id source, node_id sink,
                                      const result& r);

[[nodiscard]] std::string arc_count_differs(std::size_t in_result, std::size_t in_network);
[[nodiscard]] std::string arc_differs(std::size_t position, const arc_flow& in_result,
                                      node_id source, node_id destination);
[[nodiscard]] std::string capacity_differs(const arc_flow& in_result, amount in_network);

template <class L, class F>
[[nodiscard]] std::string check_graph(const Graph::graph<L>& network, node_id source, node_id sink,
                                      const result& r, F& capacity_of) {
  const std::size_t arcs = arc_count(network);
  if (arcs != r.arcs.size()) return arc_count_differs(r.arcs.size(), arcs);
  std::string problem;
  std::size_t i = 0;
  std::vector<node_id> ends;  // arc ends without an entry
  Graph::e_iter(network, [&](node_id s, node_id d, const L& label) {
    if (!problem.empty()) return;
    const arc_flow& a = r.arcs[i];
    if (a.source != s || a.destination != d) {
      problem = arc_differs(i, a, s, d);
    } else if (const auto c = static_cast<amount>(capacity_of(label)); c != a.capacity) {
      problem = capacity_differs(a, c);
    } else if (!Graph::node_exists(network, d)) {
      ends.push_back(d);
    }
    ++i;
  });
  if (!problem.empty()) return problem;
  std::vector<node_id> ids;
  Graph::n_iter_sorted(network, [&](node_id id) { ids.push_back(id); });
  std::sort(ends.begin(), ends.end());
  ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
  std::vector<node_id> all(ids.size() + ends.size());
  std::merge(ids.begin(), ids.end(), ends.begin(), ends.end(), all.begin());
  return check_flows(all, source, sink, r);
}

}  // namespace detail

// A maximum flow from source to sink through the network, with a minimum cut. Raises Flow_error
// as described at the top. The network is left unchanged (it is a value).
template <class L, class F>
requires std::invocable<F&, const L&>
[[nodiscard]] result max_flow(const Graph::graph<L>& network, node_id source, node_id sink,
                              F&& capacity_of, const options& o = {}) {
  detail::gathered g =
      detail::gather(network, source, sink, [&](node_id s, node_id d, const L& label) {
        const std::int64_t c = capacity_of(label);
        return detail::checked_capacity(s, d, c);
      });
  solution s = solve(static_cast<std::uint32_t>(g.ids.size()), g.arcs, g.source, g.sink, o);
  return detail::make_result(g, std::move(s));
}

template <std::integral C>
[[nodiscard]] result max_flow(const Graph::graph<C>& network, node_id source, node_id sink,
                              const options& o = {}) {
  detail::gathered g = detail::gather(network, source, sink, detail::checked_capacity<C>);
  solution s = solve(static_cast<std::uint32_t>(g.ids.size()), g.arcs, g.source, g.sink, o);
  return detail::make_result(g, std::move(s));
}

// The flow as a graph with exactly the network's node and arc order, labelled (flow, capacity).
// Raises Flow_error "The result does not belong to this network." when r's arcs are not the
// network's.
template <class C>
[[nodiscard]] Graph::graph<std::pair<std::int64_t, std::int64_t>> flow_graph(
    const Graph::graph<C>& network, const result& r) {
  return detail::replay<C, std::pair<std::int64_t, std::int64_t>>(
      network, r, [](const arc_flow& a) {
        return std::pair{a.flow, a.capacity};
      });
}

// The same with text labels "FLOW/CAPACITY" ("3/5", "0/4"), for any label type L constructible
// from std::string_view.
template <class L, class N>
[[nodiscard]] Graph::graph<L> flow_labels(const Graph::graph<N>& network, const result& r) {
  return detail::replay<N, L>(network, r, [](const arc_flow& a) {
    const std::string text = std::to_string(a.flow) + '/' + std::to_string(a.capacity);
    return L(std::string_view(text));
  });
}

// The certificate check of r against the network, recomputed from the network alone (see the
// top for the sentences it returns): "" when r is a maximum flow with a minimum cut.
template <class L, class F>
requires std::invocable<F&, const L&>
[[nodiscard]] std::string check(const Graph::graph<L>& network, node_id source, node_id sink,
                                const result& r, F&& capacity_of) {
  return detail::check_graph(network, source, sink, r, capacity_of);
}

template <std::integral C>
[[nodiscard]] std::string check(const Graph::graph<C>& network, node_id source, node_id sink,
                                const result& r) {
  auto capacity_of = [](const C& c) { return c; };
  return detail::check_graph(network, source, sink, r, capacity_of);
}

}  // namespace Flow
