// The dense side of graph_solver: arcs found by their ends, the dense solver, results in the
// order of the version solved.
#include "flow/graph_solver.hpp"

#include <algorithm>

namespace Flow::detail {

namespace {
// Entries with more arcs than this find them by a sorted list of their own.
constexpr std::uint32_t scanned = 64;
}  // namespace

void graph_core::rebuild(gathered&& g, const options& o) {
  auto compiled = std::make_unique<solver>(static_cast<std::uint32_t>(g.ids.size()), g.arcs,
                                           g.source, g.sink, o);
  node_index index(std::span<const node_id>(g.ids.data(), g.entries));
  // e_iter gives the arcs of each node together.
  std::vector<std::uint32_t> first(g.entries, 0);
  std::vector<std::uint32_t> degree(g.entries, 0);
  for (std::size_t k = 0; k < g.arcs.size(); ++k) {
    const std::uint32_t u = g.arcs[k].tail;
    if (degree[u]++ == 0) first[u] = static_cast<std::uint32_t>(k);
  }
  // Nothing raises from here on.
  ids_ = std::move(g.ids);
  entries_ = g.entries;
  index_.emplace(std::move(index));
  first_ = std::move(first);
  degree_ = std::move(degree);
  by_head_.clear();
  solver_ = std::move(compiled);
}

std::uint32_t graph_core::arc(std::uint32_t u, node_id destination) {
  const std::span<const input_arc> arcs = solver_->arcs();
  const std::uint32_t begin = first_[u];
  const std::uint32_t end = begin + degree_[u];
  if (degree_[u] <= scanned) {
    for (std::uint32_t a = begin; a < end; ++a) {
      if (ids_[arcs[a].head] == destination) return a;
    }
    return none;
  }
  auto [at, fresh] = by_head_.try_emplace(u);
  std::vector<std::uint32_t>& sorted = at->second;
  const auto head_of = [&](std::uint32_t a) { return ids_[arcs[a].head]; };
  if (fresh) {
    sorted.resize(degree_[u]);
    for (std::uint32_t i = 0; i < degree_[u]; ++i) sorted[i] = begin + i;
    std::sort(sorted.begin(), sorted.end(),
              [&](std::uint32_t x, std::uint32_t y) { return head_of(x) < head_of(y); });
  }
  const auto found = std::lower_bound(sorted.begin(), sorted.end(), destination,
                                      [&](std::uint32_t a, node_id d) { return head_of(a) < d; });
  return found != sorted.end() && head_of(*found) == destination ? *found : none;
}

void graph_core::set_terminals(std::uint32_t source, std::uint32_t sink) {
  if (source != solver_->source() || sink != solver_->sink()) solver_->set_terminals(source, sink);
}

result graph_core::solve(std::span<const std::uint32_t> order) {
  solution s = solver_->solve();
  return make_result(ids_, entries_, solver_->arcs(), std::move(s), order);
}

}  // namespace Flow::detail
