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

#include "flow/network.hpp"

namespace Flow::detail {

inline constexpr std::uint32_t no_arc = std::numeric_limits<std::uint32_t>::max();

struct residual {
  std::uint32_t nodes = 0;
  std::vector<std::uint32_t> first;  // nodes + 1 entries
  std::vector<std::uint32_t> head;
  std::vector<std::uint32_t> pair;
  std::vector<std::int64_t> cap;     // the residual capacity
  std::vector<std::uint32_t> where;  // per input arc: its residual arc, no_arc for a loop

  [[nodiscard]] std::uint32_t arcs() const noexcept {
    return static_cast<std::uint32_t>(head.size());
  }
};

// The residual network of the arcs, no flow yet. The arcs are valid (ends in range, capacities
// 0 .. max_capacity). O(nodes + arcs).
[[nodiscard]] residual compile(std::uint32_t nodes, std::span<const input_arc> arcs);

// The solvers: each turns r's residual capacities into those of a maximum flow from s to t and
// returns the value; work gets its counters.
[[nodiscard]] amount push_relabel(residual& r, std::uint32_t s, std::uint32_t t, counters& work);
[[nodiscard]] amount dinic(residual& r, std::uint32_t s, std::uint32_t t, counters& work);
[[nodiscard]] amount edmonds_karp(residual& r, std::uint32_t s, std::uint32_t t, counters& work);
[[nodiscard]] amount ford_fulkerson(residual& r, std::uint32_t s, std::uint32_t t, counters& work);

}  // namespace Flow::detail
