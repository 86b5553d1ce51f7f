// Terminal residuals: the search-tree solvers (Boykov-Kolmogorov, incremental breadth-first
// search) fold every node's arcs from the source and into the sink into one signed residual per
// node, and put the flow those stand for back on the arcs at the end.
#pragma once

#include <algorithm>
#include <cstdint>

#include "flow/detail/array.hpp"
#include "flow/detail/residual.hpp"

namespace Flow::detail {

// What fold_terminals found: the capacity of the source's arcs and what the folding sends.
struct folded {
  amount source_total = 0;
  amount sent = 0;
};

// Folds each node's arcs from the source and into the sink (their residual capacities in r)
// into its terminal residual: what the former can bring less what the latter can take. A node
// joined to both has its path source -> node -> sink taken by the folding: both(v) is called
// for each of its arcs into the sink with capacity while its arcs from the source had some.
template <class C, class T, class Both>
folded fold_terminals(const residual<C>& r, std::uint32_t s, std::uint32_t t,
                      array<T>& terminal_cap, Both both) {
  folded f;
  for (std::uint32_t a = r.first[s]; a < r.first[s + 1]; ++a) {
    const std::uint32_t v = r.head[a];
    f.source_total += r.cap[a];
    if (v != t) terminal_cap[v] += r.cap[a];
  }
  for (std::uint32_t a = r.first[t]; a < r.first[t + 1]; ++a) {
    const std::uint32_t v = r.head[a];
    if (v == s) continue;
    const C c = r.cap[r.pair[a]];
    if (c > 0 && terminal_cap[v] > 0) both(v);
    if (terminal_cap[v] > 0) f.sent += std::min<amount>(terminal_cap[v], c);
    terminal_cap[v] -= c;
  }
  return f;
}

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
