// The pseudoflow solver in both of its orders, on residual networks built here: the order that
// the dense layer does not use (lowest label first) is only reachable this way. Each run must leave
// a flow (within the capacities, conserved) of the value push-relabel finds, and the cut-only run
// the same value with only the nodes it names holding excess.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "flow/detail/residual.hpp"
#include "flow/network.hpp"

namespace {

using Flow::amount;
using Flow::detail::residual;

// Each arc with a reverse of its own of capacity 0, grouped by tail.
residual<std::int64_t> build(std::uint32_t nodes, const std::vector<Flow::input_arc>& arcs) {
  residual<std::int64_t> r;
  r.nodes = nodes;
  std::vector<std::uint32_t> degree(nodes + 1, 0);
  for (const Flow::input_arc& a : arcs) {
    ++degree[a.tail + 1];
    ++degree[a.head + 1];
  }
  for (std::uint32_t u = 0; u < nodes; ++u) degree[u + 1] += degree[u];
  r.first = Flow::detail::array<std::uint32_t>(nodes + 1);
  for (std::uint32_t u = 0; u <= nodes; ++u) r.first[u] = degree[u];
  const std::size_t size = 2 * arcs.size();
  r.head = Flow::detail::array<std::uint32_t>(size);
  r.pair = Flow::detail::array<std::uint32_t>(size);
  r.cap = Flow::detail::array<std::int64_t>(size);
  r.where = Flow::detail::array<std::uint32_t>(arcs.size());
  for (std::size_t k = 0; k < arcs.size(); ++k) {
    const std::uint32_t a = degree[arcs[k].tail]++;
    const std::uint32_t b = degree[arcs[k].head]++;
    r.head[a] = arcs[k].head;
    r.head[b] = arcs[k].tail;
    r.pair[a] = b;
    r.pair[b] = a;
    r.cap[a] = arcs[k].capacity;
    r.cap[b] = 0;
    r.where[k] = a;
  }
  return r;
}

struct network {
  std::uint32_t nodes;
  std::vector<Flow::input_arc> arcs;
};

// Sparse random networks with long ways through them: some arcs along a line of the nodes, the
// rest anywhere; the source is node 0, the sink the last node.
network random_network(std::mt19937_64& rng) {
  const auto nodes = std::uniform_int_distribution<std::uint32_t>(2, 40)(rng);
  const auto arcs = std::uniform_int_distribution<std::uint32_t>(0, 4 * nodes)(rng);
  std::uniform_int_distribution<std::uint32_t> node(0, nodes - 1);
  std::uniform_int_distribution<std::int64_t> capacity(0, 12);
  network n{nodes, {}};
  for (std::uint32_t k = 0; k < arcs; ++k) {
    const std::uint32_t u = node(rng);
    const std::uint32_t v = k % 2 == 0 ? std::min(u + 1, nodes - 1) : node(rng);
    if (u != v) n.arcs.push_back({u, v, capacity(rng)});
  }
  return n;
}

TEST(Pseudoflow, BothOrdersLeaveAMaximumFlow) {
  std::mt19937_64 rng(20081);
  for (int round = 0; round < 3000; ++round) {
    const network n = random_network(rng);
    const std::uint32_t s = 0;
    const std::uint32_t t = n.nodes - 1;
    const Flow::options by_push_relabel{Flow::algorithm::push_relabel, false};
    const amount expected = Flow::solve(n.nodes, n.arcs, s, t, by_push_relabel).value;
    for (const bool lowest_first : {false, true}) {
      SCOPED_TRACE(testing::Message() << "round " << round << ", lowest first " << lowest_first);
      residual<std::int64_t> r = build(n.nodes, n.arcs);
      Flow::counters work;
      EXPECT_EQ(Flow::detail::pseudoflow(r, s, t, work, nullptr, lowest_first), expected);
      std::vector<amount> balance(n.nodes, 0);
      for (std::size_t k = 0; k < n.arcs.size(); ++k) {
        const std::int64_t f = n.arcs[k].capacity - r.cap[r.where[k]];
        ASSERT_GE(f, 0);
        ASSERT_LE(f, n.arcs[k].capacity);
        balance[n.arcs[k].tail] -= f;
        balance[n.arcs[k].head] += f;
      }
      for (std::uint32_t u = 1; u + 1 < n.nodes; ++u) ASSERT_EQ(balance[u], 0) << "node " << u;
      EXPECT_EQ(balance[t], expected);

      residual<std::int64_t> cut_only = build(n.nodes, n.arcs);
      std::vector<std::uint32_t> holding;
      EXPECT_EQ(Flow::detail::pseudoflow(cut_only, s, t, work, &holding, lowest_first), expected);
      std::vector<amount> excess(n.nodes, 0);
      for (std::size_t k = 0; k < n.arcs.size(); ++k) {
        const std::int64_t f = n.arcs[k].capacity - cut_only.cap[cut_only.where[k]];
        ASSERT_GE(f, 0);
        excess[n.arcs[k].tail] -= f;
        excess[n.arcs[k].head] += f;
      }
      for (std::uint32_t u = 1; u + 1 < n.nodes; ++u) {
        const bool named = std::find(holding.begin(), holding.end(), u) != holding.end();
        ASSERT_EQ(excess[u] > 0, named) << "node " << u;
        ASSERT_GE(excess[u], 0) << "node " << u;
      }
      EXPECT_EQ(excess[t], expected);
    }
  }
}

}  // namespace
