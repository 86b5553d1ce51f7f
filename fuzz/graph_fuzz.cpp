// Fuzz target: the graph store under random sequences of operations, each one done on the store
// and on the test model side by side.
//
// A pool of graph versions is kept alive; every operation starts from one of them, by the const&
// or the && form, and its result joins the pool or takes the place of its argument. After every
// step each version must show what its model shows: every traversal, and for the identifiers in
// play node_exists, out_arcs and find_arc, failures and their messages included. A failed
// operation leaves its argument as it was, && form included.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "check.hpp"
#include "graph/graph.hpp"
#include "graph/model.hpp"
#include "graph/observe.hpp"

namespace {

using Fuzz::expect;
using Graph::node_id;
using Testing::graph_error_of;
using L = std::string;

struct Version {
  Graph::graph<L> store;
  Model::graph<L> model;
};

std::vector<std::pair<node_id, L>> arcs_of(const Graph::arc_list<L>& a) {
  std::vector<std::pair<node_id, L>> v;
  for (const auto& x : a) v.emplace_back(x.destination, x.label);
  expect(v.size() == a.size() && a.empty() == v.empty(), "an arc list knows its size");
  return v;
}

std::vector<std::pair<node_id, L>> arcs_of(const Model::arc_list<L>& a) {
  std::vector<std::pair<node_id, L>> v;
  for (const auto& x : a) v.emplace_back(x.destination, x.label);
  return v;
}

// The store shows what the model shows, for every query on the identifiers given. Queries on a
// missing node fail; they are made for one such node only, since raising is slow under the
// sanitizers.
void same(const Version& v, const std::set<node_id>& ids) {
  expect(Fuzz::snapshot(v.store) == Fuzz::snapshot(v.model), "the traversals agree");
  bool missing_checked = false;
  for (node_id id : ids) {
    const bool present = Model::node_exists(v.model, id);
    expect(Graph::node_exists(v.store, id) == present, "node_exists");
    if (!present && missing_checked) continue;
    missing_checked = missing_checked || !present;
    std::vector<std::pair<node_id, L>> got, want;
    const auto got_failure = graph_error_of([&] { got = arcs_of(Graph::out_arcs(v.store, id)); });
    const auto want_failure = graph_error_of([&] { want = arcs_of(Model::out_arcs(v.model, id)); });
    expect(got_failure == want_failure && got == want, "out_arcs",
           got_failure.value_or("") + " / " + want_failure.value_or(""));
    for (node_id to : ids) {
      std::optional<L> got_label, want_label;
      const auto got_f = graph_error_of([&] { got_label = Graph::find_arc(v.store, id, to); });
      const auto want_f = graph_error_of([&] { want_label = Model::find_arc(v.model, id, to); });
      expect(got_f == want_f && got_label == want_label, "find_arc");
      if (!present) break;
    }
  }
}

// A traversal whose action raises stops there, and the failure passes through unchanged.
struct Stop {
  int at;
};

void stops_where_the_action_raises(const Version& v, int after) {
  auto prefix = [after](auto&& traverse) {
    std::vector<node_id> seen;
    int calls = 0;
    try {
      traverse([&](node_id id) {
        if (calls++ == after) throw Stop{after};
        seen.push_back(id);
      });
    } catch (const Stop& s) {
      expect(s.at == after, "the action's failure passes through unchanged");
    }
    return seen;
  };
  const auto& g = v.store;
  const auto& m = v.model;
  expect(
      prefix([&](auto f) { Graph::n_iter(g, f); }) == prefix([&](auto f) { Model::n_iter(m, f); }),
      "n_iter stops at the raising action");
  expect(prefix([&](auto f) { Graph::n_iter_sorted(g, f); }) ==
             prefix([&](auto f) { Model::n_iter_sorted(m, f); }),
         "n_iter_sorted stops at the raising action");
  expect(prefix([&](auto f) { Graph::e_iter(g, [&](node_id s, node_id, const L&) { f(s); }); }) ==
             prefix([&](auto f) { Model::e_iter(m, [&](node_id s, node_id, const L&) { f(s); }); }),
         "e_iter stops at the raising action");
}

node_id pick_id(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0:
      return -(node_id{1} << 62);
    case 1:
      return (node_id{1} << 62) - 1;
    case 2:
      return in.ConsumeIntegral<node_id>();
    default:
      return in.ConsumeIntegralInRange<node_id>(-3, 5);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  std::vector<Version> pool(1);
  std::set<node_id> ids = {-3, 0, 5};
  for (int step = 0; step < 64 && in.remaining_bytes() > 0; ++step) {
    const auto from = in.ConsumeIntegralInRange<std::size_t>(0, pool.size() - 1);
    const int op = in.ConsumeIntegralInRange(0, 6);
    const node_id a = pick_id(in);
    const node_id b = pick_id(in);
    // The identifiers queried after each step: a few small ones and those used lately.
    if (ids.size() < 16) {
      ids.insert(a);
      ids.insert(b);
    }
    const L label = in.ConsumeRandomLengthString(6);
    Version& v = pool[from];

    const bool arc = op >= 3 && op <= 5;
    std::optional<Model::graph<L>> model;
    const auto want = graph_error_of(
        [&] { model = arc ? Model::new_arc(v.model, a, b, label) : Model::new_node(v.model, a); });
    std::optional<Graph::graph<L>> store;
    std::optional<std::string> got;
    switch (op) {
      case 0:  // const&
      case 3:
        got = graph_error_of([&] {
          store = arc ? Graph::new_arc(v.store, a, b, label) : Graph::new_node(v.store, a);
        });
        break;
      case 1:  // && on a copy that shares the storage
      case 4: {
        Graph::graph<L> copy = v.store;
        got = graph_error_of([&] {
          store = arc ? Graph::new_arc(std::move(copy), a, b, label)
                      : Graph::new_node(std::move(copy), a);
        });
        if (got) same(Version{copy, v.model}, ids);
        break;
      }
      case 2:  // && on the version itself, which may own its storage alone
      case 5:
        got = graph_error_of([&] {
          store = arc ? Graph::new_arc(std::move(v.store), a, b, label)
                      : Graph::new_node(std::move(v.store), a);
        });
        if (!got) v.store = std::move(*store);
        break;
      default:
        stops_where_the_action_raises(v, in.ConsumeIntegralInRange(0, 8));
        continue;
    }
    expect(got == want, "the same failure", got.value_or("none") + " / " + want.value_or("none"));
    std::size_t changed = from;
    if (model) {
      if (op == 2 || op == 5) {
        v.model = std::move(*model);
      } else {
        changed = pool.size() < 6 ? pool.size()
                                  : in.ConsumeIntegralInRange<std::size_t>(0, pool.size() - 1);
        if (changed == pool.size()) pool.emplace_back();
        pool[changed] = Version{std::move(*store), std::move(*model)};
      }
    }
    // The version built (or failed to build) in full; the others, kept alive, unchanged.
    same(pool[changed], ids);
    for (const auto& version : pool) {
      expect(Fuzz::snapshot(version.store) == Fuzz::snapshot(version.model),
             "older versions are unchanged");
    }
  }
  return 0;
}
