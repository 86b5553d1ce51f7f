// Internal to the flow library: push-relabel from a given preflow, for the solver object
// (solver.hpp), which keeps a residual network and its excesses from one solve to the next.
#pragma once

#include <cstdint>

#include "flow/detail/array.hpp"
#include "flow/detail/residual.hpp"
#include "flow/network.hpp"

namespace Flow::detail {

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
  void run(residual<C>& r, array<amount>& excess, std::uint32_t s, std::uint32_t t, counters& work);

 private:
  void discharge_all();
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
};

}  // namespace Flow::detail
