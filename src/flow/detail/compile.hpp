// Internal to the flow library: the steps of a solve that a solver object repeats or keeps, as
// network.cpp defines them (validation, compilation into the residual network, the return of a
// preflow's excess).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "flow/detail/residual.hpp"
#include "flow/network.hpp"

namespace Flow::detail {

// Raises the first failure of the network as network.hpp lists them; returns the largest
// capacity.
std::int64_t validate(std::uint32_t nodes, std::span<const input_arc> arcs, std::uint32_t source,
                      std::uint32_t sink);

// A network compiled for a solver.
template <class C>
struct compiled {
  residual<C> network;
  algorithm method;             // the solver, never automatic
  array<std::uint32_t> number;  // per node, its index in `network` when renumbered, else empty
};

// The residual network of the valid arcs, no flow yet, for the solver `method` (automatic: the
// one the network's shape picks); every capacity fits C twice over. Instantiated for
// std::int32_t and std::int64_t. O(nodes + arcs).
template <class C>
compiled<C> compile(std::uint32_t nodes, std::span<const input_arc> arcs, std::uint32_t s,
                    std::uint32_t t, algorithm method);

// Turns the flows of a maximum preflow (per input arc) into those of a maximum flow of the same
// value: the excess of the nodes in `holding`, none of which reaches the sink, goes back to the
// source along the arcs that brought it. O(nodes + arcs) besides the cycles cancelled.
void return_excess(std::uint32_t nodes, std::span<const input_arc> arcs,
                   std::vector<std::int64_t>& flow, std::span<const std::uint32_t> holding);

}  // namespace Flow::detail
