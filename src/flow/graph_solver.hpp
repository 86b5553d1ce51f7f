// Maximum flows of a network that changes from one Graph version to the next, each solve warm
// from the last (flow.hpp has the Graph layer, solver.hpp the warm dense solver below).
//
//   Flow::graph_solver<std::int64_t> solver;              // or graph_solver<L>(capacity_of)
//   Flow::result first = solver.max_flow(g, s, t);         // compiles g and solves it
//   g = Graph::new_arc(std::move(g), 3, 7, 40);            // arc 3 -> 7 widened
//   g = Graph::new_arc(std::move(g), 5, 2, 0);             // arc 5 -> 2 fails
//   Flow::result second = solver.max_flow(g, s, t);        // only the two arcs change
//
// Each result is that of Flow::max_flow on the same network with the same options: the same
// value, cuts and source and sink sides, arcs in the network's Graph::e_iter order, and flows
// that pass Flow::check (the flows themselves may differ); and the same Flow_error, raised in
// the same order, which leaves the solver as it was.
//
// How. The solver keeps the version it solved last, the network compiled from the version it
// compiled last (nodes and arcs numbered as max_flow numbers them) and a Flow::solver on it.
// Given a version, it compares it with the one before (Graph::diff, which skips what the two
// share): arcs whose labels changed become Flow::solver::set_capacity, new terminals
// set_terminals, and the dense solver solves from its last flow (see solver.hpp for which
// algorithms start warm and when it solves cold instead). Nodes or arcs added or removed compile
// the network again, as a first call does.
//
// Costs. A first call, and one after nodes or arcs were added or removed: that of
// Flow::max_flow, plus the dense solver's copy of the network (twice the memory). Otherwise:
// the comparison, O(k log n) for versions k operations apart (O(size) for graphs built apart,
// which share nothing), capacity_of on the k changed labels, the dense solver's warm solve, and
// O(nodes + arcs) for the result: the cuts and, with flows, a pass over the version's arcs for
// their order, looking up by destination the arcs of nodes whose order changed (O(degree), or
// O(log degree) for nodes of more than 64 arcs, after a sort of theirs on first use).
//
// Failures: those of Flow::max_flow; labels are read only where they changed, except that a
// label that is no capacity makes the solver look at the version's arcs in order, as max_flow
// does, to raise the same error for the first bad one. Any other failure while solving (no
// memory) makes the next call compile anew.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "flow/flow.hpp"
#include "flow/solver.hpp"
#include "graph/graph.hpp"

namespace Flow {

namespace detail {

// The dense side of graph_solver: the network gathered from the version compiled last, each
// entry's arcs (contiguous in the order compiled), and the dense solver.
class graph_core {
 public:
  static constexpr std::uint32_t none = node_index::none;

  [[nodiscard]] bool compiled() const noexcept { return solver_ != nullptr; }

  // Compiles the network anew; raises Flow_error as Flow::solve does, leaving it as it was.
  void rebuild(gathered&& g, const options& o);

  // The dense index of an entry, or none.
  [[nodiscard]] std::uint32_t entry(node_id id) const noexcept { return index_->find(id); }
  // The arc from entry u to the destination, or none.
  [[nodiscard]] std::uint32_t arc(std::uint32_t u, node_id destination);
  // The k-th arc of entry u in the order compiled, when it goes to the destination; else none.
  [[nodiscard]] std::uint32_t arc_at(std::uint32_t u, std::uint32_t k,
                                     node_id destination) const noexcept {
    if (k >= degree_[u]) return none;
    const std::uint32_t a = first_[u] + k;
    return ids_[solver_->arcs()[a].head] == destination ? a : none;
  }
  [[nodiscard]] std::size_t arcs() const noexcept { return solver_->arcs().size(); }

  void set_capacity(std::uint32_t arc, std::int64_t capacity) {
    solver_->set_capacity(arc, capacity);
  }
  void set_terminals(std::uint32_t source, std::uint32_t sink);

  // Solves; order[k] is the arc compiled for the k-th arc of the version in e_iter order
  // (empty: the order compiled, or no flows wanted).
  [[nodiscard]] result solve(std::span<const std::uint32_t> order);

 private:
  std::vector<node_id> ids_;  // as gathered: entries ascending, then the other arc ends
  std::uint32_t entries_ = 0;
  std::optional<node_index> index_;    // of the entries
  std::vector<std::uint32_t> first_;   // per entry: its first arc
  std::vector<std::uint32_t> degree_;  // per entry: its number of arcs
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> by_head_;  // large entries' arcs
                                                                           // by destination
  std::unique_ptr<solver> solver_;
};

}  // namespace detail

// See the top. L is the label type; capacity_of(label) -> std::int64_t reads capacities as
// Flow::max_flow does (integral labels need none).
template <class L>
class graph_solver {
 public:
  // What the last max_flow did.
  struct report {
    bool rebuilt = false;          // compiled anew: the first call, or nodes or arcs added or
                                   // removed
    std::size_t relabelled = 0;    // arcs whose labels changed, given to the dense solver
    Graph::diff_stats comparison;  // what the comparison with the version before read
  };

  graph_solver() requires std::integral<L> : graph_solver(options{}) {}
  explicit graph_solver(const options& o) requires std::integral<L>
      : capacity_(detail::checked_capacity<L>), o_(o) {}
  template <class F>
  requires std::invocable<F&, const L&>
  explicit graph_solver(F capacity_of, const options& o = {})
      : capacity_([f = std::move(capacity_of)](node_id s, node_id d, const L& label) mutable {
          const std::int64_t c = f(label);
          return detail::checked_capacity(s, d, c);
        }),
        o_(o) {}

  // A maximum flow from source to sink through the network, as Flow::max_flow(network, source,
  // sink, capacity_of, options) gives it, from the last one.
  [[nodiscard]] result max_flow(const Graph::graph<L>& network, node_id source, node_id sink) {
    last_ = report{};
    if (!core_.compiled() || !trusted_) return rebuild(network, source, sink);
    if (!Graph::node_exists(network, source)) detail::missing_terminal("Source", source);
    if (!Graph::node_exists(network, sink)) detail::missing_terminal("Sink", sink);
    if (source == sink) detail::same_terminals(source);
    std::vector<std::pair<std::uint32_t, std::int64_t>> changes;
    bool reshaped = false;
    try {
      last_.comparison = Graph::diff(
          solved_, network,
          [&](const Graph::change<L>& c) {
            if (c.kind != Graph::change_kind::arc_relabelled) {
              reshaped = true;
              return false;
            }
            const std::uint32_t a = core_.arc(core_.entry(c.node), c.destination);
            changes.emplace_back(a, capacity_(c.node, c.destination, *c.after));
            return true;
          },
          equal);
    } catch (...) {
      // The first bad label in e_iter order, as max_flow finds it.
      const std::exception_ptr raised = std::current_exception();
      (void)detail::gather(network, source, sink, capacity_);
      std::rethrow_exception(raised);
    }
    if (reshaped) return rebuild(network, source, sink);
    // Until the solve is through, the dense network is that of neither version: a failure
    // (no memory) leaves it to be compiled anew.
    trusted_ = false;
    for (const auto& [a, c] : changes) core_.set_capacity(a, c);
    last_.relabelled = changes.size();
    core_.set_terminals(core_.entry(source), core_.entry(sink));
    result r = core_.solve(o_.flows ? order(network) : std::vector<std::uint32_t>{});
    solved_ = network;
    trusted_ = true;
    return r;
  }

  [[nodiscard]] const report& last() const noexcept { return last_; }
  // The version solved last (the empty graph before the first).
  [[nodiscard]] const Graph::graph<L>& network() const noexcept { return solved_; }
  [[nodiscard]] const options& settings() const noexcept { return o_; }

 private:
  static bool equal(const L& a, const L& b) {
    if constexpr (std::is_convertible_v<const L&, std::string_view>) {
      return std::string_view(a) == std::string_view(b);  // text labels
    } else if constexpr (std::equality_comparable<L>) {
      return a == b;
    } else {
      return false;  // every arc in a part the versions do not share is given again
    }
  }

  result rebuild(const Graph::graph<L>& network, node_id source, node_id sink) {
    core_.rebuild(detail::gather(network, source, sink, capacity_), o_);
    last_.rebuilt = true;
    trusted_ = false;
    result r = core_.solve({});
    solved_ = network;
    trusted_ = true;
    return r;
  }

  // The compiled arc of every arc of the version, in e_iter order; empty when that is the order
  // compiled.
  std::vector<std::uint32_t> order(const Graph::graph<L>& network) {
    std::vector<std::uint32_t> at;
    at.reserve(core_.arcs());
    bool same = true;
    bool started = false;
    node_id last = 0;
    std::uint32_t u = 0;
    std::uint32_t k = 0;
    Graph::e_iter(network, [&](node_id s, node_id d, const L&) {
      if (!started || s != last) {
        started = true;
        last = s;
        u = core_.entry(s);
        k = 0;
      }
      std::uint32_t a = core_.arc_at(u, k++, d);
      if (a == detail::graph_core::none) a = core_.arc(u, d);
      same = same && a == at.size();
      at.push_back(a);
    });
    if (same) at.clear();
    return at;
  }

  std::function<std::int64_t(node_id, node_id, const L&)> capacity_;
  options o_;
  Graph::graph<L> solved_;
  detail::graph_core core_;
  bool trusted_ = false;  // whether core_ holds the network of solved_ and its flow
  report last_;
};

}  // namespace Flow
