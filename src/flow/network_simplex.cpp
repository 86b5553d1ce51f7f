// Primal network simplex (Ahuja, Magnanti and Orlin, "Network Flows", chapter 11; Grigoriadis's
// implementation; the block search pivot rule as evaluated by Kovacs, 2015).
//
// The spanning tree starts artificial: a root joined to every node by an arc of cost M and
// unbounded capacity, directed so that the node's supply flows along it (from the node to the
// root for a supply of 0 or more, else from the root), which makes the tree strongly feasible.
// M exceeds the cost of any path of real arcs, so at the optimum the artificial arcs carry flow
// only when no feasible flow exists. The leaving arc is the last blocking arc of the cycle
// followed from its apex in the direction of the flow (Cunningham's rule), which keeps the tree
// strongly feasible and excludes cycling.
//
// The tree is kept as parents with the arc to the parent and its direction, a preorder thread
// (and its reverse), subtree sizes and the last node of each subtree in preorder. A pivot moves
// the subtree below the leaving arc under the entering arc: the path from the entering arc's end
// up to the subtree's root turns over, and the preorder of the subtree is rebuilt from whole
// pieces of the old one, so that its cost is the size of that path plus the paths to the apex.
// Potentials change only inside the moved subtree.
#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "flow/detail/cost.hpp"

namespace Flow::detail {

namespace {

constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();

// The capacity of the artificial arcs: above any flow (numeric_limits knows no __int128 in
// strict mode).
template <class T>
constexpr T unbounded_capacity() noexcept {
  if constexpr (std::is_same_v<T, amount>) {
    return static_cast<T>(1) << 125;
  } else {
    return std::numeric_limits<T>::max();
  }
}

template <class T>
class simplex {
 public:
  explicit simplex(const cost_problem<T>& p)
      : n_(p.nodes),
        m_(p.arcs()),
        all_(m_ + n_),
        root_(n_),
        source_(all_),
        target_(all_),
        cost_(all_),
        fc_(all_),
        state_(all_),
        node_(n_ + 1),
        thread_(n_ + 1),
        rev_thread_(n_ + 1),
        last_succ_(n_ + 1),
        pi_(n_ + 1) {
    // Arcs in an interleaved order: every `stride`-th arc first, then the ones after each of
    // those, and so on, so that a block of the search samples the whole network rather than
    // the arcs of a few neighbouring nodes (inputs list arcs by tail).
    const std::uint32_t stride = std::max<std::uint32_t>(3, n_ == 0 ? 3 : m_ / n_);
    position_.resize(m_);
    for (std::uint32_t k = 0, i = 0, start = 0; k < m_; ++k) {
      position_[k] = i;
      source_[i] = p.tail[k];
      target_[i] = p.head[k];
      fc_[i].cap = p.cap[k];
      cost_[i] = p.cost[k];
      fc_[i].flow = 0;
      state_[i] = 1;
      i += stride;
      if (i >= m_) i = ++start;
    }
    const T artificial = (p.largest_cost + 1) * static_cast<T>(n_ + 1);
    const T unbounded = unbounded_capacity<T>();
    node_[root_].parent = none;
    node_[root_].pred = none;
    node_[root_].up = 0;
    pi_[root_] = 0;
    node_[root_].succ = n_ + 1;
    last_succ_[root_] = n_ == 0 ? root_ : n_ - 1;
    thread_[root_] = n_ == 0 ? root_ : 0;
    rev_thread_[root_] = n_ == 0 ? root_ : n_ - 1;
    for (std::uint32_t u = 0; u < n_; ++u) {
      const std::uint32_t a = m_ + u;
      thread_[u] = u + 1 == n_ ? root_ : u + 1;
      rev_thread_[u] = u == 0 ? root_ : u - 1;
      node_[u].parent = root_;
      node_[u].pred = a;
      node_[u].succ = 1;
      last_succ_[u] = u;
      fc_[a].cap = unbounded;
      cost_[a] = artificial;
      state_[a] = 0;
      if (p.supply[u] >= 0) {
        source_[a] = u;
        target_[a] = root_;
        fc_[a].flow = p.supply[u];
        node_[u].up = 1;
        pi_[u] = -artificial;
      } else {
        source_[a] = root_;
        target_[a] = u;
        fc_[a].flow = -p.supply[u];
        node_[u].up = 0;
        pi_[u] = artificial;
      }
    }
    block_ = std::max<std::uint32_t>(
        10, static_cast<std::uint32_t>(std::sqrt(static_cast<double>(all_))));
  }

  void run(counters& work) {
    std::uint64_t pivots = 0;
    while (find_entering()) {
      pivot();
      ++pivots;
    }
    work.emplace_back("pivots", pivots);
  }

  [[nodiscard]] cost_outcome<T> outcome() const {
    cost_outcome<T> o;
    for (std::uint32_t a = m_; a < all_; ++a) {
      if (fc_[a].flow != 0) return o;
    }
    o.feasible = true;
    o.flow.resize(m_);
    for (std::uint32_t k = 0; k < m_; ++k) o.flow[k] = fc_[position_[k]].flow;
    o.potential.resize(n_);
    for (std::uint32_t u = 0; u < n_; ++u) o.potential[u] = -pi_[u];
    return o;
  }

 private:
  // Block search: the arcs in cyclic order from where the last search stopped, in blocks; the
  // most negative violation of the first block that has one enters.
  bool find_entering() {
    T best = 0;
    std::uint32_t count = block_;
    std::uint32_t e = next_;
    for (std::uint32_t seen = 0; seen < all_; ++seen) {
      const T c = static_cast<T>(state_[e]) * (cost_[e] + pi_[source_[e]] - pi_[target_[e]]);
      if (c < best) {
        best = c;
        in_ = e;
      }
      if (++e == all_) e = 0;
      if (--count == 0) {
        if (best < 0) break;
        count = block_;
      }
    }
    next_ = e;
    return best < 0;
  }

  void pivot() {
    const std::uint32_t in = in_;
    const T reduced = cost_[in] + pi_[source_[in]] - pi_[target_[in]];
    std::uint32_t u = source_[in];
    std::uint32_t v = target_[in];
    while (u != v) {
      if (node_[u].succ < node_[v].succ) {
        u = node_[u].parent;
      } else {
        v = node_[v].parent;
      }
    }
    const std::uint32_t join = u;

    // The leaving arc: the cycle runs from the apex down to `first`, along the entering arc, and
    // from `second` up to the apex; ties go to the last blocking arc on that way.
    const bool increase = state_[in] > 0;
    const std::uint32_t first = increase ? source_[in] : target_[in];
    const std::uint32_t second = increase ? target_[in] : source_[in];
    T delta = fc_[in].cap;
    int side = 0;
    std::uint32_t out_node = none;
    for (std::uint32_t x = first; x != join; x = node_[x].parent) {
      const std::uint32_t e = node_[x].pred;
      const T d = node_[x].up != 0 ? fc_[e].flow : fc_[e].cap - fc_[e].flow;
      if (d < delta) {
        delta = d;
        out_node = x;
        side = 1;
      }
    }
    for (std::uint32_t x = second; x != join; x = node_[x].parent) {
      const std::uint32_t e = node_[x].pred;
      const T d = node_[x].up != 0 ? fc_[e].cap - fc_[e].flow : fc_[e].flow;
      if (d <= delta) {
        delta = d;
        out_node = x;
        side = 2;
      }
    }

    if (delta > 0) {
      const T change = increase ? delta : -delta;
      fc_[in].flow += change;
      for (std::uint32_t x = source_[in]; x != join; x = node_[x].parent) {
        fc_[node_[x].pred].flow += node_[x].up != 0 ? -change : change;
      }
      for (std::uint32_t x = target_[in]; x != join; x = node_[x].parent) {
        fc_[node_[x].pred].flow += node_[x].up != 0 ? change : -change;
      }
    }
    if (side == 0) {
      state_[in] = static_cast<std::int8_t>(-state_[in]);
      return;
    }
    const std::uint32_t out = node_[out_node].pred;
    state_[out] = fc_[out].flow == 0 ? 1 : -1;
    state_[in] = 0;
    const std::uint32_t u_in = side == 1 ? first : second;
    const std::uint32_t v_in = side == 1 ? second : first;
    move_subtree(in, u_in, v_in, out_node, join);
    const T sigma = u_in == source_[in] ? -reduced : reduced;
    std::uint32_t x = u_in;
    for (std::uint32_t c = node_[u_in].succ; c > 0; --c, x = thread_[x]) pi_[x] += sigma;
  }

  void link(std::uint32_t a, std::uint32_t b) noexcept {
    thread_[a] = b;
    rev_thread_[b] = a;
  }

  // Hangs the subtree of u_out under v_in through the arc `in` at u_in (a node of the subtree):
  // the stem u_in = x0, x1, ..., xk = u_out turns over, and the subtree's new preorder is the old
  // subtree of x0, then for each i the old subtree of xi without that of x(i-1), which is at most
  // two runs of the old preorder.
  void move_subtree(std::uint32_t in, std::uint32_t u_in, std::uint32_t v_in, std::uint32_t u_out,
                    std::uint32_t join) {
    stem_.clear();
    for (std::uint32_t x = u_in;; x = node_[x].parent) {
      stem_.push_back(stem_node{x, rev_thread_[x], last_succ_[x], thread_[last_succ_[x]],
                                node_[x].succ, node_[x].pred, node_[x].up});
      if (x == u_out) break;
    }
    const std::uint32_t size = node_[u_out].succ;
    const std::uint32_t last = last_succ_[u_out];
    const std::uint32_t before = rev_thread_[u_out];
    const std::uint32_t after = thread_[last];
    const std::uint32_t v_out = node_[u_out].parent;

    link(before, after);
    for (std::uint32_t a = v_out; a != none && last_succ_[a] == last; a = node_[a].parent) {
      last_succ_[a] = before;
    }
    for (std::uint32_t a = v_out; a != join; a = node_[a].parent) node_[a].succ -= size;
    for (std::uint32_t a = v_in; a != join; a = node_[a].parent) node_[a].succ += size;

    std::uint32_t tail = stem_[0].last;
    for (std::size_t i = 1; i < stem_.size(); ++i) {
      const stem_node& below = stem_[i - 1];
      link(tail, stem_[i].node);
      tail = below.rev;
      if (stem_[i].last != below.last) {
        link(tail, below.after);
        tail = stem_[i].last;
      }
    }
    const std::uint32_t end = tail;
    const std::uint32_t next = thread_[v_in];
    link(v_in, u_in);
    link(end, next);
    for (const stem_node& s : stem_) last_succ_[s.node] = end;
    for (std::uint32_t a = v_in; a != none && last_succ_[a] == v_in; a = node_[a].parent) {
      last_succ_[a] = end;
    }

    node_[u_in].parent = v_in;
    node_[u_in].pred = in;
    node_[u_in].up = source_[in] == u_in ? 1 : 0;
    node_[u_in].succ = size;
    for (std::size_t i = 1; i < stem_.size(); ++i) {
      const std::uint32_t x = stem_[i].node;
      node_[x].parent = stem_[i - 1].node;
      node_[x].pred = stem_[i - 1].pred;
      node_[x].up = stem_[i - 1].up != 0 ? 0 : 1;
      node_[x].succ = size - stem_[i - 1].succ;
    }
  }

  struct stem_node {
    std::uint32_t node;
    std::uint32_t rev;    // the node before it in the old preorder
    std::uint32_t last;   // the last node of its old subtree
    std::uint32_t after;  // the node after that one
    std::uint32_t succ;   // its old subtree's size
    std::uint32_t pred;
    std::uint32_t up;
  };

  std::uint32_t n_;
  std::uint32_t m_;
  std::uint32_t all_;
  std::uint32_t root_;
  std::vector<std::uint32_t> source_;
  std::vector<std::uint32_t> target_;
  std::vector<T> cost_;
  // What the search for the leaving arc reads of an arc, together.
  struct flow_cap {
    T flow;
    T cap;
  };
  std::vector<flow_cap> fc_;
  std::vector<std::int8_t> state_;  // 1 at the lower bound, -1 at the capacity, 0 in the tree
  // What the walks up the tree read of a node, together.
  struct tree_node {
    std::uint32_t parent;
    std::uint32_t pred;  // the arc to the parent
    std::uint32_t succ;  // the size of its subtree
    std::uint32_t up;    // 1 when that arc leads from the node to its parent
  };
  std::vector<tree_node> node_;
  std::vector<std::uint32_t> thread_;
  std::vector<std::uint32_t> rev_thread_;
  std::vector<std::uint32_t> last_succ_;
  std::vector<T> pi_;  // reduced cost of u -> v: cost + pi[u] - pi[v]
  std::vector<stem_node> stem_;
  std::vector<std::uint32_t> position_;  // per problem arc, its index here
  std::uint32_t block_ = 10;
  std::uint32_t next_ = 0;
  std::uint32_t in_ = 0;
};

}  // namespace

template <class T>
cost_outcome<T> network_simplex(const cost_problem<T>& p, counters& work) {
  simplex<T> s(p);
  s.run(work);
  return s.outcome();
}

template cost_outcome<std::int64_t> network_simplex(const cost_problem<std::int64_t>&, counters&);
template cost_outcome<amount> network_simplex(const cost_problem<amount>&, counters&);

}  // namespace Flow::detail
