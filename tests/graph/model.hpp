// The graph store in its literal form, for tests only: two levels of ordered sequences searched
// linearly. Every operation of Graph has its counterpart here under the same name, and the fast
// store must yield exactly the sequences this one does. Failures are Graph::Graph_error.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "graph/graph.hpp"

namespace Model {

using Graph::Graph_error;
using Graph::node_id;

// An arc as seen from its source: the destination and the label.
template <class L>
struct arc {
  node_id destination;
  L label;
};

template <class L>
class graph;
template <class L>
graph<L> new_arc(graph<L>&& g, node_id source, node_id destination, std::type_identity_t<L> label);

// The arcs leaving one node, most recently set first. No two arcs share a destination.
// Cheap to copy: the sequence itself is shared and never changes.
template <class L>
class arc_list {
 public:
  using value_type = arc<L>;
  // Stored back to front, so that setting an arc appends.
  using const_iterator = typename std::vector<arc<L>>::const_reverse_iterator;

  arc_list() = default;

  [[nodiscard]] const_iterator begin() const noexcept { return arcs().crbegin(); }
  [[nodiscard]] const_iterator end() const noexcept { return arcs().crend(); }
  [[nodiscard]] std::size_t size() const noexcept { return arcs().size(); }
  [[nodiscard]] bool empty() const noexcept { return arcs().empty(); }

 private:
  friend graph<L> new_arc<L>(graph<L>&& g, node_id source, node_id destination,
                             std::type_identity_t<L> label);
  using storage = std::vector<arc<L>>;

  [[nodiscard]] const storage& arcs() const noexcept {
    static const storage none;
    return data_ ? *data_ : none;
  }

  // O(d) for d arcs of the node; reuses the storage when nobody else shares it.
  void set(node_id destination, L label) {
    if (!data_) {
      data_ = std::make_shared<storage>();
    } else if (data_.use_count() > 1) {
      data_ = std::make_shared<storage>(*data_);
    }
    auto& a = *data_;
    auto same = std::find_if(a.begin(), a.end(),
                             [&](const arc<L>& x) { return x.destination == destination; });
    if (same != a.end()) a.erase(same);
    a.push_back(arc<L>{destination, std::move(label)});
  }

  std::shared_ptr<storage> data_;
};

// One node of a graph: its identifier and its outgoing arcs.
template <class L>
struct node_entry {
  node_id id;
  arc_list<L> arcs;
};

template <class L>
class graph {
 public:
  graph() = default;

 private:
  using storage = std::vector<node_entry<L>>;  // back to front: adding a node appends

  template <class M>
  friend graph<M> empty_graph();
  template <class M>
  friend bool node_exists(const graph<M>& g, node_id id);
  template <class M>
  friend arc_list<M> out_arcs(const graph<M>& g, node_id id);
  template <class M>
  friend graph<M> new_node(graph<M>&& g, node_id id);
  template <class M>
  friend graph<M> new_arc(graph<M>&& g, node_id source, node_id destination,
                          std::type_identity_t<M> label);
  template <class M, class F>
  friend void n_iter(const graph<M>& g, F&& f);
  template <class M, class F>
  friend void e_iter(const graph<M>& g, F&& f);

  [[nodiscard]] const storage& entries() const noexcept {
    static const storage none;
    return data_ ? *data_ : none;
  }

  // The position of the node's entry in the storage, or nullopt. Searches from the front.
  [[nodiscard]] std::optional<std::size_t> find(node_id id) const noexcept {
    const auto& e = entries();
    for (std::size_t i = e.size(); i-- > 0;) {
      if (e[i].id == id) return i;
    }
    return std::nullopt;
  }

  // The storage, to be changed: copied first unless this graph is its only user.
  storage& own() {
    if (!data_) {
      data_ = std::make_shared<storage>();
    } else if (data_.use_count() > 1) {
      data_ = std::make_shared<storage>(*data_);
    }
    return *data_;
  }

  std::shared_ptr<storage> data_;
};

static_assert(std::is_nothrow_move_constructible_v<graph<std::string>>);
static_assert(std::is_nothrow_move_constructible_v<arc_list<std::string>>);

namespace detail {
[[noreturn]] inline void missing_node(node_id id) {
  throw Graph_error("Node " + std::to_string(id) + " does not exist in this graph.");
}
}  // namespace detail

// The graph with no nodes.
template <class L>
[[nodiscard]] graph<L> empty_graph() {
  return graph<L>{};
}

// True when the graph has an entry for the node. O(n).
template <class L>
[[nodiscard]] bool node_exists(const graph<L>& g, node_id id) {
  return g.find(id).has_value();
}

// The arcs leaving the node, most recent first. Raises Graph_error when the node has no entry.
// O(n); shares the list with the graph.
template <class L>
[[nodiscard]] arc_list<L> out_arcs(const graph<L>& g, node_id id) {
  auto at = g.find(id);
  if (!at) detail::missing_node(id);
  return g.entries()[*at].arcs;
}

// The label of the arc from source to destination, or nullopt when there is none. Raises
// Graph_error when the source has no entry; a destination without an entry is no error.
template <class L>
[[nodiscard]] std::optional<L> find_arc(const graph<L>& g, node_id source, node_id destination) {
  for (const auto& a : out_arcs(g, source)) {
    if (a.destination == destination) return a.label;
  }
  return std::nullopt;
}

// The graph with an entry for the new node in front. Raises Graph_error when the node exists.
// The rvalue form reuses the storage of an unshared graph (amortised O(1) after the O(n) check).
template <class L>
[[nodiscard]] graph<L> new_node(graph<L>&& g, node_id id) {
  if (g.find(id)) {
    throw Graph_error("Node " + std::to_string(id) + " already exists in the graph.");
  }
  graph<L> result = std::move(g);
  result.own().push_back(node_entry<L>{id, arc_list<L>{}});
  return result;
}

template <class L>
[[nodiscard]] graph<L> new_node(const graph<L>& g, node_id id) {
  return new_node(graph<L>(g), id);
}

// The graph with the arc from source to destination set to the label: the arc goes to the front
// of the source's list (replacing an arc to the same destination) and the source's entry to the
// front of the graph. Raises Graph_error when the source has no entry. The destination is not
// checked and gets no entry of its own.
template <class L>
[[nodiscard]] graph<L> new_arc(graph<L>&& g, node_id source, node_id destination,
                               std::type_identity_t<L> label) {
  auto at = g.find(source);
  if (!at) detail::missing_node(source);
  graph<L> result = std::move(g);
  auto& e = result.own();
  auto entry = e.begin() + static_cast<std::ptrdiff_t>(*at);
  std::rotate(entry, entry + 1, e.end());
  e.back().arcs.set(destination, std::move(label));
  return result;
}

template <class L>
[[nodiscard]] graph<L> new_arc(const graph<L>& g, node_id source, node_id destination,
                               std::type_identity_t<L> label) {
  return new_arc(graph<L>(g), source, destination, std::move(label));
}

// Calls f(id) for every node, front to back.
template <class L, class F>
void n_iter(const graph<L>& g, F&& f) {
  const auto& e = g.entries();
  for (auto it = e.rbegin(); it != e.rend(); ++it) f(it->id);
}

// Calls f(id) for every node in ascending order of identifier.
template <class L, class F>
void n_iter_sorted(const graph<L>& g, F&& f) {
  std::vector<node_id> ids;
  n_iter(g, [&](node_id id) { ids.push_back(id); });
  std::sort(ids.begin(), ids.end());
  for (node_id id : ids) f(id);
}

// Threads acc through f(acc, id) for every node, front to back, and returns it.
template <class L, class F, class A>
[[nodiscard]] A n_fold(const graph<L>& g, F&& f, A acc) {
  n_iter(g, [&](node_id id) { acc = f(std::move(acc), id); });
  return acc;
}

// Calls f(source, destination, label) for every arc: the nodes front to back, and within each
// node its arcs front to back.
template <class L, class F>
void e_iter(const graph<L>& g, F&& f) {
  const auto& e = g.entries();
  for (auto it = e.rbegin(); it != e.rend(); ++it) {
    for (const auto& a : it->arcs) f(it->id, a.destination, a.label);
  }
}

// Threads acc through f(acc, source, destination, label) in the order of e_iter, and returns it.
template <class L, class F, class A>
[[nodiscard]] A e_fold(const graph<L>& g, F&& f, A acc) {
  e_iter(g, [&](node_id s, node_id d, const L& label) { acc = f(std::move(acc), s, d, label); });
  return acc;
}

}  // namespace Model
