// Randomised differential test of the solvers: many random networks (zero capacities, loops,
// arcs to nodes without an entry, unreachable sinks, sparse and dense, capacities up to the
// limit), each solved by every algorithm. Every result must pass the checker, all values must
// agree, and so must the source sides (the nodes reachable from the source are the same for
// every maximum flow; so must the nodes that reach the sink). Small networks are also checked
// against a brute-force minimum cut over all node sets, and the dense layer against the Graph layer
// with parallel arcs merged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "flow/flow.hpp"

namespace {

using Flow::algorithm;
using Graph::node_id;
using network = Graph::graph<std::int64_t>;

std::int64_t random_capacity(std::mt19937_64& rng, bool huge) {
  const unsigned kind = std::uniform_int_distribution<unsigned>(0, 99)(rng);
  if (kind < 15) return 0;
  if (kind < 65) return std::uniform_int_distribution<std::int64_t>(1, 10)(rng);
  if (kind < 90 || !huge) return std::uniform_int_distribution<std::int64_t>(1, 1000)(rng);
  return std::uniform_int_distribution<std::int64_t>(Flow::max_capacity / 2,
                                                     Flow::max_capacity)(rng);
}

struct instance {
  network net;
  std::vector<node_id> nodes;  // entries and arc ends without one
  node_id source, sink;
};

instance random_network(std::mt19937_64& rng, unsigned max_entries, unsigned max_arcs_per_node,
                        bool huge) {
  instance in;
  const unsigned entries = std::uniform_int_distribution<unsigned>(2, max_entries)(rng);
  const bool sparse_ids = rng() % 3 == 0;
  std::vector<node_id> ids;
  for (unsigned i = 0; i < entries; ++i) {
    ids.push_back(sparse_ids ? std::uniform_int_distribution<node_id>(-1'000'000'000'000,
                                                                      1'000'000'000'000)(rng)
                             : static_cast<node_id>(i));
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  if (ids.size() < 2) ids.push_back(ids.back() + 1);
  std::shuffle(ids.begin(), ids.end(), rng);
  std::vector<node_id> ends = ids;
  const unsigned loose = std::uniform_int_distribution<unsigned>(0, 2)(rng);
  for (unsigned i = 0; i < loose; ++i) {
    const auto id = static_cast<node_id>(5'000'000'000'000 + i);
    ends.push_back(id);
  }
  in.source = ids[0];
  in.sink = ids[1];
  const bool cut_off_sink = rng() % 8 == 0;
  const double density = std::uniform_real_distribution<double>(0.05, 1.0)(rng);
  const auto arcs =
      static_cast<unsigned>(density * static_cast<double>(ids.size() * max_arcs_per_node));
  Graph::builder<std::int64_t> b;
  for (const node_id id : ids) b.new_node(id);
  std::uniform_int_distribution<std::size_t> any_source(0, ids.size() - 1);
  std::uniform_int_distribution<std::size_t> any_end(0, ends.size() - 1);
  for (unsigned i = 0; i < arcs; ++i) {
    const node_id s = ids[any_source(rng)];
    // Arcs leaving the source and entering the sink are made more likely.
    node_id d = ends[any_end(rng)];
    if (rng() % 6 == 0) d = in.sink;
    if (cut_off_sink && d == in.sink) continue;
    b.new_arc(rng() % 6 == 0 ? in.source : s, d, random_capacity(rng, huge));
  }
  in.net = std::move(b).build();
  std::sort(ends.begin(), ends.end());
  in.nodes = ends;
  return in;
}

// The minimum capacity over all cuts, by trying every set of nodes with the source and without
// the sink.
Flow::amount brute_force_min_cut(const instance& in) {
  const std::vector<node_id>& nodes = in.nodes;
  std::vector<std::size_t> free;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i] != in.source && nodes[i] != in.sink) free.push_back(i);
  }
  std::vector<std::tuple<std::size_t, std::size_t, std::int64_t>> arcs;
  const auto at = [&](node_id id) {
    return static_cast<std::size_t>(std::lower_bound(nodes.begin(), nodes.end(), id) -
                                    nodes.begin());
  };
  Graph::e_iter(in.net,
                [&](node_id s, node_id d, std::int64_t c) { arcs.emplace_back(at(s), at(d), c); });
  Flow::amount best = -1;
  std::vector<char> side(nodes.size(), 0);
  for (std::uint64_t mask = 0; mask < (std::uint64_t{1} << free.size()); ++mask) {
    std::fill(side.begin(), side.end(), 0);
    side[at(in.source)] = 1;
    for (std::size_t k = 0; k < free.size(); ++k) {
      if ((mask >> k) & 1) side[free[k]] = 1;
    }
    Flow::amount cut = 0;
    for (const auto& [s, d, c] : arcs) {
      if (side[s] && !side[d]) cut += c;
    }
    if (best < 0 || cut < best) best = cut;
  }
  return best;
}

// Solves with every algorithm; checks each result and that they agree. Returns the value.
Flow::amount solve_all(const instance& in) {
  std::optional<Flow::result> first;
  for (const algorithm a : Flow::all_algorithms) {
    SCOPED_TRACE(Flow::name(a));
    const Flow::result r = Flow::max_flow(in.net, in.source, in.sink, {a});
    EXPECT_EQ(Flow::check(in.net, in.source, in.sink, r), "");
    if (first) {
      EXPECT_EQ(Flow::to_string(r.value), Flow::to_string(first->value));
      EXPECT_EQ(r.source_side, first->source_side);
    } else {
      first = r;
    }
  }
  return first->value;
}

TEST(FlowDifferential, SmallNetworksAgainstBruteForce) {
  unsigned networks = 0;
  for (std::uint64_t seed = 1; seed <= 3000; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937_64 rng(seed);
    const instance in = random_network(rng, 10, 4, seed % 4 == 0);
    ASSERT_LE(in.nodes.size(), 12u);
    const Flow::amount value = solve_all(in);
    EXPECT_EQ(Flow::to_string(value), Flow::to_string(brute_force_min_cut(in)));
    ++networks;
    if (HasFailure()) break;
  }
  EXPECT_EQ(networks, 3000u);
}

TEST(FlowDifferential, LargerNetworks) {
  // Enough nodes and arcs for global relabelling, gaps and long augmenting paths.
  for (std::uint64_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937_64 rng(1000 + seed);
    const instance in = random_network(rng, 400, seed % 2 == 0 ? 3 : 12, seed % 3 == 0);
    (void)solve_all(in);
    if (HasFailure()) break;
  }
}

TEST(FlowDifferential, LayeredNetworks) {
  // Long narrow networks: many levels, so labels and paths get long.
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937_64 rng(2000 + seed);
    const unsigned levels = 20 + static_cast<unsigned>(rng() % 80);
    const unsigned width = 1 + static_cast<unsigned>(rng() % 6);
    Graph::builder<std::int64_t> b;
    const node_id source = 0;
    const node_id sink = 1;
    b.new_node(source);
    b.new_node(sink);
    const auto id = [&](unsigned level, unsigned i) {
      return node_id{2} + static_cast<node_id>(level) * width + i;
    };
    for (unsigned i = 0; i < width; ++i) b.ensure_arc(source, id(0, i), random_capacity(rng, true));
    for (unsigned l = 0; l + 1 < levels; ++l) {
      for (unsigned i = 0; i < width; ++i) {
        for (unsigned k = 0; k < 3; ++k) {
          b.ensure_arc(id(l, i), id(l + 1, static_cast<unsigned>(rng() % width)),
                       random_capacity(rng, false));
        }
        if (rng() % 4 == 0) b.ensure_arc(id(l + 1, i), id(l, i), random_capacity(rng, false));
      }
    }
    for (unsigned i = 0; i < width; ++i) b.ensure_arc(id(levels - 1, i), sink, 1000);
    instance in{std::move(b).build(), {}, source, sink};
    (void)solve_all(in);
    if (HasFailure()) break;
  }
}

TEST(FlowDifferential, Grids) {
  // Vision-like grids: neighbours joined both ways, terminal arcs at most nodes; the trees of
  // Boykov-Kolmogorov grow, meet and lose orphans here.
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937_64 rng(4000 + seed);
    const auto w = static_cast<node_id>(2 + rng() % 30);
    const auto h = static_cast<node_id>(2 + rng() % 30);
    const node_id source = -1;
    const node_id sink = -2;
    Graph::builder<std::int64_t> b;
    b.new_node(source);
    b.new_node(sink);
    for (node_id u = 0; u < w * h; ++u) {
      const auto kind = static_cast<unsigned>(rng() % 4);
      if (kind == 0) b.ensure_arc(source, u, random_capacity(rng, false));
      if (kind == 1) b.ensure_arc(u, sink, random_capacity(rng, false));
      if (kind == 2) {
        b.ensure_arc(source, u, random_capacity(rng, false));
        b.ensure_arc(u, sink, random_capacity(rng, false));
      }
      if (u % w + 1 < w) {
        b.ensure_arc(u, u + 1, random_capacity(rng, false));
        b.ensure_arc(u + 1, u, random_capacity(rng, false));
      }
      if (u + w < w * h) {
        b.ensure_arc(u, u + w, random_capacity(rng, false));
        b.ensure_arc(u + w, u, random_capacity(rng, false));
      }
    }
    instance in{std::move(b).build(), {}, source, sink};
    (void)solve_all(in);
    if (HasFailure()) break;
  }
}

// The nodes that `from` reaches in the residual network of a flow (forwards), or that reach it
// (backwards): an arc with room leads from its tail to its head, one with flow back.
std::vector<std::uint8_t> residual_reach(std::uint32_t nodes,
                                         const std::vector<Flow::input_arc>& arcs,
                                         const std::vector<std::int64_t>& flow, std::uint32_t from,
                                         bool forwards) {
  std::vector<std::uint8_t> reached(nodes, 0);
  reached[from] = 1;
  for (bool grew = true; grew;) {
    grew = false;
    for (std::size_t k = 0; k < arcs.size(); ++k) {
      const auto [u, v, c] = arcs[k];
      const auto step = [&](std::uint32_t x, std::uint32_t y) {
        if (reached[x] != 0 && reached[y] == 0) {
          reached[y] = 1;
          grew = true;
        }
      };
      // Room on u -> v leads from u to v; flow on it, back from v to u.
      const bool room = flow[k] < c;
      const bool back = flow[k] > 0;
      if (forwards ? room : back) step(u, v);
      if (forwards ? back : room) step(v, u);
    }
  }
  return reached;
}

TEST(FlowDifferential, SearchTreeSidesAreWhatTheResidualNetworkReaches) {
  // Boykov-Kolmogorov takes the sides from its final search trees. Grids large enough for
  // automatic to choose it, with pixels joined to neither, one or both terminals (by parallel
  // arcs too), arcs into the source and out of the sink, a source-to-sink arc, lone nodes.
  for (std::uint64_t seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937_64 rng(6000 + seed);
    const auto w = static_cast<std::uint32_t>(seed % 3 == 0 ? 2 + rng() % 8 : 32 + rng() % 12);
    const std::uint32_t h = w;
    const std::uint32_t s = w * h;
    const std::uint32_t t = s + 1;
    const std::uint32_t nodes = t + 1 + static_cast<std::uint32_t>(rng() % 3);
    std::vector<Flow::input_arc> arcs;
    const auto add = [&](std::uint32_t u, std::uint32_t v) {
      arcs.push_back({u, v, random_capacity(rng, seed % 4 == 0)});
    };
    for (std::uint32_t u = 0; u < s; ++u) {
      // 0, 1: one terminal arc; 2: both; 3: two parallel ones from the source; 4: one into the
      // source; 5: one out of the sink; 6, 7: none.
      const auto kind = static_cast<unsigned>(rng() % 8);
      if (kind == 0 || kind == 2 || kind == 3) add(s, u);
      if (kind == 1 || kind == 2) add(u, t);
      if (kind == 3) add(s, u);
      if (kind == 4) add(u, s);
      if (kind == 5) add(t, u);
      for (const std::uint32_t v : {u + 1, u + w}) {
        if ((v == u + 1 && v % w == 0) || v >= s) continue;
        add(u, v);
        add(v, u);
      }
    }
    add(s, t);
    for (const algorithm a : {algorithm::boykov_kolmogorov, algorithm::automatic}) {
      SCOPED_TRACE(Flow::name(a));
      const Flow::solution with = Flow::solve(nodes, arcs, s, t, {a});
      ASSERT_EQ(Flow::check(nodes, arcs, s, t, with), "");
      if (w >= 32) {
        EXPECT_EQ(with.method, algorithm::boykov_kolmogorov);
      }
      EXPECT_EQ(with.source_side, residual_reach(nodes, arcs, with.flow, s, true));
      EXPECT_EQ(with.sink_side, residual_reach(nodes, arcs, with.flow, t, false));
      const Flow::solution cut_only = Flow::solve(nodes, arcs, s, t, {a, false});
      EXPECT_EQ(Flow::to_string(cut_only.value), Flow::to_string(with.value));
      EXPECT_EQ(cut_only.source_side, with.source_side);
      EXPECT_EQ(cut_only.sink_side, with.sink_side);
    }
    if (HasFailure()) break;
  }
}

TEST(FlowDifferential, DenseLayerWithParallelArcs) {
  for (std::uint64_t seed = 1; seed <= 2000; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937_64 rng(3000 + seed);
    const auto nodes = static_cast<std::uint32_t>(2 + rng() % 9);
    const auto count = static_cast<unsigned>(rng() % (3 * nodes * nodes / 2 + 1));
    std::vector<Flow::input_arc> arcs;
    std::uniform_int_distribution<std::uint32_t> any(0, nodes - 1);
    for (unsigned i = 0; i < count; ++i) {
      if (!arcs.empty() && rng() % 4 == 0) {
        // A parallel arc.
        Flow::input_arc a = arcs[rng() % arcs.size()];
        a.capacity = random_capacity(rng, seed % 4 == 0);
        arcs.push_back(a);
      } else {
        arcs.push_back({any(rng), any(rng), random_capacity(rng, seed % 4 == 0)});
      }
    }
    const std::uint32_t source = any(rng);
    std::uint32_t sink = any(rng);
    if (sink == source) sink = (sink + 1) % nodes;

    std::optional<Flow::solution> first;
    for (const algorithm a : Flow::all_algorithms) {
      SCOPED_TRACE(Flow::name(a));
      const Flow::solution s = Flow::solve(nodes, arcs, source, sink, {a});
      EXPECT_EQ(Flow::check(nodes, arcs, source, sink, s), "");
      if (first) {
        EXPECT_EQ(Flow::to_string(s.value), Flow::to_string(first->value));
        EXPECT_EQ(s.source_side, first->source_side);
        EXPECT_EQ(s.sink_side, first->sink_side);
      } else {
        first = s;
      }
      // Without flows: the same value and cuts.
      const Flow::solution cut_only = Flow::solve(nodes, arcs, source, sink, {a, false});
      EXPECT_TRUE(cut_only.flow.empty());
      EXPECT_EQ(Flow::to_string(cut_only.value), Flow::to_string(s.value));
      EXPECT_EQ(cut_only.source_side, s.source_side);
      EXPECT_EQ(cut_only.sink_side, s.sink_side);
    }
    // The sink side's cut is a minimum cut too.
    EXPECT_EQ(first->sink_side[sink], 1);
    EXPECT_EQ(first->sink_side[source], 0);
    Flow::amount into_sink_side = 0;
    for (const auto& a : arcs) {
      if (first->sink_side[a.tail] == 0 && first->sink_side[a.head] != 0) {
        into_sink_side += a.capacity;
      }
    }
    EXPECT_EQ(Flow::to_string(into_sink_side), Flow::to_string(first->value));
    // The same network with parallel arcs merged, through the Graph layer.
    std::map<std::pair<std::uint32_t, std::uint32_t>, Flow::amount> merged;
    for (const auto& a : arcs) merged[{a.tail, a.head}] += a.capacity;
    Graph::builder<std::int64_t> b;
    for (std::uint32_t u = 0; u < nodes; ++u) b.new_node(u);
    bool fits = true;
    for (const auto& [ends, c] : merged) {
      fits = fits && c <= Flow::max_capacity;
      b.new_arc(ends.first, ends.second,
                static_cast<std::int64_t>(std::min<Flow::amount>(c, Flow::max_capacity)));
    }
    if (fits) {
      instance in{std::move(b).build(), {}, source, sink};
      for (std::uint32_t u = 0; u < nodes; ++u) in.nodes.push_back(u);
      EXPECT_EQ(Flow::to_string(solve_all(in)), Flow::to_string(first->value));
      EXPECT_EQ(Flow::to_string(brute_force_min_cut(in)), Flow::to_string(first->value));
    }
    if (HasFailure()) break;
  }
}

}  // namespace
