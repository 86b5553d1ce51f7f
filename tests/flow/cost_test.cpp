// Minimum-cost flows: hand-checked networks with their costs, every algorithm against a
// brute-force enumeration of flows on tiny networks and against each other on many random ones
// (all through the checker), exactness at the limits, and the failures as whole sentences.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "flow/cost.hpp"

namespace {

using Flow::amount;
using Flow::cost_algorithm;
using Flow::cost_arc;
using Flow::cost_status;
using Graph::node_id;

// An instance for the solvers: the length of supply is the number of nodes, a positive entry is
// what that node must send out net, a negative one what it must take in. The entries have to add
// up to 0, or min_cost_flow throws.
struct network {
  std::vector<std::int64_t> supply;
  std::vector<cost_arc> arcs;
};

// Only the method is set, so every other option keeps its default, and a comparison between
// algorithms differs in nothing else.
Flow::cost_solution solve(const network& n, cost_algorithm a) {
  Flow::cost_options o;
  o.method = a;
  return Flow::min_cost_flow(n.supply, n.arcs, o);
}

// Every algorithm, and automatic, on a hand-checked network: its status, its cost.
struct hand_case {
  const char* name;
  network net;
  cost_status status;
  // Compared only where status is optimal; the infeasible cases put 0 here just to fill the field.
  amount cost;
};

// Each arc reads tail, head, lower bound, capacity, cost, so {0, 2, 2, 5, 2} must carry 2 to 5
// units from node 0 to node 2 at 2 each.
const hand_case hand_cases[] = {
    // 0 -> 1 -> 3 costs 2 per unit, 0 -> 2 -> 3 costs 5, 3 units of the 4 supplied fit the cheap
    // way.
    {"two routes",
     {{4, 0, 0, -4}, {{0, 1, 0, 3, 1}, {1, 3, 0, 5, 1}, {0, 2, 0, 5, 2}, {2, 3, 0, 5, 3}}},
     cost_status::optimal,
     amount{3 * 2 + 1 * 5}},
    // A lower bound forces 2 units the expensive way.
    {"lower bound",
     {{4, 0, 0, -4}, {{0, 1, 0, 3, 1}, {1, 3, 0, 5, 1}, {0, 2, 2, 5, 2}, {2, 3, 0, 5, 3}}},
     cost_status::optimal,
     amount{2 * 2 + 2 * 5}},
    // A negative cycle 1 -> 2 -> 1 of capacity 4 is filled even with nothing to send.
    {"negative cycle, zero supply",
     {{0, 0, 0}, {{1, 2, 0, 4, -3}, {2, 1, 0, 9, 1}, {0, 1, 0, 5, 1}}},
     cost_status::optimal,
     amount{4} * -2},
    // Parallel arcs of different costs: the cheap one first.
    {"parallel arcs",
     {{5, -5}, {{0, 1, 0, 2, 7}, {0, 1, 0, 10, 3}, {0, 1, 0, 10, 3}, {0, 1, 0, 1, -1}}},
     cost_status::optimal,
     amount{1 * -1 + 4 * 3}},
    // A loop of negative cost carries its capacity; one of positive cost its lower bound.
    {"loops",
     {{1, -1}, {{0, 0, 0, 6, -2}, {1, 1, 1, 3, 5}, {0, 1, 0, 1, 0}}},
     cost_status::optimal,
     amount{6 * -2 + 1 * 5}},
    // Node 2 demands 3 but only 2 can reach it.
    {"infeasible by capacity",
     {{3, 0, -3}, {{0, 1, 0, 5, 1}, {1, 2, 0, 2, 1}}},
     cost_status::infeasible,
     0},
    // A lower bound that nothing can absorb.
    {"infeasible by lower bound", {{0, 0}, {{0, 1, 1, 2, 1}}}, cost_status::infeasible, 0},
    {"no arcs", {{0, 0, 0}, {}}, cost_status::optimal, 0},
    {"no nodes", {{}, {}}, cost_status::optimal, 0},
};

TEST(MinCostFlow, HandCheckedNetworks) {
  for (const hand_case& c : hand_cases) {
    for (const cost_algorithm a :
         {cost_algorithm::network_simplex, cost_algorithm::cost_scaling,
          cost_algorithm::successive_shortest_paths, cost_algorithm::automatic}) {
      SCOPED_TRACE(std::string(c.name) + " with " + std::string(Flow::name(a)));
      // The expected status and cost are worked out by hand; the checker then tests the solution's
      // own evidence, which for an infeasible case is its set of deficient nodes.
      const Flow::cost_solution s = solve(c.net, a);
      EXPECT_EQ(s.status, c.status);
      if (s.status == cost_status::optimal) {
        // Costs are compared as decimal text, so that a mismatch prints both numbers in full.
        EXPECT_EQ(Flow::to_string(s.cost), Flow::to_string(c.cost));
      }
      EXPECT_EQ(Flow::check(c.net.supply, c.net.arcs, s), "");
    }
  }
}

// All flows of a tiny network with capacities of at most 3, enumerated: the least cost of a
// feasible one, or nullopt.
std::optional<amount> brute_force(const network& n) {
  // Stays empty until some flow meets every supply exactly, so an empty result means that the
  // network is infeasible.
  std::optional<amount> best;
  std::vector<std::int64_t> flow(n.arcs.size());
  // The count starts with every arc at its lower bound. Each lower bound must be at most the
  // capacity, or the test for a full arc below would not stop that arc where it should.
  for (std::size_t k = 0; k < flow.size(); ++k) flow[k] = n.arcs[k].lower;
  for (;;) {
    std::vector<amount> out(n.supply.size(), 0);
    amount cost = 0;
    for (std::size_t k = 0; k < flow.size(); ++k) {
      // Net outflow: the tail gains what the head loses. A loop adds and subtracts at the same
      // node and so leaves the balance alone, but its cost still counts.
      out[n.arcs[k].tail] += flow[k];
      out[n.arcs[k].head] -= flow[k];
      cost += static_cast<amount>(flow[k]) * n.arcs[k].cost;
    }
    bool balanced = true;
    for (std::size_t u = 0; u < out.size(); ++u) balanced = balanced && out[u] == n.supply[u];
    if (balanced && (!best || cost < *best)) best = cost;
    // Steps to the next flow like an odometer with arc 0 as the fastest digit: full arcs go back
    // to their lower bounds and the first arc with room goes up by 1. Two arcs with bounds 0 to 1
    // run through (0,0), (1,0), (0,1), (1,1).
    std::size_t k = 0;
    while (k < flow.size() && flow[k] == n.arcs[k].capacity) {
      flow[k] = n.arcs[k].lower;
      ++k;
    }
    // Every arc was full, so the last combination has been tried. With no arcs this holds after
    // the first round, which has tested the empty flow against the supplies.
    if (k == flow.size()) return best;
    ++flow[k];
  }
}

// Draws the ends of an arc independently, so loops and parallel arcs turn up too. There must be at
// least one node, as nodes - 1 is unsigned and would wrap. The networks depend on the order of the
// draws: adding or moving one changes every later network of the same seed.
network random_network(std::mt19937_64& rng, std::uint32_t nodes, std::uint32_t arcs,
                       std::int64_t capacity, std::int64_t cost, bool lower) {
  const auto pick = [&](std::int64_t lo, std::int64_t hi) {
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
  };
  network n;
  n.supply.assign(nodes, 0);
  for (std::uint32_t k = 0; k < arcs; ++k) {
    const auto tail = static_cast<std::uint32_t>(pick(0, nodes - 1));
    const auto head = static_cast<std::uint32_t>(pick(0, nodes - 1));
    const std::int64_t cap = pick(0, capacity);
    // With lower set, about one arc in four gets a bound drawn from 0 to its capacity, so it never
    // exceeds it. Without lower the first test stops early and no number is drawn.
    const std::int64_t low = lower && pick(0, 3) == 0 ? pick(0, cap) : 0;
    n.arcs.push_back(cost_arc{tail, head, low, cap, pick(-cost, cost)});
  }
  // Supplies in pairs, so that they add up to 0.
  const std::int64_t moves = pick(0, nodes);
  for (std::int64_t i = 0; i < moves; ++i) {
    // An amount may be one more than the largest capacity, and nothing ties it to the arcs, so
    // infeasible networks come up as well. Both ends may fall on the same node, where the pair
    // cancels.
    const std::int64_t d = pick(1, capacity + 1);
    n.supply[static_cast<std::size_t>(pick(0, nodes - 1))] += d;
    n.supply[static_cast<std::size_t>(pick(0, nodes - 1))] -= d;
  }
  return n;
}

TEST(MinCostFlow, AgreesWithBruteForceOnTinyNetworks) {
  std::mt19937_64 rng(17);
  for (int i = 0; i < 1500; ++i) {
    SCOPED_TRACE("network " + std::to_string(i) + " of seed 17");
    // 1 to 5 nodes and 0 to 6 arcs; the cycles 5 and 7 share no factor, so all 35 combinations
    // come up. Six arcs of capacity 3 give at most 4^6 = 4096 flows to enumerate, which keeps the
    // brute force quick.
    const auto nodes = static_cast<std::uint32_t>(1 + i % 5);
    const network n = random_network(rng, nodes, static_cast<std::uint32_t>(i % 7), 3, 5, true);
    const std::optional<amount> best = brute_force(n);
    for (const cost_algorithm a : Flow::all_cost_algorithms) {
      SCOPED_TRACE(std::string(Flow::name(a)));
      const Flow::cost_solution s = solve(n, a);
      ASSERT_EQ(Flow::check(n.supply, n.arcs, s), "");
      // Both directions count: a solver may neither miss a feasible flow nor claim one where the
      // enumeration found none.
      ASSERT_EQ(s.status == cost_status::optimal, best.has_value());
      if (best) {
        ASSERT_EQ(Flow::to_string(s.cost), Flow::to_string(*best));
      }
    }
  }
}

TEST(MinCostFlow, AlgorithmsAgreeOnRandomNetworks) {
  std::mt19937_64 rng(4);
  for (int i = 0; i < 3000; ++i) {
    SCOPED_TRACE("network " + std::to_string(i) + " of seed 4");
    const auto nodes = static_cast<std::uint32_t>(2 + i % 30);
    const auto arcs = static_cast<std::uint32_t>(i % 90);
    // The cycles of 3 and 4 cross, so each capacity range meets each cost range. Costs of 0 leave
    // feasibility alone to decide; lower bounds come only with even i, hence with costs of 0 or up
    // to 1'000'000'000.
    const std::int64_t capacity = i % 3 == 0 ? 1 : i % 3 == 1 ? 20 : 1'000'000;
    const std::int64_t cost = i % 4 == 0 ? 0 : i % 4 == 1 ? 10 : 1'000'000'000;
    const network n = random_network(rng, nodes, arcs, capacity, cost, i % 2 == 0);
    std::optional<Flow::cost_solution> first;
    for (const cost_algorithm a : Flow::all_cost_algorithms) {
      SCOPED_TRACE(std::string(Flow::name(a)));
      const Flow::cost_solution s = solve(n, a);
      ASSERT_EQ(Flow::check(n.supply, n.arcs, s), "");
      // The first algorithm's answer, once it has passed the checker, is the reference for the
      // others.
      if (!first) {
        first = s;
        continue;
      }
      ASSERT_EQ(s.status, first->status);
      // This runs for infeasible networks as well, so the algorithms must also report the same
      // cost there.
      ASSERT_EQ(Flow::to_string(s.cost), Flow::to_string(first->cost));
    }
  }
}

// Capacities and costs at the limits, where totals pass 64 bits and the solvers work in 128.
TEST(MinCostFlow, ExactAtTheLimits) {
  constexpr std::int64_t cap = Flow::max_capacity;
  constexpr std::int64_t high = Flow::max_cost;
  constexpr std::int64_t low = Flow::min_cost;
  // Six arcs at the limits bring the sum of capacity times absolute cost to about 6 * 2^124, still
  // below the 2^127 - 1 at which the solver refuses a network.
  const network n{{cap, cap, -cap, -cap},
                  {{0, 2, 0, cap, high},
                   {0, 3, 0, cap, low},
                   {1, 2, 0, cap, low},
                   {1, 3, 0, cap, high},
                   {2, 3, 0, cap, low},
                   {3, 2, 0, cap, high}}};
  // 0 -> 3 and 1 -> 2 at the lowest cost, and the cycle 2 -> 3 -> 2 costs -1 per unit.
  const amount expected = 2 * static_cast<amount>(cap) * low - static_cast<amount>(cap);
  for (const cost_algorithm a : Flow::all_cost_algorithms) {
    SCOPED_TRACE(std::string(Flow::name(a)));
    const Flow::cost_solution s = solve(n, a);
    EXPECT_EQ(Flow::check(n.supply, n.arcs, s), "");
    EXPECT_EQ(Flow::to_string(s.cost), Flow::to_string(expected));
  }
}

// Capacities at the limit with small supplies and costs, as "unbounded" arcs are often written:
// the network simplex keeps to 64 bits there, the others do not; a negative cycle of such arcs
// carries 2^62 - 1.
TEST(MinCostFlow, UnboundedCapacitiesWithSmallSupplies) {
  constexpr std::int64_t cap = Flow::max_capacity;
  const network n{{3, 0, -3},
                  {{0, 1, 0, cap, 2}, {1, 2, 0, cap, 1}, {0, 2, 0, cap, 4}, {2, 1, 0, cap, -2}}};
  // The cycle 1 -> 2 -> 1 costs -1 per unit and takes all of 1 -> 2, so the 3 units go 0 -> 2
  // at 4 (or take 3 units of the cycle's room at 3 each and shrink the cycle by 3: the same).
  const amount expected = 12 - static_cast<amount>(cap);
  for (const cost_algorithm a : Flow::all_cost_algorithms) {
    SCOPED_TRACE(std::string(Flow::name(a)));
    const Flow::cost_solution s = solve(n, a);
    EXPECT_EQ(Flow::check(n.supply, n.arcs, s), "");
    EXPECT_EQ(Flow::to_string(s.cost), Flow::to_string(expected));
  }
}

TEST(MinCostFlow, InfeasibleCertificateIsChecked) {
  const network n{{3, 0, -3}, {{0, 1, 0, 5, 1}, {1, 2, 0, 2, 1}}};
  Flow::cost_solution s = solve(n, cost_algorithm::network_simplex);
  ASSERT_EQ(s.status, cost_status::infeasible);
  // Node 2 alone is the proof: it demands 3, and its one entering arc, 1 -> 2, carries at most 2.
  EXPECT_EQ(s.deficient, (std::vector<std::uint8_t>{0, 0, 1}));
  // With node 1 added the set still demands 3, but now the arc 0 -> 1 of capacity 5 enters it, so
  // the shortage no longer shows.
  s.deficient = {0, 1, 1};
  EXPECT_EQ(Flow::check(n.supply, n.arcs, s),
            "The certificate's nodes have a net demand of 3, and 5 can enter them: it proves "
            "nothing.");
}

TEST(MinCostFlow, CheckNamesTheFirstViolation) {
  const network n{{2, 0, -2}, {{0, 1, 0, 3, 1}, {1, 2, 0, 3, 1}, {0, 2, 0, 2, 5}}};
  Flow::cost_solution good = solve(n, cost_algorithm::network_simplex);
  // The arcs 0 -> 1 -> 2 carry flow strictly within their bounds, which fixes the potentials
  // up to a constant: 0, -1, -2.
  const amount base = good.potential[0];
  // Solvers may return potentials shifted by any constant; taking off node 0's gives the mutations
  // below known values to work from.
  for (amount& p : good.potential) p -= base;
  ASSERT_EQ(Flow::check(n.supply, n.arcs, good), "");
  struct mutation {
    void (*change)(Flow::cost_solution&);
    const char* message;
  };
  // The good flow sends 2 units over 0 -> 1 -> 2 at cost 4. A reduced cost is the arc's cost plus
  // the head's potential minus the tail's: with node 1 at 0, arc 0 -> 1 has 1 + 0 - 0 = 1. Several
  // mutations break more than one rule, so the messages also pin the order of the checks: bounds
  // before balance, the range of potentials before optimality.
  const mutation mutations[] = {
      {[](Flow::cost_solution& s) { s.flow.pop_back(); },
       "The solution has 2 flows; the network has 3 arcs."},
      {[](Flow::cost_solution& s) { s.potential.push_back(0); },
       "The solution has 4 potentials; the network has 3 nodes."},
      {[](Flow::cost_solution& s) { s.flow[0] = 4; },
       "Arc 0 (0 -> 1) carries flow 4, above its capacity 3."},
      {[](Flow::cost_solution& s) { s.flow[2] = -1; },
       "Arc 2 (0 -> 2) carries flow -1, below its lower bound 0."},
      {[](Flow::cost_solution& s) { s.flow[1] = 1; },
       "Node 1 has a net outflow of -1; its supply is 0."},
      {[](Flow::cost_solution& s) { s.cost += 1; }, "The cost is 5; the flows cost 4."},
      {[](Flow::cost_solution& s) {
         // Still balanced and within bounds, and the cost 2 * 5 = 10 is right, so only optimality
         // fails: arc 0 -> 2 has reduced cost 5 - 2 - 0 = 3.
         s.flow = {0, 0, 2};
         s.cost = 10;
       },
       "Arc 2 (0 -> 2) has reduced cost 3 and carries more than its lower bound: the flow is not "
       "optimal for the potentials."},
      {[](Flow::cost_solution& s) { s.potential[1] = 0; },
       "Arc 0 (0 -> 1) has reduced cost 1 and carries more than its lower bound: the flow is not "
       "optimal for the potentials."},
      {[](Flow::cost_solution& s) { s.potential[2] = Flow::amount{1} << 126; },
       "Node 2 has potential 85070591730234615865843651857942052864, beyond the range of "
       "potentials."},
  };
  for (const mutation& m : mutations) {
    // A fresh copy each time, so that mutations do not add up.
    Flow::cost_solution s = good;
    m.change(s);
    EXPECT_EQ(Flow::check(n.supply, n.arcs, s), m.message);
  }
}

// Minimum-cost maximum flows: the dense layer against brute force (a maximum flow's value from
// the max-flow solver, then every flow of that value), and the Graph layer on text labels.
TEST(MinCostMaxFlow, AgreesWithBruteForce) {
  std::mt19937_64 rng(23);
  for (int i = 0; i < 800; ++i) {
    SCOPED_TRACE("network " + std::to_string(i) + " of seed 23");
    // At least 2 nodes, so that source 0 and sink nodes - 1 differ, and no lower bounds, which a
    // maximum flow refuses.
    network n = random_network(rng, static_cast<std::uint32_t>(2 + i % 4),
                               static_cast<std::uint32_t>(i % 7), 3, 5, false);
    const auto nodes = static_cast<std::uint32_t>(n.supply.size());
    for (const cost_algorithm a : Flow::all_cost_algorithms) {
      SCOPED_TRACE(std::string(Flow::name(a)));
      Flow::cost_options o;
      o.method = a;
      const Flow::cost_solution s = Flow::min_cost_max_flow(nodes, n.arcs, 0, nodes - 1, o);
      ASSERT_EQ(Flow::check_max_flow(nodes, n.arcs, 0, nodes - 1, s), "");
      // The random supplies are dropped; only the arcs matter here. Supplying the found value at
      // the source and taking it at the sink makes the brute force search exactly the flows of
      // that value. That the value is maximum rests on check_max_flow above.
      std::fill(n.supply.begin(), n.supply.end(), 0);
      n.supply[0] = static_cast<std::int64_t>(s.value);
      n.supply[nodes - 1] = -static_cast<std::int64_t>(s.value);
      ASSERT_EQ(Flow::to_string(s.cost), Flow::to_string(brute_force(n).value()));
    }
  }
}

TEST(MinCostMaxFlow, GraphLayerReadsCapacityAtCost) {
  // Two routes from 1 to 4 and an arc to a node without an entry (7).
  Graph::graph<std::string> g;
  g = Graph::new_node(std::move(g), 1);
  g = Graph::new_node(std::move(g), 2);
  g = Graph::new_node(std::move(g), 3);
  g = Graph::new_node(std::move(g), 4);
  for (const auto& [s, d, label] : std::vector<std::tuple<node_id, node_id, std::string>>{
           {1, 2, "3@1"}, {2, 4, "5"}, {1, 3, "4@2"}, {3, 4, "4@-1"}, {2, 7, "9@0"}}) {
    g = Graph::new_arc(std::move(g), s, d, label);
  }
  // A label that does not parse makes value() throw, which would fail the test.
  const auto price = [](const std::string& label) { return Flow::priced_label(label).value(); };
  const Flow::cost_result r = Flow::min_cost_max_flow(g, 1, 4, price);
  EXPECT_EQ(Flow::to_string(r.value), "7");
  EXPECT_EQ(Flow::to_string(r.cost), "7");  // 3 * 1 + 4 * (2 - 1)
  EXPECT_EQ(Flow::check(g, 1, 4, r, price), "");
  Flow::cost_result bad = r;
  for (Flow::cost_arc_flow& a : bad.arcs) {
    // Taking one unit off the whole route 1 -> 2 -> 4 keeps node 2 balanced. That route costs 1 +
    // 0 per unit, so value and cost both drop from 7 to 6 and only maximality is left to object
    // to.
    if ((a.source == 1 && a.destination == 2) || (a.source == 2 && a.destination == 4)) --a.flow;
  }
  bad.value -= 1;
  bad.cost -= 1;
  EXPECT_EQ(Flow::check(g, 1, 4, bad, price),
            "The sink 4 can be reached from the source in the residual network: the flow is not "
            "maximum.");
}

TEST(MinCostMaxFlow, PricedLabels) {
  EXPECT_EQ(Flow::priced_label("12@3").value().capacity, 12);
  EXPECT_EQ(Flow::priced_label("12@-3").value().cost, -3);
  // A label without @ has cost 0, and underscores may separate digits.
  EXPECT_EQ(Flow::priced_label("1_000").value().cost, 0);
  EXPECT_EQ(Flow::priced_label("1_000").value().capacity, 1000);
  // Each of these gives an empty result, not an exception. 9223372036854775808 is 2^63, one more
  // than a signed 64-bit number holds.
  for (const char* bad :
       {"", "@", "12@", "@3", "x", "12@3@4", "1 2", "9223372036854775808", "_1", "12@+"}) {
    EXPECT_FALSE(Flow::priced_label(bad).has_value()) << bad;
  }
}

struct failure_case {
  network net;
  const char* message;
};

TEST(MinCostFlow, FailuresAreWholeSentences) {
  // 2^62, the first value past the limit; it still fits 64 bits, so it reaches the solver
  // unchanged.
  constexpr std::int64_t too_big = Flow::max_capacity + 1;
  // Every case but the last breaks one bound on a supply, an arc or their sum. The last needs nine
  // arcs: each adds (2^62 - 1) * 2^62, and eight of those still stay just below 2^127.
  const failure_case cases[] = {
      {{{too_big, -too_big}, {}},
       "Node 0 has supply 4611686018427387904; supplies must be at most 4611686018427387903 in "
       "absolute value."},
      {{{1, 0}, {}}, "The supplies add up to 1; they must add up to 0."},
      {{{0, 0}, {{0, 2, 0, 1, 1}}},
       "Arc 0 (0 -> 2) has an end that is not a node of the network (nodes 0 to 1)."},
      {{{0, 0}, {{0, 1, 0, -2, 1}}}, "Arc 0 -> 1 has capacity -2; capacities must be 0 or more."},
      {{{0, 0}, {{0, 1, 0, too_big, 1}}},
       "Arc 0 -> 1 has capacity 4611686018427387904; capacities must be at most "
       "4611686018427387903."},
      {{{0, 0}, {{1, 0, -1, 2, 1}}},
       "Arc 1 -> 0 has lower bound -1; lower bounds must be 0 or more."},
      {{{0, 0}, {{1, 0, 5, 4, 1}}}, "Arc 1 -> 0 has lower bound 5, above its capacity 4."},
      {{{0, 0}, {{1, 0, 0, 4, too_big}}},
       "Arc 1 -> 0 has cost 4611686018427387904; costs must be -4611686018427387904 to "
       "4611686018427387903."},
      {{{0, 0}, std::vector<cost_arc>(9, cost_arc{0, 1, 0, Flow::max_capacity, Flow::min_cost})},
       "The capacities times the absolute costs of the arcs add up to more than "
       "170141183460469231731687303715884105727; the total cost could not be kept exactly."},
  };
  for (const failure_case& c : cases) {
    try {
      (void)Flow::min_cost_flow(c.net.supply, c.net.arcs);
      // Reached only when nothing was thrown; without it a missing failure would pass unnoticed.
      ADD_FAILURE() << "no failure for: " << c.message;
    } catch (const Flow::Flow_error& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

TEST(MinCostMaxFlow, FailuresAreWholeSentences) {
  // A valid arc for min_cost_flow, with 2 within its capacity of 3, but not for a maximum flow.
  // The rows with a bad source or sink use it too, so they also show that the ends are checked
  // before the arcs.
  const std::vector<cost_arc> lower{{0, 1, 2, 3, 1}};
  const std::vector<cost_arc> costly{{0, 1, 0, 3, Flow::min_cost - 1}};
  const struct {
    std::uint32_t nodes, source, sink;
    // Points at one of the two vectors above, which several rows share and which must outlive the
    // table.
    const std::vector<cost_arc>* arcs;
    const char* message;
  } cases[] = {
      {2, 2, 1, &lower, "Source 2 is not a node of the network (nodes 0 to 1)."},
      {2, 0, 5, &lower, "Sink 5 is not a node of the network (nodes 0 to 1)."},
      {0, 0, 1, &lower, "Source 0 is not a node of the network (it has no nodes)."},
      {2, 1, 1, &lower, "Node 1 is both the source and the sink."},
      {2, 0, 1, &lower, "Arc 0 -> 1 has lower bound 2; a maximum flow takes no lower bounds."},
      {2, 0, 1, &costly,
       "Arc 0 -> 1 has cost -4611686018427387905; costs must be -4611686018427387904 to "
       "4611686018427387903."},
  };
  for (const auto& c : cases) {
    try {
      (void)Flow::min_cost_max_flow(c.nodes, *c.arcs, c.source, c.sink);
      ADD_FAILURE() << "no failure for: " << c.message;
    } catch (const Flow::Flow_error& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

}  // namespace
