// Internal to the flow library: the steps of a solve that a solver object repeats or keeps, as
// network.cpp defines them (validation, compilation into the residual network).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "flow/detail/residual.hpp"
#include "flow/network.hpp"

namespace Flow::detail {

// Raises the first failure of the network as network.hpp lists them; returns the largest
// capacity.
std::int64_t validate(std::uint32_t nodes, std::span<const input_arc> arcs, std::uint32_t source,
                      std::uint32_t sink);

// The first way in which `flow` (one amount per arc, as many as the arcs) fails the network: an
// arc with an end that is not a node or a flow outside its bounds (in arc order), else a node
// other than source and sink where flow is not conserved; as a sentence ("Arc 3 (1 -> 2)
// carries flow -1; flows must be 0 or more."), or empty. in and out get every node's inflow
// and outflow.
std::string flow_fault(std::uint32_t nodes, std::span<const input_arc> arcs,
                       std::span<const std::int64_t> flow, std::uint32_t source, std::uint32_t sink,
                       std::vector<amount>& in, std::vector<amount>& out);

// The nodes reached from `from` breadth-first along arcs with residual capacity (forwards), or
// that reach it (backwards: along the arcs whose partners have capacity), as a byte per node in
// side; queue has room for every node. Instantiated for std::int32_t and std::int64_t.
template <bool forwards, class C>
void search_side(const residual<C>& r, std::span<const std::uint32_t> from,
                 std::span<std::uint32_t> queue, std::vector<std::uint8_t>& side);

// The loads ahead in a breadth-first search of r (forwards along arcs with residual capacity,
// or backwards) whose queue holds `size` nodes, before the visit of queue[i]. The nodes are
// visited at random: the first arc of a node a few places ahead in the queue is loaded early,
// then its arcs, then (backwards) the capacities of their partners, so that the misses overlap.
template <bool forwards, class C>
inline void load_ahead(const residual<C>& r, const std::uint32_t* queue, std::size_t i,
                       std::size_t size) noexcept {
  constexpr std::size_t lead = 8;  // places in the queue between a prefetch and the visit
  if (i + lead < size) __builtin_prefetch(&r.first[queue[i + lead]]);
  if (i + lead / 2 < size) {
    const std::uint32_t a = r.first[queue[i + lead / 2]];
    __builtin_prefetch(r.head.begin() + a);
    if constexpr (forwards) {
      __builtin_prefetch(r.cap.begin() + a);
    } else {
      __builtin_prefetch(r.pair.begin() + a);
    }
  }
  if (!forwards && i + lead / 4 < size) {
    const std::uint32_t w = queue[i + lead / 4];
    for (std::uint32_t a = r.first[w]; a < r.first[w + 1]; ++a) {
      __builtin_prefetch(&r.cap[r.pair[a]]);
    }
  }
}

// The sides of s, found in a compiled network's numbering (`number`: see compiled; empty, the
// network's own), in the network's.
void sides_in_network_order(solution& s, const array<std::uint32_t>& number);

// s's flows, one per input arc, from the residual capacities of r, compiled from those arcs with
// its `where`. Instantiated for std::int32_t and std::int64_t.
template <class C>
void flows_from(solution& s, std::span<const input_arc> arcs, const residual<C>& r);

// A network compiled for a solver.
template <class C>
struct compiled {
  residual<C> network;
  algorithm method;             // the solver, never automatic
  array<std::uint32_t> number;  // per node, its index in `network` when renumbered, else empty
};

// The residual network of the valid arcs, no flow yet, for the solver `method` (automatic: the
// one the network's shape picks); every capacity fits C twice over. Instantiated for
// std::int32_t and std::int64_t. O(nodes + arcs), but for a sort of the arcs of each node of
// high degree.
//
// With pushes, the arcs are placed for push-relabel unless the method is (or automatic picks)
// Boykov-Kolmogorov, while `method` still names the solver picked: for a solver object that
// re-solves with push-relabel where its shape picks another method, from one compilation.
// Without flows the network keeps no `where` (empty): a solve for the value and the cuts only
// never maps input arcs to residual ones.
template <class C>
compiled<C> compile(std::uint32_t nodes, std::span<const input_arc> arcs, std::uint32_t s,
                    std::uint32_t t, algorithm method, bool pushes = false, bool flows = true);

}  // namespace Flow::detail
