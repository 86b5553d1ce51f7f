// The residual network the solvers work on, compiled once from a dense network.
//
// Every arc that is not a loop belongs to one edge, a pair of residual arcs, one at each end;
// an arc u -> v and an arc v -> u share one edge, each direction starting with its own arc's
// capacity (so an edge holds at most 2 * max_capacity, which fits std::int64_t), and an arc
// without such a partner gets a reverse of capacity 0. The residual arcs are grouped by the
// node they leave (compressed adjacency: first[u] .. first[u + 1]), each knowing its head, its
// partner in the edge and its residual capacity, in separate arrays.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "flow/detail/array.hpp"
#include "flow/network.hpp"

namespace Flow::detail {

inline constexpr std::uint32_t no_arc = std::numeric_limits<std::uint32_t>::max();

// C holds residual capacities: std::int32_t when every arc and its reverse together hold less
// than 2^31, else std::int64_t.
template <class C>
struct residual {
  std::uint32_t nodes = 0;
  array<std::uint32_t> first;  // nodes + 1 entries
  array<std::uint32_t> head;
  array<std::uint32_t> pair;
  array<C> cap;                // the residual capacity
  array<std::uint32_t> where;  // per input arc: its residual arc, no_arc for a loop (empty
                               // when compiled for the value and the cuts only)

  [[nodiscard]] std::uint32_t arcs() const noexcept {
    return static_cast<std::uint32_t>(head.size());
  }
};

// Publishes the value sent so far, for a display on another thread (see progress).
inline void publish(progress* report, amount value) noexcept {
  if (report == nullptr) return;
  const auto most = std::numeric_limits<std::uint64_t>::max();
  report->value.store(value > most ? most : static_cast<std::uint64_t>(value),
                      std::memory_order_relaxed);
}

// The solvers: each turns r's residual capacities into those of a maximum flow from s to t and
// returns the value; work gets its counters. Instantiated for std::int32_t and std::int64_t.
// push_relabel given `holding` stops at a maximum preflow and lists there the nodes other than
// the terminals that keep excess: the value and the cuts are those of a maximum flow, the nodes
// reachable from the source or from these making the smallest source side.
template <class C>
[[nodiscard]] amount push_relabel(residual<C>& r, std::uint32_t s, std::uint32_t t, counters& work,
                                  std::vector<std::uint32_t>* holding = nullptr);
// pseudoflow keeps the same contract, `holding` included: given it, it stops once the cut is
// known, with the deficits returned to the sink and the excesses left where they are. It takes
// the trees highest label first; lowest_first is the literature's other order, kept to compare
// (slower here: along long paths its labels climb one round of the whole forest at a time).
template <class C>
[[nodiscard]] amount pseudoflow(residual<C>& r, std::uint32_t s, std::uint32_t t, counters& work,
                                std::vector<std::uint32_t>* holding = nullptr,
                                bool lowest_first = false);
template <class C>
[[nodiscard]] amount dinic(residual<C>& r, std::uint32_t s, std::uint32_t t, counters& work,
                           progress* report);
template <class C>
[[nodiscard]] amount edmonds_karp(residual<C>& r, std::uint32_t s, std::uint32_t t, counters& work,
                                  progress* report);

// Boykov-Kolmogorov stops early, leaving a flow in r that may not be maximum yet, once it has
// done more work than its budget allows: more than `scans` arcs looked at in all (by growth and
// adoption, and each step below), or, when steps_per_event is not 0, more steps along chains of
// parents (augmenting paths, and the origin checks of adoption) than steps_allowance plus
// steps_per_event for each augmenting path and orphan so far: long paths and deep trees, which
// make the method slow, show there first. It returns the value sent so far and whether it is the
// maximum.
struct bk_budget {
  std::uint64_t scans = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t steps_per_event = 0;
  std::uint64_t steps_allowance = 0;
};
// The budget automatic gives Boykov-Kolmogorov on a network it chose the method for by its
// shape: 16 arcs looked at per node and residual arc, and 16 steps along chains of parents per
// augmenting path and orphan beyond an allowance of one per eight nodes. On the vision grids of
// bench/flow it takes at most 6 and, at every moment of the run, 8.
inline bk_budget automatic_bk_budget(std::uint32_t nodes, std::uint64_t arcs) {
  return {16 * (std::uint64_t{nodes} + arcs), 16, nodes / 8u};
}
struct bk_outcome {
  amount value = 0;
  bool finished = false;
};
template <class C>
[[nodiscard]] bk_outcome boykov_kolmogorov(residual<C>& r, std::uint32_t s, std::uint32_t t,
                                           counters& work, const bk_budget& budget = {},
                                           progress* report = nullptr);
template <class C>
[[nodiscard]] amount incremental_bfs(residual<C>& r, std::uint32_t s, std::uint32_t t,
                                     counters& work);
template <class C>
[[nodiscard]] amount ford_fulkerson(residual<C>& r, std::uint32_t s, std::uint32_t t,
                                    counters& work, progress* report);

}  // namespace Flow::detail
