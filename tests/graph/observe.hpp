// A graph as every traversal of the store shows it, for Graph::graph and Model::graph alike
// (the calls find the right namespace by argument-dependent lookup), so that tests can compare
// the store with its literal model in one EXPECT_EQ.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "graph/graph.hpp"
#include "graph/model.hpp"

namespace Testing {

using Graph::node_id;

template <class L>
struct Seen {
  std::vector<node_id> nodes;                                // n_iter
  std::vector<node_id> sorted;                               // n_iter_sorted
  std::vector<node_id> nodes_folded;                         // n_fold
  std::vector<std::tuple<node_id, node_id, L>> arcs;         // e_iter
  std::vector<std::tuple<node_id, node_id, L>> arcs_folded;  // e_fold
  // out_arcs of every node in n_iter order, front to back, and the list's size().
  std::vector<std::tuple<node_id, std::vector<std::pair<node_id, L>>, std::size_t>> lists;

  friend bool operator==(const Seen&, const Seen&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Seen& s) {
    os << s.nodes.size() << " nodes, " << s.arcs.size() << " arcs; front:";
    for (std::size_t i = 0; i < s.nodes.size() && i < 8; ++i) os << ' ' << s.nodes[i];
    return os;
  }
};

template <class G>
auto observe(const G& g) {
  using L = std::remove_cvref_t<decltype(*find_arc(g, node_id{}, node_id{}))>;
  Seen<L> s;
  n_iter(g, [&](node_id id) { s.nodes.push_back(id); });
  n_iter_sorted(g, [&](node_id id) { s.sorted.push_back(id); });
  s.nodes_folded = n_fold(
      g,
      [](std::vector<node_id> acc, node_id id) {
        acc.push_back(id);
        return acc;
      },
      std::vector<node_id>{});
  e_iter(g, [&](node_id a, node_id b, const L& l) { s.arcs.emplace_back(a, b, l); });
  s.arcs_folded = e_fold(
      g,
      [](std::vector<std::tuple<node_id, node_id, L>> acc, node_id a, node_id b, const L& l) {
        acc.emplace_back(a, b, l);
        return acc;
      },
      std::vector<std::tuple<node_id, node_id, L>>{});
  for (node_id id : s.nodes) {
    const auto list = out_arcs(g, id);
    std::vector<std::pair<node_id, L>> v;
    for (const auto& a : list) v.emplace_back(a.destination, a.label);
    s.lists.emplace_back(id, std::move(v), list.size());
  }
  return s;
}

// The message of the Graph_error that f raises, or nullopt when it raises nothing.
template <class F>
std::optional<std::string> graph_error_of(F&& f) {
  try {
    f();
  } catch (const Graph::Graph_error& e) {
    return std::string(e.message());
  }
  return std::nullopt;
}

// What the point queries answer for one identifier or pair, failures included.
template <class L>
struct Answer {
  bool exists;
  std::optional<std::string> out_arcs_error;
  std::optional<std::string> find_arc_error;
  std::optional<L> label;
  friend bool operator==(const Answer&, const Answer&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Answer& a) {
    return os << "exists " << a.exists << ", out_arcs " << a.out_arcs_error.value_or("-")
              << ", find_arc " << a.find_arc_error.value_or("-") << ", label "
              << (a.label ? "some" : "none");
  }
};

template <class G>
auto query(const G& g, node_id a, node_id b) {
  using L = std::remove_cvref_t<decltype(*find_arc(g, node_id{}, node_id{}))>;
  Answer<L> r{node_exists(g, a), graph_error_of([&] { (void)out_arcs(g, a); }), std::nullopt,
              std::nullopt};
  r.find_arc_error = graph_error_of([&] { r.label = find_arc(g, a, b); });
  return r;
}

}  // namespace Testing
