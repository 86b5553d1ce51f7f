// Immutable directed graphs whose arcs carry labels of any type.
//
// A graph is an ordered sequence of node entries, each holding the node's identifier and its
// ordered list of outgoing arcs. The order is part of the contract: the front of the graph is the
// node added, or whose arc list changed, most recently; the front of an arc list is the arc set
// most recently. Traversals visit nodes and arcs in that order.
//
// Graphs are values. Every operation that adds to a graph returns a new graph and leaves the one
// it was given unchanged, also when it raises. Versions share what they have in common: an
// operation on a graph that another version shares copies O(log n) of it; the rvalue overloads
// update a graph that nobody else holds in place, so that
//
//   g = Graph::new_arc(std::move(g), 0, 1, label);
//
// threads one graph through many operations without copying. Copying a graph is O(1). diff
// compares two versions and skips what they share, so that it costs in proportion to the changes
// between them.
//
// Representation. Each node carries a stamp, the tick of a per-graph clock at its last change;
// the sequence of entries is the nodes by descending stamp. Two persistent B+trees (see
// detail/btree.hpp) hold the nodes: identifier -> stamp, and stamp -> (identifier, arcs). A
// node's arcs are a flat block while they are few and two more trees when there are many
// (detail/arcs.hpp), with per-node stamps in the same way. So with n nodes and d arcs in the
// node concerned, every query and update is O(log n + log d) in the worst case, whatever the
// shape of the graph, and traversals are O(size) with no allocation.
//
// For building a large graph from a long sequence of operations, builder<L> records them and
// resolves them in a few sequential passes into exactly the graph the operations would have
// built one by one.
//
// Label types must be nothrow move constructible; copying them may raise. Graphs may be read,
// copied, updated and dropped from several threads at once, versions sharing structure
// included, as long as no thread assigns to or moves from a graph object that another thread
// is using: reference counts are atomic, and a node is changed in place only by its sole holder.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "graph/detail/arcs.hpp"
#include "graph/detail/btree.hpp"
#include "graph/detail/builder.hpp"

namespace Graph {

// Node identifier; any value is valid, negative ones included.
using node_id = std::int64_t;

// The store's failure kind, raised by the operations that name a node that must (not) exist.
class Graph_error : public std::runtime_error {
 public:
  static constexpr std::string_view printed_name = "Graph.Graph_error";
  explicit Graph_error(const std::string& message) : std::runtime_error(message) {}
  [[nodiscard]] std::string_view message() const noexcept { return what(); }
};

// An arc as seen from its source: the destination and the label.
template <class L>
struct arc {
  node_id destination;
  L label;
};

template <class L>
class graph;

// One difference between two graphs, as diff reports it. The labels point into the graphs
// compared and live as long as they do.
enum class change_kind { node_added, node_removed, arc_added, arc_removed, arc_relabelled };

template <class L>
struct change {
  change_kind kind;
  node_id node;               // the node, or the arc's source
  node_id destination = 0;    // the arc's destination; 0 for a node
  const L* before = nullptr;  // the label in the older graph: arc_removed, arc_relabelled
  const L* after = nullptr;   // the label in the newer graph: arc_added, arc_relabelled
};

// What a comparison looked at: tree nodes and flat arc blocks whose contents it read, and the
// subtrees (of nodes or of one node's arcs) it skipped because both graphs hold them.
struct diff_stats {
  std::size_t visited = 0;
  std::size_t shared = 0;
};

namespace detail {
struct access;

[[noreturn]] inline void missing_node(node_id id) {
  throw Graph_error("Node " + std::to_string(id) + " does not exist in this graph.");
}
[[noreturn]] inline void existing_node(node_id id) {
  throw Graph_error("Node " + std::to_string(id) + " already exists in the graph.");
}
}  // namespace detail

// The arcs leaving one node, most recently set first. No two arcs share a destination.
// A value: copying it is O(1) and shares the arcs with the graph it came from, which later
// operations never change.
template <class L>
class arc_list {
 public:
  using value_type = arc<L>;

  // Forward iterator over const arc<L>&, most recent arc first.
  class const_iterator {
   public:
    using value_type = arc<L>;
    using difference_type = std::ptrdiff_t;
    using reference = const arc<L>&;
    using pointer = const arc<L>*;
    using iterator_category = std::forward_iterator_tag;

    const_iterator() noexcept = default;

    [[nodiscard]] reference operator*() const noexcept {
      return large_ ? cursor_.value() : items_[left_ - 1];
    }
    [[nodiscard]] pointer operator->() const noexcept { return &**this; }
    const_iterator& operator++() noexcept {
      if (large_) {
        cursor_.next();
      } else {
        --left_;
      }
      return *this;
    }
    const_iterator operator++(int) noexcept {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    [[nodiscard]] friend bool operator==(const const_iterator& a,
                                         const const_iterator& b) noexcept {
      if (a.done() || b.done()) return a.done() == b.done();
      return a.large_ ? a.cursor_ == b.cursor_ : a.left_ == b.left_;
    }

   private:
    friend class arc_list;
    using cursor = typename detail::btree<std::uint64_t, arc<L>>::reverse_cursor;

    [[nodiscard]] bool done() const noexcept { return large_ ? cursor_.done() : left_ == 0; }

    const arc<L>* items_ = nullptr;  // flat block: items_[left_ - 1] is the current arc
    std::size_t left_ = 0;
    bool large_ = false;
    cursor cursor_;
  };
  using iterator = const_iterator;

  arc_list() noexcept = default;

  // O(1).
  [[nodiscard]] const_iterator begin() const noexcept {
    const_iterator it;
    if (set_.is_large()) {
      it.large_ = true;
      it.cursor_ = typename const_iterator::cursor(set_.as_large()->by_stamp);
    } else if (set_.get() != nullptr) {
      it.items_ = set_.as_small()->items();
      it.left_ = set_.as_small()->size;
    }
    return it;
  }
  [[nodiscard]] const_iterator end() const noexcept { return const_iterator(); }
  // The number of arcs. O(1).
  [[nodiscard]] std::size_t size() const noexcept { return set_.size(); }
  [[nodiscard]] bool empty() const noexcept { return set_.size() == 0; }

 private:
  friend struct detail::access;
  explicit arc_list(detail::arcs_ptr<arc<L>> set) noexcept : set_(std::move(set)) {}
  detail::arcs_ptr<arc<L>> set_;
};

// One node of a graph: its identifier and its outgoing arcs.
template <class L>
struct node_entry {
  node_id id;
  arc_list<L> arcs;
};

// A graph value; see the operations below. Default-constructed, it is the empty graph.
template <class L>
class graph {
  static_assert(std::is_nothrow_move_constructible_v<L> && std::is_nothrow_destructible_v<L>,
                "labels must be nothrow move constructible");

 public:
  graph() noexcept = default;

 private:
  friend struct detail::access;
  template <class M>
  friend class builder;

  using record = detail::node_rec<arc<L>>;

  detail::btree<node_id, std::uint64_t> by_id_;    // identifier -> stamp
  detail::btree<std::uint64_t, record> by_stamp_;  // stamp -> identifier and arcs
  std::uint64_t clock_ = 0;                        // the next stamp
};

static_assert(std::is_nothrow_move_constructible_v<graph<std::string>>);
static_assert(std::is_nothrow_move_assignable_v<graph<std::string>>);
static_assert(std::is_nothrow_move_constructible_v<arc_list<std::string>>);
static_assert(std::is_nothrow_move_constructible_v<arc<std::string>>);
static_assert(std::is_nothrow_move_constructible_v<node_entry<std::string>>);

namespace detail {

inline void prefetch(const void* p) noexcept {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

// The operations' access to the representation.
struct access {
  template <class L>
  static const std::uint64_t* stamp(const graph<L>& g, node_id id) noexcept {
    return g.by_id_.find(id);
  }

  template <class L>
  static const arcs_ptr<arc<L>>& arcs_of(const graph<L>& g, node_id id) {
    const std::uint64_t* s = g.by_id_.find(id);
    if (s == nullptr) missing_node(id);
    return g.by_stamp_.find(*s)->arcs;
  }

  template <class L>
  static arc_list<L> list(const arcs_ptr<arc<L>>& set) noexcept {
    return arc_list<L>(set);
  }

  template <class L>
  static void new_node(graph<L>& g, node_id id) {
    if (g.by_id_.find(id) != nullptr) existing_node(id);
    g.by_id_.prepare_insert(id);
    g.by_stamp_.prepare_push_back();
    // Nothing raises from here on.
    const std::uint64_t now = g.clock_++;
    g.by_id_.insert_prepared(id, now);
    g.by_stamp_.insert_prepared(now, typename graph<L>::record{id, {}});
  }

  template <class L>
  static void new_arc(graph<L>& g, node_id source, node_id destination,
                      std::type_identity_t<L>&& label) {
    const std::uint64_t* found = g.by_id_.find(source);
    if (found == nullptr) missing_node(source);
    const std::uint64_t stamp = *found;
    const bool in_front = stamp == g.by_stamp_.last_key();
    g.by_id_.prepare_path(source);
    if (in_front) {
      g.by_stamp_.prepare_path(stamp);
    } else {
      g.by_stamp_.prepare_push_back();
      g.by_stamp_.prepare_erase(stamp);
    }
    auto* entry = g.by_stamp_.find_prepared(stamp);
    entry->arcs.prepare_set(destination);
    // Nothing raises from here on.
    entry->arcs.set_prepared(destination, std::move(label));
    const std::uint64_t now = g.clock_++;
    if (in_front) {
      g.by_stamp_.rekey_last_prepared(now);
    } else {
      g.by_stamp_.insert_prepared(now, g.by_stamp_.erase_prepared(stamp));
    }
    *g.by_id_.find_prepared(source) = now;
  }

  template <class L, class F>
  static void n_iter(const graph<L>& g, F& f) {
    g.by_stamp_.for_each_reverse([&](std::uint64_t, const auto& e) { f(e.id); });
  }

  template <class L, class F>
  static void n_iter_sorted(const graph<L>& g, F& f) {
    g.by_id_.for_each([&](node_id id, std::uint64_t) { f(id); });
  }

  template <class L, class F>
  static void e_iter(const graph<L>& g, F& f) {
    // The arc blocks of successive nodes lie anywhere in memory: ask for the blocks a few
    // nodes ahead while going through this one.
    constexpr unsigned ahead = 4;
    g.by_stamp_.for_each_leaf_reverse([&](const auto* entries, unsigned count) {
      for (unsigned i = count; i-- > 0;) {
        if (i >= ahead) prefetch(entries[i - ahead].arcs.get());
        const auto& e = entries[i];
        e.arcs.for_each([&](const arc<L>& a) { f(e.id, a.destination, a.label); });
      }
    });
  }

  // diff, below: the node trees by stamp compared first, then the arcs of every node whose
  // record differs. A node changed in either graph since they parted has a stamp the other
  // does not give it, so it shows in the comparison of the stamp trees; what the two share
  // is skipped.
  template <class L, class F, class Eq>
  static bool diff(const graph<L>& before, const graph<L>& after, F& f, Eq& equal,
                   diff_stats& stats) {
    using record = typename graph<L>::record;
    using tree = btree<std::uint64_t, record>;
    struct side {
      node_id id;
      const arcs_ptr<arc<L>>* arcs;
    };
    std::vector<side> older;
    std::vector<side> newer;
    typename tree::diff_count count;
    tree::diff(
        before.by_stamp_, after.by_stamp_,
        [&](std::uint64_t, const record* a, const record* b) {
          if (a != nullptr && b != nullptr && a->id == b->id && a->arcs.get() == b->arcs.get()) {
            return true;
          }
          if (a != nullptr) older.push_back(side{a->id, &a->arcs});
          if (b != nullptr) newer.push_back(side{b->id, &b->arcs});
          return true;
        },
        count);
    stats.visited += count.visited;
    stats.shared += count.shared;
    const auto by_id = [](const side& x, const side& y) { return x.id < y.id; };
    std::sort(older.begin(), older.end(), by_id);
    std::sort(newer.begin(), newer.end(), by_id);
    std::vector<const arc<L>*> gone;
    std::vector<const arc<L>*> come;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < older.size() || j < newer.size()) {
      const bool in_before = i < older.size() && (j == newer.size() || older[i].id <= newer[j].id);
      const bool in_after = j < newer.size() && (i == older.size() || newer[j].id <= older[i].id);
      const node_id id = in_before ? older[i].id : newer[j].id;
      static const arcs_ptr<arc<L>> none;
      const arcs_ptr<arc<L>>& a = in_before ? *older[i].arcs : none;
      const arcs_ptr<arc<L>>& b = in_after ? *newer[j].arcs : none;
      if (!in_after && !f(change<L>{change_kind::node_removed, id})) return false;
      if (!in_before && !f(change<L>{change_kind::node_added, id})) return false;
      if (a.get() != b.get() && !diff_arcs(id, a, b, f, equal, gone, come, stats)) return false;
      i += in_before ? 1 : 0;
      j += in_after ? 1 : 0;
    }
    return true;
  }

  // The arcs of one node in two graphs, a and b different sets: both trees compared by stamp
  // as the nodes are, else every arc of both gathered. The arcs each holds alone are then
  // matched by destination. gone and come are scratch space.
  template <class L, class F, class Eq>
  static bool diff_arcs(node_id source, const arcs_ptr<arc<L>>& a, const arcs_ptr<arc<L>>& b, F& f,
                        Eq& equal, std::vector<const arc<L>*>& gone,
                        std::vector<const arc<L>*>& come, diff_stats& stats) {
    gone.clear();
    come.clear();
    if (a.is_large() && b.is_large()) {
      using tree = btree<std::uint64_t, arc<L>>;
      typename tree::diff_count count;
      tree::diff(
          a.as_large()->by_stamp, b.as_large()->by_stamp,
          [&](std::uint64_t, const arc<L>* x, const arc<L>* y) {
            if (x != nullptr && y != nullptr && x->destination == y->destination &&
                equal(x->label, y->label)) {
              return true;
            }
            if (x != nullptr) gone.push_back(x);
            if (y != nullptr) come.push_back(y);
            return true;
          },
          count);
      stats.visited += count.visited;
      stats.shared += count.shared;
    } else {
      for (const arcs_ptr<arc<L>>* set : {&a, &b}) {
        if (set->get() == nullptr) continue;
        auto& into = set == &a ? gone : come;
        if (set->is_large()) {
          stats.visited += set->size() / small_max + 1;  // about the leaves read
          set->as_large()->by_stamp.for_each(
              [&](std::uint64_t, const arc<L>& x) { into.push_back(&x); });
        } else {
          ++stats.visited;
          set->for_each([&](const arc<L>& x) { into.push_back(&x); });
        }
      }
    }
    const auto by_destination = [](const arc<L>* x, const arc<L>* y) {
      return x->destination < y->destination;
    };
    std::sort(gone.begin(), gone.end(), by_destination);
    std::sort(come.begin(), come.end(), by_destination);
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < gone.size() || j < come.size()) {
      if (j == come.size() || (i < gone.size() && gone[i]->destination < come[j]->destination)) {
        if (!f(change<L>{change_kind::arc_removed, source, gone[i]->destination,
                         &gone[i]->label})) {
          return false;
        }
        ++i;
      } else if (i == gone.size() || come[j]->destination < gone[i]->destination) {
        if (!f(change<L>{change_kind::arc_added, source, come[j]->destination, nullptr,
                         &come[j]->label})) {
          return false;
        }
        ++j;
      } else {
        if (!equal(gone[i]->label, come[j]->label) &&
            !f(change<L>{change_kind::arc_relabelled, source, come[j]->destination, &gone[i]->label,
                         &come[j]->label})) {
          return false;
        }
        ++i;
        ++j;
      }
    }
    return true;
  }

  template <class L>
  static bool valid(const graph<L>& g) {
    if (!g.by_id_.valid() || !g.by_stamp_.valid()) return false;
    if (g.by_id_.size() != g.by_stamp_.size()) return false;
    bool ok = true;
    g.by_stamp_.for_each([&](std::uint64_t stamp, const auto& e) {
      const std::uint64_t* s = g.by_id_.find(e.id);
      if (s == nullptr || *s != stamp || stamp >= g.clock_) ok = false;
      if (e.arcs.is_large()) {
        const auto* l = e.arcs.as_large();
        if (!l->by_destination.valid() || !l->by_stamp.valid() ||
            l->by_destination.size() != l->by_stamp.size() || l->by_stamp.size() <= small_max) {
          ok = false;
        }
      } else if (e.arcs.get() != nullptr && e.arcs.as_small()->size > small_max) {
        ok = false;
      }
    });
    return ok;
  }
};

}  // namespace detail

// The graph with no nodes. O(1), no allocation.
template <class L>
[[nodiscard]] graph<L> empty_graph() noexcept {
  return graph<L>{};
}

// True when the graph has an entry for the node. O(log n), no allocation, raises nothing.
template <class L>
[[nodiscard]] bool node_exists(const graph<L>& g, node_id id) noexcept {
  return detail::access::stamp(g, id) != nullptr;
}

// The arcs leaving the node, most recent first. Raises Graph_error "Node <id> does not exist in
// this graph." when the node has no entry. O(log n), no allocation: the list is shared with the
// graph.
template <class L>
[[nodiscard]] arc_list<L> out_arcs(const graph<L>& g, node_id id) {
  return detail::access::list<L>(detail::access::arcs_of(g, id));
}

// The label of the arc from source to destination, or nullopt when there is none. Raises
// Graph_error as out_arcs when the source has no entry; a destination without an entry is no
// error. O(log n + log d); copies the label.
template <class L>
[[nodiscard]] std::optional<L> find_arc(const graph<L>& g, node_id source, node_id destination) {
  const auto* a = detail::access::arcs_of(g, source).find(destination);
  if (a == nullptr) return std::nullopt;
  return a->label;
}

// The graph with an entry for the new node in front of all others, with no arcs. Raises
// Graph_error "Node <id> already exists in the graph." when the node has an entry; the argument
// is unchanged whatever is raised. O(log n). The rvalue form updates an unshared graph in place
// (an allocation only when a tree node splits); on a shared graph it copies O(log n) tree nodes.
template <class L>
[[nodiscard]] graph<L> new_node(graph<L>&& g, node_id id) {
  detail::access::new_node(g, id);
  return std::move(g);
}

template <class L>
[[nodiscard]] graph<L> new_node(const graph<L>& g, node_id id) {
  return new_node(graph<L>(g), id);
}

// The graph with the arc from source to destination set to the label: the arc goes to the front
// of the source's list, replacing an arc to the same destination, and the source's entry goes
// to the front of the graph, even when nothing else changed. The destination is not checked
// and gets no entry of its own. Raises Graph_error as out_arcs when the source has no entry;
// the argument is unchanged whatever is raised. O(log n + log d). The rvalue form updates an
// unshared graph in place; on a shared graph it copies O(log n + log d) tree nodes, or the
// source's flat block of at most 32 arcs.
template <class L>
[[nodiscard]] graph<L> new_arc(graph<L>&& g, node_id source, node_id destination,
                               std::type_identity_t<L> label) {
  detail::access::new_arc(g, source, destination, std::move(label));
  return std::move(g);
}

template <class L>
[[nodiscard]] graph<L> new_arc(const graph<L>& g, node_id source, node_id destination,
                               std::type_identity_t<L> label) {
  return new_arc(graph<L>(g), source, destination, std::move(label));
}

// Calls f(id) for every node, front to back (most recently changed first). O(n), no
// allocation. Whatever f raises ends the traversal and passes through.
template <class L, class F>
void n_iter(const graph<L>& g, F&& f) {
  detail::access::n_iter(g, f);
}

// Calls f(id) for every node in ascending order of identifier (signed). O(n), no allocation,
// no sort: the nodes are kept in that order too. Whatever f raises passes through.
template <class L, class F>
void n_iter_sorted(const graph<L>& g, F&& f) {
  detail::access::n_iter_sorted(g, f);
}

// Threads acc through acc = f(std::move(acc), id) for every node, front to back, and returns
// the last acc (the initial one for an empty graph). O(n), no allocation of its own.
template <class L, class F, class A>
[[nodiscard]] A n_fold(const graph<L>& g, F&& f, A acc) {
  n_iter(g, [&](node_id id) { acc = f(std::move(acc), id); });
  return acc;
}

// Calls f(source, destination, label) for every arc: the nodes front to back, and within each
// node its arcs front to back. O(number of nodes and arcs), no allocation. Whatever f raises
// passes through.
template <class L, class F>
void e_iter(const graph<L>& g, F&& f) {
  detail::access::e_iter(g, f);
}

// Threads acc through acc = f(std::move(acc), source, destination, label) in the order of
// e_iter, and returns the last acc (the initial one when there is no arc). O(number of nodes
// and arcs), no allocation of its own.
template <class L, class F, class A>
[[nodiscard]] A e_fold(const graph<L>& g, F&& f, A acc) {
  e_iter(g, [&](node_id s, node_id d, const L& label) { acc = f(std::move(acc), s, d, label); });
  return acc;
}

// Compares two graphs: calls f(change) for every node that only one of them has (node_added:
// only in after; node_removed: only in before), followed by an arc_added (arc_removed) for each
// of its arcs, and for every arc that only one of them has, or whose labels differ
// (arc_relabelled), in the nodes both have. The nodes come in ascending order of identifier, and
// within each the arc changes in ascending order of destination. Labels are compared with
// equal(before_label, after_label), == by default; the order of nodes and arcs is not: an arc
// set again to an equal label, which moves to the front, is no change. f returns void, or bool:
// false ends the comparison.
//
// Cost. What the two graphs share (subtrees of the node trees and of a large node's arc trees,
// and whole arc sets, which versions derived from one another share wherever neither changed
// them) is skipped without being read: for after derived from before, or both from a common
// version, by k operations, the comparison reads O(k) tree paths and arc blocks, O(k log n)
// in all, whatever the size of the graphs. Graphs built apart (builder, or new_node and new_arc
// from empty_graph each) share nothing and cost O(size). Allocates O(k) for the changes found.
// Returns what it read; whatever f or equal raises passes through.
template <class L, class F, class Eq = std::equal_to<>>
diff_stats diff(const graph<L>& before, const graph<L>& after, F&& f, Eq&& equal = Eq{}) {
  diff_stats stats;
  auto go_on = [&](const change<L>& c) {
    if constexpr (std::is_same_v<std::invoke_result_t<F&, const change<L>&>, bool>) {
      return static_cast<bool>(f(c));
    } else {
      f(c);
      return true;
    }
  };
  (void)detail::access::diff(before, after, go_on, equal, stats);
  return stats;
}

// Records node additions and arc settings, then builds exactly the graph that the same
// single operations, applied one by one to empty_graph, would have built: the same entries in
// the same order, the same arcs in the same order with the same labels.
//
// Each operation checks at once what its single counterpart checks, and raises the same
// Graph_error, leaving the builder unchanged. Recording is O(1) amortised (expected, for
// identifiers that are not 0, 1, 2, ... in the order of their addition, which go through a
// hash table), with sequential memory access; build() is O(N + M) for N nodes and M recorded
// arc settings. Memory grows with the graph being built, not with the number of operations.
// A failure other than Graph_error (no memory) leaves the builder holding the steps of the
// failed operation that were done before it.
template <class L>
class builder {
 public:
  builder() noexcept = default;
  // For tests: smaller internal sizes.
  explicit builder(detail::builder_tuning tuning) noexcept : impl_(tuning) {}

  // True when the graph being built has an entry for the node. O(1).
  [[nodiscard]] bool node_exists(node_id id) const noexcept { return impl_.node_exists(id); }

  // As g = new_node(g, id): raises Graph_error when the node exists. O(1).
  void new_node(node_id id) {
    if (!impl_.new_node(id)) detail::existing_node(id);
  }

  // As g = new_arc(g, source, destination, label): raises Graph_error when the source is not a
  // node. O(1) amortised.
  void new_arc(node_id source, node_id destination, std::type_identity_t<L> label) {
    if (!impl_.new_arc(source, destination, std::move(label))) detail::missing_node(source);
  }

  // As new_node(id) when the node does not exist, else nothing. O(1).
  void ensure(node_id id) { impl_.ensure(id); }

  // A hint, changing nothing, that the identifier will be used by one of the next operations:
  // callers that know their next operations ask for them a few operations ahead, so that
  // memory is fetched in the meantime. O(1).
  void prefetch(node_id id) const noexcept { impl_.prefetch(id); }

  // As ensure(source), ensure(destination), new_arc(source, destination, label), which never
  // raises Graph_error. O(1) amortised.
  void ensure_arc(node_id source, node_id destination, std::type_identity_t<L> label) {
    impl_.ensure_arc(source, destination, std::move(label));
  }

  // The graph built so far; the builder is left empty. O(N + M).
  [[nodiscard]] graph<L> build() && {
    auto r = impl_.build();
    graph<L> g;
    g.by_id_ = std::move(r.by_id);
    g.by_stamp_ = std::move(r.by_stamp);
    g.clock_ = r.clock;
    return g;
  }

 private:
  detail::graph_builder<arc<L>> impl_;
};

}  // namespace Graph
