// Terminal residuals: the search-tree solvers (Boykov-Kolmogorov, incremental breadth-first
// search) fold every node's arcs from the source and into the sink into one signed residual per
// node, and put the flow those stand for back on the arcs at the end.
#pragma once

#include <algorithm>
#include <cstdint>

#include "flow/detail/array.hpp"
#include "flow/detail/residual.hpp"

namespace Flow::detail {

// Puts on the terminals' arcs in r the flow that the terminal residuals stand for, and returns
// the value: each node's arcs from the source keep, in their order, what its positive terminal
// residual left unsent and carry the rest; its arcs into the sink likewise with a negative one.
// An arc from the source to the sink carries all it can.
template <class C, class T>
amount write_back_terminals(residual<C>& r, std::uint32_t s, std::uint32_t t,
                            array<T>& terminal_cap) {
  amount value = 0;
  for (std::uint32_t a = r.first[s]; a < r.first[s + 1]; ++a) {
    const std::uint32_t v = r.head[a];
    C sent = r.cap[a];
    if (v != t) {
      T& left = terminal_cap[v];
      const C keep = left > 0 ? static_cast<C>(std::min<T>(left, sent)) : 0;
      left -= keep;
      sent -= keep;
    }
    r.cap[a] -= sent;
    r.cap[r.pair[a]] += sent;
    value += sent;
  }
  for (std::uint32_t a = r.first[t]; a < r.first[t + 1]; ++a) {
    const std::uint32_t v = r.head[a];
    if (v == s) continue;
    const std::uint32_t b = r.pair[a];  // v -> t
    C sent = r.cap[b];
    T& left = terminal_cap[v];
    const C keep = left < 0 ? static_cast<C>(std::min<T>(-left, sent)) : 0;
    left += keep;
    sent -= keep;
    r.cap[b] -= sent;
    r.cap[a] += sent;
  }
  return value;
}

}  // namespace Flow::detail
