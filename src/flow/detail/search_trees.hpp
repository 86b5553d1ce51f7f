// Internal to the flow library: the search trees of Boykov and Kolmogorov's augmenting paths
// ("An experimental comparison of min-cut/max-flow algorithms for energy minimization in
// vision", 2004), as a state that outlives a run, so that the solver object (solver.hpp) can
// change capacities under it and go on from the trees and the flow it has, after Kohli and
// Torr ("Dynamic graph cuts", 2005/2007). boykov_kolmogorov.cpp runs it once, from no flow.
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
// A run ends when no node is active: the flow is then maximum.
//
// The terminals are not searched as nodes. As in the paper, every other node keeps one terminal
// residual: what the source could still send it, less what it could still send the sink, after
// the path source -> node -> sink has taken what both allow. A node with a positive one is a
// root of S, one with a negative one a root of T; the paths end at the roots, and a root whose
// terminal residual runs out becomes an orphan. The source's and the sink's arcs in r are left
// alone during the search (the trees never step onto a terminal); a cold run gives them their
// flow at the end, from what each node's terminal residual used (write_back).
//
// A node's terminal residual is its source capacity less its sink capacity plus its net inflow
// along the other arcs, whatever that inflow is: a flow cut below it on one arc (its tail keeps
// an excess, its head misses it) only moves the terminal residuals of the two ends. That is
// Kohli and Torr's reparametrization: it adds the same amount to a node's arcs from the source
// and into the sink, which changes every cut's capacity by that amount and no minimum cut, and
// routes the excess to the sink (the deficit from the source) along them. The value of the real
// network is then the source's capacity less the positive terminal residuals left (value()),
// whatever was added, once no augmenting path is left.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "flow/detail/array.hpp"
#include "flow/detail/residual.hpp"
#include "flow/detail/terminals.hpp"

namespace Flow::detail {

namespace trees {
inline constexpr std::uint32_t none = no_arc;          // a free node's parent
inline constexpr std::uint32_t orphan = no_arc - 1;    // an orphan's parent
inline constexpr std::uint32_t terminal = no_arc - 2;  // a root's parent
inline constexpr std::uint32_t far = std::numeric_limits<std::uint32_t>::max();
// A node's tree, and whether it is in the active queue.
inline constexpr std::uint8_t free_node = 0;
inline constexpr std::uint8_t in_s = 1;
inline constexpr std::uint8_t in_t = 2;
inline constexpr std::uint8_t terminal_node = 3;  // the source and the sink: never claimed
inline constexpr std::uint8_t tree_bits = 3;
inline constexpr std::uint8_t queued = 4;
}  // namespace trees

// C holds residual capacities, T terminal residuals: the sum of the parallel arcs between a node
// and a terminal, which may be wider than C (and, once capacities change under a kept flow, the
// node's net inflow besides).
template <class C, class T>
class search_trees {
 public:
  search_trees(residual<C>& r, std::uint32_t s, std::uint32_t t, progress* report)
      : r_(r),
        s_(s),
        t_(t),
        tree_(r.nodes, mark{trees::free_node}),
        node_(r.nodes),
        current_(r.nodes),
        terminal_cap_(r.nodes, 0),
        queue_(r.nodes),
        report_(report) {
    using namespace trees;
    orphans_.reserve(r.nodes);
    set_bits(s, terminal_node);
    set_bits(t, terminal_node);
    node_[s] = {terminal, 0, 0, 0};
    node_[t] = {terminal, 0, 0, 0};
    // One augmenting path per node joined to both terminals (the queued flag marks it counted
    // until the roots are made).
    const folded f = fold_terminals(r_, s, t, terminal_cap_, [&](std::uint32_t v) {
      if (bits(v) != free_node) return;
      set_bits(v, queued);
      ++paths_;
    });
    source_total_ += f.source_total;
    sent_ += f.sent;
    publish(report_, sent_);
    scans_ = std::uint64_t{r_.first[s + 1] - r_.first[s]} + (r_.first[t + 1] - r_.first[t]);
    // The roots, active in the order of the nodes.
    for (std::uint32_t v = 0; v < r.nodes; ++v) {
      if (v == s || v == t) continue;
      set_bits(v, free_node);
      node_[v] = {none, 0, 0, 0};
      if (terminal_cap_[v] == 0) continue;
      if (terminal_cap_[v] > 0) unsent_ += terminal_cap_[v];
      set_bits(v, terminal_cap_[v] > 0 ? in_s : in_t);
      node_[v] = {terminal, 0, 0, 1};
      activate(v);
    }
  }

  // Augments until no node is active (returning true: the flow is maximum), or until a part of
  // the budget is spent (checked between augmentations, so that r always holds a flow; the
  // trees are then of no further use).
  bool run(const bk_budget& budget) {
    using namespace trees;
    std::uint32_t p = none;  // the node being grown from, kept after an augmentation
    for (;;) {
      if (scans_ + steps_ > budget.scans) return false;
      if (budget.steps_per_event > 0 &&
          steps_ > budget.steps_allowance + budget.steps_per_event * (paths_ + orphan_count_)) {
        return false;
      }
      if (p != none && tree_of(p) == free_node) p = none;  // freed by the adoption
      if (p == none) {
        p = next_active();
        if (p == none) return true;
      }
      const std::uint32_t bridge = grow(p);
      if (bridge == none) {
        p = none;
        continue;
      }
      augment(bridge);
      adopt();
    }
  }

  // The counters of the work since construction or the last reset_counters().
  [[nodiscard]] counters work() const {
    return {{"augmenting_paths", paths_},
            {"orphans", orphan_count_},
            {"arc_scans", scans_ + steps_},
            {"parent_steps", steps_}};
  }
  void reset_counters() noexcept { paths_ = orphan_count_ = scans_ = steps_ = 0; }

  // Puts the terminal residuals back on the terminals' arcs in r (see terminals.hpp) and
  // returns the value. The trees are of no further use then.
  amount write_back() { return write_back_terminals(r_, s_, t_, terminal_cap_); }

  // The value of the flow: what the source's arcs can carry less what the nodes could still
  // take from it. Maximum after a run that returned true.
  [[nodiscard]] amount value() const noexcept { return source_total_ - unsent_; }

  [[nodiscard]] bool in_source_tree(std::uint32_t v) const noexcept {
    return tree_of(v) == trees::in_s;
  }
  [[nodiscard]] bool in_sink_tree(std::uint32_t v) const noexcept {
    return tree_of(v) == trees::in_t;
  }
  [[nodiscard]] T terminal_residual(std::uint32_t v) const noexcept { return terminal_cap_[v]; }

  // The sides of the cut after a run from no flow that returned true, with no search: a byte
  // per node, 1 for the source and the nodes of S in source_side, for the sink and the nodes of
  // T in sink_side. These are exactly the nodes that the source reaches, and those that reach the
  // sink, in r once write_back() has put the terminal residuals on the terminals' arcs:
  // - The source reaches every node of S: its parent arcs have residual capacity (augment()
  //   orphans a node whose parent arc it empties, and adopt() gives an orphan a parent only
  //   along an arc with capacity, or frees it), and its chain of parents ends at a root, whose
  //   positive terminal residual write_back() leaves on its arcs from the source.
  // - Every node the source reaches is in S. Invariant: for a node p of S that is neither
  //   queued nor being grown, every arc p -> q with residual capacity leads into S or to a
  //   terminal (T alike, for the arcs q -> p into it). grow() scans all of p's arcs before p
  //   leaves the loop of run(): a free head joins S (and is queued), a head in T ends the scan
  //   at the bridge, which stays p's current arc. Afterwards a head can leave S only when
  //   adopt() frees it, which queues every neighbour in S with capacity into it; and an arc
  //   gains capacity only as the reverse of an augmented one: child -> parent in S, parent ->
  //   child in T (both ends in the tree, or orphans that adopt() re-parents or frees), or the
  //   bridge's reverse, from T into S, which neither half of the invariant is about. With no
  //   node queued, a residual path from the source enters S at a root (write_back() saturates
  //   the source's arcs to nodes without a positive terminal residual, and those to the sink)
  //   and then cannot leave S: its nodes other than roots have terminal residual 0, its roots
  //   a positive one, so none of them has an arc with capacity into the sink, and a way back
  //   through the source adds no node.
  // T holds the nodes that reach the sink likewise.
  void sides(std::vector<std::uint8_t>& source_side, std::vector<std::uint8_t>& sink_side) const {
    const std::uint32_t n = r_.nodes;
    source_side.resize(n);
    sink_side.resize(n);
    for (std::uint32_t v = 0; v < n; ++v) {
      const std::uint8_t tv = tree_of(v);
      source_side[v] = tv == trees::in_s ? 1 : 0;
      sink_side[v] = tv == trees::in_t ? 1 : 0;
    }
    source_side[s_] = 1;
    sink_side[t_] = 1;
  }

  // Changes under a kept flow. Each keeps the trees what they must be before a run: every node
  // with a positive terminal residual a root of S, with a negative one a root of T, every other
  // tree node with a parent arc that has residual capacity (or an orphan, to be adopted by
  // settle()), and every node that might now reach a free node or the other tree active.

  // The capacity of the source's arcs grew by `delta` (an arc from the source to the sink, or
  // the capacity an arc to a node other than the sink brought with add_terminal).
  void add_source_capacity(amount delta) noexcept { source_total_ += delta; }

  // v's terminal residual grows by delta (its source capacity or net inflow grew, its sink
  // capacity shrank; negative: the other way).
  void add_terminal(std::uint32_t v, T delta) {
    using namespace trees;
    T& tr = terminal_cap_[v];
    const T before = tr;
    tr += delta;
    unsent_ += std::max<T>(tr, 0) - std::max<T>(before, 0);
    const std::uint8_t want = tr > 0 ? in_s : tr < 0 ? in_t : free_node;
    if ((before > 0 ? in_s : before < 0 ? in_t : free_node) == want) return;
    node_state& n = node_[v];
    if (want == free_node) {
      make_orphan(v);  // a root no more
      return;
    }
    const std::uint8_t tv = tree_of(v);
    if (tv != free_node && tv != want) {
      // v changes trees: its children lose their way to a root.
      for (std::uint32_t a = r_.first[v]; a < r_.first[v + 1]; ++a) {
        const std::uint32_t q = r_.head[a];
        if (node_[q].up == v) make_orphan(q);
      }
    }
    set_bits(v, want | (bits(v) & queued));
    n = {terminal, 0, time_, 1};  // an orphan made a root is passed over by adopt()
    activate(v);
  }

  // The residual capacity of arc a became r.cap[a]; it was `before`.
  void residual_changed(std::uint32_t a, C before) {
    const C now = r_.cap[a];
    const std::uint32_t y = r_.head[a];
    const std::uint32_t x = r_.head[r_.pair[a]];
    if (now == 0 && before > 0) {
      // A tree arc: x -> y is y's parent arc in S, or x's in T.
      if (node_[y].parent == a && node_[y].up == x) make_orphan(y);
      if (node_[x].parent == a && node_[x].up == y) make_orphan(x);
    } else if (now > 0 && before == 0) {
      // x may claim y for S now, or y claim x for T, or a path run through it.
      if (tree_of(x) != tree_of(y)) {
        if (x != s_ && x != t_) activate(x);
        if (y != s_ && y != t_) activate(y);
      }
    }
  }

  // After changes: the orphans they left find parents or leave their trees.
  void settle() {
    tick();
    adopt();
  }

 private:
  // Queues u for growth, from its first arc: a neighbour it scanned before may have become free
  // since. A node is queued at most once, so the queue is a ring of one place per node.
  void activate(std::uint32_t u) {
    current_[u] = r_.first[u];
    if ((bits(u) & trees::queued) != 0) return;
    set_bits(u, bits(u) | trees::queued);
    queue_[tail_] = u;
    if (++tail_ == queue_.size()) tail_ = 0;
    ++waiting_;
  }

  // The first active node that is still in a tree, removed from the queue; none when there is
  // none.
  std::uint32_t next_active() {
    while (waiting_ > 0) {
      const std::uint32_t u = queue_[head_];
      if (++head_ == queue_.size()) head_ = 0;
      --waiting_;
      set_bits(u, tree_of(u));
      if (bits(u) != trees::free_node) return u;
    }
    return trees::none;
  }

  // Claims p's free neighbours for its tree, from its current arc on; returns the arc from S to T
  // when p's tree touches the other one, else none. The scan resumes where it stopped: an
  // augmentation frees no node that p could claim without activating p again, so the arcs
  // before the current one need no second look.
  std::uint32_t grow(std::uint32_t p) {
    using namespace trees;
    const std::uint8_t tp = tree_of(p);
    const bool source_tree = tp == in_s;
    const std::uint32_t end = r_.first[p + 1];
    const std::uint32_t start = current_[p];
    for (std::uint32_t a = start; a < end; ++a) {
      // The arc between p and q that a path would use: p -> q in S, q -> p in T.
      const std::uint32_t path = source_tree ? a : r_.pair[a];
      if (r_.cap[path] == 0) continue;
      const std::uint32_t q = r_.head[a];
      const std::uint8_t tq = tree_of(q);
      if (tq == free_node) {
        set_bits(q, bits(q) | tp);  // it may still be queued from before it was freed
        node_[q] = {p, path, node_[p].stamp, node_[p].distance + 1};
        activate(q);
      } else if (tq != tp) {
        if (tq == terminal_node) continue;
        current_[p] = a;
        scans_ += a - start + 1;
        return source_tree ? a : path;
      } else {
        node_state& nq = node_[q];
        const node_state& np = node_[p];
        if (nq.up != terminal && nq.stamp <= np.stamp && nq.distance > np.distance) {
          // A shorter way to the root for q, through p.
          nq = {p, path, np.stamp, np.distance + 1};
        }
      }
    }
    current_[p] = end;
    scans_ += end - start;
    return none;
  }

  // A new time for the stamps: the distances marked before it are no longer trusted.
  void tick() {
    if (++time_ == 0) {
      // The clock went round: forget every stamp.
      for (node_state& n : node_) n.stamp = 0;
      time_ = 1;
    }
  }

  // Sends the bottleneck along the path through the bridge, an arc from S to T, and collects
  // the orphans.
  void augment(std::uint32_t bridge) {
    using namespace trees;
    ++paths_;
    tick();
    const std::uint32_t x = r_.head[r_.pair[bridge]];  // in S
    const std::uint32_t y = r_.head[bridge];           // in T
    C delta = r_.cap[bridge];
    std::uint32_t u = x;
    for (; node_[u].up != terminal; u = node_[u].up) {
      delta = std::min(delta, r_.cap[node_[u].parent]);
      ++steps_;
    }
    if (terminal_cap_[u] < delta) delta = static_cast<C>(terminal_cap_[u]);
    for (u = y; node_[u].up != terminal; u = node_[u].up) {
      delta = std::min(delta, r_.cap[node_[u].parent]);
      ++steps_;
    }
    if (-terminal_cap_[u] < delta) delta = static_cast<C>(-terminal_cap_[u]);
    r_.cap[bridge] -= delta;
    r_.cap[r_.pair[bridge]] += delta;
    unsent_ -= delta;
    if (report_ != nullptr) publish(report_, sent_ += delta);
    for (const std::uint32_t end : {x, y}) {
      for (u = end; node_[u].up != terminal;) {
        node_state& n = node_[u];
        const std::uint32_t up = n.up;
        r_.cap[r_.pair[n.parent]] += delta;
        if ((r_.cap[n.parent] -= delta) == 0) make_orphan(u);
        u = up;
      }
      T& left = terminal_cap_[u];
      if ((end == x ? left -= delta : left += delta) == 0) make_orphan(u);
    }
  }

  void make_orphan(std::uint32_t u) {
    node_[u].up = trees::orphan;
    orphans_.push_back(u);
    ++orphan_count_;
  }

  // Finds every orphan a parent or frees it, in FIFO order. Freeing a node orphans its children,
  // which join the list while it is being gone through: hence the index. A node made a root
  // again after it was orphaned (by add_terminal) is no orphan any more.
  void adopt() {
    using namespace trees;
    for (std::size_t i = 0; i < orphans_.size(); ++i) {  // NOLINT(modernize-loop-convert)
      const std::uint32_t p = orphans_[i];
      if (node_[p].up != orphan) continue;
      const std::uint8_t tp = tree_of(p);
      const bool source_tree = tp == in_s;
      std::uint32_t best = none;
      std::uint32_t best_distance = far;
      const std::uint32_t begin = r_.first[p];
      const std::uint32_t end = r_.first[p + 1];
      std::uint32_t a = begin;
      for (; a < end; ++a) {
        const std::uint32_t q = r_.head[a];
        if (tree_of(q) != tp) continue;
        const std::uint32_t path = source_tree ? r_.pair[a] : a;
        if (r_.cap[path] == 0) continue;
        const std::uint32_t d = root_distance(q);
        if (d < best_distance) {
          best_distance = d;
          best = a;
          if (d == 1) break;  // a root: no parent is nearer
        }
      }
      scans_ += a - begin + (a < end ? 1 : 0);
      if (best != none) {
        node_[p] = {r_.head[best], source_tree ? r_.pair[best] : best, time_, best_distance + 1};
        continue;
      }
      // No parent: p leaves its tree. Its children become orphans, and the neighbours that
      // could claim it again, for its tree or the other one, become active: so that when no
      // node is active, S holds every node the source reaches and T every node that reaches
      // the sink.
      scans_ += end - begin;
      for (a = begin; a < end; ++a) {
        const std::uint32_t q = r_.head[a];
        const std::uint8_t tq = tree_of(q);
        if (tq == tp) {
          if (r_.cap[source_tree ? r_.pair[a] : a] > 0) activate(q);
          if (node_[q].up == p) make_orphan(q);
        } else if (tq != free_node && tq != terminal_node) {
          if (r_.cap[source_tree ? a : r_.pair[a]] > 0) activate(q);
        }
      }
      set_bits(p, bits(p) & queued);
      node_[p].up = none;
    }
    orphans_.clear();
  }

  // The distance from q to its tree's terminal along parents (1 for a root), or far when the
  // chain ends at an orphan; marks the nodes on the chain with the current time and their
  // distances.
  std::uint32_t root_distance(std::uint32_t q) {
    using namespace trees;
    std::uint32_t d = 0;
    std::uint32_t j = q;
    for (;;) {
      node_state& n = node_[j];
      if (n.stamp == time_) {
        d += n.distance;
        break;
      }
      if (n.up == terminal) {
        n.stamp = time_;
        n.distance = 1;
        d += 1;
        break;
      }
      if (n.up == orphan) return far;
      ++d;
      ++steps_;
      j = n.up;
    }
    std::uint32_t k = d;
    for (j = q; node_[j].stamp != time_; j = node_[j].up) {
      node_[j].stamp = time_;
      node_[j].distance = k--;
    }
    return d;
  }

  residual<C>& r_;
  std::uint32_t s_;
  std::uint32_t t_;
  // Growth and adoption look at the tree of every neighbour, and at more only for some: the trees
  // have an array of their own, a byte per node, which stays in the cache. What walks along the
  // chains of parents read is together in 16 bytes, the parent node beside the arc that paths use.
  struct node_state {
    std::uint32_t up;      // the parent, or none, orphan, terminal
    std::uint32_t parent;  // the arc between it and its parent that paths use
    std::uint32_t stamp;
    std::uint32_t distance;
  };
  // A byte that is no character type, so that writing one tells the compiler that no other array
  // changed.
  enum class mark : std::uint8_t {};
  [[nodiscard]] std::uint8_t bits(std::uint32_t u) const {
    return static_cast<std::uint8_t>(tree_[u]);
  }
  [[nodiscard]] std::uint8_t tree_of(std::uint32_t u) const { return bits(u) & trees::tree_bits; }
  void set_bits(std::uint32_t u, unsigned b) { tree_[u] = static_cast<mark>(b); }
  array<mark> tree_;  // the tree bits, and queued
  array<node_state> node_;
  array<std::uint32_t> current_;  // the next arc to grow along
  array<T> terminal_cap_;         // the terminal residuals
  array<std::uint32_t> queue_;    // the active nodes, from head_ on, waiting_ of them
  std::size_t head_ = 0;
  std::size_t tail_ = 0;
  std::size_t waiting_ = 0;
  std::vector<std::uint32_t> orphans_;
  std::uint32_t time_ = 0;
  std::uint64_t paths_ = 0;
  std::uint64_t orphan_count_ = 0;
  std::uint64_t scans_ = 0;  // arcs looked at by growth and adoption
  std::uint64_t steps_ = 0;  // steps along chains of parents: augmenting paths, origin checks
  progress* const report_;
  amount sent_ = 0;          // along augmenting paths, for report_
  amount source_total_ = 0;  // the capacity of the source's arcs
  amount unsent_ = 0;        // the positive terminal residuals, added up
};

}  // namespace Flow::detail
