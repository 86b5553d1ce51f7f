// The compilation into the residual network: where the network's own numbering keeps neighbours
// together (so that it is kept) and no two arcs join the same ordered pair, the compiled network
// is the same whatever the order of the input arcs, as long as of an arc and its reverse the same
// one comes first (it makes their edge), and each input arc maps to the same residual arc. The
// network has a node of high degree (its arcs are sorted apart from the others') and arcs paired
// with a reverse, both in and out of it. And the flows that a solve reads back through that map,
// kept small through the solver's run, are those of the residual arcs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

#include "flow/detail/compile.hpp"
#include "flow/network.hpp"

namespace {

using Flow::algorithm;
using Flow::input_arc;

// A line of nodes 2 .. nodes-1 joined both ways on every other link, every node from the source
// (node 0, arcs in random order of their heads), every third back into it, every node to the sink.
std::vector<input_arc> hub_network(std::uint32_t nodes, std::mt19937_64& rng) {
  std::vector<input_arc> arcs;
  arcs.reserve(std::size_t{nodes} * 4);
  std::uniform_int_distribution<std::int64_t> capacity(1, 1000);
  std::vector<std::uint32_t> heads(nodes - 2);
  std::iota(heads.begin(), heads.end(), 2u);
  std::shuffle(heads.begin(), heads.end(), rng);
  for (const std::uint32_t v : heads) arcs.push_back({0, v, capacity(rng)});
  for (std::uint32_t v = 2; v < nodes; ++v) {
    if (v % 3 == 0) arcs.push_back({v, 0, capacity(rng)});
    arcs.push_back({v, 1, capacity(rng)});
    if (v + 1 < nodes) arcs.push_back({v, v + 1, capacity(rng)});
    if (v + 1 < nodes && v % 2 == 0) arcs.push_back({v + 1, v, capacity(rng)});
  }
  arcs.push_back({5, 5, 7});  // a loop, which compiles to nothing
  return arcs;
}

TEST(Compile, ArcOrderDoesNotChangeTheCompiledNetwork) {
  struct test_case {
    std::uint32_t nodes;
    algorithm method;
    bool flows;
  };
  // 6000 nodes give the source more arcs than a comparison sort is left to; 300 fewer.
  const test_case cases[] = {
      {6000, algorithm::boykov_kolmogorov, true}, {6000, algorithm::push_relabel, true},
      {6000, algorithm::pseudoflow, false},       {6000, algorithm::automatic, true},
      {300, algorithm::boykov_kolmogorov, true},
  };
  for (const test_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nodes << " nodes, " << Flow::name(c.method));
    std::mt19937_64 rng(c.nodes);
    const std::vector<input_arc> arcs = hub_network(c.nodes, rng);
    std::vector<std::uint32_t> order(arcs.size());  // the i-th shuffled arc is arcs[order[i]]
    std::iota(order.begin(), order.end(), 0u);
    std::shuffle(order.begin(), order.end(), rng);
    {
      std::vector<std::uint32_t> place(arcs.size());
      for (std::uint32_t i = 0; i < order.size(); ++i) place[order[i]] = i;
      std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> index;
      for (std::uint32_t k = 0; k < arcs.size(); ++k) index[{arcs[k].tail, arcs[k].head}] = k;
      for (std::uint32_t k = 0; k < arcs.size(); ++k) {
        const auto reverse = index.find({arcs[k].head, arcs[k].tail});
        if (reverse == index.end() || reverse->second <= k) continue;
        const std::uint32_t j = reverse->second;  // k's reverse, after it
        if (place[k] > place[j]) {
          std::swap(order[place[k]], order[place[j]]);
          std::swap(place[k], place[j]);
        }
      }
    }
    std::vector<input_arc> shuffled(arcs.size());
    for (std::size_t i = 0; i < order.size(); ++i) shuffled[i] = arcs[order[i]];

    const auto one =
        Flow::detail::compile<std::int64_t>(c.nodes, arcs, 0, 1, c.method, false, c.flows);
    const auto two =
        Flow::detail::compile<std::int64_t>(c.nodes, shuffled, 0, 1, c.method, false, c.flows);
    EXPECT_EQ(one.method, two.method);
    ASSERT_EQ(one.number.size(), 0u);
    ASSERT_EQ(two.number.size(), 0u);
    const auto& r = one.network;
    const auto same = [](const auto& x, const auto& y) {
      return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin());
    };
    EXPECT_TRUE(same(r.first, two.network.first));
    EXPECT_TRUE(same(r.head, two.network.head));
    EXPECT_TRUE(same(r.pair, two.network.pair));
    EXPECT_TRUE(same(r.cap, two.network.cap));
    ASSERT_EQ(r.where.size(), c.flows ? arcs.size() : 0u);
    ASSERT_EQ(two.network.where.size(), r.where.size());
    for (std::size_t i = 0; i < r.where.size(); ++i) {
      ASSERT_EQ(two.network.where[i], r.where[order[i]]) << "arc " << order[i];
    }
    // Paired: each of the v -> v+1, v+1 -> v pairs and v -> 0, 0 -> v is one edge.
    std::size_t pairs = 0;
    for (std::uint32_t v = 2; v < c.nodes; ++v) {
      pairs += (v % 3 == 0 ? 1u : 0u) + (v + 1 < c.nodes && v % 2 == 0 ? 1u : 0u);
    }
    EXPECT_EQ(r.arcs(), 2 * (arcs.size() - 1 - pairs));
    if (one.method == algorithm::boykov_kolmogorov) {
      // In order of their heads: every node but the terminals once.
      std::vector<std::uint32_t> heads(r.head.begin() + r.first[0], r.head.begin() + r.first[1]);
      EXPECT_TRUE(std::is_sorted(heads.begin(), heads.end()));
      EXPECT_EQ(heads.size(), c.nodes - 2u);
    }
  }
}

// A grid of width x height nodes under random numbers from 2 on, neighbours joined both ways,
// every node from the source 0 and to the sink 1, a loop and parallel arcs: the breadth-first
// numbering renumbers it.
std::vector<input_arc> shuffled_grid(std::uint32_t width, std::uint32_t height,
                                     std::mt19937_64& rng) {
  std::vector<std::uint32_t> id(std::size_t{width} * height);
  std::iota(id.begin(), id.end(), 2u);
  std::shuffle(id.begin(), id.end(), rng);
  std::uniform_int_distribution<std::int64_t> capacity(1, 50);
  std::vector<input_arc> arcs;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint32_t v = id[y * width + x];
      arcs.push_back({0, v, capacity(rng)});
      arcs.push_back({v, 1, capacity(rng)});
      if (x + 1 < width) {
        arcs.push_back({v, id[y * width + x + 1], capacity(rng)});
        arcs.push_back({id[y * width + x + 1], v, capacity(rng)});
      }
      if (y + 1 < height) arcs.push_back({v, id[(y + 1) * width + x], capacity(rng)});
    }
  }
  arcs.push_back({id[7], id[7], 3});
  arcs.push_back({id[0], id[1], 4});
  std::shuffle(arcs.begin(), arcs.end(), rng);
  return arcs;
}

// Each of a few nodes to each of many: most arcs leave nodes of high degree.
std::vector<input_arc> few_to_many(std::uint32_t few, std::uint32_t many, std::mt19937_64& rng) {
  std::uniform_int_distribution<std::int64_t> capacity(1, 9);
  std::vector<input_arc> arcs;
  for (std::uint32_t u = 0; u < few; ++u) arcs.push_back({0, 2 + u, std::int64_t{9} * many});
  for (std::uint32_t v = 0; v < many; ++v) arcs.push_back({2 + few + v, 1, std::int64_t{9} * few});
  for (std::uint32_t u = 0; u < few; ++u) {
    for (std::uint32_t v = 0; v < many; ++v) arcs.push_back({2 + u, 2 + few + v, capacity(rng)});
  }
  return arcs;
}

TEST(Compile, FlowsAreReadBackFromEveryResidualArc) {
  struct test_case {
    const char* network;
    std::uint32_t nodes;
    std::vector<input_arc> arcs;
  };
  std::mt19937_64 rng(11);
  std::vector<test_case> cases;
  cases.push_back({"hub", 3000, hub_network(3000, rng)});
  cases.push_back({"shuffled grid", 2 + 60 * 40, shuffled_grid(60, 40, rng)});
  cases.push_back({"few to many", 2 + 8 + 4000, few_to_many(8, 4000, rng)});
  for (const test_case& c : cases) {
    for (const algorithm method : {algorithm::push_relabel, algorithm::pseudoflow,
                                   algorithm::boykov_kolmogorov, algorithm::dinic}) {
      SCOPED_TRACE(testing::Message() << c.network << ", " << Flow::name(method));
      Flow::options o;
      o.method = method;
      const Flow::solution s = Flow::solve(c.nodes, c.arcs, 0, 1, o);
      EXPECT_EQ(Flow::check(c.nodes, c.arcs, 0, 1, s), "");
    }
  }
}

}  // namespace
