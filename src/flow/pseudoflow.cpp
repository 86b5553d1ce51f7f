// Hochbaum's pseudoflow algorithm, with labels (Hochbaum 2008; the variants of Chandran and
// Hochbaum 2009).
//
// The start saturates every arc out of the source and every arc into the sink and then leaves the
// terminals alone: a node gets the excess of what the source sends it over what it sends the sink,
// positive (strong) or not (weak, a deficit when negative); then each node with excess sends what
// it can over its arcs straight to neighbours with a deficit. The nodes form a forest of normalised
// trees, where only roots hold excess; a tree is strong when its root is. A label less one is a
// lower bound on the number of residual arcs to a node with a deficit, which all keep label 1:
// every residual arc u -> v has label(u) <= label(v) + 1, and down a tree the labels grow by 0 or
// 1 per arc. A split leaves excess at its tail, so that the weak roots are the nodes without excess
// of the start, at label 1, and no tree is rooted above a gap unless strong.
//
// A strong root at label l is processed by a walk through the nodes of its tree at label l, each
// looking for a residual arc to a node at label l - 1 (along current arcs, as push-relabel does).
// Such an arc (u, v) is a merger: the tree is hung from u under v, and the root's excess goes down
// to u, over the arc and up v's tree to its root. Where an arc of that path cannot carry all of
// it, the arc is split off: what it cannot carry stays at its tail, which becomes the root of a
// new strong tree. When the walk finds no merger, each node it saw is relabelled to l + 1 (children
// before their parents), the root last. A strong tree above a label that no node holds (a gap), or
// at label n, can reach no deficit: it rests.
//
// Strong roots wait in buckets by label, first in first out; the lowest label goes first, or
// the highest. With the highest first, v may be strong: its tree just gets the excess.
//
// When no strong root can go on, the strong nodes are the source side of a minimum cut. The flow
// recovery returns each deficit to the sink over that node's own arcs from the sink (whose flow
// the start set), and the excess to the source by pushes along residual arcs, labelled by a
// breadth-first search back from the source: what is left is a maximum flow.
#include <algorithm>
#include <limits>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "flow/detail/residual.hpp"
#include "flow/detail/warm.hpp"

namespace Flow::detail {
namespace {

constexpr std::uint32_t none = no_arc;

// What the walks, the mergers and the buckets use of a node, side by side in memory. A root has
// no siblings: next_sibling links it into its bucket while it waits there.
struct tree_node {
  std::uint32_t parent;
  std::uint32_t up;    // the residual arc to the parent
  std::uint32_t down;  // and its partner
  std::uint32_t first_child;
  std::uint32_t next_sibling;
  std::uint32_t previous_sibling;
  std::uint32_t current;  // the arcs before it lead to no node one label down
};

// Per label: the nodes that hold it, but for the terminals, and the last of the strong roots
// waiting there (the waiting roots go round: the last one's link is the first). Labels grow one
// at a time from 2, so the buckets grow with the highest label reached, which on most networks
// stays far below the node count.
struct bucket {
  std::uint32_t count;
  std::uint32_t last;
};

enum class order { lowest_first, highest_first };

// The arrays of a warm run (excesses as wide as amount), kept for the next one.
struct warm_arrays {
  array<std::uint32_t> label;
  array<amount> excess;
  array<tree_node> node;
  std::vector<std::uint32_t> queue;
};

// C holds residual capacities, E excesses and deficits: std::int32_t or std::int64_t when the
// capacities out of the source and those into the sink each add up to at most its largest value,
// else amount. Reversed, the solver works on the reversed network, with s and t given swapped:
// the residual capacity of an arc is that of its pair in r, and an excess a deficit (see run_warm).
// Warm, the solver notes every node whose excess or residual arcs it changes (see run_warm).
template <class C, class E, order O, bool Reversed = false, bool Warm = false>
class pseudoflow_solver {
 public:
  pseudoflow_solver(residual<C>& r, std::uint32_t s, std::uint32_t t)
      : r_(r),
        n_(r.nodes),
        s_(s),
        t_(t),
        label_(n_, 1),
        excess_(n_, 0),
        node_(n_),
        buckets_(3, bucket{0, none}) {}

  // On the arrays of an earlier warm run, whatever they hold (run_warm sets every entry).
  pseudoflow_solver(residual<C>& r, std::uint32_t s, std::uint32_t t, warm_arrays& kept)
      : r_(r),
        n_(r.nodes),
        s_(s),
        t_(t),
        label_(std::move(kept.label)),
        excess_(std::move(kept.excess)),
        node_(std::move(kept.node)),
        buckets_(3, bucket{0, none}),
        queue_(std::move(kept.queue)) {}

  // Gives the arrays back, for the next warm run.
  void keep(warm_arrays& kept) {
    kept.label = std::move(label_);
    kept.excess = std::move(excess_);
    kept.node = std::move(node_);
    kept.queue = std::move(queue_);
  }

  amount run(counters& work, std::vector<std::uint32_t>* holding) {
    start();
    if constexpr (O == order::highest_first) {
      highest_first();
    } else {
      lowest_first();
    }
    return_deficits();
    if (holding != nullptr) {
      for (std::uint32_t u = 0; u < n_; ++u) {
        if (excess_[u] > 0 && u != s_ && u != t_) holding->push_back(u);
      }
    } else {
      return_excess();
    }
    work = {{"mergers", mergers_},
            {"splits", splits_},
            {"pushes", pushes_},
            {"relabels", relabels_},
            {"gaps", gaps_},
            {"recovery_pushes", recovery_pushes_},
            {"recovery_relabels", recovery_relabels_}};
    return value_;
  }

  // From the pseudoflow held in r and `excess` instead of from no flow (see pseudoflow_from in
  // warm.hpp): the arcs into the sink saturated first, the labels lowered where the opened arcs
  // and the deficits (at label 1) need it, the nodes with excess below label n strong roots in
  // trees of their own, then rounds of arcs out of the source saturated (up to the allowance)
  // and highest-label processing. Every node whose excess or residual arcs the run changes (the
  // terminals aside) goes into `moved`, some more than once.
  bool run_warm(array<amount>& excess, std::span<std::uint32_t> labels,
                std::span<const std::uint32_t> opened, amount allowance, std::uint64_t budget,
                std::vector<std::uint32_t>& moved, counters& work) {
    moved_ = &moved;
    for (std::uint32_t u = 0; u < n_; ++u) {
      node_[u] = {none, none, none, none, none, none, r_.first[u]};
      const bool terminal = u == s_ || u == t_;
      // The terminals' are what this run moves.
      excess_[u] = terminal ? 0 : Reversed ? -excess[u] : excess[u];
      label_[u] = terminal ? n_ : std::min(labels[u], n_);
    }
    // The arcs into the sink saturated first: their tails get deficits, at label 1.
    saturate_into_sink();
    // The labels made valid again: lowered from the arcs the changes opened and from the
    // deficits (label 1), then from each node lowered, backwards.
    std::vector<std::uint32_t>& queue = queue_;
    queue.clear();
    seed_lowered<C, Reversed>(r_, label_, s_, t_, opened, queue);
    for (std::uint32_t u = 0; u < n_; ++u) {
      if (excess_[u] < 0 && label_[u] > 1) {
        label_[u] = 1;
        queue.push_back(u);
      }
    }
    lowered_ += lower_queued<C, Reversed>(r_, label_, s_, t_, queue);
    std::uint32_t highest = 1;
    for (std::uint32_t u = 0; u < n_; ++u) {
      if (label_[u] < n_) highest = std::max(highest, label_[u]);
    }
    buckets_.assign(std::size_t{highest} + 2, bucket{0, none});
    relabel_budget_ = budget;
    for (std::uint32_t u = 0; u < n_; ++u) {
      if (label_[u] < n_) ++buckets_[label_[u]].count;
    }
    for (std::uint32_t u = 0; u < n_; ++u) {
      if (excess_[u] > 0 && label_[u] < n_ && u != s_ && u != t_) add_root(u);
    }
    std::uint64_t rounds = 0;
    bool finished = true;
    amount sent = 0;
    for (amount allowed = allowance;;) {
      ++rounds;
      bool short_of_it = false;
      for (std::uint32_t a = r_.first[s_]; a < r_.first[s_ + 1]; ++a) {
        const std::uint32_t v = r_.head[a];
        if (cap(a) == 0 || (v != t_ && label_[v] >= n_)) continue;
        const C delta = allowed < cap(a) ? static_cast<C>(allowed) : cap(a);
        allowed -= delta;
        if (delta != 0) {
          cap(a) -= delta;
          cap(r_.pair[a]) += delta;
          sent += delta;
          note(v);
          if (v == t_) {
            value_ += delta;
          } else {
            // Only roots hold excess: v leaves its tree, with its subtree, first.
            if (node_[v].parent != none) detach(v);
            const bool weak = excess_[v] <= 0;
            excess_[v] += delta;
            if (weak && excess_[v] > 0) add_root(v);
          }
        }
        if (cap(a) != 0) {
          short_of_it = true;
          break;
        }
      }
      highest_first();
      if (relabels_ > relabel_budget_) {
        finished = false;
        break;
      }
      if (!short_of_it) break;
      // The allowance ran out before the arcs were: the value may grow by more.
      allowance = rounds >= 3 ? unbounded : 4 * allowance + 1;
      allowed = allowance;
    }
    return_deficits();
    for (std::uint32_t u = 0; u < n_; ++u) {
      if (u != s_ && u != t_) {
        excess[u] = Reversed ? -excess_[u] : excess_[u];
        labels[u] = label_[u];
      }
    }
    // Reversed, what the source here sends is what the network's sink receives.
    excess[s_] += Reversed ? sent : -sent;
    excess[t_] += Reversed ? -value_ : value_;
    work = {{"mergers", mergers_},   {"splits", splits_}, {"pushes", pushes_},
            {"relabels", relabels_}, {"gaps", gaps_},     {"rounds", rounds},
            {"lowered", lowered_}};
    return finished;
  }

 private:
  // Saturates the arcs out of the source and into the sink; every node is a tree of its own.
  void start() {
    for (std::uint32_t u = 0; u < n_; ++u) {
      node_[u] = {none, none, none, none, none, none, r_.first[u]};
    }
    label_[s_] = n_;
    label_[t_] = n_;
    for (std::uint32_t a = r_.first[s_]; a < r_.first[s_ + 1]; ++a) {
      const C c = cap(a);
      if (c == 0) continue;
      cap(a) = 0;
      cap(r_.pair[a]) += c;
      const std::uint32_t v = r_.head[a];
      if (v == t_) {
        value_ += c;
      } else {
        excess_[v] += c;
      }
    }
    saturate_into_sink();
    // A node with excess first sends what it can straight to neighbours with a deficit (on a
    // matching that pairs most nodes before any tree is built); what is left reaches a deficit
    // over one arc at least: label 2.
    buckets_[1].count = n_ - 2;
    for (std::uint32_t u = 0; u < n_; ++u) {
      if (excess_[u] <= 0) continue;
      const std::uint32_t end = r_.first[u + 1];
      for (std::uint32_t a = r_.first[u]; a < end; ++a) {
        const std::uint32_t v = r_.head[a];
        if (cap(a) == 0 || excess_[v] >= 0) continue;
        ++pushes_;
        E delta = std::min<E>(excess_[u], -excess_[v]);
        if (static_cast<E>(cap(a)) < delta) delta = cap(a);
        cap(a) -= static_cast<C>(delta);
        cap(r_.pair[a]) += static_cast<C>(delta);
        excess_[u] -= delta;
        excess_[v] += delta;
        if (excess_[u] == 0) break;
      }
      if (excess_[u] > 0) {
        label_[u] = 2;
        --buckets_[1].count;
        ++buckets_[2].count;
        add_root(u);
      }
    }
  }

  void highest_first() {
    for (;;) {
      while (top_ > 0 && buckets_[top_].last == none) --top_;
      if (top_ == 0) return;
      if (top_ >= 2 && buckets_[top_ - 1].count == 0) {
        // A gap: the trees of these roots hold every node above it, and none reaches a deficit.
        ++gaps_;
        const std::uint32_t last = buckets_[top_].last;
        std::uint32_t x = last;
        do {
          x = node_[x].next_sibling;
          lift(x);
        } while (x != last);
        buckets_[top_].last = none;
        continue;
      }
      process(pop(top_));
      if (relabels_ > relabel_budget_) return;
    }
  }

  void lowest_first() {
    for (;;) {
      while (bottom_ < buckets_.size() && buckets_[bottom_].last == none) ++bottom_;
      if (bottom_ >= buckets_.size()) return;
      // A gap below the lowest root: no strong tree reaches a deficit any more.
      if (bottom_ >= 2 && buckets_[bottom_ - 1].count == 0) return;
      process(pop(bottom_));
    }
  }

  void add_root(std::uint32_t u) {
    const std::uint32_t l = label_[u];
    std::uint32_t& last = buckets_[l].last;
    if (last == none) {
      node_[u].next_sibling = u;
    } else {
      node_[u].next_sibling = node_[last].next_sibling;
      node_[last].next_sibling = u;
    }
    last = u;
    top_ = std::max(top_, l);
    bottom_ = std::min(bottom_, l);
  }

  // The first root waiting at label l.
  std::uint32_t pop(std::uint32_t l) {
    std::uint32_t& last = buckets_[l].last;
    const std::uint32_t u = node_[last].next_sibling;
    if (u == last) {
      last = none;
    } else {
      node_[last].next_sibling = node_[u].next_sibling;
    }
    return u;
  }

  // Gives every node of the tree of root label n.
  void lift(std::uint32_t root) {
    std::uint32_t x = root;
    for (;;) {
      --buckets_[label_[x]].count;
      label_[x] = n_;
      if (node_[x].first_child != none) {
        x = node_[x].first_child;
        continue;
      }
      while (x != root && node_[x].next_sibling == none) x = node_[x].parent;
      if (x == root) return;
      x = node_[x].next_sibling;
    }
  }

  // The children of a node: next_sibling ends with none, previous_sibling goes round (the first
  // child's is the last child), so that a child goes in at either end in O(1).
  void attach(std::uint32_t x, std::uint32_t p, bool last) {
    tree_node& child = node_[x];
    tree_node& parent = node_[p];
    child.parent = p;
    const std::uint32_t f = parent.first_child;
    if (f == none) {
      child.previous_sibling = x;
      child.next_sibling = none;
      parent.first_child = x;
      return;
    }
    tree_node& first = node_[f];
    child.previous_sibling = first.previous_sibling;
    if (last) {
      node_[first.previous_sibling].next_sibling = x;
      child.next_sibling = none;
    } else {
      child.next_sibling = f;
      parent.first_child = x;
    }
    first.previous_sibling = x;
  }

  void detach(std::uint32_t x) {
    tree_node& child = node_[x];
    tree_node& parent = node_[child.parent];
    const std::uint32_t next = child.next_sibling;
    const std::uint32_t previous = child.previous_sibling;
    if (parent.first_child == x) {
      parent.first_child = next;
    } else {
      node_[previous].next_sibling = next;
    }
    if (next != none) {
      node_[next].previous_sibling = previous;
    } else if (parent.first_child != none) {
      node_[parent.first_child].previous_sibling = previous;
    }
    child.parent = none;
  }

  // The walk through the nodes at root's label in its tree, depth first, without recursion:
  // a node looks at its own arcs when the walk gets to it, and is relabelled when the walk leaves
  // it, after its children.
  void process(std::uint32_t root) {
    const std::uint32_t l = label_[root];
    if (buckets_.size() < std::size_t{l} + 2) {
      buckets_.resize(std::max(buckets_.size() * 2, std::size_t{l} + 2), bucket{0, none});
    }
    std::uint32_t u = root;
    for (;;) {
      tree_node& x = node_[u];
      // The walk's next nodes are most often u's first child and its next sibling: their
      // records and labels, and the child's arcs from its current one, load while u's arcs are
      // scanned (u's own, without a branch, where it has none).
      const std::uint32_t child = x.first_child != none ? x.first_child : u;
      const std::uint32_t sibling = u != root && x.next_sibling != none ? x.next_sibling : u;
      __builtin_prefetch(&node_[child]);
      __builtin_prefetch(&label_[child]);
      __builtin_prefetch(&r_.cap[node_[child].current]);
      __builtin_prefetch(&r_.head[node_[child].current]);
      __builtin_prefetch(&node_[sibling]);
      __builtin_prefetch(&label_[sibling]);
      const std::uint32_t end = r_.first[u + 1];
      for (std::uint32_t a = x.current; a < end; ++a) {
        if (cap(a) > 0 && label_[r_.head[a]] + 1 == l) {
          x.current = a;
          merge(root, u, a);
          return;
        }
      }
      x.current = end;
      // The children at label l in turn: back from a child, the walk goes on with its next
      // sibling.
      std::uint32_t c = x.first_child;
      for (;;) {
        while (c != none && label_[c] != l) c = node_[c].next_sibling;
        if (c != none) {
          u = c;
          break;
        }
        tree_node& y = node_[u];
        ++relabels_;
        --buckets_[l].count;
        ++buckets_[l + 1].count;
        label_[u] = l + 1;
        y.current = r_.first[u];
        if (u == root) {
          if (l + 1 < n_) add_root(root);
          return;
        }
        c = y.next_sibling;
        u = y.parent;
      }
    }
  }

  // Hangs root's tree from u under v = head(a) and sends root's excess to the root of v's tree.
  void merge(std::uint32_t root, std::uint32_t u, std::uint32_t a) {
    ++mergers_;
    // Reverse the path from u up to root, so that u is the root.
    std::uint32_t child = u;
    std::uint32_t parent = node_[u].parent;
    std::uint32_t up = node_[u].up;
    std::uint32_t down = node_[u].down;
    if (parent != none) detach(u);
    while (parent != none) {
      tree_node& p = node_[parent];
      const std::uint32_t grandparent = p.parent;
      const std::uint32_t next_up = p.up;
      const std::uint32_t next_down = p.down;
      if (grandparent != none) detach(parent);
      p.up = down;
      p.down = up;
      // Last: the walk from child looks at its own subtrees before the path, whose nodes it saw.
      attach(parent, child, true);
      child = parent;
      parent = grandparent;
      up = next_up;
      down = next_down;
    }
    node_[u].up = a;
    node_[u].down = r_.pair[a];
    attach(u, r_.head[a], false);

    // Push the excess up from root, splitting off the arcs that cannot carry it.
    std::uint32_t x = root;
    E delta = excess_[root];
    excess_[root] = 0;
    for (;;) {
      note(x);
      const std::uint32_t p = node_[x].parent;
      if (p == none) break;
      const std::uint32_t b = node_[x].up;
      const std::uint32_t d = node_[x].down;
      const C c = cap(b);
      if (static_cast<E>(c) < delta) {
        ++splits_;
        excess_[x] = delta - c;
        detach(x);
        add_root(x);
        if (c == 0) return;
        delta = c;
      }
      ++pushes_;
      cap(b) -= static_cast<C>(delta);
      cap(d) += static_cast<C>(delta);
      x = p;
    }
    const bool weak = excess_[x] <= 0;
    excess_[x] += delta;
    if (weak && excess_[x] > 0) add_root(x);
  }

  // Saturates the arcs into the sink, but for one from the source (which the source's own
  // sending saturates): their tails get deficits.
  void saturate_into_sink() {
    for (std::uint32_t a = r_.first[t_]; a < r_.first[t_ + 1]; ++a) {
      const std::uint32_t b = r_.pair[a];
      const std::uint32_t v = r_.head[a];
      const C c = cap(b);
      if (c == 0 || v == s_) continue;
      cap(b) = 0;
      cap(a) += c;
      excess_[v] -= c;
      value_ += c;
      note(v);
    }
  }

  // Sends each deficit back to the sink over the node's arcs from it, which carry at least as
  // much: the start saturated them, the algorithm never touched them, and a deficit only shrinks.
  void return_deficits() {
    for (std::uint32_t a = r_.first[t_]; a < r_.first[t_ + 1]; ++a) {
      const std::uint32_t v = r_.head[a];
      if (excess_[v] >= 0 || cap(a) == 0) continue;
      const C delta = -excess_[v] < cap(a) ? static_cast<C>(-excess_[v]) : cap(a);
      cap(a) -= delta;
      cap(r_.pair[a]) += delta;
      excess_[v] += delta;
      value_ -= delta;
      note(v);
    }
  }

  // Every node with excess reaches the source in the residual network, and no node with a deficit
  // is left: push-relabel towards the source, from exact distances, brings the excess back.
  void return_excess() {
    // The trees are done with: the queue of the search is the nodes' parent fields, the first
    // node waiting at each label (below n) their up fields, and the link to the next one their
    // next_sibling fields.
    const auto queue = [&](std::uint32_t i) -> std::uint32_t& { return node_[i].parent; };
    const auto first = [&](std::uint32_t d) -> std::uint32_t& { return node_[d].up; };
    std::fill(label_.begin(), label_.end(), n_);
    label_[s_] = 0;
    std::uint32_t size = 0;
    queue(size++) = s_;
    for (std::uint32_t i = 0; i < size; ++i) {
      const std::uint32_t x = queue(i);
      const std::uint32_t d = label_[x] + 1;
      for (std::uint32_t a = r_.first[x]; a < r_.first[x + 1]; ++a) {
        const std::uint32_t w = r_.head[a];
        if (label_[w] != n_ || w == t_ || cap(r_.pair[a]) == 0) continue;
        label_[w] = d;
        queue(size++) = w;
      }
    }
    for (std::uint32_t d = 0; d < n_; ++d) first(d) = none;
    std::uint32_t top = 0;
    const auto activate = [&](std::uint32_t u) {
      node_[u].next_sibling = first(label_[u]);
      first(label_[u]) = u;
      top = std::max(top, label_[u]);
    };
    for (std::uint32_t u = 0; u < n_; ++u) {
      node_[u].current = r_.first[u];
      if (u != s_ && u != t_ && excess_[u] > 0) activate(u);
    }
    for (;;) {
      while (top > 0 && first(top) == none) --top;
      if (top == 0) return;
      const std::uint32_t u = first(top);
      first(top) = node_[u].next_sibling;
      std::uint32_t d = label_[u];
      const std::uint32_t begin = r_.first[u];
      const std::uint32_t end = r_.first[u + 1];
      for (;;) {
        std::uint32_t a = node_[u].current;
        for (; a < end; ++a) {
          if (cap(a) == 0) continue;
          const std::uint32_t w = r_.head[a];
          if (label_[w] + 1 != d) continue;
          ++recovery_pushes_;
          const C delta = excess_[u] < cap(a) ? static_cast<C>(excess_[u]) : cap(a);
          cap(a) -= delta;
          cap(r_.pair[a]) += delta;
          excess_[u] -= delta;
          if (excess_[w] == 0 && w != s_) activate(w);
          excess_[w] += delta;
          if (excess_[u] == 0) break;
        }
        if (a < end) {
          node_[u].current = a;
          break;
        }
        ++recovery_relabels_;
        std::uint32_t lowest = std::numeric_limits<std::uint32_t>::max();
        std::uint32_t arc = end;
        for (std::uint32_t b = begin; b < end; ++b) {
          const std::uint32_t w = r_.head[b];
          if (cap(b) > 0 && w != t_ && label_[w] < lowest) {
            lowest = label_[w];
            arc = b;
          }
        }
        d = lowest + 1;
        label_[u] = d;
        node_[u].current = arc;
      }
    }
  }

  // The residual capacity of arc a in the network the solver works on.
  C& cap(std::uint32_t a) noexcept { return r_.cap[Reversed ? r_.pair[a] : a]; }

  // A warm run's note of a node whose excess or residual arcs changed.
  void note(std::uint32_t v) {
    if constexpr (Warm) moved_->push_back(v);
  }

  residual<C>& r_;
  const std::uint32_t n_;
  const std::uint32_t s_;
  const std::uint32_t t_;
  array<std::uint32_t> label_;
  array<E> excess_;
  array<tree_node> node_;
  std::vector<bucket> buckets_;  // by label, those up to the highest one reached
  std::uint32_t top_ = 0;        // no strong root waits above this label
  std::uint32_t bottom_ = std::numeric_limits<std::uint32_t>::max();  // nor below this one
  amount value_ = 0;
  std::uint64_t mergers_ = 0;
  std::uint64_t splits_ = 0;
  std::uint64_t pushes_ = 0;
  std::uint64_t relabels_ = 0;
  std::uint64_t gaps_ = 0;
  std::uint64_t recovery_pushes_ = 0;
  std::uint64_t recovery_relabels_ = 0;
  std::uint64_t lowered_ = 0;
  // A warm run stops past this many relabels; a cold one never does.
  std::uint64_t relabel_budget_ = std::numeric_limits<std::uint64_t>::max();
  std::vector<std::uint32_t> queue_;             // a warm run's lowering
  std::vector<std::uint32_t>* moved_ = nullptr;  // a warm run's changed nodes
};

template <class C, class E>
amount run(residual<C>& r, std::uint32_t s, std::uint32_t t, counters& work,
           std::vector<std::uint32_t>* holding, bool lowest_first) {
  if (lowest_first) {
    return pseudoflow_solver<C, E, order::lowest_first>(r, s, t).run(work, holding);
  }
  return pseudoflow_solver<C, E, order::highest_first>(r, s, t).run(work, holding);
}

}  // namespace

template <class C>
amount pseudoflow(residual<C>& r, std::uint32_t s, std::uint32_t t, counters& work,
                  std::vector<std::uint32_t>* holding, bool lowest_first) {
  amount out = 0;
  for (std::uint32_t a = r.first[s]; a < r.first[s + 1]; ++a) out += r.cap[a];
  amount in = 0;
  for (std::uint32_t a = r.first[t]; a < r.first[t + 1]; ++a) in += r.cap[r.pair[a]];
  // Positive excesses add up to at most `out` and deficits to at most `in`, the node excesses
  // included: the narrower type keeps the excess array small.
  constexpr amount narrow = std::numeric_limits<std::int32_t>::max();
  if constexpr (std::is_same_v<C, std::int32_t>) {
    if (out <= narrow && in <= narrow) {
      return run<C, std::int32_t>(r, s, t, work, holding, lowest_first);
    }
  }
  constexpr amount wide = std::numeric_limits<std::int64_t>::max();
  if (out <= wide && in <= wide) {
    return run<C, std::int64_t>(r, s, t, work, holding, lowest_first);
  }
  return run<C, amount>(r, s, t, work, holding, lowest_first);
}

template <class C>
bool pseudoflow_from(residual<C>& r, std::uint32_t s, std::uint32_t t, array<amount>& excess,
                     std::span<std::uint32_t> labels, std::span<const std::uint32_t> opened,
                     amount allowance, std::uint64_t budget, bool reversed,
                     pseudoflow_memory& memory, std::vector<std::uint32_t>& moved, counters& work) {
  auto kept = std::static_pointer_cast<warm_arrays>(memory.kept);
  if (!kept || kept->label.size() != r.nodes) {
    kept = std::make_shared<warm_arrays>(warm_arrays{
        array<std::uint32_t>(r.nodes), array<amount>(r.nodes), array<tree_node>(r.nodes), {}});
    memory.kept = kept;
  }
  const auto go = [&](auto solver) {
    const bool finished = solver.run_warm(excess, labels, opened, allowance, budget, moved, work);
    solver.keep(*kept);
    return finished;
  };
  // Reversed, the solver is given the sink as its source and the source as its sink.
  if (reversed) {
    return go(pseudoflow_solver<C, amount, order::highest_first, true, true>(r, t, s, *kept));
  }
  return go(pseudoflow_solver<C, amount, order::highest_first, false, true>(r, s, t, *kept));
}

template bool pseudoflow_from(residual<std::int32_t>&, std::uint32_t, std::uint32_t, array<amount>&,
                              std::span<std::uint32_t>, std::span<const std::uint32_t>, amount,
                              std::uint64_t, bool, pseudoflow_memory&, std::vector<std::uint32_t>&,
                              counters&);
template bool pseudoflow_from(residual<std::int64_t>&, std::uint32_t, std::uint32_t, array<amount>&,
                              std::span<std::uint32_t>, std::span<const std::uint32_t>, amount,
                              std::uint64_t, bool, pseudoflow_memory&, std::vector<std::uint32_t>&,
                              counters&);

template amount pseudoflow(residual<std::int32_t>&, std::uint32_t, std::uint32_t, counters&,
                           std::vector<std::uint32_t>*, bool);
template amount pseudoflow(residual<std::int64_t>&, std::uint32_t, std::uint32_t, counters&,
                           std::vector<std::uint32_t>*, bool);

}  // namespace Flow::detail
