// Internal to the flow library: the form in which the minimum-cost solvers get a network, and
// their entry points.
//
// The network is already reduced: no loops (cost.cpp settles them), lower bounds shifted out
// (capacities are what remains above them, supplies adjusted), supplies adding up to 0. T holds
// flows, supplies, costs and potentials: std::int64_t when the network's magnitudes keep every
// intermediate value of the solver within 62 bits (cost.cpp decides per solver), else amount.
#pragma once

#include <cstdint>
#include <vector>

#include "flow/network.hpp"

namespace Flow::detail {

template <class T>
struct cost_problem {
  std::uint32_t nodes = 0;
  std::vector<std::uint32_t> tail;
  std::vector<std::uint32_t> head;
  std::vector<T> cap;
  std::vector<T> cost;
  std::vector<T> supply;  // per node
  T largest_cost = 0;     // the largest absolute cost

  [[nodiscard]] std::uint32_t arcs() const noexcept {
    return static_cast<std::uint32_t>(tail.size());
  }
};

// feasible: flow per arc and potentials with cost - potential[tail] + potential[head] >= 0 on
// every arc below its capacity and <= 0 on every arc above 0. Not feasible: the rest is empty.
template <class T>
struct cost_outcome {
  bool feasible = false;
  std::vector<T> flow;
  std::vector<T> potential;
};

template <class T>
[[nodiscard]] cost_outcome<T> network_simplex(const cost_problem<T>& p, counters& work);
template <class T>
[[nodiscard]] cost_outcome<T> cost_scaling(const cost_problem<T>& p, counters& work);
template <class T>
[[nodiscard]] cost_outcome<T> successive_shortest_paths(const cost_problem<T>& p, counters& work);

}  // namespace Flow::detail
