// Boykov and Kolmogorov's augmenting paths on search trees ("An experimental comparison of
// min-cut/max-flow algorithms for energy minimization in vision", 2004).
//
// Two trees grow at once, S from the source along arcs with residual capacity and T into the
// sink likewise; a tree node's parent arc is its arc to its parent. Growth takes active nodes
// in FIFO order and claims free neighbours; when it touches the other tree, the path through the
// touching arc is augmented, and every tree arc the augmentation saturated leaves an orphan
// behind. Adoption then finds each orphan a new parent in its own tree, one whose chain of
// parents still reaches the root, preferring the shortest (every node carries its distance to
// the root, valid when its timestamp is the current one), or frees it, orphaning its children
// and activating its neighbours that could claim it again. The trees are kept from one
// augmentation to the next, which is why the method is fast on the short, wide paths of grids.
// It ends when no node is active: the flow is then maximum.
//
// The terminals are not searched as nodes. As in the paper, every other node keeps one terminal
// residual: what the source could still send it, less what it could still send the sink, after
// the path source -> node -> sink has taken what both allow. A node with a positive one is a
// root of S, one with a negative one a root of T; the paths end at the roots, and a root whose
// terminal residual runs out becomes an orphan. The source's and the sink's arcs in r are left
// alone during the search (the trees never step onto a terminal) and get their flow at the end,
// from what each node's terminal residual used.
#include <limits>
#include <type_traits>
#include <vector>

#include "flow/detail/residual.hpp"

namespace Flow::detail {
namespace {

constexpr std::uint32_t none = no_arc;          // a free node's parent
constexpr std::uint32_t orphan = no_arc - 1;    // an orphan's parent
constexpr std::uint32_t terminal = no_arc - 2;  // a root's parent
constexpr std::uint32_t far = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint8_t free_node = 0;
constexpr std::uint8_t in_s = 1;
constexpr std::uint8_t in_t = 2;
constexpr std::uint8_t terminal_node = 3;  // the source and the sink: in no tree, never claimed

template <class C>
class search_trees {
  // Terminal residuals add up the parallel arcs between a node and a terminal: wider than C.
  using wide = std::conditional_t<std::is_same_v<C, std::int32_t>, std::int64_t, amount>;

 public:
  search_trees(residual<C>& r, std::uint32_t s, std::uint32_t t)
      : r_(r), s_(s), t_(t), node_(r.nodes, node_state{}) {
    orphans_.reserve(r.nodes);
    node_[s].tree = terminal_node;
    node_[t].tree = terminal_node;
    node_[s].parent = terminal;
    node_[t].parent = terminal;
    for (std::uint32_t a = r_.first[s]; a < r_.first[s + 1]; ++a) {
      const std::uint32_t v = r_.head[a];
      if (v != t) node_[v].terminal_cap += r_.cap[a];
    }
    // A node joined to both terminals has its path source -> node -> sink taken by the folding:
    // one augmenting path.
    for (std::uint32_t a = r_.first[t]; a < r_.first[t + 1]; ++a) {
      const std::uint32_t v = r_.head[a];
      if (v == s) continue;
      const C c = r_.cap[r_.pair[a]];
      if (c > 0 && node_[v].terminal_cap > 0 && !node_[v].counted) {
        node_[v].counted = true;
        ++paths_;
      }
      node_[v].terminal_cap -= c;
    }
    scans_ = std::uint64_t{r_.first[s + 1] - r_.first[s]} + (r_.first[t + 1] - r_.first[t]);
    // The roots, active in the order of the nodes.
    for (std::uint32_t v = 0; v < r.nodes; ++v) {
      if (v == s || v == t) continue;
      const wide x = node_[v].terminal_cap;
      if (x == 0) continue;
      node_[v].tree = x > 0 ? in_s : in_t;
      node_[v].parent = terminal;
      node_[v].distance = 1;
      activate(v);
    }
  }

  // Augments until no node is active, or until a part of the budget is spent (checked between
  // augmentations, so that r always holds a flow).
  bk_outcome run(counters& work, const bk_budget& budget) {
    bk_outcome outcome;
    std::uint32_t p = none;  // the node being grown from, kept after an augmentation
    for (;;) {
      if (scans_ + steps_ > budget.scans) break;
      if (budget.steps_per_event > 0 &&
          steps_ > budget.steps_allowance + budget.steps_per_event * (paths_ + orphan_count_)) {
        break;
      }
      if (p != none && node_[p].parent == none) p = none;  // freed by the last adoption
      if (p == none) {
        p = next_active();
        if (p == none) {
          outcome.finished = true;
          break;
        }
      }
      const std::uint32_t bridge = grow(p);
      if (bridge == none) {
        p = none;
        continue;
      }
      augment(bridge);
      adopt();
    }
    outcome.value = write_back();
    work = {{"augmenting_paths", paths_},
            {"orphans", orphan_count_},
            {"arc_scans", scans_ + steps_},
            {"parent_steps", steps_}};
    return outcome;
  }

 private:
  // Queues u for growth, from its first arc: a neighbour it scanned before may have become free
  // since.
  void activate(std::uint32_t u) {
    node_[u].current = r_.first[u];
    if (node_[u].next != none) return;
    node_[u].next = u;  // the last node points to itself
    if (last_ == none) {
      first_ = u;
    } else {
      node_[last_].next = u;
    }
    last_ = u;
  }

  // The first active node that is still in a tree, removed from the queue; none when there is
  // none.
  std::uint32_t next_active() {
    while (first_ != none) {
      const std::uint32_t u = first_;
      const std::uint32_t n = node_[u].next;
      first_ = n == u ? none : n;
      if (first_ == none) last_ = none;
      node_[u].next = none;
      if (node_[u].tree != free_node) return u;
    }
    return none;
  }

  // Claims p's free neighbours for its tree, from its current arc on; returns the arc from S to T
  // when p's tree touches the other one, else none. The scan resumes where it stopped: an
  // augmentation frees no node that p could claim without activating p again, so the arcs
  // before the current one need no second look.
  std::uint32_t grow(std::uint32_t p) {
    const std::uint8_t tp = node_[p].tree;
    const bool source_tree = tp == in_s;
    const std::uint32_t end = r_.first[p + 1];
    const std::uint32_t start = node_[p].current;
    for (std::uint32_t& a = node_[p].current; a < end; ++a) {
      // The arc between p and q that a path would use: p -> q in S, q -> p in T.
      const std::uint32_t q = r_.head[a];
      const std::uint32_t b = r_.pair[a];
      if ((source_tree ? r_.cap[a] : r_.cap[b]) == 0) continue;
      node_state& nq = node_[q];
      if (nq.tree == free_node) {
        nq.tree = tp;
        nq.parent = b;
        nq.stamp = node_[p].stamp;
        nq.distance = node_[p].distance + 1;
        activate(q);
      } else if (nq.tree != tp) {
        if (nq.tree == terminal_node) continue;
        scans_ += a - start + 1;
        return source_tree ? a : b;
      } else if (nq.parent != terminal && nq.stamp <= node_[p].stamp &&
                 nq.distance > node_[p].distance) {
        // A shorter way to the root for q, through p.
        nq.parent = b;
        nq.stamp = node_[p].stamp;
        nq.distance = node_[p].distance + 1;
      }
    }
    scans_ += end - start;
    return none;
  }

  // Sends the bottleneck along the path through the bridge, an arc from S to T, and collects
  // the orphans.
  void augment(std::uint32_t bridge) {
    ++paths_;
    if (++time_ == 0) {
      // The clock went round: forget every stamp.
      for (node_state& n : node_) n.stamp = 0;
      time_ = 1;
    }
    const std::uint32_t x = r_.head[r_.pair[bridge]];  // in S
    const std::uint32_t y = r_.head[bridge];           // in T
    C delta = r_.cap[bridge];
    std::uint32_t u = x;
    for (; node_[u].parent != terminal; u = r_.head[node_[u].parent]) {
      delta = std::min(delta, r_.cap[r_.pair[node_[u].parent]]);
      ++steps_;
    }
    if (node_[u].terminal_cap < delta) delta = static_cast<C>(node_[u].terminal_cap);
    u = y;
    for (; node_[u].parent != terminal; u = r_.head[node_[u].parent]) {
      delta = std::min(delta, r_.cap[node_[u].parent]);
      ++steps_;
    }
    if (-node_[u].terminal_cap < delta) delta = static_cast<C>(-node_[u].terminal_cap);
    r_.cap[bridge] -= delta;
    r_.cap[r_.pair[bridge]] += delta;
    for (u = x; node_[u].parent != terminal;) {
      const std::uint32_t a = node_[u].parent;  // u -> parent; the flow goes the other way
      const std::uint32_t next = r_.head[a];
      r_.cap[a] += delta;
      if ((r_.cap[r_.pair[a]] -= delta) == 0) make_orphan(u);
      u = next;
    }
    if ((node_[u].terminal_cap -= delta) == 0) make_orphan(u);
    for (u = y; node_[u].parent != terminal;) {
      const std::uint32_t a = node_[u].parent;
      const std::uint32_t next = r_.head[a];
      r_.cap[r_.pair[a]] += delta;
      if ((r_.cap[a] -= delta) == 0) make_orphan(u);
      u = next;
    }
    if ((node_[u].terminal_cap += delta) == 0) make_orphan(u);
  }

  void make_orphan(std::uint32_t u) {
    node_[u].parent = orphan;
    orphans_.push_back(u);
    ++orphan_count_;
  }

  // Finds every orphan a parent or frees it, in FIFO order. Freeing a node orphans its children,
  // which join the list while it is being gone through: hence the index.
  void adopt() {
    for (std::size_t i = 0; i < orphans_.size(); ++i) {  // NOLINT(modernize-loop-convert)
      const std::uint32_t p = orphans_[i];
      const std::uint8_t tp = node_[p].tree;
      const bool source_tree = tp == in_s;
      std::uint32_t best = none;
      std::uint32_t best_distance = far;
      const std::uint32_t begin = r_.first[p];
      const std::uint32_t end = r_.first[p + 1];
      scans_ += end - begin;
      for (std::uint32_t a = begin; a < end; ++a) {
        const std::uint32_t q = r_.head[a];
        if (node_[q].tree != tp || (source_tree ? r_.cap[r_.pair[a]] : r_.cap[a]) == 0) {
          continue;
        }
        const std::uint32_t d = root_distance(q);
        if (d < best_distance) {
          best_distance = d;
          best = a;
        }
      }
      if (best != none) {
        node_[p].parent = best;
        node_[p].stamp = time_;
        node_[p].distance = best_distance + 1;
        continue;
      }
      // No parent: p leaves its tree. Its children become orphans, and the neighbours that
      // could claim it again become active.
      scans_ += end - begin;
      for (std::uint32_t a = begin; a < end; ++a) {
        const std::uint32_t q = r_.head[a];
        if (node_[q].tree != tp) continue;
        if ((source_tree ? r_.cap[r_.pair[a]] : r_.cap[a]) > 0) activate(q);
        const std::uint32_t pq = node_[q].parent;
        if (pq != terminal && pq != orphan && pq != none && r_.head[pq] == p) make_orphan(q);
      }
      node_[p].tree = free_node;
      node_[p].parent = none;
    }
    orphans_.clear();
  }

  // The distance from q to its tree's terminal along parents (1 for a root), or far when the
  // chain ends at an orphan; marks the nodes on the chain with the current time and their
  // distances.
  std::uint32_t root_distance(std::uint32_t q) {
    std::uint32_t d = 0;
    std::uint32_t j = q;
    for (;;) {
      if (node_[j].stamp == time_) {
        d += node_[j].distance;
        break;
      }
      const std::uint32_t a = node_[j].parent;
      if (a == terminal) {
        node_[j].stamp = time_;
        node_[j].distance = 1;
        d += 1;
        break;
      }
      if (a == orphan) return far;
      ++d;
      ++steps_;
      j = r_.head[a];
    }
    std::uint32_t k = d;
    for (j = q; node_[j].stamp != time_; j = r_.head[node_[j].parent]) {
      node_[j].stamp = time_;
      node_[j].distance = k--;
    }
    return d;
  }

  // Puts on the terminals' arcs in r the flow that the terminal residuals stand for, and returns
  // the value: each node's arcs from the source keep, in their order, what its positive terminal
  // residual left unsent and carry the rest; its arcs into the sink likewise with a negative one.
  // An arc from the source to the sink carries all it can.
  amount write_back() {
    amount value = 0;
    for (std::uint32_t a = r_.first[s_]; a < r_.first[s_ + 1]; ++a) {
      const std::uint32_t v = r_.head[a];
      C sent = r_.cap[a];
      if (v != t_) {
        wide& left = node_[v].terminal_cap;
        const C keep = left > 0 ? static_cast<C>(std::min<wide>(left, sent)) : 0;
        left -= keep;
        sent -= keep;
      }
      r_.cap[a] -= sent;
      r_.cap[r_.pair[a]] += sent;
      value += sent;
    }
    for (std::uint32_t a = r_.first[t_]; a < r_.first[t_ + 1]; ++a) {
      const std::uint32_t v = r_.head[a];
      if (v == s_) continue;
      const std::uint32_t b = r_.pair[a];  // v -> t
      C sent = r_.cap[b];
      wide& left = node_[v].terminal_cap;
      const C keep = left < 0 ? static_cast<C>(std::min<wide>(-left, sent)) : 0;
      left += keep;
      sent -= keep;
      r_.cap[b] -= sent;
      r_.cap[a] += sent;
    }
    return value;
  }

  residual<C>& r_;
  std::uint32_t s_;
  std::uint32_t t_;
  // What the trees know of a node, together: growth and adoption look at most of it for every
  // neighbour, so one cache line serves them.
  struct node_state {
    std::uint32_t parent = none;  // the arc to the parent, or none, orphan, terminal
    std::uint32_t next = none;    // the active queue; none when not in it
    std::uint32_t current = 0;    // the next arc to grow along
    std::uint32_t stamp = 0;
    std::uint32_t distance = 0;
    std::uint8_t tree = free_node;
    bool counted = false;   // joined to both terminals, its folded path counted
    wide terminal_cap = 0;  // the terminal residual
  };
  array<node_state> node_;
  std::vector<std::uint32_t> orphans_;
  std::uint32_t first_ = none;
  std::uint32_t last_ = none;
  std::uint32_t time_ = 0;
  std::uint64_t paths_ = 0;
  std::uint64_t orphan_count_ = 0;
  std::uint64_t scans_ = 0;  // arcs looked at by growth and adoption
  std::uint64_t steps_ = 0;  // steps along chains of parents: augmenting paths, origin checks
};

}  // namespace

template <class C>
bk_outcome boykov_kolmogorov(residual<C>& r, std::uint32_t s, std::uint32_t t, counters& work,
                             const bk_budget& budget) {
  return search_trees<C>(r, s, t).run(work, budget);
}

template bk_outcome boykov_kolmogorov(residual<std::int32_t>&, std::uint32_t, std::uint32_t,
                                      counters&, const bk_budget&);
template bk_outcome boykov_kolmogorov(residual<std::int64_t>&, std::uint32_t, std::uint32_t,
                                      counters&, const bk_budget&);

}  // namespace Flow::detail
