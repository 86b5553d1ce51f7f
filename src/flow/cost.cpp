// Minimum-cost flows, the front: validation, the reduction every solver starts from (loops
// settled, lower bounds shifted out), the choice of 64-bit or 128-bit arithmetic, dispatch, the
// certificate of infeasibility, and the checks.
#include "flow/cost.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "flow/detail/cost.hpp"
#include "flow/detail/messages.hpp"

namespace Flow {

namespace {

// name() indexes this table with the enumerator's integer value, so the order must follow the
// declaration of cost_algorithm. A reordering on one side alone would mislabel methods without any
// compile error.
constexpr std::string_view names[] = {"network-simplex", "cost-scaling",
                                      "successive-shortest-paths", "automatic"};
// The order in which cost_algorithm_names() lists the methods; it does not depend on the
// enumerators' values. A method left out here could not be found by cost_algorithm_named().
constexpr cost_algorithm named[] = {cost_algorithm::automatic, cost_algorithm::network_simplex,
                                    cost_algorithm::cost_scaling,
                                    cost_algorithm::successive_shortest_paths};

constexpr amount one = 1;
__extension__ typedef unsigned __int128 unsigned_amount;  // NOLINT(modernize-use-using)
// All 128 bits set, shifted right once, gives 2^127 - 1. The shift is done in the unsigned type,
// where no sign bit takes part.
constexpr amount max_amount = static_cast<amount>(~static_cast<unsigned_amount>(0) >> 1);
// With two potentials of at most 2^125 in magnitude, their difference is at most 2^126, so the
// reduced costs in check_optimal(), which add a 64-bit cost, stay inside 128 bits.
constexpr amount potential_limit = one << 125;

// The case of no nodes is separate because nodes - 1 would wrap to 4294967295.
std::string range_of(std::uint32_t nodes) {
  if (nodes == 0) return "(it has no nodes)";
  return "(nodes 0 to " + std::to_string(nodes - 1) + ")";
}

std::string ends(const cost_arc& a) {
  return std::to_string(a.tail) + " -> " + std::to_string(a.head);
}

// One arc's ends, capacity, lower bound (0 only, when `no_lower`) and cost; then the sum of
// capacity times absolute cost, saturating at 2^127 - 1.
void validate_arcs(std::uint32_t nodes, std::span<const cost_arc> arcs, bool no_lower) {
  if (arcs.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    detail::too_many_arcs(arcs.size());
  }
  // The sum cannot wrap before it is tested. It is at most 2^127 - 1 after an arc that passed, and
  // one product of a 64-bit capacity and a 64-bit cost is at most 2^126, so the new sum stays
  // below 2^128.
  unsigned_amount product = 0;
  constexpr auto limit = static_cast<unsigned_amount>(max_amount);
  for (std::size_t k = 0; k < arcs.size(); ++k) {
    const cost_arc& a = arcs[k];
    if (a.tail >= nodes || a.head >= nodes) {
      throw Flow_error("Arc " + std::to_string(k) + " (" + ends(a) +
                       ") has an end that is not a node of the network " + range_of(nodes) + ".");
    }
    // The sign and range tests come before the product below, where a negative capacity cast to
    // the unsigned type would turn into a huge number.
    if (a.capacity < 0) detail::negative_capacity(a.tail, a.head, std::to_string(a.capacity));
    if (a.capacity > max_capacity) {
      detail::large_capacity(a.tail, a.head, std::to_string(a.capacity));
    }
    if (no_lower && a.lower != 0) {
      throw Flow_error("Arc " + ends(a) + " has lower bound " + std::to_string(a.lower) +
                       "; a maximum flow takes no lower bounds.");
    }
    if (a.lower < 0) {
      throw Flow_error("Arc " + ends(a) + " has lower bound " + std::to_string(a.lower) +
                       "; lower bounds must be 0 or more.");
    }
    if (a.lower > a.capacity) {
      throw Flow_error("Arc " + ends(a) + " has lower bound " + std::to_string(a.lower) +
                       ", above its capacity " + std::to_string(a.capacity) + ".");
    }
    if (a.cost < min_cost || a.cost > max_cost) detail::bad_cost(a.tail, a.head, a.cost);
    // Widened before the negation, since the smallest 64-bit integer has no positive counterpart
    // in 64 bits.
    const auto magnitude = static_cast<unsigned_amount>(a.cost < 0 ? -static_cast<amount>(a.cost)
                                                                   : static_cast<amount>(a.cost));
    // A flow lies between 0 and the capacity, so this sum bounds the absolute value of the total
    // cost and of its partial sums. That is why solve_reduced() can add up the cost without
    // testing for overflow.
    product += magnitude * static_cast<unsigned_amount>(a.capacity);
    if (product > limit) {
      throw Flow_error("The capacities times the absolute costs of the arcs add up to more than " +
                       to_string(max_amount) + "; the total cost could not be kept exactly.");
    }
  }
}

// The network every solver starts from: arcs that are not loops, capacities above the lower
// bounds, supplies adjusted for the lower bounds.
struct reduced {
  std::uint32_t nodes = 0;
  // Ascending, and shorter than the input when there are loops. run() uses it to put the solver's
  // flows back at the input positions.
  std::vector<std::uint32_t> arc_of;  // per reduced arc, the input arc
  std::vector<amount> supply;
  std::int64_t largest_cost = 0;
  amount total_supply = 0;    // the positive supplies added up
  amount total_capacity = 0;  // the reduced capacities added up
};

// Requires arcs that passed validate_arcs(), as it indexes the supplies by arc ends. A lower bound
// is treated as flow already sent: with supplies 3 and -3 and an arc 0 -> 1 of lower bound 2 and
// capacity 5, the supplies become 1 and -1 and the capacity left is 3. The supplies keep their
// sum, because what the tail loses the head gains.
reduced reduce(std::uint32_t nodes, std::span<const cost_arc> arcs, std::vector<amount> supply) {
  reduced r;
  r.nodes = nodes;
  r.supply = std::move(supply);
  for (std::size_t k = 0; k < arcs.size(); ++k) {
    const cost_arc& a = arcs[k];
    // Flow on a loop leaves and enters the same node, so it cannot affect conservation;
    // solve_reduced() settles it from the cost alone.
    if (a.tail == a.head) continue;
    r.arc_of.push_back(static_cast<std::uint32_t>(k));
    r.supply[a.tail] -= a.lower;
    r.supply[a.head] += a.lower;
    r.largest_cost = std::max(r.largest_cost, a.cost < 0 ? -a.cost : a.cost);
    r.total_capacity += a.capacity - a.lower;
  }
  // Added up only after the arcs are done, because a lower bound can change the size and even the
  // sign of a supply.
  for (const amount b : r.supply) {
    if (b > 0) r.total_supply += b;
  }
  return r;
}

// Whether a solver's intermediate values stay within 62 bits on this network: the network
// simplex's potentials are at most the artificial cost plus a path, about 2 n (C + 1), its
// reduced costs about 5 n (C + 1), its flows at most a capacity or, on the artificial arcs, the
// supplies (so capacities of any size, "unbounded" ones too, keep it in 64 bits); cost scaling
// multiplies the
// costs by n + 1 and moves prices by a few times n epsilon per phase, epsilon starting at the
// scaled largest cost, and its excesses are at most the capacities and supplies together.
bool narrow_enough(const reduced& r, cost_algorithm method) {
  // The products are formed in 128 bits, so the test itself does not overflow where 64 bits would.
  // For a million nodes and a largest cost of a million, network simplex gives about 8 * 10^12,
  // far below 2^61 (about 2.3 * 10^18), and can run in 64 bits. Cost scaling gives about 3.2 *
  // 10^19 and cannot.
  const amount n = static_cast<amount>(r.nodes) + 2;
  const amount c = static_cast<amount>(r.largest_cost) + 1;
  const amount limit = one << 61;
  switch (method) {
    case cost_algorithm::network_simplex:
      return r.total_supply < limit && 8 * n * c < limit;
    case cost_algorithm::cost_scaling:
      return r.total_supply + r.total_capacity < limit && 32 * n * n * c < limit;
    // Successive shortest paths has no bound worked out here, so it runs in 128 bits whatever the
    // network.
    default:
      return false;
  }
}

// Position i in the arrays is reduced arc i, not input arc i. The casts to T keep the values only
// because solve_reduced() picks the 64-bit type after narrow_enough() agreed. The supplies add up
// to 0, so the bound on the positive ones holds for the demands too.
template <class T>
detail::cost_problem<T> problem_of(const reduced& r, std::span<const cost_arc> arcs) {
  detail::cost_problem<T> p;
  p.nodes = r.nodes;
  const std::size_t m = r.arc_of.size();
  p.tail.resize(m);
  p.head.resize(m);
  p.cap.resize(m);
  p.cost.resize(m);
  for (std::size_t i = 0; i < m; ++i) {
    const cost_arc& a = arcs[r.arc_of[i]];
    p.tail[i] = a.tail;
    p.head[i] = a.head;
    p.cap[i] = static_cast<T>(a.capacity - a.lower);
    p.cost[i] = static_cast<T>(a.cost);
  }
  p.supply.resize(r.nodes);
  for (std::uint32_t u = 0; u < r.nodes; ++u) p.supply[u] = static_cast<T>(r.supply[u]);
  p.largest_cost = static_cast<T>(r.largest_cost);
  return p;
}

template <class T>
bool run(const reduced& r, std::span<const cost_arc> arcs, cost_algorithm method,
         cost_solution& s) {
  const detail::cost_problem<T> p = problem_of<T>(r, arcs);
  detail::cost_outcome<T> o;
  switch (method) {
    case cost_algorithm::network_simplex:
      o = detail::network_simplex(p, s.work);
      break;
    case cost_algorithm::cost_scaling:
      o = detail::cost_scaling(p, s.work);
      break;
    default:
      o = detail::successive_shortest_paths(p, s.work);
      break;
  }
  if (!o.feasible) return false;
  for (std::size_t i = 0; i < r.arc_of.size(); ++i) {
    const std::uint32_t k = r.arc_of[i];
    // Undoes the shift of reduce(): a reduced flow of 1 on an arc with lower bound 2 is a flow of
    // 3.
    s.flow[k] = arcs[k].lower + static_cast<std::int64_t>(o.flow[i]);
  }
  // Potentials need no such correction, because the reduction changes capacities and supplies but
  // not costs.
  s.potential.resize(r.nodes);
  for (std::uint32_t u = 0; u < r.nodes; ++u) s.potential[u] = static_cast<amount>(o.potential[u]);
  return true;
}

// The algorithm automatic stands for (see cost.hpp).
cost_algorithm choose(const reduced& r) {
  const std::size_t m = r.arc_of.size();
  const std::size_t n = r.nodes;
  // Counted on the reduced supplies, so lower bounds can add nodes to this count or remove them.
  std::size_t holding = 0;  // the nodes with a supply or a demand
  for (const amount b : r.supply) holding += b != 0 ? 1 : 0;
  // Cost scaling is chosen from 2097152 arcs if there are at most 16 per node, from 262144 if at
  // most 16 nodes hold a supply or demand, and from 65536 if at least a quarter of the nodes do.
  // With 100000 arcs, 10000 nodes and 3000 of them holding, 4 * 3000 >= 10000 selects cost
  // scaling; with 2000 holding, network simplex is taken.
  const bool large_and_sparse = m >= (std::size_t{1} << 21) && m <= 16 * n;
  const bool few_terminals = m >= (std::size_t{1} << 18) && holding <= 16;
  const bool spread_supplies = m >= (std::size_t{1} << 16) && 4 * holding >= n;
  return large_and_sparse || few_terminals || spread_supplies ? cost_algorithm::cost_scaling
                                                              : cost_algorithm::network_simplex;
}

// The certificate of an infeasible network: the nodes on the sink side of a minimum cut between
// a source feeding every node's (reduced) supply and a sink draining every demand. Supplies
// beyond max_capacity go in several arcs.
std::vector<std::uint8_t> certificate(std::span<const cost_arc> arcs, const reduced& r) {
  // The added source is node n and the added sink n + 1, so the network's own nodes keep their
  // indices.
  const std::uint32_t n = r.nodes;
  std::vector<input_arc> net;
  for (const std::uint32_t k : r.arc_of) {
    net.push_back(input_arc{arcs[k].tail, arcs[k].head, arcs[k].capacity - arcs[k].lower});
  }
  for (std::uint32_t u = 0; u < n; ++u) {
    // Takes off at most max_capacity per round until nothing is left. A supply of two and a half
    // times max_capacity becomes two full arcs and a half one; a demand is split the same way with
    // negative parts. A node with supply 0 gets no arc.
    for (amount b = r.supply[u]; b != 0;) {
      const amount part =
          std::clamp(b, -static_cast<amount>(max_capacity), static_cast<amount>(max_capacity));
      if (part > 0) {
        net.push_back(input_arc{n, u, static_cast<std::int64_t>(part)});
      } else {
        net.push_back(input_arc{u, n + 1, static_cast<std::int64_t>(-part)});
      }
      b -= part;
    }
  }
  // Only the sides of the cut are read below, so the flows are not asked for.
  options o;
  o.flows = false;
  const solution cut = solve(n + 2, net, n, n + 1, o);
  std::vector<std::uint8_t> deficient(n);
  // Take supplies 5 and -5 and one arc 0 -> 1 of capacity 3. The minimum cut is that arc, node 0
  // is on the source side and node 1 is marked. check_infeasible() then finds a demand of 5
  // against 3 that can enter.
  for (std::uint32_t u = 0; u < n; ++u) deficient[u] = cut.source_side[u] != 0 ? 0 : 1;
  return deficient;
}

cost_solution solve_reduced(std::span<const cost_arc> arcs, const reduced& r,
                            const cost_options& o) {
  cost_solution s;
  // Resolved before anything else, so that the result names the method that ran, and
  // narrow_enough() and run() are not given automatic.
  s.method = o.method == cost_algorithm::automatic ? choose(r) : o.method;
  s.flow.assign(arcs.size(), 0);
  for (std::size_t k = 0; k < arcs.size(); ++k) {
    const cost_arc& a = arcs[k];
    // A loop costs its flow times its cost whatever the rest does: filling it pays when the cost
    // is negative, and otherwise the least allowed flow is best. check_optimal() agrees, since the
    // potentials of a loop cancel and its reduced cost is its cost.
    if (a.tail == a.head) s.flow[k] = a.cost < 0 ? a.capacity : a.lower;
  }
  const bool feasible = narrow_enough(r, s.method) ? run<std::int64_t>(r, arcs, s.method, s)
                                                   : run<amount>(r, arcs, s.method, s);
  if (!feasible) {
    s.status = cost_status::infeasible;
    // Clears the loop flows set above as well, so an infeasible solution carries a certificate and
    // no partial flow.
    s.flow.clear();
    s.potential.clear();
    s.deficient = certificate(arcs, r);
    return s;
  }
  // Summed over the input arcs, so that the loops and the flow forced by lower bounds, which the
  // solver did not see, are paid for.
  for (std::size_t k = 0; k < arcs.size(); ++k) {
    s.cost += static_cast<amount>(s.flow[k]) * arcs[k].cost;
  }
  return s;
}

// --- The checks -------------------------------------------------------------------------------

struct dense_names {
  std::span<const cost_arc> arcs;
  // Includes the position, because parallel arcs have the same ends.
  [[nodiscard]] std::string arc(std::size_t k) const {
    return "Arc " + std::to_string(k) + " (" + ends(arcs[k]) + ")";
  }
  [[nodiscard]] std::string node(std::uint32_t u) const { return std::to_string(u); }
};

struct graph_names {
  // The arcs hold dense indices; ids turns them into the graph's own identifiers for the messages.
  std::span<const cost_arc> arcs;
  std::span<const node_id> ids;
  [[nodiscard]] std::string arc(std::size_t k) const {
    return "Arc " + std::to_string(ids[arcs[k].tail]) + " -> " + std::to_string(ids[arcs[k].head]);
  }
  [[nodiscard]] std::string node(std::uint32_t u) const { return std::to_string(ids[u]); }
};

// Terminals: the source and the sink of a minimum-cost maximum flow, or none.
struct terminals {
  // When false, check_optimal() compares the outflows with the supplies. When true, it does not
  // read the supplies, which callers then pass empty.
  bool max_flow = false;
  std::uint32_t source = 0;
  std::uint32_t sink = 0;
};

// Returns the first fault as a sentence, or an empty string for a flow that is feasible and proved
// optimal by its potentials. It recomputes outflows, cost and reduced costs from the arcs and does
// not rely on how the solution was found. Arc ends are used as indices untested, so check() and
// check_max_flow() test them beforehand.
template <class Names>
std::string check_optimal(std::uint32_t nodes, std::span<const std::int64_t> supply,
                          std::span<const cost_arc> arcs, const terminals& t,
                          const cost_solution& s, const Names& name) {
  // The sizes are compared first because the loops below index both arrays by arc and by node.
  if (s.flow.size() != arcs.size()) {
    return "The solution has " + std::to_string(s.flow.size()) + " flows; the network has " +
           std::to_string(arcs.size()) + " arcs.";
  }
  if (s.potential.size() != nodes) {
    return "The solution has " + std::to_string(s.potential.size()) +
           " potentials; the network has " + std::to_string(nodes) + " nodes.";
  }
  // Has to come before the reduced costs, which could overflow with potentials outside this range.
  for (std::uint32_t u = 0; u < nodes; ++u) {
    if (s.potential[u] > potential_limit || s.potential[u] < -potential_limit) {
      return "Node " + name.node(u) + " has potential " + to_string(s.potential[u]) +
             ", beyond the range of potentials.";
    }
  }
  std::vector<amount> outflow(nodes, 0);
  amount total = 0;
  for (std::size_t k = 0; k < arcs.size(); ++k) {
    const cost_arc& a = arcs[k];
    const std::int64_t f = s.flow[k];
    if (f < a.lower) {
      return name.arc(k) + " carries flow " + std::to_string(f) + ", below its lower bound " +
             std::to_string(a.lower) + ".";
    }
    if (f > a.capacity) {
      return name.arc(k) + " carries flow " + std::to_string(f) + ", above its capacity " +
             std::to_string(a.capacity) + ".";
    }
    // Net outflow: a loop adds and subtracts the same amount and leaves it unchanged.
    outflow[a.tail] += f;
    outflow[a.head] -= f;
    total += static_cast<amount>(f) * a.cost;
  }
  for (std::uint32_t u = 0; u < nodes; ++u) {
    if (t.max_flow) {
      // The source is compared with the value further down. The sink needs no test of its own: the
      // outflows add up to 0, so it takes in exactly what the source sends.
      if (u != t.source && u != t.sink && outflow[u] != 0) {
        return "Node " + name.node(u) + " has a net outflow of " + to_string(outflow[u]) +
               ": flow is not conserved.";
      }
    } else if (outflow[u] != supply[u]) {
      return "Node " + name.node(u) + " has a net outflow of " + to_string(outflow[u]) +
             "; its supply is " + std::to_string(supply[u]) + ".";
    }
  }
  if (t.max_flow) {
    if (s.value != outflow[t.source]) {
      return "The value is " + to_string(s.value) + "; the net outflow of the source is " +
             to_string(outflow[t.source]) + ".";
    }
    // Maximum: the sink out of reach of the source in the residual network.
    std::vector<std::vector<std::uint32_t>> out(nodes);
    for (std::size_t k = 0; k < arcs.size(); ++k) {
      // An arc with flow 2, lower bound 0 and capacity 5 can be followed both ways, an empty one
      // only forward and a full one only backward.
      if (s.flow[k] < arcs[k].capacity) out[arcs[k].tail].push_back(arcs[k].head);
      if (s.flow[k] > arcs[k].lower) out[arcs[k].head].push_back(arcs[k].tail);
    }
    std::vector<std::uint8_t> seen(nodes, 0);
    std::vector<std::uint32_t> stack{t.source};
    seen[t.source] = 1;
    while (!stack.empty()) {
      const std::uint32_t u = stack.back();
      stack.pop_back();
      for (const std::uint32_t v : out[u]) {
        // Marked when pushed, not when popped, so a node enters the stack at most once.
        if (seen[v] == 0) {
          seen[v] = 1;
          stack.push_back(v);
        }
      }
    }
    if (seen[t.sink] != 0) {
      return "The sink " + name.node(t.sink) +
             " can be reached from the source in the residual network: the flow is not maximum.";
    }
  }
  if (s.cost != total) {
    return "The cost is " + to_string(s.cost) + "; the flows cost " + to_string(total) + ".";
  }
  for (std::size_t k = 0; k < arcs.size(); ++k) {
    const cost_arc& a = arcs[k];
    // Complementary slackness: a negative reduced cost requires a full arc, a positive one an arc
    // at its lower bound, and an arc strictly between must have exactly 0. With cost 4, tail
    // potential 10 and head potential 7 it is 4 - 10 + 7 = 1, so the arc must be at its lower
    // bound; with tail potential 12 it is -1 and the arc must be full.
    const amount reduced_cost = a.cost - s.potential[a.tail] + s.potential[a.head];
    if (s.flow[k] < a.capacity && reduced_cost < 0) {
      return name.arc(k) + " has reduced cost " + to_string(reduced_cost) +
             " and carries less than its capacity: the flow is not optimal for the potentials.";
    }
    if (s.flow[k] > a.lower && reduced_cost > 0) {
      return name.arc(k) + " has reduced cost " + to_string(reduced_cost) +
             " and carries more than its lower bound: the flow is not optimal for the potentials.";
    }
  }
  return "";
}

// Verifies the proof on the input network, without the reduction. The marked nodes together need
// their net demand from outside, and at most the capacities coming in less the lower bounds that
// must go out can arrive. For one marked node with supply -5, an entering arc of capacity 6 and a
// leaving arc of lower bound 2, only 4 can arrive net, so no flow exists.
std::string check_infeasible(std::span<const std::int64_t> supply, std::span<const cost_arc> arcs,
                             const cost_solution& s) {
  const auto& in = s.deficient;
  if (in.size() != supply.size()) {
    return "The certificate has " + std::to_string(in.size()) + " entries; the network has " +
           std::to_string(supply.size()) + " nodes.";
  }
  amount demand = 0;
  for (std::size_t u = 0; u < supply.size(); ++u) {
    if (in[u] != 0) demand -= supply[u];
  }
  amount entering = 0;
  for (const cost_arc& a : arcs) {
    if (in[a.tail] == 0 && in[a.head] != 0) entering += a.capacity;
    if (in[a.tail] != 0 && in[a.head] == 0) entering -= a.lower;
  }
  // Equality is refused too: a demand that can just be met proves nothing.
  if (demand <= entering) {
    return "The certificate's nodes have a net demand of " + to_string(demand) + ", and " +
           to_string(entering) + " can enter them: it proves nothing.";
  }
  return "";
}

}  // namespace

std::string_view name(cost_algorithm method) noexcept {
  return names[static_cast<int>(method)];
}

// The match is exact, including case and hyphens; an unknown name gives no value and no exception.
std::optional<cost_algorithm> cost_algorithm_named(std::string_view text) noexcept {
  for (const cost_algorithm a : named) {
    if (name(a) == text) return a;
  }
  return std::nullopt;
}

std::string cost_algorithm_names() {
  std::string list;
  for (const cost_algorithm a : named) {
    if (!list.empty()) list.append(", ");
    list.append(name(a));
  }
  return list;
}

cost_solution min_cost_flow(std::span<const std::int64_t> supply, std::span<const cost_arc> arcs,
                            const cost_options& o) {
  if (supply.size() >= std::numeric_limits<std::uint32_t>::max()) {
    detail::too_many_nodes(supply.size());
  }
  const auto nodes = static_cast<std::uint32_t>(supply.size());
  if (arcs.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    detail::too_many_arcs(arcs.size());
  }
  amount sum = 0;
  for (std::uint32_t u = 0; u < nodes; ++u) {
    // This bound also keeps the sum below within range: fewer than 2^32 supplies of 64 bits fit
    // easily in 128.
    if (supply[u] > max_capacity || supply[u] < -max_capacity) {
      throw Flow_error("Node " + std::to_string(u) + " has supply " + std::to_string(supply[u]) +
                       "; supplies must be at most " + std::to_string(max_capacity) +
                       " in absolute value.");
    }
    sum += supply[u];
  }
  // What leaves some nodes must arrive at others, so a nonzero sum admits no flow. It is reported
  // as an input error, not as an infeasible network with a certificate.
  if (sum != 0) {
    throw Flow_error("The supplies add up to " + to_string(sum) + "; they must add up to 0.");
  }
  // Must precede reduce(), which indexes the supplies by arc ends and subtracts lower bounds from
  // capacities.
  validate_arcs(nodes, arcs, false);
  const reduced r = reduce(nodes, arcs, std::vector<amount>(supply.begin(), supply.end()));
  return solve_reduced(arcs, r, o);
}

// Works in two stages: a plain maximum flow ignoring costs finds the value, then that value is
// fixed as the supply of the source and the demand of the sink and routed at least cost. For a
// value of 7 the supplies are 7 and -7, and 0 elsewhere.
cost_solution min_cost_max_flow(std::uint32_t nodes, std::span<const cost_arc> arcs,
                                std::uint32_t source, std::uint32_t sink, const cost_options& o) {
  if (nodes == std::numeric_limits<std::uint32_t>::max()) detail::too_many_nodes(nodes);
  if (source >= nodes) {
    throw Flow_error("Source " + std::to_string(source) + " is not a node of the network " +
                     range_of(nodes) + ".");
  }
  if (sink >= nodes) {
    throw Flow_error("Sink " + std::to_string(sink) + " is not a node of the network " +
                     range_of(nodes) + ".");
  }
  if (source == sink) detail::same_terminals(source);
  // Lower bounds are refused because the first stage passes on only ends and capacities, and would
  // find a value that disregards them.
  validate_arcs(nodes, arcs, true);
  std::vector<input_arc> plain(arcs.size());
  for (std::size_t k = 0; k < arcs.size(); ++k) {
    plain[k] = input_arc{arcs[k].tail, arcs[k].head, arcs[k].capacity};
  }
  options value_only;
  // Only the value is used; the flow itself comes from the second stage.
  value_only.flows = false;
  const amount value = solve(nodes, plain, source, sink, value_only).value;
  plain = {};
  std::vector<amount> supply(nodes, 0);
  supply[source] = value;
  supply[sink] = -value;
  const reduced r = reduce(nodes, arcs, std::move(supply));
  cost_solution s = solve_reduced(arcs, r, o);
  // The first stage showed that this value can be routed, so arriving here means an error in the
  // solvers and not in the input, hence logic_error instead of Flow_error.
  if (s.status != cost_status::optimal) {
    throw std::logic_error("a maximum flow turned out infeasible");
  }
  s.value = value;
  return s;
}

std::string check(std::span<const std::int64_t> supply, std::span<const cost_arc> arcs,
                  const cost_solution& s) {
  const auto nodes = static_cast<std::uint32_t>(supply.size());
  // Tested before either branch, as both use arc ends as indices.
  for (std::size_t k = 0; k < arcs.size(); ++k) {
    if (arcs[k].tail >= nodes || arcs[k].head >= nodes) {
      return "Arc " + std::to_string(k) + " (" + ends(arcs[k]) + ") has an end that is not a node.";
    }
  }
  if (s.status == cost_status::infeasible) return check_infeasible(supply, arcs, s);
  return check_optimal(nodes, supply, arcs, terminals{}, s, dense_names{arcs});
}

std::string check_max_flow(std::uint32_t nodes, std::span<const cost_arc> arcs,
                           std::uint32_t source, std::uint32_t sink, const cost_solution& s) {
  if (source >= nodes || sink >= nodes) return "The source or the sink is not a node.";
  for (std::size_t k = 0; k < arcs.size(); ++k) {
    if (arcs[k].tail >= nodes || arcs[k].head >= nodes) {
      return "Arc " + std::to_string(k) + " (" + ends(arcs[k]) + ") has an end that is not a node.";
    }
  }
  // With lower bounds of 0, the zero flow is feasible, so there is an optimum to report.
  if (s.status == cost_status::infeasible) {
    return "The solution says infeasible; a maximum flow always exists.";
  }
  return check_optimal(nodes, {}, arcs, terminals{true, source, sink}, s, dense_names{arcs});
}

// --- The Graph layer ----------------------------------------------------------------------------

namespace {

// An integer in the syntax of the graph text format's integer fields: an optional sign, a digit,
// then digits and underscores (dropped).
std::optional<std::int64_t> integer(std::string_view text) {
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) i = 1;
  // Also rejects an empty text and a lone sign. An underscore may not come first: "1_000" is 1000
  // and "5_" is 5, but "_5" is no integer.
  if (i == text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
  unsigned_amount value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '_') continue;
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Tested after each digit, so the accumulator stays far from overflow however long the text.
    // 2^63 itself is let through here because it is valid with a minus sign; the test after the
    // loop refuses it without one.
    if (value > (static_cast<unsigned_amount>(1) << 63)) return std::nullopt;
  }
  if (negative) return static_cast<std::int64_t>(-static_cast<amount>(value));
  if (value > static_cast<unsigned_amount>(std::numeric_limits<std::int64_t>::max())) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(value);
}

}  // namespace

// Splits at the first '@': "5@-2" is capacity 5 at cost -2, and "5" is capacity 5 at cost 0. "5@",
// "@3" and "5@1@2" give no value. Only the syntax and the 64-bit range are tested, so a negative
// capacity passes.
std::optional<priced> priced_label(std::string_view text) {
  const std::size_t at = text.find('@');
  const auto capacity = integer(text.substr(0, at));
  if (!capacity) return std::nullopt;
  if (at == std::string_view::npos) return priced{*capacity, 0};
  const auto cost = integer(text.substr(at + 1));
  if (!cost) return std::nullopt;
  return priced{*capacity, *cost};
}

namespace detail {

void bad_cost(node_id source, node_id destination, std::int64_t cost) {
  throw Flow_error("Arc " + std::to_string(source) + " -> " + std::to_string(destination) +
                   " has cost " + std::to_string(cost) + "; costs must be " +
                   std::to_string(min_cost) + " to " + std::to_string(max_cost) + ".");
}

// Turns a solution on dense indices into one on the graph's identifiers, keeping the order of the
// arcs. It needs an optimal solution, since an infeasible one has empty flows and potentials,
// which are indexed here.
cost_result make_cost_result(const gathered& g, std::span<const cost_arc> arcs, cost_solution&& s) {
  cost_result r;
  r.value = s.value;
  r.cost = s.cost;
  r.method = s.method;
  r.work = std::move(s.work);
  r.arcs.reserve(arcs.size());
  for (std::size_t k = 0; k < arcs.size(); ++k) {
    const cost_arc& a = arcs[k];
    r.arcs.push_back(cost_arc_flow{g.ids[a.tail], g.ids[a.head], s.flow[k], a.capacity, a.cost});
  }
  r.potentials.reserve(g.ids.size());
  for (std::size_t u = 0; u < g.ids.size(); ++u)
    r.potentials.emplace_back(g.ids[u], s.potential[u]);
  // check_cost_result() compares the potentials with the ids position by position, so they have to
  // be in ascending order of identifier.
  std::sort(r.potentials.begin(), r.potentials.end(),
            [](const auto& x, const auto& y) { return x.first < y.first; });
  return r;
}

std::string check_cost_result(std::span<const node_id> ids, node_id source, node_id sink,
                              const cost_result& r) {
  // A binary search, so ids must be ascending. An identifier that is absent gives the place where
  // it would go: in 2, 5, 9, looking up 6 gives index 2, which is node 9.
  const auto index = [&](node_id id) {
    return static_cast<std::uint32_t>(std::lower_bound(ids.begin(), ids.end(), id) - ids.begin());
  };
  if (r.potentials.size() != ids.size()) {
    return "The result has potentials for " + std::to_string(r.potentials.size()) +
           " nodes; the network has " + std::to_string(ids.size()) + ".";
  }
  cost_solution s;
  s.value = r.value;
  s.cost = r.cost;
  for (std::size_t u = 0; u < ids.size(); ++u) {
    // Ensures that the potentials copied below stand at the dense index of their node.
    if (r.potentials[u].first != ids[u]) {
      return "Potential " + std::to_string(u) + " of the result is for node " +
             std::to_string(r.potentials[u].first) + "; the network's node " + std::to_string(u) +
             " is " + std::to_string(ids[u]) + ".";
    }
    s.potential.push_back(r.potentials[u].second);
  }
  std::vector<cost_arc> arcs;
  arcs.reserve(r.arcs.size());
  for (const cost_arc_flow& a : r.arcs) {
    // The result records no lower bounds; they are 0 for a maximum flow.
    arcs.push_back(cost_arc{index(a.source), index(a.destination), 0, a.capacity, a.cost});
    s.flow.push_back(a.flow);
  }
  const terminals t{true, index(source), index(sink)};
  // Tells a found terminal from a mere insertion place by comparing the identifier back. The size
  // is tested first, because an identifier above all others gives ids.size(), which must not be
  // used as an index.
  if (t.source == ids.size() || ids[t.source] != source || t.sink == ids.size() ||
      ids[t.sink] != sink) {
    return "The source or the sink is not a node.";
  }
  return check_optimal(static_cast<std::uint32_t>(ids.size()), {}, arcs, t, s,
                       graph_names{arcs, ids});
}

}  // namespace detail
}  // namespace Flow
