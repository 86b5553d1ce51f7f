// Incremental breadth-first search (Goldberg, Hed, Kaplan, Tarjan and Werneck, "Maximum flows by
// incremental breadth-first search", 2011).
//
// Like Boykov and Kolmogorov's method, two trees, S from the source and T into the sink, grow
// and meet, the path through the meeting arc is augmented, and the trees are kept; but they are
// breadth-first trees. Every tree node carries a label, its parent's plus one, and a tree grows
// in passes: a pass scans the nodes queued when it began, and the free neighbours they claim
// are scanned in the next pass. Each pass grows the tree with fewer queued nodes.
//
// Adoption needs no walk to the root: an orphan takes a neighbour one label below it as its new
// parent (searched from a current arc), since orphans are taken in the order of their labels and
// every node below the lowest orphan still reaches its root. When there is none, the orphan is
// relabelled to one more than its lowest neighbour that could be its parent, its children become
// orphans, and it is taken again at its new label; a lowest neighbour at or below its old label
// becomes its parent at once. An orphan without such neighbours leaves its tree, which needs no
// other node to look at it again: no node of its tree had an arc towards it. So a node is
// scanned once each time it joins a tree, and the method ends when a tree has no node left to
// scan: that tree is then closed, and the flow maximum.
//
// The terminals are not tree nodes: as in boykov_kolmogorov.cpp, every other node keeps one
// terminal residual (what the source could still send it less what it could still send the sink,
// the path through it taken), roots are the nodes whose residual is not zero, and the terminals'
// arcs get their flow at the end.
#include <algorithm>
#include <functional>
#include <limits>
#include <type_traits>
#include <vector>

#include "flow/detail/residual.hpp"
#include "flow/detail/terminals.hpp"

namespace Flow::detail {
namespace {

constexpr std::uint32_t none = no_arc;          // a free node's parent; an empty list's end
constexpr std::uint32_t orphan = no_arc - 1;    // an orphan's parent
constexpr std::uint32_t terminal = no_arc - 2;  // a root's parent
// A node's tree, and the queues it is in.
constexpr std::uint8_t free_node = 0;
constexpr std::uint8_t in_s = 1;
constexpr std::uint8_t in_t = 2;
constexpr std::uint8_t terminal_node = 3;  // the source and the sink: in no tree, never claimed
constexpr std::uint8_t tree_bits = 3;
constexpr std::uint8_t queued_s = 4;
constexpr std::uint8_t queued_t = 8;

// C holds residual capacities, T terminal residuals (wider than C when the terminals' arcs add
// up past it).
template <class C, class T>
class bfs_trees {
 public:
  bfs_trees(residual<C>& r, std::uint32_t s, std::uint32_t t)
      : r_(r),
        s_(s),
        t_(t),
        tree_(r.nodes, mark{free_node}),
        node_(r.nodes),
        scan_(r.nodes),
        terminal_cap_(r.nodes, 0),
        queue_{array<std::uint32_t>(r.nodes), array<std::uint32_t>(r.nodes)} {
    set_bits(s, terminal_node);
    set_bits(t, terminal_node);
    node_[s] = {terminal, 0, 0, 0};
    node_[t] = {terminal, 0, 0, 0};
    // One augmenting path per node joined to both terminals (queued_s marks it counted until
    // the roots are made).
    (void)fold_terminals(r_, s, t, terminal_cap_, [&](std::uint32_t v) {
      if (bits(v) != free_node) return;
      set_bits(v, queued_s);
      ++paths_;
    });
    scans_ = std::uint64_t{r_.first[s + 1] - r_.first[s]} + (r_.first[t + 1] - r_.first[t]);
    for (std::uint32_t v = 0; v < r.nodes; ++v) {
      if (v == s || v == t) continue;
      set_bits(v, free_node);
      node_[v] = {none, 0, 0, 0};
      if (terminal_cap_[v] == 0) continue;
      join(v, terminal_cap_[v] > 0 ? in_s : in_t, terminal, 0, 1);
    }
  }

  amount run(counters& work) {
    for (;;) {
      // The tree with fewer nodes to scan grows; one with none is closed.
      const bool source_tree = size_[0] <= size_[1];
      const int k = source_tree ? 0 : 1;
      if (size_[k] == 0) break;
      ++passes_;
      for (std::size_t left = size_[k]; left > 0; --left) {
        const std::uint32_t v = pop(k);
        if (tree_of(v) == (source_tree ? in_s : in_t)) grow(v, source_tree);
      }
    }
    const amount value = write_back_terminals(r_, s_, t_, terminal_cap_);
    work = {{"augmenting_paths", paths_},
            {"orphans", orphan_count_},
            {"relabels", relabels_},
            {"passes", passes_},
            {"arc_scans", scans_}};
    return value;
  }

 private:
  // v joins tree x with that parent, path arc and label, and is queued for its tree's next pass.
  void join(std::uint32_t v, std::uint8_t x, std::uint32_t up, std::uint32_t path,
            std::uint32_t label) {
    node_[v] = {up, path, label, r_.first[v]};
    set_bits(v, (bits(v) & ~unsigned{tree_bits}) | x);
    rescan(v, x);
  }

  // Queues v, of tree x, to be scanned from its first arc.
  void rescan(std::uint32_t v, std::uint8_t x) {
    scan_[v] = r_.first[v];
    const std::uint8_t q = x == in_s ? queued_s : queued_t;
    const std::uint8_t b = bits(v);
    if ((b & q) != 0) return;  // already queued, maybe from an earlier stay in that tree
    set_bits(v, b | q);
    const int k = x == in_s ? 0 : 1;
    std::size_t tail = head_[k] + size_[k];
    if (tail >= queue_[k].size()) tail -= queue_[k].size();
    queue_[k][tail] = v;
    ++size_[k];
  }

  std::uint32_t pop(int k) {
    const std::uint32_t v = queue_[k][head_[k]];
    if (++head_[k] == queue_[k].size()) head_[k] = 0;
    --size_[k];
    set_bits(v, bits(v) & ~unsigned{k == 0 ? queued_s : queued_t});
    return v;
  }

  // Scans v's arcs from where it stopped: claims its free neighbours, one label above it, and
  // augments through every arc into the other tree. Stops early when an adoption frees v.
  void grow(std::uint32_t v, bool source_tree) {
    const std::uint8_t x = source_tree ? in_s : in_t;
    const std::uint32_t end = r_.first[v + 1];
    // By reference: an adoption may queue v to be scanned again from its first arc.
    for (std::uint32_t& a = scan_[v]; a < end;) {
      const std::uint32_t path = source_tree ? a : r_.pair[a];
      ++scans_;
      if (r_.cap[path] == 0) {
        ++a;
        continue;
      }
      const std::uint32_t w = r_.head[a];
      const std::uint8_t tw = tree_of(w);
      if (tw == free_node) {
        const std::uint32_t label = node_[v].label + 1;
        std::uint32_t& height = height_[source_tree ? 0 : 1];
        if (label > height) height = label;
        join(w, x, v, path, label);
      } else if (tw != x && tw != terminal_node) {
        augment(path);
        if (tree_of(v) != x) return;
        continue;  // the same arc again: it may still have capacity
      }
      ++a;
    }
  }

  // Sends the bottleneck along the path through the bridge, an arc from S to T, and adopts the
  // orphans.
  void augment(std::uint32_t bridge) {
    ++paths_;
    const std::uint32_t x = r_.head[r_.pair[bridge]];  // in S
    const std::uint32_t y = r_.head[bridge];           // in T
    C delta = r_.cap[bridge];
    std::uint32_t u = x;
    for (; node_[u].up != terminal; u = node_[u].up) delta = std::min(delta, r_.cap[node_[u].path]);
    if (terminal_cap_[u] < delta) delta = static_cast<C>(terminal_cap_[u]);
    for (u = y; node_[u].up != terminal; u = node_[u].up)
      delta = std::min(delta, r_.cap[node_[u].path]);
    if (-terminal_cap_[u] < delta) delta = static_cast<C>(-terminal_cap_[u]);
    r_.cap[bridge] -= delta;
    r_.cap[r_.pair[bridge]] += delta;
    for (const std::uint32_t end : {x, y}) {
      std::vector<std::uint32_t>& orphans = end == x ? orphans_s_ : orphans_t_;
      for (u = end; node_[u].up != terminal;) {
        node_state& n = node_[u];
        const std::uint32_t up = n.up;
        r_.cap[r_.pair[n.path]] += delta;
        if ((r_.cap[n.path] -= delta) == 0) {
          n.up = orphan;
          orphans.push_back(u);
        }
        u = up;
      }
      T& left = terminal_cap_[u];
      if ((end == x ? left -= delta : left += delta) == 0) {
        node_[u].up = orphan;
        orphans.push_back(u);
      }
    }
    adopt(orphans_s_, true);
    adopt(orphans_t_, false);
  }

  // Files orphan v under its label: a heap of label and node, lowest label on top, since one
  // adoption's orphans are few and their labels far apart on long paths.
  void file(std::uint32_t v) {
    pending_.push_back(std::uint64_t{node_[v].label} << 32 | v);
    std::push_heap(pending_.begin(), pending_.end(), std::greater<>());
  }

  // Finds the orphans of one tree new parents, lowest label first.
  void adopt(std::vector<std::uint32_t>& orphans, bool source_tree) {
    for (const std::uint32_t v : orphans) file(v);
    orphans.clear();
    while (!pending_.empty()) {
      std::pop_heap(pending_.begin(), pending_.end(), std::greater<>());
      const auto v = static_cast<std::uint32_t>(pending_.back());
      pending_.pop_back();
      ++orphan_count_;
      adopt_one(v, source_tree);
    }
  }

  void adopt_one(std::uint32_t v, bool source_tree) {
    const std::uint8_t x = source_tree ? in_s : in_t;
    node_state& n = node_[v];
    const std::uint32_t end = r_.first[v + 1];
    // A neighbour one label below, from the current arc on.
    for (std::uint32_t a = n.current; a < end; ++a) {
      ++scans_;
      const std::uint32_t u = r_.head[a];
      if (tree_of(u) != x || node_[u].label >= n.label) continue;
      const std::uint32_t path = source_tree ? r_.pair[a] : a;
      if (r_.cap[path] == 0 || node_[u].up == orphan) continue;
      n.up = u;
      n.path = path;
      n.current = a;
      return;
    }
    // The lowest neighbour that could be a parent, orphans aside.
    ++relabels_;
    std::uint32_t best = none;
    std::uint32_t lowest = std::numeric_limits<std::uint32_t>::max();
    for (std::uint32_t a = r_.first[v]; a < end; ++a) {
      ++scans_;
      const std::uint32_t u = r_.head[a];
      if (tree_of(u) != x || node_[u].label >= lowest || node_[u].up == orphan) continue;
      if (r_.cap[source_tree ? r_.pair[a] : a] == 0) continue;
      lowest = node_[u].label;
      best = a;
    }
    if (best != none && lowest < n.label) {
      // Below every orphan left: it reaches its root.
      n.up = r_.head[best];
      n.path = source_tree ? r_.pair[best] : best;
      n.current = best;
      n.label = lowest + 1;
      return;
    }
    // Its children lose their parent; v stays an orphan at its new label, taken again when the
    // orphans below it are, or leaves the tree (no distance from a root reaches the node count).
    const bool leaves = best == none || lowest + 1 > height_[source_tree ? 0 : 1];
    for (std::uint32_t a = r_.first[v]; a < end; ++a) {
      ++scans_;
      const std::uint32_t w = r_.head[a];
      if (tree_of(w) != x) continue;
      if (node_[w].up == v) {
        node_[w].up = orphan;
        file(w);
      }
      if (leaves && r_.cap[source_tree ? r_.pair[a] : a] > 0) {
        // A node of the tree with an arc towards v, which it scans again (once it has a parent,
        // when it is an orphan).
        rescan(w, x);
      }
    }
    if (leaves) {
      set_bits(v, bits(v) & ~unsigned{tree_bits});
      n.up = none;
      return;
    }
    n.label = lowest + 1;
    n.current = r_.first[v];
    file(v);
  }

  residual<C>& r_;
  std::uint32_t s_;
  std::uint32_t t_;
  // A byte that is no character type, so that writing one tells the compiler that no other array
  // changed.
  enum class mark : std::uint8_t {};
  [[nodiscard]] std::uint8_t bits(std::uint32_t u) const {
    return static_cast<std::uint8_t>(tree_[u]);
  }
  [[nodiscard]] std::uint8_t tree_of(std::uint32_t u) const { return bits(u) & tree_bits; }
  void set_bits(std::uint32_t u, unsigned b) { tree_[u] = static_cast<mark>(b); }
  struct node_state {
    std::uint32_t up;       // the parent, or none, orphan, terminal
    std::uint32_t path;     // the arc between it and its parent that paths use
    std::uint32_t label;    // its parent's plus one; 1 for a root
    std::uint32_t current;  // where adoption looks for a parent
  };
  array<mark> tree_;
  array<node_state> node_;
  array<std::uint32_t> scan_;  // the next arc to grow along
  array<T> terminal_cap_;
  std::vector<std::uint64_t> pending_;  // the orphans to adopt
  std::vector<std::uint32_t> orphans_s_;
  std::vector<std::uint32_t> orphans_t_;
  array<std::uint32_t> queue_[2];  // the nodes each tree has to scan, a ring from head_
  std::size_t head_[2] = {0, 0};
  std::size_t size_[2] = {0, 0};
  std::uint32_t height_[2] = {1, 1};  // the highest label growth gave in each tree
  std::uint64_t paths_ = 0;
  std::uint64_t orphan_count_ = 0;
  std::uint64_t relabels_ = 0;
  std::uint64_t passes_ = 0;
  std::uint64_t scans_ = 0;
};

}  // namespace

template <class C>
amount incremental_bfs(residual<C>& r, std::uint32_t s, std::uint32_t t, counters& work) {
  if constexpr (std::is_same_v<C, std::int32_t>) {
    std::int64_t out = 0;
    for (std::uint32_t a = r.first[s]; a < r.first[s + 1]; ++a) out += r.cap[a];
    std::int64_t in = 0;
    for (std::uint32_t a = r.first[t]; a < r.first[t + 1]; ++a) in += r.cap[r.pair[a]];
    constexpr std::int64_t limit = std::numeric_limits<std::int32_t>::max();
    if (out <= limit && in <= limit) return bfs_trees<C, std::int32_t>(r, s, t).run(work);
    return bfs_trees<C, std::int64_t>(r, s, t).run(work);
  } else {
    return bfs_trees<C, amount>(r, s, t).run(work);
  }
}

template amount incremental_bfs(residual<std::int32_t>&, std::uint32_t, std::uint32_t, counters&);
template amount incremental_bfs(residual<std::int64_t>&, std::uint32_t, std::uint32_t, counters&);

}  // namespace Flow::detail
