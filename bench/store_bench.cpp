// Microbenchmarks of the store's operations on graphs of 10^3 ... 10^6 nodes (about four arcs
// each), and on one node with 10^3 ... 10^6 arcs. Each reports the time of one operation and
// Google Benchmark's fit of its growth; every operation should grow as log n.
//
//   store_bench [--benchmark_filter=REGEX]
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "graph/graph.hpp"

namespace {

using Graph::node_id;
using G = Graph::graph<std::string>;

// A graph of n nodes 0 .. n-1 and 4n random arcs, or one hub 0 with n arcs; built once.
const G& graph_of(std::int64_t n, bool hub) {
  static std::map<std::pair<std::int64_t, bool>, G> made;
  auto it = made.find({n, hub});
  if (it != made.end()) return it->second;
  std::mt19937_64 rng(static_cast<std::uint64_t>(n));
  Graph::builder<std::string> b;
  for (node_id i = 0; i < n; ++i) b.new_node(i);
  for (node_id k = 0; k < (hub ? n : 4 * n); ++k) {
    const node_id s = hub ? 0 : static_cast<node_id>(rng() % static_cast<std::uint64_t>(n));
    const node_id d = hub ? k : static_cast<node_id>(rng() % static_cast<std::uint64_t>(n));
    b.ensure_arc(s, d, "label");
  }
  return made.emplace(std::pair{n, hub}, std::move(b).build()).first->second;
}

// Random identifiers of nodes of the graph, drawn in advance.
std::vector<node_id> random_ids(std::int64_t n, std::size_t count = 4096) {
  std::mt19937_64 rng(12345);
  std::vector<node_id> ids(count);
  for (auto& id : ids) id = static_cast<node_id>(rng() % static_cast<std::uint64_t>(n));
  return ids;
}

void NodeExists(benchmark::State& state) {
  const G& g = graph_of(state.range(0), false);
  const auto ids = random_ids(state.range(0));
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(Graph::node_exists(g, ids[i++ & 4095]));
  state.SetComplexityN(state.range(0));
}

void OutArcs(benchmark::State& state) {
  const G& g = graph_of(state.range(0), false);
  const auto ids = random_ids(state.range(0));
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(Graph::out_arcs(g, ids[i++ & 4095]).size());
  state.SetComplexityN(state.range(0));
}

void FindArc(benchmark::State& state) {
  const G& g = graph_of(state.range(0), false);
  const auto ids = random_ids(state.range(0));
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Graph::find_arc(g, ids[i & 4095], ids[(i + 1) & 4095]));
    ++i;
  }
  state.SetComplexityN(state.range(0));
}

// new_arc on a graph that nobody else holds: updated in place.
void NewArcInPlace(benchmark::State& state) {
  G g = graph_of(state.range(0), false);
  g = Graph::new_node(std::move(g), -1);  // now g owns its root paths; the rest is unshared soon
  const auto ids = random_ids(state.range(0));
  std::size_t i = 0;
  for (auto _ : state) {
    g = Graph::new_arc(std::move(g), ids[i & 4095], ids[(i + 7) & 4095], "label");
    ++i;
  }
  state.SetComplexityN(state.range(0));
}

// new_arc on a graph that stays shared: a new version each time, the old one kept.
void NewArcPersistent(benchmark::State& state) {
  const G& g = graph_of(state.range(0), false);
  const auto ids = random_ids(state.range(0));
  std::size_t i = 0;
  for (auto _ : state) {
    G h = Graph::new_arc(g, ids[i & 4095], ids[(i + 7) & 4095], "label");
    benchmark::DoNotOptimize(h);
    ++i;
  }
  state.SetComplexityN(state.range(0));
}

void NewNodePersistent(benchmark::State& state) {
  const G& g = graph_of(state.range(0), false);
  node_id next = state.range(0);
  for (auto _ : state) {
    G h = Graph::new_node(g, next++);
    benchmark::DoNotOptimize(h);
  }
  state.SetComplexityN(state.range(0));
}

void FindArcOnHub(benchmark::State& state) {
  const G& g = graph_of(state.range(0), true);
  const auto ids = random_ids(state.range(0));
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(Graph::find_arc(g, 0, ids[i++ & 4095]));
  state.SetComplexityN(state.range(0));
}

void NewArcOnHubPersistent(benchmark::State& state) {
  const G& g = graph_of(state.range(0), true);
  const auto ids = random_ids(state.range(0));
  std::size_t i = 0;
  for (auto _ : state) {
    G h = Graph::new_arc(g, 0, ids[i++ & 4095], "label");
    benchmark::DoNotOptimize(h);
  }
  state.SetComplexityN(state.range(0));
}

// Building through the builder, per recorded arc.
void BuilderPerArc(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  const auto ids = random_ids(n, 1 << 16);
  for (auto _ : state) {
    Graph::builder<std::string> b;
    for (node_id i = 0; i < n; ++i) b.new_node(i);
    for (std::int64_t k = 0; k < 4 * n; ++k) {
      b.ensure_arc(ids[static_cast<std::size_t>(k) & 0xffff],
                   ids[static_cast<std::size_t>(k * 7 + 1) & 0xffff], "label");
    }
    benchmark::DoNotOptimize(std::move(b).build());
  }
  state.SetItemsProcessed(state.iterations() * 4 * n);
  state.SetComplexityN(n);
}

#define SIZES RangeMultiplier(10)->Range(1000, 1000000)->Complexity(benchmark::oLogN)
BENCHMARK(NodeExists)->SIZES;
BENCHMARK(OutArcs)->SIZES;
BENCHMARK(FindArc)->SIZES;
BENCHMARK(NewArcInPlace)->SIZES;
BENCHMARK(NewArcPersistent)->SIZES;
BENCHMARK(NewNodePersistent)->SIZES;
BENCHMARK(FindArcOnHub)->SIZES;
BENCHMARK(NewArcOnHubPersistent)->SIZES;
BENCHMARK(BuilderPerArc)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
#undef SIZES

}  // namespace

BENCHMARK_MAIN();
