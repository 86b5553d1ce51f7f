// Graph::diff against a brute-force comparison of the two graphs' node and arc lists, on pairs of
// versions that share structure, and the count of what it reads on versions that differ little.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "graph/graph.hpp"

namespace {

using Graph::change_kind;
using Graph::node_id;
using G = Graph::graph<int>;

// A change as plain values, for comparing sequences.
struct seen {
  change_kind kind;
  node_id node;
  node_id destination;
  int before;
  int after;
  bool operator==(const seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const seen& c) {
  static const char* const names[] = {"node_added", "node_removed", "arc_added", "arc_removed",
                                      "arc_relabelled"};
  return out << names[static_cast<int>(c.kind)] << ' ' << c.node << " -> " << c.destination << " ("
             << c.before << ", " << c.after << ')';
}

std::vector<seen> reported(const G& before, const G& after,
                           const std::function<bool(int, int)>& equal) {
  std::vector<seen> out;
  (void)Graph::diff(
      before, after,
      [&](const Graph::change<int>& c) {
        out.push_back(seen{c.kind, c.node, c.destination, c.before ? *c.before : -1,
                           c.after ? *c.after : -1});
      },
      equal);
  return out;
}

// The same from the graphs' lists alone.
std::vector<seen> expected(const G& before, const G& after,
                           const std::function<bool(int, int)>& equal) {
  using arcs = std::map<node_id, int>;
  const auto listed = [](const G& g) {
    std::map<node_id, arcs> nodes;
    Graph::n_iter(g, [&](node_id id) { nodes[id]; });
    Graph::e_iter(g, [&](node_id s, node_id d, int label) { nodes[s][d] = label; });
    return nodes;
  };
  const auto a = listed(before);
  const auto b = listed(after);
  std::set<node_id> ids;
  for (const auto* side : {&a, &b}) {
    for (const auto& [id, _] : *side) ids.insert(id);
  }
  std::vector<seen> out;
  for (const node_id id : ids) {
    const auto x = a.find(id);
    const auto y = b.find(id);
    if (y == b.end()) out.push_back(seen{change_kind::node_removed, id, 0, -1, -1});
    if (x == a.end()) out.push_back(seen{change_kind::node_added, id, 0, -1, -1});
    static const arcs none;
    const arcs& from = x == a.end() ? none : x->second;
    const arcs& to = y == b.end() ? none : y->second;
    std::set<node_id> heads;
    for (const auto* side : {&from, &to}) {
      for (const auto& [d, _] : *side) heads.insert(d);
    }
    for (const node_id d : heads) {
      const auto p = from.find(d);
      const auto q = to.find(d);
      if (q == to.end()) {
        out.push_back(seen{change_kind::arc_removed, id, d, p->second, -1});
      } else if (p == from.end()) {
        out.push_back(seen{change_kind::arc_added, id, d, -1, q->second});
      } else if (!equal(p->second, q->second)) {
        out.push_back(seen{change_kind::arc_relabelled, id, d, p->second, q->second});
      }
    }
  }
  return out;
}

// Random updates: new nodes, and arcs set among the first `span` identifiers with labels below
// `labels` (few, so that labels are often set back to what they were), a share of them from a
// few hub nodes that grow past the flat blocks.
G updated(G g, std::mt19937_64& rng, int steps, node_id span, int labels) {
  for (int i = 0; i < steps; ++i) {
    const auto u = static_cast<node_id>(rng() % static_cast<std::uint64_t>(span));
    const int label = static_cast<int>(rng() % static_cast<std::uint64_t>(labels));
    if (!Graph::node_exists(g, u)) {
      g = Graph::new_node(std::move(g), u);
      continue;
    }
    const auto hub = static_cast<node_id>(rng() % 3);
    const node_id source = rng() % 4 == 0 && Graph::node_exists(g, hub) ? hub : u;
    const auto d = static_cast<node_id>(rng() % static_cast<std::uint64_t>(span + 5));
    g = Graph::new_arc(std::move(g), source, d, label);
  }
  return g;
}

struct version_case {
  const char* name;
  int base_steps;    // updates of the common ancestor
  int branch_steps;  // updates of each side after that
  node_id span;
  int labels;
};

class DiffVersions : public ::testing::TestWithParam<version_case> {};

TEST_P(DiffVersions, MatchesTheListsOfBothGraphs) {
  const version_case& c = GetParam();
  const std::function<bool(int, int)> same = [](int x, int y) { return x == y; };
  const std::function<bool(int, int)> same_tens = [](int x, int y) { return x / 10 == y / 10; };
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 rng(seed);
    const G base = updated(G{}, rng, c.base_steps, c.span, c.labels);
    // Both sides changed since the common ancestor, and one side changed again from itself.
    const G left = updated(base, rng, c.branch_steps, c.span, c.labels);
    const G right = updated(base, rng, c.branch_steps, c.span, c.labels);
    const G further = updated(left, rng, c.branch_steps / 4 + 1, c.span, c.labels);
    const std::pair<const G*, const G*> pairs[] = {
        {&base, &left},    {&left, &base},     {&left, &right}, {&right, &left},
        {&left, &further}, {&further, &right}, {&base, &base},  {&left, &left}};
    for (const auto& [before, after] : pairs) {
      for (const auto* equal : {&same, &same_tens}) {
        ASSERT_EQ(reported(*before, *after, *equal), expected(*before, *after, *equal));
      }
    }
  }
}

std::string case_name(const ::testing::TestParamInfo<version_case>& param) {
  return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Shapes, DiffVersions,
                         ::testing::Values(version_case{"small", 30, 10, 12, 4},
                                           version_case{"few_changes", 400, 3, 60, 5},
                                           version_case{"large_nodes", 1500, 200, 80, 30},
                                           version_case{"many_nodes", 3000, 300, 2000, 50}),
                         case_name);

TEST(Diff, FalseFromTheCallEndsIt) {
  std::mt19937_64 rng(7);
  const G a = updated(G{}, rng, 300, 40, 5);
  const G b = updated(a, rng, 50, 40, 5);
  ASSERT_GT(expected(a, b, std::equal_to<>{}).size(), 1u);
  int calls = 0;
  (void)Graph::diff(a, b, [&](const Graph::change<int>&) { return ++calls < 1; });
  EXPECT_EQ(calls, 1);
}

// A few arcs changed in a graph of many nodes, some of them large, read as a few tree paths;
// the same graph built apart, which shares nothing, is read whole.
TEST(Diff, ReadsFewTreeNodesForFewChanges) {
  constexpr node_id nodes = 200000;
  Graph::builder<int> b;
  for (node_id u = 0; u < nodes; ++u) b.new_node(u);
  for (node_id u = 0; u < nodes; ++u) {
    const int degree = u % 1000 == 0 ? 200 : 4;  // every thousandth node's arcs are trees
    for (int k = 1; k <= degree; ++k) b.new_arc(u, (u + node_id{k} * 7919) % nodes, k);
  }
  const G big = std::move(b).build();
  G changed = big;
  std::mt19937_64 rng(3);
  constexpr int k = 10;
  for (int i = 0; i < k; ++i) {
    const node_id u = static_cast<node_id>(rng() % nodes) / 1000 * 1000 + (i % 2);  // half large
    changed = Graph::new_arc(std::move(changed), u, (u + 7919) % nodes, 1000 + i);
  }
  std::size_t reports = 0;
  const Graph::diff_stats few =
      Graph::diff(big, changed, [&](const Graph::change<int>&) { ++reports; });
  EXPECT_EQ(reports, static_cast<std::size_t>(k));
  // The stamp tree is 4 levels deep here: each change costs a path to its old place and the
  // leaves around it, and the large nodes a path in their own trees.
  EXPECT_LE(few.visited, 20u * k) << few.visited;
  EXPECT_GT(few.shared, 0u);

  // The same nodes and arcs built apart, in another order: nothing shared.
  Graph::builder<int> again;
  Graph::n_iter_sorted(big, [&](node_id id) { again.new_node(id); });
  Graph::e_iter(big, [&](node_id u, node_id v, int label) { again.new_arc(u, v, label); });
  const G apart = std::move(again).build();
  std::size_t differences = 0;
  const Graph::diff_stats all =
      Graph::diff(big, apart, [&](const Graph::change<int>&) { ++differences; });
  EXPECT_EQ(differences, 0u);
  EXPECT_GT(all.visited, static_cast<std::size_t>(nodes) / 32) << all.visited;
}

}  // namespace
