// Successive shortest paths, the reference: the arcs of negative cost saturated first, so that
// every residual arc has a cost of 0 or more; then, while some node has excess, Dijkstra's search
// on reduced costs from all nodes with excess at once to the nearest node with a deficit, the
// potentials raised by the distances (capped at that node's), and one augmentation along the
// path. No deficit within reach: infeasible. Simple, exact, and slow on large networks.
#include <algorithm>
#include <functional>
#include <limits>
#include <queue>
#include <utility>

#include "flow/detail/cost.hpp"

namespace Flow::detail {

namespace {
constexpr std::uint32_t none_arc = std::numeric_limits<std::uint32_t>::max();
}  // namespace

template <class T>
cost_outcome<T> successive_shortest_paths(const cost_problem<T>& p, counters& work) {
  const std::uint32_t n = p.nodes;
  const std::uint32_t m = p.arcs();
  // Residual arc 2k is arc k, 2k + 1 its reverse.
  std::vector<std::uint32_t> first(n + 1, 0);
  for (std::uint32_t k = 0; k < m; ++k) {
    ++first[p.tail[k] + 1];
    ++first[p.head[k] + 1];
  }
  for (std::uint32_t u = 0; u < n; ++u) first[u + 1] += first[u];
  std::vector<std::uint32_t> adjacent(2 * std::size_t{m});
  {
    std::vector<std::uint32_t> at(first.begin(), first.end() - 1);
    for (std::uint32_t k = 0; k < m; ++k) {
      adjacent[at[p.tail[k]]++] = 2 * k;
      adjacent[at[p.head[k]]++] = 2 * k + 1;
    }
  }
  const auto head = [&](std::uint32_t r) { return (r & 1) != 0 ? p.tail[r / 2] : p.head[r / 2]; };
  const auto cost = [&](std::uint32_t r) { return (r & 1) != 0 ? -p.cost[r / 2] : p.cost[r / 2]; };
  std::vector<T> residual(2 * std::size_t{m});
  std::vector<T> excess(p.supply);
  for (std::uint32_t k = 0; k < m; ++k) {
    const bool saturate = p.cost[k] < 0;
    residual[2 * k] = saturate ? 0 : p.cap[k];
    residual[2 * k + 1] = saturate ? p.cap[k] : 0;
    if (saturate) {
      excess[p.tail[k]] -= p.cap[k];
      excess[p.head[k]] += p.cap[k];
    }
  }

  std::vector<T> pi(n, 0);  // reduced cost of r: cost(r) + pi[tail] - pi[head] >= 0
  std::vector<T> dist(n);
  std::vector<std::uint8_t> reached(n);
  std::vector<std::uint8_t> settled(n);
  std::vector<std::uint32_t> via(n);
  using entry = std::pair<T, std::uint32_t>;
  std::priority_queue<entry, std::vector<entry>, std::greater<>> queue;
  std::uint64_t paths = 0;
  cost_outcome<T> o;
  for (;;) {
    std::fill(reached.begin(), reached.end(), 0);
    bool any = false;
    for (std::uint32_t u = 0; u < n; ++u) {
      if (excess[u] > 0) {
        dist[u] = 0;
        via[u] = none_arc;
        queue.emplace(0, u);
        reached[u] = 1;
        any = true;
      }
    }
    if (!any) break;
    std::fill(settled.begin(), settled.end(), 0);
    std::uint32_t target = none_arc;
    while (!queue.empty()) {
      const auto [d, u] = queue.top();
      queue.pop();
      if (settled[u] != 0 || d != dist[u]) continue;
      settled[u] = 1;
      if (excess[u] < 0) {
        target = u;
        break;
      }
      for (std::uint32_t i = first[u]; i < first[u + 1]; ++i) {
        const std::uint32_t r = adjacent[i];
        if (residual[r] == 0) continue;
        const std::uint32_t v = head(r);
        const T nd = d + cost(r) + pi[u] - pi[v];
        if (settled[v] == 0 && (reached[v] == 0 || nd < dist[v])) {
          reached[v] = 1;
          dist[v] = nd;
          via[v] = r;
          queue.emplace(nd, v);
        }
      }
    }
    while (!queue.empty()) queue.pop();
    if (target == none_arc) return o;
    const T limit = dist[target];
    for (std::uint32_t u = 0; u < n; ++u) pi[u] += settled[u] != 0 ? dist[u] : limit;
    T amount_sent = -excess[target];
    std::uint32_t start = target;
    while (via[start] != none_arc) {
      const std::uint32_t r = via[start];
      amount_sent = std::min(amount_sent, residual[r]);
      start = head(r ^ 1);
    }
    amount_sent = std::min(amount_sent, excess[start]);
    for (std::uint32_t x = target; via[x] != none_arc; x = head(via[x] ^ 1)) {
      residual[via[x]] -= amount_sent;
      residual[via[x] ^ 1] += amount_sent;
    }
    excess[start] -= amount_sent;
    excess[target] += amount_sent;
    ++paths;
  }
  work.emplace_back("paths", paths);
  o.feasible = true;
  o.flow.resize(m);
  for (std::uint32_t k = 0; k < m; ++k) o.flow[k] = residual[2 * k + 1];
  o.potential.resize(n);
  for (std::uint32_t u = 0; u < n; ++u) o.potential[u] = -pi[u];
  return o;
}

template cost_outcome<amount> successive_shortest_paths(const cost_problem<amount>&, counters&);
template cost_outcome<std::int64_t> successive_shortest_paths(const cost_problem<std::int64_t>&,
                                                              counters&);

}  // namespace Flow::detail
