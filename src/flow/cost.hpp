// Minimum-cost flows: the cheapest flow that meets the nodes' supplies and demands within the
// arcs' bounds, and the cheapest of the maximum flows from a source to a sink.
//
// The dense layer. Nodes are 0 .. supply.size()-1, each with a supply (positive: it sends that
// much more than it receives; negative: a demand); arcs (tail, head, lower, capacity, cost) carry
// between lower and capacity units at cost per unit. Parallel arcs and loops are allowed and
// kept apart. The answer is a status: optimal, with the flow on every arc in input order, the
// total cost and node potentials; or infeasible, with a certificate: a set of nodes S whose net
// demand (minus the sum of their supplies) exceeds what can enter it, the capacities of the arcs
// into S minus the lower bounds of the arcs out of S. An infeasible network is an answer, not a
// failure.
//
// Potentials are the duals of the conservation constraints: with the reduced cost of an arc
// u -> v being cost - potential[u] + potential[v], every arc below its capacity has a reduced
// cost of 0 or more and every arc above its lower bound one of 0 or less (complementary
// slackness), which proves the flow optimal. check() verifies exactly that, from the network
// alone.
//
// Exactness. Capacities and lower bounds are 0 .. max_capacity (2^62 - 1), costs min_cost ..
// max_cost (-2^62 .. 2^62 - 1), supplies -max_capacity .. max_capacity, and all sums exact: the
// total cost and the potentials are `amount` (128 bits). So that every partial sum of flow times
// cost fits, the capacities times the absolute costs may add up to at most 2^127 - 1. The
// solvers work in 64 bits when the network's magnitudes allow it (the usual case) and in 128 bits
// otherwise, with the same results.
//
// Failures are Flow_error, whose messages are whole sentences, checked in this order (the first
// one raised):
//   "The network has 4294967295 nodes; at most 4294967294 are supported."
//   "The network has 4294967296 arcs; at most 2147483647 are supported."
//   "Node 3 has supply 4611686018427387904; supplies must be at most 4611686018427387903 in
//    absolute value."
//   "The supplies add up to 5; they must add up to 0."
// then each arc in input order:
//   "Arc 4 (3 -> 12) has an end that is not a node of the network (nodes 0 to 9)."
//   "Arc 3 -> 7 has capacity -2; capacities must be 0 or more."
//   "Arc 3 -> 7 has capacity 4611686018427387904; capacities must be at most 4611686018427387903."
//   "Arc 3 -> 7 has lower bound -1; lower bounds must be 0 or more."
//   "Arc 3 -> 7 has lower bound 5, above its capacity 4."
//   "Arc 3 -> 7 has cost 4611686018427387904; costs must be -4611686018427387904 to
//    4611686018427387903."
// and last
//   "The capacities times the absolute costs of the arcs add up to more than
//    170141183460469231731687303715884105727; the total cost could not be kept exactly."
// The minimum-cost maximum flow checks the source and the sink as solve() in network.hpp does
// ("Source 12 is not a node of the network (nodes 0 to 9).", "Node 3 is both the source and the
// sink.") after the number of nodes, and raises "Arc 3 -> 7 has lower bound 2; a maximum flow
// takes no lower bounds." for lower bounds other than 0.
//
// The Graph layer (at the bottom) reads each arc's capacity and cost from its label through a
// function; for the graph text format, labels CAPACITY@COST ("12@3"; "12" alone costs 0). Graph
// values carry no supplies, so it answers the minimum-cost maximum flow from a source to a sink.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "flow/flow.hpp"
#include "flow/network.hpp"

namespace Flow {

// The cost range of an arc.
inline constexpr std::int64_t max_cost = (std::int64_t{1} << 62) - 1;
inline constexpr std::int64_t min_cost = -(std::int64_t{1} << 62);

// The solvers; all give optimal flows of the same total cost (the flows may differ).
//   network_simplex   primal network simplex on a strongly feasible spanning tree with an
//                     artificial root (Cunningham's rule for the leaving arc, so it never
//                     cycles), block search for the entering arc (the most negative reduced
//                     cost in the first block of about sqrt(m) arcs that has one), the tree kept
//                     as parents, preorder threads and subtree sizes.
//   cost_scaling      Goldberg's cost scaling: epsilon-optimal flows for epsilon divided by 8
//                     per phase, each phase by push-relabel on admissible arcs, with global
//                     price updates (a bucket-based shortest path search from the nodes with a
//                     deficit) and push look-ahead.
//   successive_shortest_paths  Dijkstra's shortest paths on reduced costs from the nodes with
//                     excess to those with a deficit, one augmentation each: simple and slow, a
//                     reference.
//   automatic         the default: cost_scaling for networks of at least 2^21 arcs with at
//                     most 16 arcs per node, for networks of at least 2^18 arcs whose supplies
//                     (after the lower bounds) sit on at most 16 nodes, and for networks of at
//                     least 2^16 arcs with a supply or a demand on a quarter of the nodes or
//                     more; else network_simplex. Measured on bench/cost's families: the network
//                     simplex's time grows faster with the size than cost scaling's, and it is
//                     slower on one source and one sink far apart (the grid on torus) and on
//                     assignment-like networks; on dense networks it is several times faster.
enum class cost_algorithm { network_simplex, cost_scaling, successive_shortest_paths, automatic };

// Every algorithm that solves, in the order above.
inline constexpr cost_algorithm all_cost_algorithms[] = {cost_algorithm::network_simplex,
                                                         cost_algorithm::cost_scaling,
                                                         cost_algorithm::successive_shortest_paths};

// "network-simplex", "cost-scaling", "successive-shortest-paths", "automatic".
[[nodiscard]] std::string_view name(cost_algorithm method) noexcept;
// The algorithm of that name (automatic included), or nullopt.
[[nodiscard]] std::optional<cost_algorithm> cost_algorithm_named(std::string_view text) noexcept;
// "automatic, network-simplex, cost-scaling, successive-shortest-paths".
[[nodiscard]] std::string cost_algorithm_names();

struct cost_options {
  cost_algorithm method = cost_algorithm::automatic;
};

// One arc of a dense network with costs.
struct cost_arc {
  std::uint32_t tail;
  std::uint32_t head;
  std::int64_t lower;
  std::int64_t capacity;
  std::int64_t cost;
};

enum class cost_status { optimal, infeasible };

struct cost_solution {
  cost_status status = cost_status::optimal;
  amount cost = 0;                      // optimal: the total cost
  amount value = 0;                     // minimum-cost maximum flows: the value; else 0
  std::vector<std::int64_t> flow;       // optimal: per input arc, in input order
  std::vector<amount> potential;        // optimal: per node (see the top)
  std::vector<std::uint8_t> deficient;  // infeasible: per node, 1 in the certificate's set
  cost_algorithm method = cost_algorithm::network_simplex;  // the one that ran, never automatic
  counters work;  // network_simplex "pivots"; cost_scaling "phases", "pushes", "relabels",
                  // "global_updates"; successive_shortest_paths "paths"
};

// A minimum-cost flow for the supplies (one per node) and the arcs. Raises Flow_error as
// described at the top. O(n + m) memory besides the solution.
[[nodiscard]] cost_solution min_cost_flow(std::span<const std::int64_t> supply,
                                          std::span<const cost_arc> arcs, const cost_options& = {});

// A maximum flow from source to sink of minimum cost among all maximum flows (the arcs' lower
// bounds must be 0). solution.value is the flow's value; potentials certify the cost among flows
// of that value. Two solves: the value by the maximum-flow solvers (network.hpp, automatic), then
// the cheapest flow of that value.
[[nodiscard]] cost_solution min_cost_max_flow(std::uint32_t nodes, std::span<const cost_arc> arcs,
                                              std::uint32_t source, std::uint32_t sink,
                                              const cost_options& = {});

// The certificate check, from the network alone. Optimal: the right number of flows and
// potentials, every flow within its bounds, conservation with the supplies, the cost equal to
// the flows' cost, and complementary slackness. Infeasible: the set's net demand above the
// capacity into it. "" when all hold, else one sentence naming the first violation, in this
// order:
//   "Arc 4 (2 -> 9) has an end that is not a node."
//   "The certificate has 2 entries; the network has 3 nodes."
//   "The certificate's nodes have a net demand of 5, and 6 can enter them: it proves nothing."
// for an infeasible solution, else
//   "The solution has 5 flows; the network has 6 arcs."
//   "The solution has 2 potentials; the network has 3 nodes."
//   "Node 2 has potential P, beyond the range of potentials."  (beyond 2^125 in absolute value,
//                                                               so that reduced costs are exact)
//   "Arc 4 (2 -> 1) carries flow 1, below its lower bound 2."
//   "Arc 2 (1 -> 1) carries flow 10, above its capacity 9."
//   "Node 1 has a net outflow of 3; its supply is 2."
//   "The cost is 5; the flows cost 6."
//   "Arc 3 (1 -> 2) has reduced cost -2 and carries less than its capacity: the flow is not
//    optimal for the potentials."
//   "Arc 3 (1 -> 2) has reduced cost 2 and carries more than its lower bound: the flow is not
//    optimal for the potentials."
[[nodiscard]] std::string check(std::span<const std::int64_t> supply,
                                std::span<const cost_arc> arcs, const cost_solution& s);

// The check of a minimum-cost maximum flow, in the same order: "The source or the sink is not a
// node." first, then the ends of the arcs; "The solution says infeasible; a maximum flow always
// exists." for an infeasible solution; then as check() but for conservation at every node other
// than the source and the sink ("Node 1 has a net outflow of 3: flow is not conserved."), then
// "The value is 3; the net outflow of the source is 4." and "The sink 4 can be reached from the
// source in the residual network: the flow is not maximum." before the cost.
[[nodiscard]] std::string check_max_flow(std::uint32_t nodes, std::span<const cost_arc> arcs,
                                         std::uint32_t source, std::uint32_t sink,
                                         const cost_solution& s);

// --- The Graph layer ---------------------------------------------------------------------------

// The capacity and the cost per unit of one arc.
struct priced {
  std::int64_t capacity;
  std::int64_t cost;
};

// The text form of a label: "CAPACITY@COST" or "CAPACITY" (cost 0), each an integer of the
// graph text format's integer syntax (optional sign, digits, underscores dropped); nullopt for
// any other text or numbers beyond 64 bits. The ranges are checked by the solver.
[[nodiscard]] std::optional<priced> priced_label(std::string_view text);

// One arc of the network with its flow.
struct cost_arc_flow {
  node_id source;
  node_id destination;
  std::int64_t flow;
  std::int64_t capacity;
  std::int64_t cost;
};

struct cost_result {
  amount value = 0;
  amount cost = 0;
  std::vector<cost_arc_flow> arcs;  // every arc of the network, in Graph::e_iter order
  std::vector<std::pair<node_id, amount>> potentials;  // every node, ascending
  cost_algorithm method = cost_algorithm::network_simplex;
  counters work;
};

namespace detail {
[[nodiscard]] cost_result make_cost_result(const gathered& g, std::span<const cost_arc> arcs,
                                           cost_solution&& s);
[[noreturn]] void bad_cost(node_id source, node_id destination, std::int64_t cost);
[[nodiscard]] std::string check_cost_result(std::span<const node_id> ids, node_id source,
                                            node_id sink, const cost_result& r);
}  // namespace detail

// The minimum-cost maximum flow from source to sink; price_of(label) gives an arc's capacity and
// cost (a `priced`). Raises Flow_error as max_flow does (flow.hpp), and for costs as at the top.
template <class L, class F>
requires std::invocable<F&, const L&>
[[nodiscard]] cost_result min_cost_max_flow(const Graph::graph<L>& network, node_id source,
                                            node_id sink, F&& price_of,
                                            const cost_options& o = {}) {
  std::vector<std::int64_t> costs;
  detail::gathered g =
      detail::gather(network, source, sink, [&](node_id s, node_id d, const L& label) {
        const priced p = price_of(label);
        const std::int64_t c = detail::checked_capacity(s, d, p.capacity);
        if (p.cost < min_cost || p.cost > max_cost) detail::bad_cost(s, d, p.cost);
        costs.push_back(p.cost);
        return c;
      });
  std::vector<cost_arc> arcs(g.arcs.size());
  for (std::size_t k = 0; k < arcs.size(); ++k) {
    arcs[k] = cost_arc{g.arcs[k].tail, g.arcs[k].head, 0, g.arcs[k].capacity, costs[k]};
  }
  cost_solution s =
      min_cost_max_flow(static_cast<std::uint32_t>(g.ids.size()), arcs, g.source, g.sink, o);
  return detail::make_cost_result(g, arcs, std::move(s));
}

// The check of r against the network, recomputed from the network alone: "" when r is a
// minimum-cost maximum flow. First that r is the network's ("The result has 8 arcs; the network
// has 9.", "Arc 5 of the result is 2 -> 4; the network's arc 5 is 2 -> 3.", "Arc 2 -> 3 of the
// result has capacity 4 and cost 1; the network says 5 and 1.", "The result has potentials for 3
// nodes; the network has 4.", "Potential 2 of the result is for node 7; the network's node 2 is
// 5."), then the dense check_max_flow's sentences with arcs named by their ends ("Arc 2 -> 3
// carries flow 6, above its capacity 5.").
template <class L, class F>
requires std::invocable<F&, const L&>
[[nodiscard]] std::string check(const Graph::graph<L>& network, node_id source, node_id sink,
                                const cost_result& r, F&& price_of) {
  const std::size_t arcs = detail::arc_count(network);
  if (arcs != r.arcs.size()) return detail::arc_count_differs(r.arcs.size(), arcs);
  std::string problem;
  std::size_t i = 0;
  std::vector<node_id> ends;
  Graph::e_iter(network, [&](node_id s, node_id d, const L& label) {
    if (!problem.empty()) return;
    const cost_arc_flow& a = r.arcs[i];
    const priced p = price_of(label);
    if (a.source != s || a.destination != d) {
      problem = detail::arc_differs(i, arc_flow{a.source, a.destination, a.flow, a.capacity}, s, d);
    } else if (p.capacity != a.capacity || p.cost != a.cost) {
      problem = "Arc " + std::to_string(s) + " -> " + std::to_string(d) +
                " of the result has capacity " + std::to_string(a.capacity) + " and cost " +
                std::to_string(a.cost) + "; the network says " + std::to_string(p.capacity) +
                " and " + std::to_string(p.cost) + ".";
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
  return detail::check_cost_result(all, source, sink, r);
}

}  // namespace Flow
