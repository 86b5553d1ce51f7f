// The Flow module on hand-checked networks, its failures, exact values past 64 bits, the flow
// graphs' order, and the checker's verdicts on damaged results.
#include "flow/flow.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "gfile/gfile.hpp"

namespace {

using Flow::algorithm;
using Graph::node_id;
using network = Graph::graph<std::int64_t>;

struct arc {
  node_id source;
  node_id destination;
  std::int64_t capacity;
};

// A network with entries for `nodes`, in that order, then the arcs set in order (their sources
// are entries; destinations need not be).
network make(const std::vector<node_id>& nodes, const std::vector<arc>& arcs) {
  network g;
  for (const node_id id : nodes) g = Graph::new_node(std::move(g), id);
  for (const arc& a : arcs) g = Graph::new_arc(std::move(g), a.source, a.destination, a.capacity);
  return g;
}

std::vector<std::pair<node_id, node_id>> ends(const std::vector<Flow::arc_flow>& arcs) {
  std::vector<std::pair<node_id, node_id>> v;
  v.reserve(arcs.size());
  for (const auto& a : arcs) v.emplace_back(a.source, a.destination);
  return v;
}

std::int64_t integer_label(const Gfile::label& l) {
  const std::string text(l);
  std::int64_t v = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (error != std::errc() || end != text.data() + text.size()) throw std::invalid_argument(text);
  return v;
}

std::string message_of(const auto& f) {
  try {
    f();
  } catch (const Flow::Flow_error& e) {
    return std::string(e.message());
  }
  return "(no Flow_error)";
}

TEST(Flow, Names) {
  for (const algorithm a : Flow::all_algorithms) EXPECT_EQ(Flow::algorithm_named(Flow::name(a)), a);
  EXPECT_EQ(Flow::name(algorithm::edmonds_karp), "edmonds-karp");
  EXPECT_EQ(Flow::algorithm_named("automatic"), algorithm::automatic);
  EXPECT_EQ(Flow::algorithm_named("push_relabel"), std::nullopt);
  EXPECT_EQ(Flow::algorithm_named(""), std::nullopt);
}

TEST(Flow, AmountsPrintExactly) {
  EXPECT_EQ(Flow::to_string(0), "0");
  EXPECT_EQ(Flow::to_string(-7), "-7");
  const Flow::amount big = static_cast<Flow::amount>(Flow::max_capacity) * 1000;
  EXPECT_EQ(Flow::to_string(big), "4611686018427387903000");
  const auto lowest = static_cast<Flow::amount>(static_cast<__uint128_t>(1) << 127);
  EXPECT_EQ(Flow::to_string(lowest), "-170141183460469231731687303715884105728");
}

// Networks whose flow and cut were worked out by hand.
struct known {
  const char* name;
  std::vector<node_id> nodes;
  std::vector<arc> arcs;
  node_id source, sink;
  std::int64_t value;
  std::vector<node_id> source_side;
  std::vector<std::pair<node_id, node_id>> cut;
};

const std::vector<known> known_networks = {
    {"one arc", {0, 1}, {{0, 1, 7}}, 0, 1, 7, {0}, {{0, 1}}},
    {"a path: the narrowest arc is the cut",
     {0, 1, 2, 3},
     {{0, 1, 5}, {1, 2, 3}, {2, 3, 4}},
     0,
     3,
     3,
     {0, 1},
     {{1, 2}}},
    {"no path to the sink", {0, 1, 2}, {{0, 1, 5}, {2, 1, 4}}, 0, 2, 0, {0, 1}, {}},
    {"the sink's arcs lead away from it", {0, 1}, {{1, 0, 9}}, 0, 1, 0, {0}, {}},
    {"zero capacities block",
     {0, 1, 2},
     {{0, 1, 0}, {0, 2, 3}, {2, 1, 2}},
     0,
     1,
     2,
     {0, 2},
     {{0, 1}, {2, 1}}},
    {"loops carry nothing", {0, 1}, {{0, 0, 5}, {1, 1, 5}, {0, 1, 2}}, 0, 1, 2, {0}, {{0, 1}}},
    {"arcs both ways between two nodes",
     {0, 1, 2},
     {{0, 1, 5}, {1, 0, 3}, {1, 2, 4}, {2, 1, 6}},
     0,
     2,
     4,
     {0, 1},
     {{1, 2}}},
    {"parallel routes add up",
     {0, 1, 2, 3},
     {{0, 1, 3}, {0, 2, 4}, {1, 3, 10}, {2, 3, 1}},
     0,
     3,
     4,
     {0, 2},
     {{0, 1}, {2, 3}}},
    {"an arc end without an entry is a node of the source side",
     {0, 1},
     {{0, 9, 4}, {0, 1, 1}},
     0,
     1,
     1,
     {0, 9},
     {{0, 1}}},
    {"negative and sparse identifiers",
     {-5, 1000000000000, 3},
     {{-5, 3, 8}, {3, 1000000000000, 6}, {-5, 1000000000000, 1}},
     -5,
     1000000000000,
     7,
     {-5, 3},
     {{-5, 1000000000000}, {3, 1000000000000}}},
    {"a cycle through the source and the sink",
     {0, 1, 2, 3},
     {{0, 1, 4}, {1, 2, 4}, {2, 0, 4}, {1, 3, 2}, {3, 0, 7}},
     0,
     3,
     2,
     {0, 1, 2},
     {{1, 3}}},
};

TEST(Flow, KnownNetworks) {
  for (const known& k : known_networks) {
    const network g = make(k.nodes, k.arcs);
    for (const algorithm a : Flow::all_algorithms) {
      SCOPED_TRACE(std::string(k.name) + ", " + std::string(Flow::name(a)));
      const Flow::result r = Flow::max_flow(g, k.source, k.sink, {a});
      EXPECT_EQ(Flow::to_string(r.value), std::to_string(k.value));
      EXPECT_EQ(r.source_side, k.source_side);
      EXPECT_EQ(ends(r.cut), k.cut);
      EXPECT_EQ(r.method, a);
      EXPECT_EQ(Flow::check(g, k.source, k.sink, r), "");
    }
  }
}

TEST(Flow, ShippedExample) {
  // The classic network of six nodes: 23 from 0 to 5, through the cut {0, 1, 2, 4}.
  const Gfile::graph g = Gfile::from_file(FTEST_EXAMPLES "/flow.graph");
  for (const algorithm a : Flow::all_algorithms) {
    SCOPED_TRACE(Flow::name(a));
    const Flow::result r = Flow::max_flow(g, 0, 5, integer_label, {a});
    EXPECT_EQ(Flow::to_string(r.value), "23");
    EXPECT_EQ(r.source_side, (std::vector<node_id>{0, 1, 2, 4}));
    EXPECT_EQ(ends(r.cut), (std::vector<std::pair<node_id, node_id>>{{1, 3}, {4, 3}, {4, 5}}));
    EXPECT_EQ(Flow::check(g, 0, 5, r, integer_label), "");
    EXPECT_TRUE(r.on_source_side(4));
    EXPECT_FALSE(r.on_source_side(3));
    EXPECT_EQ(r.flow(1, 3), 12);  // a cut arc is saturated
    EXPECT_EQ(r.flow(3, 1), std::nullopt);
  }
}

// A w x h grid, 4-connected: neighbour arcs of capacity 3, both ways but for every skip-th pair
// (0: none skipped); every terminal_every-th node joined to the source (even nodes) or the sink
// (odd ones). The source is node w * h, the sink the next.
std::vector<Flow::input_arc> grid_arcs(std::uint32_t w, std::uint32_t h, std::uint32_t skip,
                                       std::uint32_t terminal_every) {
  const std::uint32_t s = w * h;
  const std::uint32_t t = s + 1;
  std::vector<Flow::input_arc> arcs;
  std::uint32_t pairs = 0;
  for (std::uint32_t u = 0; u < w * h; ++u) {
    if (u % terminal_every == 0) {
      arcs.push_back(u % 2 == 0 ? Flow::input_arc{s, u, 5} : Flow::input_arc{u, t, 5});
    }
    for (const std::uint32_t v : {u + 1, u + w}) {
      if ((v == u + 1 && v % w == 0) || v >= w * h) continue;
      arcs.push_back({u, v, 3});
      if (skip == 0 || ++pairs % skip != 0) arcs.push_back({v, u, 3});
    }
  }
  return arcs;
}

std::uint64_t counter(const Flow::counters& work, const std::string& name) {
  for (const auto& [n, v] : work) {
    if (n == name) return v;
  }
  ADD_FAILURE() << "no counter " << name;
  return 0;
}

std::vector<std::string> counter_names(const Flow::counters& work) {
  std::vector<std::string> names;
  for (const auto& [n, v] : work) names.push_back(n);
  return names;
}

TEST(Flow, AutomaticChoosesByShape) {
  // Grids with most neighbours joined both ways and most nodes joined to a terminal:
  // Boykov-Kolmogorov. One-way grids, and grids with few terminal arcs: pseudoflow.
  constexpr std::uint32_t w = 40;
  constexpr std::uint32_t h = 30;
  const auto method = [&](std::uint32_t skip, bool one_way, std::uint32_t terminal_every) {
    std::vector<Flow::input_arc> arcs = grid_arcs(w, h, skip, terminal_every);
    if (one_way) {
      std::erase_if(arcs,
                    [&](const Flow::input_arc& a) { return a.tail > a.head && a.tail < w * h; });
    }
    return Flow::solve(w * h + 2, arcs, w * h, w * h + 1).method;
  };
  EXPECT_EQ(method(0, false, 1), algorithm::boykov_kolmogorov);
  EXPECT_EQ(method(33, false, 1), algorithm::boykov_kolmogorov);  // 97 % of the pairs
  EXPECT_EQ(method(3, false, 1), algorithm::boykov_kolmogorov);   // two thirds
  EXPECT_EQ(method(0, true, 1), algorithm::pseudoflow);
  EXPECT_EQ(method(0, false, 7), algorithm::pseudoflow);

  // The same grid with its nodes numbered at random and its arcs in random order: the shape
  // decides, not the numbering.
  {
    std::vector<Flow::input_arc> arcs = grid_arcs(w, h, 0, 1);
    std::vector<std::uint32_t> number(w * h + 2);
    std::iota(number.begin(), number.end(), 0U);
    std::mt19937 rng(7);
    std::shuffle(number.begin(), number.end(), rng);
    for (Flow::input_arc& a : arcs) a = {number[a.tail], number[a.head], a.capacity};
    std::shuffle(arcs.begin(), arcs.end(), rng);
    const Flow::solution shuffled = Flow::solve(w * h + 2, arcs, number[w * h], number[w * h + 1]);
    EXPECT_EQ(shuffled.method, algorithm::boykov_kolmogorov);
    EXPECT_EQ(shuffled.value,
              Flow::solve(w * h + 2, grid_arcs(w, h, 0, 1), w * h, w * h + 1).value);
  }

  // Nodes are counted, not arcs: a paired chain with a thousand parallel arcs out of the source
  // into one node has two nodes joined to a terminal.
  const std::uint32_t n = 2000;
  std::vector<Flow::input_arc> chain;
  for (std::uint32_t u = 0; u + 1 < n; ++u) {
    chain.push_back({u, u + 1, 4});
    chain.push_back({u + 1, u, 4});
  }
  for (int k = 0; k < 1001; ++k) chain.push_back({n, 0, 1});
  chain.push_back({n - 1, n + 1, 1});
  EXPECT_EQ(Flow::solve(n + 2, chain, n, n + 1).method, algorithm::pseudoflow);

  // Paired and tied like a grid, but neighbours far apart in the numbering: a random graph.
  std::vector<Flow::input_arc> random;
  std::uint64_t x = 1;
  for (int k = 0; k < 3 * static_cast<int>(n); ++k) {
    x = x * 6364136223846793005u + 1442695040888963407u;
    const auto u = static_cast<std::uint32_t>((x >> 33) % n);
    const auto v = static_cast<std::uint32_t>((x >> 13) % n);
    if (u == v) continue;
    random.push_back({u, v, 7});
    random.push_back({v, u, 7});
  }
  for (std::uint32_t u = 0; u < n; ++u) {
    random.push_back(u % 2 == 0 ? Flow::input_arc{n, u, 5} : Flow::input_arc{u, n + 1, 5});
  }
  EXPECT_EQ(Flow::solve(n + 2, random, n, n + 1).method, algorithm::pseudoflow);

  // A long level graph, arcs one way, the source and the sink joined to one level each: at most
  // one node in a thousand has a terminal arc, push-relabel.
  const std::uint32_t levels = 3000;
  std::vector<Flow::input_arc> layered;
  for (std::uint32_t l = 0; l + 1 < levels; ++l) {
    for (const std::uint32_t u : {2 * l, 2 * l + 1}) {
      layered.push_back({u, 2 * l + 2, 3});
      layered.push_back({u, 2 * l + 3, 2});
    }
  }
  const std::uint32_t m = 2 * levels;
  for (const std::uint32_t u : {0U, 1U}) layered.push_back({m, u, 9});
  for (const std::uint32_t u : {m - 2, m - 1}) layered.push_back({u, m + 1, 9});
  EXPECT_EQ(Flow::solve(m + 2, layered, m, m + 1).method, algorithm::push_relabel);
  // Paired one level in three, that long network goes to pseudoflow.
  for (std::uint32_t l = 0; l + 1 < levels; l += 3) layered.push_back({2 * l + 2, 2 * l, 1});
  for (std::uint32_t l = 0; l + 1 < levels; l += 3) layered.push_back({2 * l + 3, 2 * l + 1, 1});
  EXPECT_EQ(Flow::solve(m + 2, layered, m, m + 1).method, algorithm::pseudoflow);
}

TEST(Flow, AutomaticFinishesWithPushRelabelWhenTheSearchTreesDoBadly) {
  // Grid-shaped by the rule (every node joined to the source, the chain paired), but every
  // augmenting path runs the length of the chain: the search trees' work grows with the square
  // of its length. They stop at their budget and push-relabel finishes from their flow.
  const std::uint32_t n = 3000;
  std::vector<Flow::input_arc> arcs;
  for (std::uint32_t u = 0; u + 1 < n; ++u) {
    arcs.push_back({u, u + 1, 1'000'000});
    arcs.push_back({u + 1, u, 1'000'000});
  }
  for (std::uint32_t u = 0; u < n; ++u) arcs.push_back({n, u, 1});
  arcs.push_back({n - 1, n + 1, 1'000'000'000});
  const Flow::solution s = Flow::solve(n + 2, arcs, n, n + 1);
  EXPECT_EQ(Flow::to_string(s.value), "3000");
  EXPECT_EQ(Flow::check(n + 2, arcs, n, n + 1, s), "");
  EXPECT_EQ(s.method, algorithm::push_relabel);
  EXPECT_EQ(counter_names(s.work),
            (std::vector<std::string>{"augmenting_paths", "orphans", "arc_scans", "parent_steps",
                                      "pushes", "relabels", "global_relabels", "gaps"}));
  EXPECT_GT(counter(s.work, "augmenting_paths"), 0u);

  // Asked for by name, Boykov-Kolmogorov runs to the end.
  const Flow::solution bk = Flow::solve(n + 2, arcs, n, n + 1, {algorithm::boykov_kolmogorov});
  EXPECT_EQ(Flow::to_string(bk.value), "3000");
  EXPECT_EQ(bk.method, algorithm::boykov_kolmogorov);
  EXPECT_EQ(counter(bk.work, "augmenting_paths"), n);
}

// Goldfarb and Grigoriadis's RMF networks: b frames of a x a grids, grid arcs of large capacity
// both ways, a random permutation of arcs of capacity 1 .. 10000 from each frame to the next;
// the source a corner of the first frame, the sink one of the last. Nodes are numbered frame by
// frame, row by row, unless `renumber` is given.
std::vector<Flow::input_arc> rmf_arcs(std::uint32_t a, std::uint32_t b, std::mt19937& rng,
                                      const std::vector<std::uint32_t>* renumber = nullptr) {
  const std::uint32_t frame = a * a;
  std::vector<Flow::input_arc> arcs;
  const auto add = [&](std::uint32_t u, std::uint32_t v, std::int64_t c) {
    arcs.push_back(renumber == nullptr ? Flow::input_arc{u, v, c}
                                       : Flow::input_arc{(*renumber)[u], (*renumber)[v], c});
  };
  for (std::uint32_t k = 0; k < b; ++k) {
    for (std::uint32_t v = k * frame; v < (k + 1) * frame; ++v) {
      const std::uint32_t x = v % a;
      const std::uint32_t y = v % frame / a;
      for (const std::uint32_t w : {x + 1 < a ? v + 1 : v, y + 1 < a ? v + a : v}) {
        if (w == v) continue;
        add(v, w, 10000 * frame);
        add(w, v, 10000 * frame);
      }
    }
    if (k + 1 == b) break;
    std::vector<std::uint32_t> p(frame);
    std::iota(p.begin(), p.end(), (k + 1) * frame);
    std::shuffle(p.begin(), p.end(), rng);
    for (std::uint32_t i = 0; i < frame; ++i) {
      add(k * frame + i, p[i], std::uniform_int_distribution<std::int64_t>(1, 10000)(rng));
    }
  }
  return arcs;
}

TEST(Flow, PushRelabelDoesNotDependOnTheNumbering) {
  // The same network numbered frame by frame and at random: the pushes and relabels stay within
  // a small factor of each other (in the order of the numbers, every node of a frame would send
  // its excess the same way, which multiplies them).
  const std::uint32_t a = 8;
  const std::uint32_t b = 64;
  const std::uint32_t nodes = a * a * b;
  std::vector<std::uint64_t> work;
  for (std::uint32_t seed = 0; seed < 4; ++seed) {
    std::vector<std::uint32_t> to(nodes);
    std::iota(to.begin(), to.end(), 0U);
    std::mt19937 shuffle_rng(seed);
    if (seed != 0) std::shuffle(to.begin(), to.end(), shuffle_rng);
    std::mt19937 rng(7);
    const auto arcs = rmf_arcs(a, b, rng, &to);
    const Flow::solution s =
        Flow::solve(nodes, arcs, to[0], to[nodes - 1], {algorithm::push_relabel, false});
    work.push_back(counter(s.work, "pushes") + counter(s.work, "relabels"));
    // With flows too, through the solver's own numbering of the nodes where it makes one.
    const Flow::solution f = Flow::solve(nodes, arcs, to[0], to[nodes - 1]);
    EXPECT_EQ(Flow::check(nodes, arcs, to[0], to[nodes - 1], f), "");
    EXPECT_EQ(Flow::to_string(f.value), Flow::to_string(s.value));
    EXPECT_EQ(f.source_side, s.source_side);
    EXPECT_EQ(f.sink_side, s.sink_side);
  }
  const auto [least, most] = std::minmax_element(work.begin(), work.end());
  EXPECT_LT(*most, *least * 3 / 2) << testing::PrintToString(work);
}

TEST(Flow, AugmentingPathMethodsPublishTheValueSentSoFar) {
  // Two paths of 3 and 4 from the source to the sink: the last value published is the value.
  const std::vector<Flow::input_arc> arcs = {{0, 1, 3}, {1, 3, 5}, {0, 2, 4}, {2, 3, 4}};
  for (const algorithm a : {algorithm::dinic, algorithm::edmonds_karp, algorithm::ford_fulkerson,
                            algorithm::boykov_kolmogorov, algorithm::push_relabel}) {
    SCOPED_TRACE(Flow::name(a));
    Flow::progress report;
    const Flow::solution s = Flow::solve(4, arcs, 0, 3, {a, true, &report});
    EXPECT_EQ(Flow::to_string(s.value), "7");
    EXPECT_EQ(report.value.load(), a == algorithm::push_relabel ? 0u : 7u);
  }
}

TEST(Flow, SearchTreesGrowFromTheTerminalsOnce) {
  // Every pixel joined to both terminals: thousands of augmentations start at the source's
  // growth. Resuming its scan keeps the work linear; rescanning the source's arcs after each
  // augmentation would take millions of scans.
  const std::uint32_t w = 60;
  std::vector<Flow::input_arc> arcs = grid_arcs(w, w, 0, 1);
  for (std::uint32_t u = 0; u < w * w; ++u) {
    arcs.push_back(u % 2 == 0 ? Flow::input_arc{u, w * w + 1, 4} : Flow::input_arc{w * w, u, 4});
  }
  const Flow::solution s =
      Flow::solve(w * w + 2, arcs, w * w, w * w + 1, {algorithm::boykov_kolmogorov});
  EXPECT_EQ(Flow::check(w * w + 2, arcs, w * w, w * w + 1, s), "");
  EXPECT_LT(counter(s.work, "arc_scans"), 20 * (w * w + 2 * arcs.size()));
}

TEST(Flow, DefaultOptions) {
  const network g = make({0, 1, 2}, {{0, 1, 2}, {1, 2, 3}});
  const Flow::result r = Flow::max_flow(g, 0, 2);
  EXPECT_EQ(r.method, algorithm::push_relabel);
  EXPECT_EQ(Flow::to_string(r.value), "2");
  std::vector<std::string> names;
  for (const auto& [n, v] : r.work) names.push_back(n);
  EXPECT_EQ(names, (std::vector<std::string>{"pushes", "relabels", "global_relabels", "gaps"}));
}

TEST(Flow, Failures) {
  const network g = make({0, 1, 2}, {{0, 1, 2}, {1, 2, 3}});
  const struct {
    network net;
    node_id source, sink;
    const char* message;
  } cases[] = {
      {g, 9, 2, "Source 9 is not a node of the network."},
      {g, 0, -4, "Sink -4 is not a node of the network."},
      {g, 9, 9, "Source 9 is not a node of the network."},
      {g, 1, 1, "Node 1 is both the source and the sink."},
      // An arc end without an entry is no terminal.
      {make({0, 1}, {{0, 7, 1}}), 0, 7, "Sink 7 is not a node of the network."},
      {make({3, 7}, {{3, 7, -2}}), 3, 7,
       "Arc 3 -> 7 has capacity -2; capacities must be 0 or more."},
      {make({3, 7}, {{3, 7, Flow::max_capacity + 1}}), 3, 7,
       "Arc 3 -> 7 has capacity 4611686018427387904; capacities must be at most "
       "4611686018427387903."},
      // The first bad arc in traversal order: node 7 changed last, so it comes first.
      {make({3, 7}, {{3, 7, -1}, {7, 3, -2}}), 3, 7,
       "Arc 7 -> 3 has capacity -2; capacities must be 0 or more."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(message_of([&] { (void)Flow::max_flow(c.net, c.source, c.sink); }), c.message);
  }
  EXPECT_EQ(Flow::Flow_error::printed_name, "Flow.Flow_error");
}

TEST(Flow, CapacityTypes) {
  // Unsigned capacities above the limit are named as they are, not wrapped.
  auto u = Graph::new_node(Graph::new_node(Graph::graph<std::uint64_t>{}, 0), 1);
  u = Graph::new_arc(u, 0, 1, std::uint64_t{18446744073709551615u});
  EXPECT_EQ(message_of([&] { (void)Flow::max_flow(u, 0, 1); }),
            "Arc 0 -> 1 has capacity 18446744073709551615; capacities must be at most "
            "4611686018427387903.");
  u = Graph::new_arc(u, 0, 1, std::uint64_t{4611686018427387903u});
  EXPECT_EQ(Flow::to_string(Flow::max_flow(u, 0, 1).value), "4611686018427387903");
  EXPECT_EQ(Flow::check(u, 0, 1, Flow::max_flow(u, 0, 1)), "");

  auto s = Graph::new_node(Graph::new_node(Graph::graph<short>{}, 0), 1);
  s = Graph::new_arc(s, 0, 1, short{-3});
  EXPECT_EQ(message_of([&] { (void)Flow::max_flow(s, 0, 1); }),
            "Arc 0 -> 1 has capacity -3; capacities must be 0 or more.");
  s = Graph::new_arc(s, 0, 1, short{300});
  EXPECT_EQ(Flow::to_string(Flow::max_flow(s, 0, 1).value), "300");

  auto c = Graph::new_node(Graph::new_node(Graph::graph<unsigned char>{}, 0), 1);
  c = Graph::new_arc(c, 0, 1, static_cast<unsigned char>(255));
  EXPECT_EQ(Flow::to_string(Flow::max_flow(c, 0, 1, {algorithm::dinic}).value), "255");

  // What capacity_of raises passes through.
  const Gfile::graph t = Gfile::read_arc(Gfile::graph{}, "e 0 1 x");
  EXPECT_THROW((void)Flow::max_flow(t, 0, 1, integer_label), std::invalid_argument);
  const Gfile::graph n = Gfile::read_arc(Gfile::graph{}, "e 0 1 -8");
  EXPECT_EQ(message_of([&] { (void)Flow::max_flow(n, 0, 1, integer_label); }),
            "Arc 0 -> 1 has capacity -8; capacities must be 0 or more.");
}

TEST(Flow, ValuesPast64Bits) {
  // A thousand arcs of the largest capacity out of the source, each on to the sink: the value,
  // 1000 * (2^62 - 1), needs 72 bits.
  Graph::builder<std::int64_t> b;
  b.new_node(0);
  b.new_node(1);
  for (node_id v = 2; v < 1002; ++v) {
    b.ensure_arc(0, v, Flow::max_capacity);
    b.ensure_arc(v, 1, Flow::max_capacity);
  }
  const network g = std::move(b).build();
  for (const algorithm a : Flow::all_algorithms) {
    SCOPED_TRACE(Flow::name(a));
    const Flow::result r = Flow::max_flow(g, 0, 1, {a});
    EXPECT_EQ(Flow::to_string(r.value), "4611686018427387903000");
    EXPECT_EQ(r.source_side, std::vector<node_id>{0});
    EXPECT_EQ(r.cut.size(), 1000u);
    EXPECT_EQ(Flow::check(g, 0, 1, r), "");
  }
  // Through a middle node whose in- and outflow both exceed 2^63.
  Graph::builder<std::int64_t> m;
  m.new_node(0);
  m.new_node(1);
  for (node_id v = 3; v < 6; ++v) {
    m.ensure_arc(0, v, Flow::max_capacity);
    m.ensure_arc(v, 2, Flow::max_capacity);
  }
  m.ensure_arc(2, 1, Flow::max_capacity);
  m.ensure_arc(2, 6, Flow::max_capacity);
  m.ensure_arc(6, 1, Flow::max_capacity);
  const network h = std::move(m).build();
  for (const algorithm a : Flow::all_algorithms) {
    SCOPED_TRACE(Flow::name(a));
    const Flow::result r = Flow::max_flow(h, 0, 1, {a});
    EXPECT_EQ(Flow::to_string(r.value), "9223372036854775806");
    EXPECT_EQ(Flow::check(h, 0, 1, r), "");
  }
}

TEST(Flow, CapacitiesAroundTheNarrowResidualWidth) {
  // Residual capacities are held in 32 bits when every arc and its reverse fit there together.
  for (const std::int64_t c :
       {std::int64_t{1073741823}, std::int64_t{1073741824}, std::int64_t{2147483647},
        std::int64_t{2147483648}, Flow::max_capacity}) {
    const network g = make({0, 1, 2}, {{0, 1, c}, {1, 0, c}, {1, 2, c}, {2, 1, c}, {0, 2, c}});
    for (const algorithm a : Flow::all_algorithms) {
      SCOPED_TRACE(std::to_string(c) + ", " + std::string(Flow::name(a)));
      const Flow::result r = Flow::max_flow(g, 0, 2, {a});
      EXPECT_EQ(Flow::to_string(r.value), Flow::to_string(Flow::amount{2} * c));
      EXPECT_EQ(Flow::check(g, 0, 2, r), "");
    }
  }
}

// Node order and arc order of a graph, as its traversals show them.
template <class L>
std::pair<std::vector<node_id>, std::vector<std::pair<node_id, node_id>>> order(
    const Graph::graph<L>& g) {
  std::pair<std::vector<node_id>, std::vector<std::pair<node_id, node_id>>> o;
  Graph::n_iter(g, [&](node_id id) { o.first.push_back(id); });
  Graph::e_iter(g, [&](node_id s, node_id d, const L&) { o.second.emplace_back(s, d); });
  return o;
}

TEST(Flow, FlowGraphsKeepTheNetworksOrder) {
  // Nodes changed in an order unlike their identifiers, arcs set again, a node without arcs, an
  // arc end without an entry.
  const network g = make(
      {5, 1, 3, 8, 2},
      {{1, 3, 4}, {5, 1, 9}, {3, 2, 2}, {1, 2, 7}, {5, 3, 1}, {1, 3, 6}, {3, 11, 5}, {2, 5, 3}});
  const Flow::result r = Flow::max_flow(g, 5, 2);
  const auto pairs = Flow::flow_graph(g, r);
  EXPECT_EQ(order(pairs), order(g));
  Graph::e_iter(pairs, [&](node_id s, node_id d, const std::pair<std::int64_t, std::int64_t>& l) {
    EXPECT_EQ(l.first, r.flow(s, d));
    EXPECT_EQ(l.second, Graph::find_arc(g, s, d));
  });
  const Gfile::graph text = Flow::flow_labels<Gfile::label>(g, r);
  EXPECT_EQ(order(text), order(g));
  EXPECT_EQ(std::string(*Graph::find_arc(text, 5, 1)), std::to_string(*r.flow(5, 1)) + "/9");
  EXPECT_EQ(std::string(*Graph::find_arc(text, 3, 11)), "0/5");

  const network other = make({0, 1}, {{0, 1, 1}});
  EXPECT_EQ(message_of([&] { (void)Flow::flow_graph(other, r); }),
            "The result does not belong to this network.");
}

TEST(Flow, CheckNamesTheFirstViolation) {
  const network g = make({0, 1, 2, 3}, {{0, 1, 3}, {0, 2, 4}, {1, 3, 10}, {2, 3, 1}});
  const Flow::result good = Flow::max_flow(g, 0, 3);
  ASSERT_EQ(Flow::check(g, 0, 3, good), "");
  // Arcs in traversal order: node 2 changed last: 2 -> 3, 1 -> 3, 0 -> 2, 0 -> 1.
  ASSERT_EQ(ends(good.arcs),
            (std::vector<std::pair<node_id, node_id>>{{2, 3}, {1, 3}, {0, 2}, {0, 1}}));
  const auto damaged = [&](auto change) {
    Flow::result r = good;
    change(r);
    return Flow::check(g, 0, 3, r);
  };
  EXPECT_EQ(damaged([](Flow::result& r) { r.arcs.pop_back(); }),
            "The result has 3 arcs; the network has 4.");
  EXPECT_EQ(damaged([](Flow::result& r) { r.arcs[1].destination = 2; }),
            "Arc 1 of the result is 1 -> 2; the network's arc 1 is 1 -> 3.");
  EXPECT_EQ(damaged([](Flow::result& r) { r.arcs[1].capacity = 11; }),
            "Arc 1 -> 3 of the result has capacity 11; the network says 10.");
  EXPECT_EQ(damaged([](Flow::result& r) { r.arcs[0].flow = -1; }),
            "Arc 2 -> 3 carries flow -1; flows must be 0 or more.");
  EXPECT_EQ(damaged([](Flow::result& r) { r.arcs[0].flow = 2; }),
            "Arc 2 -> 3 carries flow 2, above its capacity 1.");
  EXPECT_EQ(damaged([](Flow::result& r) { r.arcs[1].flow = 2; }),
            "Node 1 receives 3 and sends 2: flow is not conserved.");
  EXPECT_EQ(damaged([](Flow::result& r) { r.value = 5; }),
            "The value is 5; the net outflow of the source is 4.");
  EXPECT_EQ(damaged([](Flow::result& r) {
              r.source_side = {1, 2};
            }),
            "The source side does not contain the source 0.");
  EXPECT_EQ(damaged([](Flow::result& r) { r.source_side.push_back(3); }),
            "The source side contains the sink 3.");
  EXPECT_EQ(damaged([](Flow::result& r) {
              r.source_side = {0, 2, 1};
            }),
            "The source side is not in ascending order at node 1.");
  EXPECT_EQ(damaged([](Flow::result& r) { r.source_side.push_back(7); }),
            "The source side contains 7, which is not a node of the network.");
  EXPECT_EQ(damaged([](Flow::result& r) { r.cut.pop_back(); }),
            "The cut lists 1 arcs; 2 arcs leave the source side.");
  EXPECT_EQ(damaged([](Flow::result& r) { std::swap(r.cut[0], r.cut[1]); }),
            "Cut arc 0 is 2 -> 3; the arc leaving the source side there is 0 -> 1.");
  EXPECT_EQ(damaged([](Flow::result& r) { r.cut[0].flow = 2; }),
            "Cut arc 0, 0 -> 1, has flow 2 and capacity 3; the arc has flow 3 and capacity 3.");
  // A flow that is valid but not maximum, with its honest cut: the certificate fails.
  EXPECT_EQ(damaged([](Flow::result& r) {
              r.arcs[0].flow = 0;  // 2 -> 3
              r.arcs[2].flow = 0;  // 0 -> 2
              r.value = 3;
              r.source_side = {0, 1, 2};
              r.cut = {r.arcs[1], r.arcs[0]};
            }),
            "The cut has capacity 11; the value is 3.");
}

TEST(Flow, Dense) {
  // Parallel arcs are kept apart; loops carry nothing.
  const std::vector<Flow::input_arc> arcs = {{0, 1, 2}, {0, 1, 3}, {1, 1, 9},
                                             {1, 2, 4}, {2, 1, 1}, {1, 2, 0}};
  for (const algorithm a : Flow::all_algorithms) {
    SCOPED_TRACE(Flow::name(a));
    const Flow::solution s = Flow::solve(3, arcs, 0, 2, {a});
    EXPECT_EQ(Flow::to_string(s.value), "4");
    EXPECT_EQ(s.flow[0] + s.flow[1], 4);
    EXPECT_EQ(s.flow[2], 0);
    EXPECT_EQ(s.flow[3], 4);
    EXPECT_EQ(s.source_side, (std::vector<std::uint8_t>{1, 1, 0}));
    EXPECT_EQ(Flow::check(3, arcs, 0, 2, s), "");
  }
  const Flow::solution s = Flow::solve(3, arcs, 0, 2);
  const auto damaged = [&](auto change) {
    Flow::solution d = s;
    change(d);
    return Flow::check(3, arcs, 0, 2, d);
  };
  EXPECT_EQ(damaged([](Flow::solution& d) { d.flow.pop_back(); }),
            "The solution has 5 flows; the network has 6 arcs.");
  EXPECT_EQ(damaged([](Flow::solution& d) { d.source_side.pop_back(); }),
            "The source side has 2 entries; the network has 3 nodes.");
  EXPECT_EQ(damaged([](Flow::solution& d) { d.flow[2] = 10; }),
            "Arc 2 (1 -> 1) carries flow 10, above its capacity 9.");
  EXPECT_EQ(damaged([](Flow::solution& d) { d.flow[4] = -1; }),
            "Arc 4 (2 -> 1) carries flow -1; flows must be 0 or more.");
  EXPECT_EQ(damaged([](Flow::solution& d) { d.flow[3] = 3; }),
            "Node 1 receives 4 and sends 3: flow is not conserved.");
  EXPECT_EQ(damaged([](Flow::solution& d) { d.value = 3; }),
            "The value is 3; the net outflow of the source is 4.");
  EXPECT_EQ(damaged([](Flow::solution& d) { d.source_side[0] = 0; }),
            "The source side does not contain the source 0.");
  EXPECT_EQ(damaged([](Flow::solution& d) { d.source_side[2] = 1; }),
            "The source side contains the sink 2.");
  EXPECT_EQ(damaged([](Flow::solution& d) { d.source_side[1] = 0; }),
            "The cut has capacity 5; the value is 4.");
}

TEST(Flow, TerminalArcsAddUpPastTheResidualWidth) {
  // Capacities that fit 32-bit residuals, but three parallel arcs from the source into node 2 and
  // three from node 6 into the sink carry more than 2^31 between them; besides, an arc into the
  // source, one out of the sink, and one from the source to the sink, which no search uses.
  constexpr std::int64_t c = 1073741823;
  const std::vector<Flow::input_arc> arcs = {
      {0, 2, c}, {0, 2, c}, {0, 2, c}, {2, 3, c}, {2, 4, c}, {2, 5, c}, {3, 6, c}, {4, 6, c},
      {5, 6, c}, {6, 1, c}, {6, 1, c}, {6, 1, c}, {3, 0, c}, {1, 4, c}, {0, 1, 5}, {2, 1, 7}};
  for (const algorithm a : Flow::all_algorithms) {
    SCOPED_TRACE(Flow::name(a));
    const Flow::solution s = Flow::solve(7, arcs, 0, 1, {a});
    EXPECT_EQ(Flow::to_string(s.value), "3221225474");  // 3c + 5
    EXPECT_EQ(Flow::check(7, arcs, 0, 1, s), "");
  }
}

TEST(Flow, DenseFailures) {
  const std::vector<Flow::input_arc> good = {{0, 1, 1}};
  const struct {
    std::uint32_t nodes;
    std::vector<Flow::input_arc> arcs;
    std::uint32_t source, sink;
    const char* message;
  } cases[] = {
      {10, good, 12, 1, "Source 12 is not a node of the network (nodes 0 to 9)."},
      {10, good, 0, 12, "Sink 12 is not a node of the network (nodes 0 to 9)."},
      {0, {}, 0, 1, "Source 0 is not a node of the network (it has no nodes)."},
      {10, good, 3, 3, "Node 3 is both the source and the sink."},
      {10,
       {{0, 1, 1}, {0, 1, 1}, {1, 1, 1}, {2, 2, 2}, {3, 12, 1}},
       0,
       1,
       "Arc 4 (3 -> 12) has an end that is not a node of the network (nodes 0 to 9)."},
      {10,
       {{12, 0, 1}},
       0,
       1,
       "Arc 0 (12 -> 0) has an end that is not a node of the network (nodes 0 to 9)."},
      {10,
       {{0, 1, 1}, {3, 7, -2}},
       0,
       1,
       "Arc 3 -> 7 has capacity -2; capacities must be 0 or more."},
      {10,
       {{3, 7, Flow::max_capacity + 1}},
       0,
       1,
       "Arc 3 -> 7 has capacity 4611686018427387904; capacities must be at most "
       "4611686018427387903."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(message_of([&] { (void)Flow::solve(c.nodes, c.arcs, c.source, c.sink); }), c.message);
  }
  EXPECT_EQ(message_of([] { (void)Flow::solve(4294967295u, {}, 0, 1); }),
            "The network has 4294967295 nodes; at most 4294967294 are supported.");
}

}  // namespace
