// Cost scaling (Goldberg and Tarjan; the implementation choices of Goldberg 1997, "An efficient
// implementation of a scaling minimum-cost flow algorithm").
//
// Costs are multiplied by n + 1, so that an epsilon-optimal flow for epsilon = 1 is optimal.
// Each phase divides epsilon by `alpha`, saturates every residual arc of negative reduced cost
// (the flow is then 0-optimal, with excesses and deficits), and pushes the excesses to the
// deficits along admissible arcs (reduced cost below 0), relabelling a node that has none by
// the largest drop of price that keeps its arcs epsilon-optimal; active nodes in FIFO order,
// current arcs per node. Global price updates, at the start of each phase and after every n
// relabels, set every price by a bucket-based shortest path search from the deficits, in which
// an arc of reduced cost r counts floor(r / epsilon) + 1: the largest drops that keep the flow
// epsilon-optimal, so that the excesses see admissible paths at once. A search that leaves a node
// with excess out of reach of every deficit proves the network infeasible (the nodes that cannot
// reach a deficit have more supply than the arcs out of them can carry).
//
// Price refinement: before a phase, a search of the same kind checks whether the current flow is
// already epsilon-optimal for some prices; when it is, the phase only takes those prices. Without
// this the last phases on networks that are optimal early would redo work.
//
// The prices at the end are 1-optimal for the scaled costs, which proves the flow optimal but
// gives no integral potentials; a last Dijkstra search on the scaled reduced costs plus 1 (all of
// them 0 or more) finds the exact shortest distances for the original costs: scaled, a path's
// length is (n + 1) times its cost plus its number of arcs, which is below n + 1.
#include <algorithm>
#include <functional>
#include <queue>
#include <utility>

#include "flow/detail/cost.hpp"

namespace Flow::detail {

namespace {

constexpr int alpha = 8;

template <class T>
T floor_div(T a, T b) noexcept {
  T q = a / b;
  if (a % b != 0 && ((a < 0) != (b < 0))) --q;
  return q;
}

template <class T>
class scaling {
 public:
  explicit scaling(const cost_problem<T>& p) : n_(p.nodes), m_(p.arcs()) {
    first_.assign(std::size_t{n_} + 1, 0);
    for (std::uint32_t k = 0; k < m_; ++k) {
      ++first_[p.tail[k] + 1];
      ++first_[p.head[k] + 1];
    }
    for (std::uint32_t u = 0; u < n_; ++u) first_[u + 1] += first_[u];
    const std::size_t size = 2 * std::size_t{m_};
    head_.resize(size);
    pair_.resize(size);
    rcap_.resize(size);
    cost_.resize(size);
    where_.resize(m_);
    std::vector<std::uint32_t> at(first_.begin(), first_.end() - 1);
    scale_ = static_cast<T>(n_) + 1;
    for (std::uint32_t k = 0; k < m_; ++k) {
      const std::uint32_t a = at[p.tail[k]]++;
      const std::uint32_t b = at[p.head[k]]++;
      head_[a] = p.head[k];
      head_[b] = p.tail[k];
      pair_[a] = b;
      pair_[b] = a;
      rcap_[a] = p.cap[k];
      rcap_[b] = 0;
      cost_[a] = p.cost[k] * scale_;
      cost_[b] = -cost_[a];
      where_[k] = a;
    }
    excess_.assign(p.supply.begin(), p.supply.end());
    price_.assign(n_, 0);
    current_.assign(n_, 0);
    in_queue_.assign(n_, 0);
    rank_.assign(n_, 0);
    settled_.assign(n_, 0);
    epsilon_ = std::max<T>(p.largest_cost * scale_, 1);
  }

  bool run(counters& work) {
    bool feasible = true;
    do {
      epsilon_ = std::max<T>(epsilon_ / alpha, 1);
      ++phases_;
      if (!refine()) {
        feasible = false;
        break;
      }
    } while (epsilon_ > 1);
    work.emplace_back("phases", phases_);
    work.emplace_back("pushes", pushes_);
    work.emplace_back("relabels", relabels_);
    work.emplace_back("global_updates", global_updates_);
    return feasible;
  }

  cost_outcome<T> outcome() {
    cost_outcome<T> o;
    o.feasible = true;
    o.flow.resize(m_);
    for (std::uint32_t k = 0; k < m_; ++k) o.flow[k] = rcap_[pair_[where_[k]]];
    o.potential = exact_potentials();
    return o;
  }

 private:
  [[nodiscard]] T reduced(std::uint32_t u, std::uint32_t a) const noexcept {
    return cost_[a] + price_[u] - price_[head_[a]];
  }

  // One phase for the current epsilon; false when the network proves infeasible.
  bool refine() {
    for (std::uint32_t u = 0; u < n_; ++u) {
      for (std::uint32_t a = first_[u]; a < first_[u + 1]; ++a) {
        if (rcap_[a] > 0 && reduced(u, a) < 0) {
          const T d = rcap_[a];
          rcap_[a] = 0;
          rcap_[pair_[a]] += d;
          excess_[u] -= d;
          excess_[head_[a]] += d;
        }
      }
      current_[u] = first_[u];
    }
    for (std::uint32_t u = 0; u < n_; ++u) {
      if (excess_[u] > 0) {
        queue_.push_back(u);
        in_queue_[u] = 1;
      }
    }
    if (!queue_.empty() && !global_update()) return false;
    std::uint64_t since_update = 0;
    std::size_t next = 0;
    while (next < queue_.size()) {
      const std::uint32_t u = queue_[next++];
      in_queue_[u] = 0;
      while (excess_[u] > 0) {
        if (!discharge(u)) {
          ++since_update;
          if (since_update >= n_) {
            since_update = 0;
            if (!global_update()) return false;
          }
        }
      }
      if (next > n_ && next * 2 > queue_.size()) {
        queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(next));
        next = 0;
      }
    }
    queue_.clear();
    return true;
  }

  // Pushes from u along admissible arcs from its current arc on; true when u has no excess
  // left, false after relabelling it.
  bool discharge(std::uint32_t u) {
    const std::uint32_t end = first_[u + 1];
    const T pu = price_[u];
    for (std::uint32_t a = current_[u]; a < end; ++a) {
      if (rcap_[a] == 0) continue;
      const std::uint32_t v = head_[a];
      if (cost_[a] + pu - price_[v] >= 0) continue;
      const T d = std::min(excess_[u], rcap_[a]);
      rcap_[a] -= d;
      rcap_[pair_[a]] += d;
      excess_[u] -= d;
      const bool was_active = excess_[v] > 0;
      excess_[v] += d;
      ++pushes_;
      if (!was_active && excess_[v] > 0 && in_queue_[v] == 0) {
        queue_.push_back(v);
        in_queue_[v] = 1;
      }
      if (excess_[u] == 0) {
        current_[u] = a;
        return true;
      }
    }
    // Relabel: the largest price drop after which some residual arc is admissible.
    bool any = false;
    T best = 0;
    for (std::uint32_t a = first_[u]; a < end; ++a) {
      if (rcap_[a] == 0) continue;
      const T r = cost_[a] + pu - price_[head_[a]];
      if (!any || r < best) best = r;
      any = true;
    }
    price_[u] -= any ? best + epsilon_ : epsilon_;
    current_[u] = first_[u];
    ++relabels_;
    return false;
  }

  // The global price update; false when some node with excess cannot reach a deficit.
  bool global_update() {
    ++global_updates_;
    const std::uint32_t top = n_ + 1;  // labels beyond go to the last bucket
    if (buckets_.size() < std::size_t{top} + 1) buckets_.resize(std::size_t{top} + 1);
    std::uint32_t active = 0;
    for (std::uint32_t u = 0; u < n_; ++u) {
      settled_[u] = 0;
      rank_[u] = top + 1;
      if (excess_[u] > 0) ++active;
      if (excess_[u] < 0) {
        rank_[u] = 0;
        buckets_[0].push_back(u);
      }
    }
    std::uint32_t level = 0;
    for (; level <= top && active > 0; ++level) {
      auto& bucket = buckets_[level];
      while (!bucket.empty() && active > 0) {
        const std::uint32_t v = bucket.back();
        bucket.pop_back();
        if (settled_[v] != 0 || rank_[v] != level) continue;
        settled_[v] = 1;
        if (excess_[v] > 0) --active;
        for (std::uint32_t a = first_[v]; a < first_[v + 1]; ++a) {
          const std::uint32_t w = head_[a];
          const std::uint32_t r = pair_[a];  // w -> v
          if (rcap_[r] == 0 || settled_[w] != 0) continue;
          const T length = floor_div<T>(reduced(w, r), epsilon_) + 1;
          const T candidate = static_cast<T>(level) + length;
          const std::uint32_t label =
              candidate >= static_cast<T>(top) ? top : static_cast<std::uint32_t>(candidate);
          if (label < rank_[w]) {
            rank_[w] = label;
            buckets_[label].push_back(w);
          }
        }
      }
      if (active == 0) break;
    }
    for (auto& bucket : buckets_) bucket.clear();
    if (active > 0) return false;
    for (std::uint32_t u = 0; u < n_; ++u) {
      const std::uint32_t d = settled_[u] != 0 ? rank_[u] : level;
      price_[u] -= epsilon_ * static_cast<T>(d);
      current_[u] = first_[u];
    }
    return true;
  }

  std::vector<T> exact_potentials() {
    T top = 0;
    for (std::uint32_t u = 0; u < n_; ++u) top = u == 0 ? price_[u] : std::max(top, price_[u]);
    std::vector<T> d(n_);
    std::vector<std::uint8_t> done(n_, 0);
    using entry = std::pair<T, std::uint32_t>;
    std::priority_queue<entry, std::vector<entry>, std::greater<>> heap;
    for (std::uint32_t u = 0; u < n_; ++u) {
      d[u] = top - price_[u] + 1;
      heap.emplace(d[u], u);
    }
    while (!heap.empty()) {
      const auto [du, u] = heap.top();
      heap.pop();
      if (done[u] != 0 || du != d[u]) continue;
      done[u] = 1;
      for (std::uint32_t a = first_[u]; a < first_[u + 1]; ++a) {
        if (rcap_[a] == 0) continue;
        const std::uint32_t v = head_[a];
        const T nd = du + reduced(u, a) + 1;
        if (done[v] == 0 && nd < d[v]) {
          d[v] = nd;
          heap.emplace(nd, v);
        }
      }
    }
    std::vector<T> potential(n_);
    for (std::uint32_t u = 0; u < n_; ++u) {
      potential[u] = -floor_div<T>(d[u] - top + price_[u], scale_);
    }
    return potential;
  }

  std::uint32_t n_;
  std::uint32_t m_;
  std::vector<std::uint32_t> first_;
  std::vector<std::uint32_t> head_;
  std::vector<std::uint32_t> pair_;
  std::vector<T> rcap_;
  std::vector<T> cost_;  // scaled by n + 1
  std::vector<std::uint32_t> where_;
  std::vector<T> excess_;
  std::vector<T> price_;
  std::vector<std::uint32_t> current_;
  std::vector<std::uint8_t> in_queue_;
  std::vector<std::uint32_t> queue_;
  std::vector<std::uint32_t> rank_;
  std::vector<std::uint8_t> settled_;
  std::vector<std::vector<std::uint32_t>> buckets_;
  T scale_ = 1;
  T epsilon_ = 1;
  std::uint64_t phases_ = 0;
  std::uint64_t pushes_ = 0;
  std::uint64_t relabels_ = 0;
  std::uint64_t global_updates_ = 0;
};

}  // namespace

template <class T>
cost_outcome<T> cost_scaling(const cost_problem<T>& p, counters& work) {
  scaling<T> s(p);
  if (!s.run(work)) return {};
  return s.outcome();
}

template cost_outcome<std::int64_t> cost_scaling(const cost_problem<std::int64_t>&, counters&);
template cost_outcome<amount> cost_scaling(const cost_problem<amount>&, counters&);

}  // namespace Flow::detail
