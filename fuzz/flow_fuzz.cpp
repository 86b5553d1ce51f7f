// Fuzz target: the solvers on random small networks, through the Graph layer (arc ends without
// an entry, identifiers anywhere) or the dense layer (parallel arcs, loops). Every algorithm must
// give a result that passes the checker, with the same value and the same source side, and the
// value must be the brute-force minimum cut. Bad capacities must raise the same Flow_error for
// every algorithm.
//
// ford_fulkerson runs only when the source's arcs hold at most 10^5 in all: its number of paths
// is bounded by the value alone, which with large capacities is no bound at all.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "check.hpp"
#include "flow/flow.hpp"

namespace {

using Flow::algorithm;
using Fuzz::expect;
using Graph::node_id;

struct dense {
  std::uint32_t nodes = 0;
  std::vector<Flow::input_arc> arcs;
  std::uint32_t source = 0;
  std::uint32_t sink = 0;
};

std::int64_t capacity(FuzzedDataProvider& in, bool& bad) {
  switch (in.ConsumeIntegralInRange<int>(0, 15)) {
    case 0:
      return 0;
    case 1:
      return in.ConsumeIntegralInRange<std::int64_t>(0, Flow::max_capacity);
    case 2:
      return Flow::max_capacity - in.ConsumeIntegralInRange<std::int64_t>(0, 3);
    case 3:
      if (in.ConsumeBool()) {
        bad = true;
        return in.ConsumeBool()
                   ? -in.ConsumeIntegralInRange<std::int64_t>(1, 5)
                   : Flow::max_capacity + in.ConsumeIntegralInRange<std::int64_t>(1, 5);
      }
      return 1;
    default:
      return in.ConsumeIntegralInRange<std::int64_t>(0, 20);
  }
}

Flow::amount brute_force(const dense& d) {
  if (d.nodes > 14) return -1;
  Flow::amount best = -1;
  for (std::uint32_t mask = 0; mask < (1u << d.nodes); ++mask) {
    if (!((mask >> d.source) & 1) || ((mask >> d.sink) & 1)) continue;
    Flow::amount cut = 0;
    for (const auto& a : d.arcs) {
      if (((mask >> a.tail) & 1) && !((mask >> a.head) & 1)) cut += a.capacity;
    }
    if (best < 0 || cut < best) best = cut;
  }
  return best;
}

bool small_enough_for_ford_fulkerson(const dense& d) {
  Flow::amount out = 0;
  for (const auto& a : d.arcs) {
    if (a.tail == d.source && a.head != d.source) out += a.capacity;
  }
  return out <= 100'000;
}

void run_dense(const dense& d, bool bad) {
  std::optional<Flow::solution> first;
  std::optional<std::string> failure;
  const bool ff = small_enough_for_ford_fulkerson(d);
  for (const algorithm a : Flow::all_algorithms) {
    if (a == algorithm::ford_fulkerson && !ff && !bad) continue;
    try {
      const Flow::solution s = Flow::solve(d.nodes, d.arcs, d.source, d.sink, {a});
      expect(!bad, "bad capacities are refused");
      const std::string verdict = Flow::check(d.nodes, d.arcs, d.source, d.sink, s);
      expect(verdict.empty(), "the dense solution passes the check", verdict);
      if (first) {
        expect(s.value == first->value, "the algorithms agree on the value",
               Flow::to_string(s.value) + " " + Flow::to_string(first->value));
        expect(s.source_side == first->source_side, "the algorithms agree on the source side");
      } else {
        first = s;
      }
    } catch (const Flow::Flow_error& e) {
      expect(bad, "only bad capacities are refused", e.what());
      if (failure) expect(*failure == e.what(), "every algorithm refuses alike");
      failure = e.what();
    }
  }
  if (first) {
    const Flow::amount b = brute_force(d);
    expect(b < 0 || b == first->value, "the value is the minimum cut",
           Flow::to_string(first->value) + " " + Flow::to_string(b));
  }
}

void run_graph(const dense& d, const std::vector<node_id>& ids, std::uint32_t entries, bool bad) {
  // Entries are ids[0 .. entries); the other ids are arc ends only. Parallel arcs collapse into
  // the last one set, as the store keeps one arc per pair.
  Graph::graph<std::int64_t> g;
  for (std::uint32_t i = 0; i < entries; ++i) g = Graph::new_node(std::move(g), ids[i]);
  dense kept = d;
  kept.arcs.clear();
  for (const auto& a : d.arcs) {
    if (a.tail >= entries) continue;
    g = Graph::new_arc(std::move(g), ids[a.tail], ids[a.head], a.capacity);
  }
  Graph::e_iter(g, [&](node_id s, node_id t, std::int64_t c) {
    const auto at = [&](node_id id) {
      return static_cast<std::uint32_t>(std::find(ids.begin(), ids.end(), id) - ids.begin());
    };
    kept.arcs.push_back({at(s), at(t), c});
  });
  bad = std::any_of(kept.arcs.begin(), kept.arcs.end(), [](const Flow::input_arc& a) {
    return a.capacity < 0 || a.capacity > Flow::max_capacity;
  });
  const bool ff = small_enough_for_ford_fulkerson(kept);
  std::optional<Flow::result> first;
  std::optional<std::string> failure;
  for (const algorithm a : Flow::all_algorithms) {
    if (a == algorithm::ford_fulkerson && !ff && !bad) continue;
    try {
      const Flow::result r = Flow::max_flow(g, ids[d.source], ids[d.sink], {a});
      expect(!bad, "bad capacities are refused");
      const std::string verdict = Flow::check(g, ids[d.source], ids[d.sink], r);
      expect(verdict.empty(), "the result passes the check", verdict);
      if (first) {
        expect(r.value == first->value, "the algorithms agree on the value");
        expect(r.source_side == first->source_side, "the algorithms agree on the source side");
      } else {
        first = r;
        std::vector<node_id> order, again;
        Graph::n_iter(g, [&](node_id id) { order.push_back(id); });
        Graph::n_iter(Flow::flow_graph(g, r), [&](node_id id) { again.push_back(id); });
        expect(order == again, "the flow graph keeps the node order");
      }
    } catch (const Flow::Flow_error& e) {
      expect(bad, "only bad capacities are refused", e.what());
      if (failure) expect(*failure == e.what(), "every algorithm refuses alike");
      failure = e.what();
    }
  }
  if (first) {
    const Flow::amount b = brute_force(kept);
    expect(b < 0 || b == first->value, "the value is the minimum cut",
           Flow::to_string(first->value) + " " + Flow::to_string(b));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const bool through_graph = in.ConsumeBool();
  dense d;
  d.nodes = in.ConsumeIntegralInRange<std::uint32_t>(2, 14);
  d.source = in.ConsumeIntegralInRange<std::uint32_t>(0, d.nodes - 1);
  d.sink = (d.source + in.ConsumeIntegralInRange<std::uint32_t>(1, d.nodes - 1)) % d.nodes;
  bool bad = false;
  const auto arcs = in.ConsumeIntegralInRange<std::size_t>(0, 60);
  for (std::size_t i = 0; i < arcs && in.remaining_bytes() > 0; ++i) {
    const auto tail = in.ConsumeIntegralInRange<std::uint32_t>(0, d.nodes - 1);
    const auto head = in.ConsumeIntegralInRange<std::uint32_t>(0, d.nodes - 1);
    d.arcs.push_back({tail, head, capacity(in, bad)});
  }
  if (!through_graph) {
    run_dense(d, bad);
    return 0;
  }
  // Identifiers anywhere; the last few nodes may be arc ends without an entry (never the
  // terminals).
  std::vector<node_id> ids;
  for (std::uint32_t i = 0; i < d.nodes; ++i) {
    node_id id = in.ConsumeBool() ? static_cast<node_id>(i) : in.ConsumeIntegral<node_id>();
    while (std::find(ids.begin(), ids.end(), id) != ids.end()) {
      id = static_cast<node_id>(static_cast<std::uint64_t>(id) + 1);
    }
    ids.push_back(id);
  }
  auto entries = in.ConsumeIntegralInRange<std::uint32_t>(2, d.nodes);
  entries = std::max({entries, d.source + 1, d.sink + 1});
  run_graph(d, ids, entries, bad);
  return 0;
}
