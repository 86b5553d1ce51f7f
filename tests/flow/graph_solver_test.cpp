// graph_solver against cold Flow::max_flow on random sequences of Graph versions: capacities up,
// down, to and from zero, arcs set again to the same label (which reorders them), terminals
// moved, arcs and nodes added (which compile anew), versions taken up again after later ones,
// labels that are no capacities; every result compared with the cold one and checked.
#include "flow/graph_solver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Flow::algorithm;
using Graph::node_id;
using G = Graph::graph<std::int64_t>;

std::int64_t random_capacity(std::mt19937_64& rng) {
  const auto kind = static_cast<unsigned>(rng() % 100);
  if (kind < 20) return 0;
  if (kind < 70) return 1 + static_cast<std::int64_t>(rng() % 10);
  if (kind < 98) return 1 + static_cast<std::int64_t>(rng() % 1000);
  return Flow::max_capacity - static_cast<std::int64_t>(rng() % 1000);
}

// Nodes 0 .. n-1 with entries, arcs among them and to a few ends without an entry (n .. n+2).
G random_network(std::mt19937_64& rng, node_id n) {
  Graph::builder<std::int64_t> b;
  for (node_id u = 0; u < n; ++u) b.new_node(u);
  const auto m = static_cast<int>(rng() % static_cast<std::uint64_t>(5 * n));
  for (int k = 0; k < m; ++k) {
    const auto u = static_cast<node_id>(rng() % static_cast<std::uint64_t>(n));
    const auto v = static_cast<node_id>(rng() % static_cast<std::uint64_t>(n + 3));
    b.new_arc(u, v, random_capacity(rng));
  }
  return std::move(b).build();
}

struct arc_key {
  node_id source;
  node_id destination;
  std::int64_t capacity;
  bool operator==(const arc_key&) const = default;
};

std::vector<arc_key> keys(const std::vector<Flow::arc_flow>& arcs) {
  std::vector<arc_key> out;
  out.reserve(arcs.size());
  for (const auto& a : arcs) out.push_back({a.source, a.destination, a.capacity});
  return out;
}

void expect_same(const Flow::result& warm, const Flow::result& cold, const G& g, node_id s,
                 node_id t, bool flows) {
  EXPECT_TRUE(warm.value == cold.value);
  EXPECT_EQ(warm.source_side, cold.source_side);
  EXPECT_EQ(warm.sink_side, cold.sink_side);
  EXPECT_EQ(keys(warm.cut), keys(cold.cut));
  EXPECT_EQ(keys(warm.sink_cut), keys(cold.sink_cut));
  EXPECT_EQ(keys(warm.arcs), keys(cold.arcs));
  EXPECT_EQ(warm.nodes, cold.nodes);
  if (flows) {
    EXPECT_EQ(Flow::check(g, s, t, warm), "");
  }
}

// The entries and the arcs' ends, which decide whether a solve compiles anew.
std::vector<node_id> shape(const G& g) {
  std::vector<node_id> out;
  Graph::n_iter_sorted(g, [&](node_id id) { out.push_back(id); });
  std::vector<std::pair<node_id, node_id>> arcs;
  Graph::e_iter(g, [&](node_id u, node_id v, std::int64_t) { arcs.emplace_back(u, v); });
  std::sort(arcs.begin(), arcs.end());
  out.push_back(-1);
  for (const auto& [u, v] : arcs) {
    out.push_back(u);
    out.push_back(v);
  }
  return out;
}

// Relabels a few arcs (some to the label they have), now and then adds an arc or a node.
G changed(G g, std::mt19937_64& rng, node_id n) {
  std::vector<std::pair<node_id, node_id>> arcs;
  Graph::e_iter(g, [&](node_id u, node_id v, std::int64_t) { arcs.emplace_back(u, v); });
  const int count = 1 + static_cast<int>(rng() % 4);
  for (int i = 0; i < count && !arcs.empty(); ++i) {
    const auto [u, v] = arcs[rng() % arcs.size()];
    const std::int64_t now = *Graph::find_arc(g, u, v);
    const auto kind = static_cast<unsigned>(rng() % 4);
    const std::int64_t c =
        kind == 0   ? now
        : kind == 1 ? 0
        : kind == 2 ? now + 1 + static_cast<std::int64_t>(rng() % 20)
                    : static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(now + 1));
    g = Graph::new_arc(std::move(g), u, v, c);
  }
  const auto shape = static_cast<unsigned>(rng() % 16);
  if (shape == 0) {
    const auto u = static_cast<node_id>(rng() % static_cast<std::uint64_t>(n));
    const auto v = static_cast<node_id>(rng() % static_cast<std::uint64_t>(n + 3));
    g = Graph::new_arc(std::move(g), u, v, random_capacity(rng));
  } else if (shape == 1 && !Graph::node_exists(g, n + 1)) {
    // An arc end without an entry becomes an entry.
    g = Graph::new_node(std::move(g), n + 1);
  }
  return g;
}

struct solver_case {
  algorithm method;
  bool flows;
};

class GraphSolver : public ::testing::TestWithParam<solver_case> {};

TEST_P(GraphSolver, MatchesColdSolvesOfEveryVersion) {
  const auto [method, flows] = GetParam();
  Flow::options o;
  o.method = method;
  o.flows = flows;
  int warm_solves = 0;
  for (std::uint64_t seed = 1; seed <= 150; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 rng(seed);
    const node_id n = 2 + static_cast<node_id>(rng() % 14);
    std::vector<G> versions{random_network(rng, n)};
    Flow::graph_solver<std::int64_t> solver(o);
    node_id s = 0;
    node_id t = n - 1;
    G solved;
    for (int step = 0; step < 25; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      G g;
      if (step > 0 && rng() % 6 == 0) {
        g = versions[rng() % versions.size()];  // an earlier version again
      } else {
        g = step == 0 ? versions[0] : changed(versions.back(), rng, n);
        versions.push_back(g);
      }
      if (rng() % 5 == 0) {
        s = static_cast<node_id>(rng() % static_cast<std::uint64_t>(n));
        t = (s + 1 + static_cast<node_id>(rng() % static_cast<std::uint64_t>(n - 1))) % n;
      }
      const Flow::result warm = solver.max_flow(g, s, t);
      const Flow::result cold = Flow::max_flow(g, s, t, o);
      expect_same(warm, cold, g, s, t, flows);
      EXPECT_EQ(solver.last().rebuilt, step == 0 || shape(g) != shape(solved));
      const bool from_flow = std::none_of(warm.work.begin(), warm.work.end(),
                                          [](const auto& c) { return c.first == "cold"; });
      warm_solves += !solver.last().rebuilt && from_flow ? 1 : 0;
      solved = g;
      if (::testing::Test::HasFailure()) return;
    }
  }
  // Solves neither compiled anew nor cold in the dense solver.
  if (method == algorithm::push_relabel || method == algorithm::automatic) {
    EXPECT_GT(warm_solves, 1000);
  }
}

INSTANTIATE_TEST_SUITE_P(Algorithms, GraphSolver,
                         ::testing::Values(solver_case{algorithm::automatic, true},
                                           solver_case{algorithm::push_relabel, true},
                                           solver_case{algorithm::push_relabel, false},
                                           solver_case{algorithm::boykov_kolmogorov, true},
                                           solver_case{algorithm::dinic, true}),
                         [](const ::testing::TestParamInfo<solver_case>& p) {
                           std::string name(Flow::name(p.param.method));
                           for (char& c : name) c = c == '-' ? '_' : c;
                           return name + (p.param.flows ? "" : "_cut_only");
                         });

// Text labels through capacity_of; only the changed ones are read, and the relabelled count says
// how many there were.
TEST(GraphSolverText, ReadsTheChangedLabels) {
  using T = Graph::graph<std::string>;
  int reads = 0;
  const auto capacity_of = [&reads](const std::string& label) {
    ++reads;
    std::int64_t c = -1;
    std::from_chars(label.data(), label.data() + label.size(), c);
    return c;
  };
  T g;
  for (node_id u = 0; u < 40; ++u) g = Graph::new_node(std::move(g), u);
  for (node_id u = 0; u + 1 < 40; ++u) {
    g = Graph::new_arc(std::move(g), u, u + 1, std::to_string(10 + u));
    g = Graph::new_arc(std::move(g), u, (u * 7 + 3) % 40, "5");
  }
  Flow::graph_solver<std::string> solver(capacity_of);
  (void)solver.max_flow(g, 0, 39);
  const T h = Graph::new_arc(Graph::new_arc(g, 3, 4, "1"), 20, 21, "31");
  reads = 0;
  const Flow::result warm = solver.max_flow(h, 0, 39);
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(solver.last().relabelled, 2u);
  EXPECT_FALSE(solver.last().rebuilt);
  const Flow::result cold = Flow::max_flow(h, 0, 39, capacity_of);
  expect_same(warm, cold, G{}, 0, 39, false);
  EXPECT_EQ(Flow::check(h, 0, 39, warm, capacity_of), "");
}

// A version whose changes include labels that are no capacities raises what max_flow raises for
// it, the first bad arc in e_iter order, and leaves the solver as it was; so do bad terminals.
TEST(GraphSolverErrors, RaisesAsMaxFlowAndKeepsItsState) {
  G g;
  for (node_id u = 0; u < 6; ++u) g = Graph::new_node(std::move(g), u);
  for (node_id u = 0; u < 5; ++u) g = Graph::new_arc(std::move(g), u, u + 1, 4 + u);
  g = Graph::new_arc(std::move(g), 0, 3, 2);
  Flow::graph_solver<std::int64_t> solver;
  const Flow::result first = solver.max_flow(g, 0, 5);
  const G bad = Graph::new_arc(Graph::new_arc(g, 1, 2, -3), 2, 3, Flow::max_capacity + 1);
  const struct {
    const G* network;
    node_id source;
    node_id sink;
  } cases[] = {{&bad, 0, 5}, {&g, 9, 5}, {&g, 0, -1}, {&g, 2, 2}};
  for (const auto& c : cases) {
    std::string cold;
    std::string warm;
    try {
      (void)Flow::max_flow(*c.network, c.source, c.sink);
    } catch (const Flow::Flow_error& e) {
      cold = e.what();
    }
    try {
      (void)solver.max_flow(*c.network, c.source, c.sink);
    } catch (const Flow::Flow_error& e) {
      warm = e.what();
    }
    EXPECT_FALSE(cold.empty());
    EXPECT_EQ(warm, cold);
  }
  const Flow::result again = solver.max_flow(g, 0, 5);
  EXPECT_TRUE(again.value == first.value);
  EXPECT_FALSE(solver.last().rebuilt);
  EXPECT_EQ(Flow::check(g, 0, 5, again), "");
}

}  // namespace
