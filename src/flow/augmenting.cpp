// The augmenting-path solvers: dinic, edmonds_karp, ford_fulkerson. Each path is a sequence of
// residual arcs in one preallocated array; every search is iterative.
#include <algorithm>
#include <limits>
#include <vector>

#include "flow/detail/residual.hpp"

namespace Flow::detail {
namespace {

// Sends the bottleneck along the path; returns it.
template <class C>
C augment(residual<C>& r, std::span<const std::uint32_t> path) {
  C delta = r.cap[path[0]];
  for (const std::uint32_t a : path) delta = std::min(delta, r.cap[a]);
  for (const std::uint32_t a : path) {
    r.cap[a] -= delta;
    r.cap[r.pair[a]] += delta;
  }
  return delta;
}

}  // namespace

template <class C>
amount edmonds_karp(residual<C>& r, std::uint32_t s, std::uint32_t t, counters& work,
                    progress* report) {
  const std::uint32_t n = r.nodes;
  std::vector<std::uint32_t> parent(n, no_arc);  // the arc a node was reached by
  std::vector<std::uint32_t> seen(n, 0);         // the search that reached a node last
  std::vector<std::uint32_t> queue(n);
  std::vector<std::uint32_t> path;
  path.reserve(n);
  amount value = 0;
  std::uint64_t paths = 0;
  for (std::uint32_t search = 1;; ++search) {
    std::size_t size = 0;
    queue[size++] = s;
    seen[s] = search;
    for (std::size_t i = 0; i < size && seen[t] != search; ++i) {
      const std::uint32_t u = queue[i];
      for (std::uint32_t a = r.first[u]; a < r.first[u + 1]; ++a) {
        const std::uint32_t v = r.head[a];
        if (r.cap[a] > 0 && seen[v] != search) {
          seen[v] = search;
          parent[v] = a;
          queue[size++] = v;
        }
      }
    }
    if (seen[t] != search) break;
    path.clear();
    for (std::uint32_t v = t; v != s; v = r.head[r.pair[parent[v]]]) path.push_back(parent[v]);
    value += augment(r, path);
    publish(report, value);
    ++paths;
  }
  work = {{"augmenting_paths", paths}};
  return value;
}

template <class C>
amount ford_fulkerson(residual<C>& r, std::uint32_t s, std::uint32_t t, counters& work,
                      progress* report) {
  const std::uint32_t n = r.nodes;
  std::vector<std::uint32_t> seen(n, 0);
  std::vector<std::uint32_t> next(n);  // the next arc to try, per node of the current search
  std::vector<std::uint32_t> path;     // the arcs from s to the node being searched from
  path.reserve(n);
  amount value = 0;
  std::uint64_t paths = 0;
  for (std::uint32_t search = 1;; ++search) {
    path.clear();
    seen[s] = search;
    next[s] = r.first[s];
    std::uint32_t u = s;
    while (u != t) {
      std::uint32_t a = next[u];
      const std::uint32_t end = r.first[u + 1];
      while (a < end && (r.cap[a] == 0 || seen[r.head[a]] == search)) ++a;
      if (a == end) {
        if (path.empty()) break;
        u = r.head[r.pair[path.back()]];
        path.pop_back();
        continue;
      }
      next[u] = a + 1;
      const std::uint32_t v = r.head[a];
      seen[v] = search;
      next[v] = r.first[v];
      path.push_back(a);
      u = v;
    }
    if (u != t) break;
    value += augment(r, path);
    publish(report, value);
    ++paths;
  }
  work = {{"augmenting_paths", paths}};
  return value;
}

template <class C>
amount dinic(residual<C>& r, std::uint32_t s, std::uint32_t t, counters& work, progress* report) {
  constexpr std::uint32_t unreached = no_arc;
  const std::uint32_t n = r.nodes;
  std::vector<std::uint32_t> level(n);
  std::vector<std::uint32_t> current(n);
  std::vector<std::uint32_t> queue(n);
  std::vector<std::uint32_t> path;
  path.reserve(n);
  amount value = 0;
  std::uint64_t paths = 0;
  std::uint64_t phases = 0;
  for (;;) {
    // Levels: breadth-first from s, up to the level of t.
    std::fill(level.begin(), level.end(), unreached);
    std::size_t size = 0;
    queue[size++] = s;
    level[s] = 0;
    for (std::size_t i = 0; i < size; ++i) {
      const std::uint32_t u = queue[i];
      if (level[t] != unreached && level[u] >= level[t]) break;
      for (std::uint32_t a = r.first[u]; a < r.first[u + 1]; ++a) {
        const std::uint32_t v = r.head[a];
        if (r.cap[a] > 0 && level[v] == unreached) {
          level[v] = level[u] + 1;
          queue[size++] = v;
        }
      }
    }
    if (level[t] == unreached) break;
    ++phases;

    // A blocking flow: depth-first along arcs that go one level up, each node's current arc
    // moving only forward; a node with no way on is cut off by losing its level.
    for (std::size_t i = 0; i < size; ++i) current[queue[i]] = r.first[queue[i]];
    path.clear();
    std::uint32_t u = s;
    for (;;) {
      if (u == t) {
        const C delta = augment(r, path);
        value += delta;
        publish(report, value);
        ++paths;
        // Go back to the tail of the first arc the path saturated.
        std::size_t keep = 0;
        while (r.cap[path[keep]] > 0) ++keep;
        u = r.head[r.pair[path[keep]]];
        path.resize(keep);
        continue;
      }
      std::uint32_t a = current[u];
      const std::uint32_t end = r.first[u + 1];
      const std::uint32_t up = level[u] + 1;
      while (a < end && (r.cap[a] == 0 || level[r.head[a]] != up)) ++a;
      current[u] = a;
      if (a < end) {
        path.push_back(a);
        u = r.head[a];
        continue;
      }
      if (u == s) break;
      level[u] = unreached;
      u = r.head[r.pair[path.back()]];
      path.pop_back();
    }
  }
  work = {{"phases", phases}, {"augmenting_paths", paths}};
  return value;
}

template amount edmonds_karp(residual<std::int32_t>&, std::uint32_t, std::uint32_t, counters&,
                             progress*);
template amount edmonds_karp(residual<std::int64_t>&, std::uint32_t, std::uint32_t, counters&,
                             progress*);
template amount ford_fulkerson(residual<std::int32_t>&, std::uint32_t, std::uint32_t, counters&,
                               progress*);
template amount ford_fulkerson(residual<std::int64_t>&, std::uint32_t, std::uint32_t, counters&,
                               progress*);
template amount dinic(residual<std::int32_t>&, std::uint32_t, std::uint32_t, counters&, progress*);
template amount dinic(residual<std::int64_t>&, std::uint32_t, std::uint32_t, counters&, progress*);

}  // namespace Flow::detail
