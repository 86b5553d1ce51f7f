// Internal to the flow library: push-relabel from a given preflow, for the solver object
// (solver.hpp), which keeps a residual network and its excesses from one solve to the next.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "flow/detail/array.hpp"
#include "flow/detail/residual.hpp"
#include "flow/network.hpp"

namespace Flow::detail {

// More than any network's source can send (2^31 arcs of max_capacity).
inline constexpr amount unbounded = amount{1} << 100;

// The label lowering both warm starts share. Labels are lower bounds on distances to a target
// (n, the node count: none is in reach), valid while every residual arc u -> v has
// label[u] <= label[v] + 1; raising the residual capacities of the arcs in `opened` may break
// that. seed_lowered lowers the tails of those arcs and queues them; lower_queued then lowers
// from each node queued, and from each node it lowers, backwards (an incremental breadth-first
// search: a node lowered may be lowered again), and returns the nodes taken from the queue. The
// terminals are never lowered. Reversed, the labels are those of the reversed network (every
// arc's residual capacity that of its pair in r), whose arcs opened are the pairs of those in r.
template <class C, bool Reversed = false>
void seed_lowered(const residual<C>& r, array<std::uint32_t>& label, std::uint32_t s,
                  std::uint32_t t, std::span<const std::uint32_t> opened,
                  std::vector<std::uint32_t>& queue) {
  for (const std::uint32_t b : opened) {
    // a, u -> v, has its residual capacity raised in the network the labels are of.
    const std::uint32_t a = Reversed ? r.pair[b] : b;
    const std::uint32_t v = r.head[a];
    const std::uint32_t u = r.head[r.pair[a]];
    if (u == s || u == t || r.cap[b] == 0 || label[v] >= r.nodes || label[v] + 1 >= label[u]) {
      continue;
    }
    label[u] = label[v] + 1;
    queue.push_back(u);
  }
}

template <class C, bool Reversed = false>
std::uint64_t lower_queued(const residual<C>& r, array<std::uint32_t>& label, std::uint32_t s,
                           std::uint32_t t, std::vector<std::uint32_t>& queue) {
  std::uint64_t lowered = 0;
  for (std::size_t i = 0; i < queue.size(); ++i) {
    const std::uint32_t v = queue[i];
    ++lowered;
    for (std::uint32_t a = r.first[v]; a < r.first[v + 1]; ++a) {
      const std::uint32_t w = r.head[a];
      // The arc w -> v, whose residual capacity in the reversed network is that of a in r.
      const C into = Reversed ? r.cap[a] : r.cap[r.pair[a]];
      if (w == s || w == t || into == 0 || label[v] + 1 >= label[w]) continue;
      label[w] = label[v] + 1;
      queue.push_back(w);
    }
  }
  return lowered;
}

// Highest-label push-relabel with current arcs, global relabelling and the gap heuristic, as in
// push_relabel.cpp, but started from the preflow held in r and `excess` (per node, its net
// inflow: 0 or more at every node but the terminals) instead of from no flow. Its working
// arrays are kept from one run to the next.
template <class C>
class warm_preflow {
 public:
  explicit warm_preflow(std::uint32_t nodes);

  // Global relabelling, the source's residual arcs saturated towards the nodes that reach the
  // sink, then discharges until no node that reaches the sink holds excess: a maximum preflow,
  // whose value is excess[t]. Counters as push_relabel's.
  //
  // The source sends at first no more than `allowance` (a bound on what the value may still
  // grow by, such as the last minimum cut's capacity less the value; `unbounded` for none):
  // after a few changes most of the nodes the source could flood reach the sink only through
  // the little capacity the changes opened, and all it sends them beyond that must climb back,
  // relabel by relabel. When the allowance runs out before those arcs are saturated, the
  // discharges are followed by another global relabelling and a round with four times the
  // allowance; the fourth round has none.
  //
  // When the labels of the last relabel() are still at hand (the same network, preflow and
  // terminals, changed since only by raising the residual capacities of the arcs in `opened`),
  // they are lowered where those arcs need it instead of the first global relabelling.
  //
  // `fresh`: the preflow is no flow at all, as for a cold solve. Otherwise the run gives up,
  // returning false and leaving a preflow, once its relabelling work passes a quarter of what a
  // cold run does between two global relabellings: the changes were too many for the warm start
  // to pay.
  [[nodiscard]] bool run(residual<C>& r, array<amount>& excess, std::uint32_t s, std::uint32_t t,
                         amount allowance, std::span<const std::uint32_t> opened, bool fresh,
                         counters& work);

  // A global relabelling: exact distances to the sink, kept for the next run.
  void relabel(residual<C>& r, array<amount>& excess, std::uint32_t s, std::uint32_t t);
  // Whether v reaches the sink in the residual network, by the last relabel().
  [[nodiscard]] bool reaches_sink(std::uint32_t v) const noexcept { return label_[v] < n_; }
  // The labels no longer fit the network (its residual capacities changed otherwise).
  void forget() noexcept { labelled_ = false; }

 private:
  void attach(residual<C>& r, array<amount>& excess, std::uint32_t s, std::uint32_t t);
  std::uint64_t lower(std::span<const std::uint32_t> opened);
  void rebuild();
  bool discharge_all();
  void add_active(std::uint32_t u);
  void add_inactive(std::uint32_t u);
  void remove_inactive(std::uint32_t u);
  void global_relabel();
  void reach(std::uint32_t v, std::uint32_t d);
  std::uint64_t discharge(std::uint32_t u);
  void push(std::uint32_t u, std::uint32_t a, std::uint32_t v, C delta);

  residual<C>* r_ = nullptr;
  array<amount>* excess_ = nullptr;
  std::uint32_t n_;
  std::uint32_t s_ = 0;
  std::uint32_t t_ = 0;
  array<std::uint32_t> label_;
  array<std::uint32_t> current_;
  array<std::uint32_t> next_;  // the lists of the labels: active ones singly linked, inactive
                               // ones doubly (a node is in at most one)
  array<std::uint32_t> previous_;
  array<std::uint32_t> active_;    // per label: the first active node
  array<std::uint32_t> inactive_;  // per label: the first inactive node
  std::uint32_t top_active_ = 0;   // no active node above this label
  std::uint32_t top_ = 0;          // no node below n above this label
  std::uint64_t pushes_ = 0;
  std::uint64_t relabels_ = 0;
  std::uint64_t global_relabels_ = 0;
  std::uint64_t gaps_ = 0;
  bool labelled_ = false;
  bool fresh_ = true;
  std::uint64_t spent_ = 0;  // relabelling work in this run
  std::vector<std::uint32_t> queue_;
};

// Pseudoflow (pseudoflow.cpp's solver, highest label first) from the pseudoflow held in r and
// `excess` (per node its net inflow, the terminals' included; deficits anywhere) and the labels
// of the last run (see warm_solver's use in solver.cpp: every residual arc u -> v had
// labels[u] <= labels[v] + 1, the sink at 0 and the deficits at 1 at most; n: neither is in
// reach), which it lowers where the arcs in `opened` (residual capacity raised since) and the
// deficits need it. The arcs into the sink and, up to `allowance` at first (see
// warm_preflow::run), those out of the source towards nodes below n are saturated, and the nodes
// with excess are the strong roots. Ends when no excess reaches a deficit or the sink, with the
// deficits that can go back to the sink over their own arcs returned there and the others, and
// every excess, left where they are, `excess` updated and the run's own labels, valid there, in
// `labels` (but for the terminals'); or gives up past `budget` relabels, returning false.
//
// `reversed`: the same on the reversed network, with the source and the sink swapped, every arc's
// residual capacity that of its pair and every excess a deficit (the labels then distances to the
// source or a node with excess, and kept so). Where nearly all nodes are on the source side of the
// cut, the changes put deficits among them that lower most of their labels, and pseudoflow lifts
// them all back, relabel by relabel; reversed, those nodes hold exact labels that the changes
// move little, and the strong trees are the small side. `excess` and `opened` stay as in r.
//
// `memory` is the working memory of the last such run on the network, kept for this one (empty
// at first): fresh pages for it on every run cost more than the run's own work after a few
// changes (the kernel zeroes them, about 48 bytes per node).
//
// `moved` gets every node whose excess or residual arcs the run changed, the terminals aside
// (some more than once): the sides of the cut can have changed only around them.
struct pseudoflow_memory {
  std::shared_ptr<void> kept;  // pseudoflow.cpp's own
};
template <class C>
[[nodiscard]] bool pseudoflow_from(residual<C>& r, std::uint32_t s, std::uint32_t t,
                                   array<amount>& excess, std::span<std::uint32_t> labels,
                                   std::span<const std::uint32_t> opened, amount allowance,
                                   std::uint64_t budget, bool reversed, pseudoflow_memory& memory,
                                   std::vector<std::uint32_t>& moved, counters& work);

}  // namespace Flow::detail
