// Cost scaling (Goldberg and Tarjan; the implementation choices of Goldberg 1997, "An efficient
// implementation of a scaling minimum-cost flow algorithm").
//
// Costs are multiplied by n + 1, so that an epsilon-optimal flow for epsilon = 1 is optimal.
// Each phase divides epsilon by `alpha`, saturates every residual arc of negative reduced cost
// (the flow is then 0-optimal, with excesses and deficits), and pushes the excesses to the
// deficits along admissible arcs (reduced cost below 0), relabelling a node that has none by
// the largest drop of price that keeps its arcs epsilon-optimal; active nodes in FIFO order,
// current arcs per node. Global price updates, at the start of each phase and after relabels
// that looked at twice as many arcs as the residual network has, set every price by a bucket-based
// shortest path search from the deficits, in which an arc of reduced cost r counts floor(r /
// epsilon) + 1: the largest drops that keep the flow epsilon-optimal, so that the excesses see
// admissible paths at once. A search that leaves a node with excess out of reach of every deficit
// proves the network infeasible (the nodes that cannot reach a deficit have more supply than the
// arcs out of them can carry).
//
// Push look-ahead (Goldberg 1997): before pushing to a node without a deficit that has no
// admissible arc of its own, that node is relabelled, which often makes the push inadmissible:
// flow is not sent where it could only come back. It halves the pushes on bench/cost's families.
// Price refinement, the paper's other heuristic, is not implemented.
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

// A global update after relabels that looked at twice as many arcs in all as the residual
// network has (each relabel counting its node's arcs plus update_bias): on sparse networks about
// one update per n relabels, as Goldberg's, and proportionally fewer on dense ones, where an
// update costs more. Measured on bench/cost's families: once per residual network's worth was
// slower on the dense ones, four times fewer on the grids.
constexpr std::uint64_t update_factor = 2;
constexpr std::uint64_t update_bias = 4;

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
    arc_.resize(size);
    where_.resize(m_);
    std::vector<std::uint32_t> at(first_.begin(), first_.end() - 1);
    scale_ = static_cast<T>(n_) + 1;
    for (std::uint32_t k = 0; k < m_; ++k) {
      const std::uint32_t a = at[p.tail[k]]++;
      const std::uint32_t b = at[p.head[k]]++;
      arc_[a].head = p.head[k];
      arc_[b].head = p.tail[k];
      arc_[a].pair = b;
      arc_[b].pair = a;
      arc_[a].rcap = p.cap[k];
      arc_[b].rcap = 0;
      arc_[a].cost = p.cost[k] * scale_;
      arc_[b].cost = -arc_[a].cost;
      where_[k] = a;
    }
    excess_.assign(p.supply.begin(), p.supply.end());
    price_.assign(n_, 0);
    current_.assign(n_, 0);
    in_queue_.assign(n_, 0);
    rank_.assign(n_, 0);
    settled_.assign(n_, 0);
    epsilon_ = std::max<T>(p.largest_cost * scale_, 1);
    update_work_ = update_factor * (2 * std::uint64_t{m_} + n_) + 1;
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
    for (std::uint32_t k = 0; k < m_; ++k) o.flow[k] = arc_[arc_[where_[k]].pair].rcap;
    o.potential = exact_potentials();
    return o;
  }

 private:
  [[nodiscard]] T reduced(std::uint32_t u, std::uint32_t a) const noexcept {
    return arc_[a].cost + price_[u] - price_[arc_[a].head];
  }

  // One phase for the current epsilon; false when the network proves infeasible.
  bool refine() {
    for (std::uint32_t u = 0; u < n_; ++u) {
      for (std::uint32_t a = first_[u]; a < first_[u + 1]; ++a) {
        if (arc_[a].rcap > 0 && reduced(u, a) < 0) {
          const T d = arc_[a].rcap;
          arc_[a].rcap = 0;
          arc_[arc_[a].pair].rcap += d;
          excess_[u] -= d;
          excess_[arc_[a].head] += d;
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
    since_update_ = 0;
    std::size_t next = 0;
    while (next < queue_.size()) {
      const std::uint32_t u = queue_[next++];
      in_queue_[u] = 0;
      while (excess_[u] > 0) {
        discharge(u);
        if (since_update_ >= update_work_) {
          since_update_ = 0;
          if (!global_update()) return false;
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

  // Whether v has an admissible arc from its current arc on (which then moves to it).
  bool admissible_out(std::uint32_t v) {
    const std::uint32_t end = first_[v + 1];
    const T pv = price_[v];
    for (std::uint32_t a = current_[v]; a < end; ++a) {
      if (arc_[a].rcap != 0 && arc_[a].cost + pv - price_[arc_[a].head] < 0) {
        current_[v] = a;
        return true;
      }
    }
    current_[v] = end;
    return false;
  }

  // Pushes from u along admissible arcs from its current arc on until u has no excess, or
  // relabels it. Push look-ahead: a node without a deficit that would receive flow but has no
  // admissible arc to pass it on is relabelled first, which may make the push pointless.
  void discharge(std::uint32_t u) {
    const std::uint32_t end = first_[u + 1];
    const T pu = price_[u];
    for (std::uint32_t a = current_[u]; a < end; ++a) {
      if (arc_[a].rcap == 0) continue;
      const std::uint32_t v = arc_[a].head;
      if (arc_[a].cost + pu - price_[v] >= 0) continue;
      if (excess_[v] >= 0 && !admissible_out(v)) {
        relabel(v);
        if (arc_[a].cost + pu - price_[v] >= 0) continue;
      }
      const T d = std::min(excess_[u], arc_[a].rcap);
      arc_[a].rcap -= d;
      arc_[arc_[a].pair].rcap += d;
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
        return;
      }
    }
    relabel(u);
  }

  // The largest price drop of u after which some residual arc is admissible.
  void relabel(std::uint32_t u) {
    const std::uint32_t end = first_[u + 1];
    const T pu = price_[u];
    std::uint32_t chosen = end;
    T best = 0;
    for (std::uint32_t a = first_[u]; a < end; ++a) {
      if (arc_[a].rcap == 0) continue;
      const T r = arc_[a].cost + pu - price_[arc_[a].head];
      if (chosen == end || r < best) {
        best = r;
        chosen = a;
      }
    }
    // The scan goes on from the first arc that became admissible: no admissible arc may be
    // left behind the current arc, or a later relabel could leave arcs into u admissible, and
    // admissible arcs could form cycles.
    if (chosen == end) {
      price_[u] -= epsilon_;
      current_[u] = first_[u];
    } else {
      const T p = pu - best - epsilon_;
      price_[u] = p;
      std::uint32_t a = first_[u];
      while (arc_[a].rcap == 0 || arc_[a].cost + p - price_[arc_[a].head] >= 0) ++a;
      current_[u] = a;
    }
    ++relabels_;
    since_update_ += end - first_[u] + update_bias;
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
          const std::uint32_t w = arc_[a].head;
          const std::uint32_t r = arc_[a].pair;  // w -> v
          const std::uint32_t k = rank_[w];      // top + 1 while w has no label
          if (arc_[r].rcap == 0 || k <= level) continue;
          // Only arcs that improve a label need the division: floor(r / e) + 1 < k - level holds
          // exactly when r < (k - level - 1) e.
          const T rc = reduced(w, r);
          if (k <= top && rc >= static_cast<T>(k - level - 1) * epsilon_) continue;
          const T candidate = static_cast<T>(level) + floor_div<T>(rc, epsilon_) + 1;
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
        if (arc_[a].rcap == 0) continue;
        const std::uint32_t v = arc_[a].head;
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
  // The residual arcs, grouped by tail, each with what a scan of its tail reads.
  struct residual_arc {
    T rcap;
    T cost;  // scaled by n + 1
    std::uint32_t head;
    std::uint32_t pair;
  };
  std::vector<residual_arc> arc_;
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
  std::uint64_t update_work_ = 1;
  std::uint64_t since_update_ = 0;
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
