// Incremental breadth-first search (Goldberg, Hed, Kaplan, Tarjan and Werneck, "Maximum flows by
// incremental breadth-first search", 2011), with the adoption of its successor (Goldberg, Hed,
// Kaplan, Kohli, Tarjan and Werneck, "Faster and more dynamic maximum flow by incremental
// breadth-first search", 2015).
//
// Like Boykov and Kolmogorov's method, two trees, S from the source and T into the sink, grow
// and meet, the path through the meeting arc is augmented, and the trees are kept; but they are
// breadth-first trees. Every tree node carries a label, above its parent's, and a tree grows in
// passes: a pass scans the nodes queued when it began, and the free neighbours they claim, one
// label above, are scanned in the next pass. Each pass grows the tree with fewer queued nodes
// still in it (a node may leave a tree while queued for it: counted, such nodes kept the sink
// tree of a matching from ever growing, and made 2.5 to 3.5 times the orphans on random networks
// and matchings).
//
// A path gets its bottleneck. A pseudoflow that sent the S root's whole residual down the path,
// each arc taking what it can (the rest left where an arc fills, as a root of S or an orphan of
// T holding an excess), filled 1.2 to 1.4 times the arcs per unit of flow on random networks and
// cost 1.5 to 1.9 times as much there, up to 1.7 on the grid of bench/flow, the same on its
// segmentation grid. The successor's own rule, the meeting arc's capacity pushed across it and
// the excess and the deficit drained from its two ends, would fill 0.6 times the arcs per unit
// of flow on random networks, counted along this method's run. Built, it pushed 1.75 times the
// value across meeting arcs there, and what the trees could not take made 10^5 nodes change
// trees (an orphan holding an excess becomes a root of S, one holding a deficit a root of T):
// 1.4 to 1.5 times the orphans and the arcs looked at, 1.3 to 1.9 times the time; 1.0 to 1.35 on
// the grid, 1.3 to 3.3 on the segmentation grids, where returning what was left at the end looked
// at 0.9 to 6 times the arcs of the run. With what such a root pushes not kept to what it holds,
// two of them push one capacity back and forth for ever.
//
// Adoption needs no walk to the root: orphans are taken lowest label first, from buckets, so
// every node below the lowest orphan reaches its root, and an orphan takes a neighbour of its
// tree with a lower label as its new parent (searched from a current arc). A node's tree and
// label share one word, so that most neighbours are ruled out by one read. When there is none,
// the search has seen every arc, and with them the orphan's lowest neighbour that could be its
// parent and its children: the orphan is relabelled to one more than that neighbour's label,
// the children at or below its new label become orphans (those above keep it as their parent),
// and it is taken again at its new label, looking at that neighbour first. An orphan without
// such neighbours (or above the highest label growth gave) leaves its tree, and the nodes that
// could claim it again, of either tree, scan again from their arc to it on. So a node is scanned
// once each time it joins a tree, and the method ends when a tree has no node left to scan: that
// tree is then closed, and the flow maximum.
//
// The terminals are not tree nodes: as in boykov_kolmogorov.cpp, every other node keeps one
// terminal residual (what the source could still send it less what it could still send the sink,
// the path through it taken), roots are the nodes whose residual is not zero, and the terminals'
// arcs get their flow at the end.
#include <algorithm>
#include <limits>
#include <type_traits>
#include <vector>

#include "flow/detail/residual.hpp"
#include "flow/detail/terminals.hpp"

namespace Flow::detail {
namespace {

constexpr std::uint32_t none = no_arc;          // a free node's parent
constexpr std::uint32_t orphan = no_arc - 1;    // an orphan's parent
constexpr std::uint32_t terminal = no_arc - 2;  // a root's parent
constexpr std::uint8_t queued_s = 1;
constexpr std::uint8_t queued_t = 2;

// C holds residual capacities, T terminal residuals (wider than C when the terminals' arcs add
// up past it), L a node's tree and label in one word: the two top bits the tree, the rest the
// label, so that adoption reads one word per neighbour.
template <class C, class T, class L>
class bfs_trees {
  static constexpr L tree_shift = sizeof(L) * 8 - 2;
  static constexpr L label_mask = (L{1} << tree_shift) - 1;
  static constexpr L in_s = L{1} << tree_shift;
  static constexpr L in_t = L{2} << tree_shift;
  static constexpr L terminal_node = L{3} << tree_shift;  // the source and the sink

 public:
  bfs_trees(residual<C>& r, std::uint32_t s, std::uint32_t t)
      : r_(r),
        s_(s),
        t_(t),
        tag_(r.nodes, L{0}),
        node_(r.nodes),
        scan_(r.nodes),
        terminal_cap_(r.nodes, 0),
        queued_(r.nodes, mark{0}),
        queue_{array<std::uint32_t>(r.nodes), array<std::uint32_t>(r.nodes)} {
    tag_[s] = terminal_node;
    tag_[t] = terminal_node;
    node_[s] = {terminal, 0, 0};
    node_[t] = {terminal, 0, 0};
    // One augmenting path per node joined to both terminals (a tag marks it counted until the
    // roots are made).
    (void)fold_terminals(r_, s, t, terminal_cap_, [&](std::uint32_t v) {
      if (tag_[v] != 0) return;
      tag_[v] = 1;
      ++paths_;
    });
    scans_ = std::uint64_t{r_.first[s + 1] - r_.first[s]} + (r_.first[t + 1] - r_.first[t]);
    for (std::uint32_t v = 0; v < r.nodes; ++v) {
      if (v == s || v == t) continue;
      tag_[v] = 0;
      node_[v] = {none, 0, 0};
      if (terminal_cap_[v] == 0) continue;
      make_root(v, terminal_cap_[v] > 0 ? in_s : in_t, 1);
    }
  }

  amount run(counters& work) {
    for (;;) {
      // The tree with fewer nodes to scan grows; one with none is closed. Nodes queued for a
      // tree they have left since do not count.
      const int k = live_[0] <= live_[1] ? 0 : 1;
      if (live_[k] == 0) break;
      ++passes_;
      const L x = k == 0 ? in_s : in_t;
      for (std::size_t left = size_[k]; left > 0; --left) {
        const std::uint32_t v = pop(k);
        if (tree(v) == x) grow(v, k == 0);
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
  [[nodiscard]] L tree(std::uint32_t v) const { return tag_[v] & ~label_mask; }
  [[nodiscard]] L label(std::uint32_t v) const { return tag_[v] & label_mask; }

  // v becomes a root of tree x at that label and is queued for its tree's next pass.
  void make_root(std::uint32_t v, L x, L label) {
    tag_[v] = x | label;
    node_[v] = {terminal, 0, r_.first[v]};
    rescan(v, x);
  }

  // Queues v, of tree x, to be scanned from its first arc.
  void rescan(std::uint32_t v, L x) {
    scan_[v] = r_.first[v];
    const std::uint8_t q = x == in_s ? queued_s : queued_t;
    const auto b = static_cast<std::uint8_t>(queued_[v]);
    if ((b & q) != 0) return;  // already queued, maybe from an earlier stay in that tree
    queued_[v] = static_cast<mark>(b | q);
    const int k = x == in_s ? 0 : 1;
    ++live_[k];
    std::size_t tail = head_[k] + size_[k];
    if (tail >= queue_[k].size()) tail -= queue_[k].size();
    queue_[k][tail] = v;
    ++size_[k];
  }

  // Queues v, of tree x, to be scanned again from its arc a on at least: the arcs before it
  // were scanned and still lead where they did.
  void rescan_from(std::uint32_t v, L x, std::uint32_t a) {
    const std::uint32_t from = std::min(scan_[v], a);
    rescan(v, x);
    scan_[v] = from;
  }

  [[nodiscard]] bool queued_in(std::uint32_t v, int k) const {
    return (static_cast<std::uint8_t>(queued_[v]) & (k == 0 ? queued_s : queued_t)) != 0;
  }

  std::uint32_t pop(int k) {
    const std::uint32_t v = queue_[k][head_[k]];
    if (++head_[k] == queue_[k].size()) head_[k] = 0;
    --size_[k];
    if (tree(v) == (k == 0 ? in_s : in_t)) --live_[k];
    queued_[v] = static_cast<mark>(static_cast<std::uint8_t>(queued_[v]) &
                                   ~unsigned{k == 0 ? queued_s : queued_t});
    return v;
  }

  // Scans v's arcs from where it stopped: claims its free neighbours, one label above it, and
  // augments through every arc into the other tree. Stops early when an adoption takes v out
  // of its tree.
  void grow(std::uint32_t v, bool source_tree) {
    const L x = source_tree ? in_s : in_t;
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
      const L tw = tree(w);
      if (tw == 0) {
        const L label = (tag_[v] & label_mask) + 1;
        L& height = height_[source_tree ? 0 : 1];
        if (label > height) height = label;
        tag_[w] = x | label;
        if (queued_in(w, source_tree ? 0 : 1)) ++live_[source_tree ? 0 : 1];  // queued before
        node_[w] = {v, path, r_.first[w]};
        rescan(w, x);
      } else if (tw != x && tw != terminal_node) {
        augment(path);
        if (tree(v) != x) return;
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
    for (u = y; node_[u].up != terminal; u = node_[u].up) {
      delta = std::min(delta, r_.cap[node_[u].path]);
    }
    if (-terminal_cap_[u] < delta) delta = static_cast<C>(-terminal_cap_[u]);
    r_.cap[bridge] -= delta;
    r_.cap[r_.pair[bridge]] += delta;
    for (const std::uint32_t end : {x, y}) {
      for (u = end; node_[u].up != terminal;) {
        node_state& n = node_[u];
        const std::uint32_t up = n.up;
        r_.cap[r_.pair[n.path]] += delta;
        if ((r_.cap[n.path] -= delta) == 0) make_orphan(u);
        u = up;
      }
      T& left = terminal_cap_[u];
      if ((end == x ? left -= delta : left += delta) == 0) make_orphan(u);
    }
    adopt(true);
    adopt(false);
  }

  void make_orphan(std::uint32_t u) {
    node_[u].up = orphan;
    file(u);
  }

  // Files orphan v under its label, in its tree's buckets: orphans are taken lowest label
  // first, and drains may leave new ones below the lowest.
  void file(std::uint32_t v) {
    ++orphan_count_;
    __builtin_prefetch(&r_.first[v]);  // read when it is adopted, at random
    orphan_buckets& o = pending_[tree(v) == in_s ? 0 : 1];
    const auto d = static_cast<std::size_t>(label(v));
    if (d >= o.bucket.size()) o.bucket.resize(d + 1);
    o.bucket[d].push_back(v);
    o.low = std::min(o.low, d);
    o.high = std::max(o.high, d);
  }

  // Finds the orphans of one tree new parents, lowest label first.
  void adopt(bool source_tree) {
    orphan_buckets& o = pending_[source_tree ? 0 : 1];
    while (o.low <= o.high) {
      std::vector<std::uint32_t>& b = o.bucket[o.low];
      if (b.empty()) {
        ++o.low;
        continue;
      }
      const std::uint32_t v = b.back();
      b.pop_back();
      // The next orphans' arcs are at random: their loads start an orphan ahead.
      if (!b.empty()) {
        const std::uint32_t a = r_.first[b.back()];
        __builtin_prefetch(&r_.head[a]);
        __builtin_prefetch(&r_.pair[a]);
        __builtin_prefetch(&r_.cap[a]);
        if (b.size() > 1) __builtin_prefetch(&r_.first[b[b.size() - 2]]);
      }
      // Filed again at another label, or a root or free since.
      if (node_[v].up != orphan || label(v) != o.low) continue;
      adopt_one(v, source_tree);
    }
    o.low = std::numeric_limits<std::size_t>::max();
    o.high = 0;
  }

  void adopt_one(std::uint32_t v, bool source_tree) {
    const L x = source_tree ? in_s : in_t;
    node_state& n = node_[v];
    const L d = label(v);
    const std::uint32_t begin = r_.first[v];
    const std::uint32_t end = r_.first[v + 1];
    // A neighbour of the tree with a lower label, from the current arc on, then before it. Its
    // word alone rules out most neighbours. A search that fails has seen every arc, so it also
    // finds the lowest neighbour that could be a parent (v's children among them) and the
    // children, for the relabel.
    L lowest = std::numeric_limits<L>::max();
    std::uint32_t at = begin;
    children_.clear();
    for (std::uint32_t i = begin; i < end; ++i) {
      std::uint32_t a = n.current + i - begin;
      if (a >= end) a -= end - begin;
      ++scans_;
      const std::uint32_t u = r_.head[a];
      const L tu = tag_[u] - x;
      if (tu > label_mask) continue;  // in another tree, free or a terminal (the words wrap)
      const std::uint32_t path = source_tree ? r_.pair[a] : a;
      if (tu < d) {
        if (r_.cap[path] == 0 || node_[u].up == orphan) continue;
        n.up = u;
        n.path = path;
        n.current = a;
        return;
      }
      // Neither the lowest nor a child to orphan (labels are at least 1 here).
      if (tu - 1 > lowest) continue;
      const std::uint32_t up = node_[u].up;
      if (up == v) {
        children_.push_back(u);
      } else if (up == orphan) {
        continue;
      }
      if (tu < lowest && r_.cap[path] > 0) {
        lowest = tu;
        at = a;
      }
    }
    ++relabels_;
    // Its children lose their parent; v stays an orphan, at one more than its lowest neighbour
    // that could be a parent, taken again when the orphans below it are, or leaves the tree (no
    // distance from a root reaches past the highest label growth gave).
    if (lowest < height_[source_tree ? 0 : 1] && lowest < label_mask) {
      for (const std::uint32_t w : children_) {
        if (label(w) <= lowest + 1) make_orphan(w);
      }
      tag_[v] = x | (lowest + 1);
      n.current = at;  // taken again, it looks there first
      file(v);
      --orphan_count_;  // the same orphan
      return;
    }
    for (const std::uint32_t w : children_) make_orphan(w);
    for (std::uint32_t a = begin; a < end; ++a) {
      ++scans_;
      const std::uint32_t w = r_.head[a];
      const L tw = tree(w);
      if (tw == x) {
        // A node of the tree with an arc towards v scans again: it may claim v, or send it flow.
        if (r_.cap[source_tree ? r_.pair[a] : a] > 0) rescan_from(w, x, r_.pair[a]);
      } else if (tw != 0 && tw != terminal_node) {
        // v is free: a node of the other tree may claim it.
        if (r_.cap[source_tree ? a : r_.pair[a]] > 0) rescan_from(w, tw, r_.pair[a]);
      }
    }
    if (queued_in(v, source_tree ? 0 : 1)) --live_[source_tree ? 0 : 1];
    tag_[v] = 0;
    n.up = none;
  }

  residual<C>& r_;
  std::uint32_t s_;
  std::uint32_t t_;
  // A byte that is no character type, so that writing one tells the compiler that no other array
  // changed.
  enum class mark : std::uint8_t {};
  struct node_state {
    std::uint32_t up;       // the parent, or none, orphan, terminal
    std::uint32_t path;     // the arc between it and its parent that flow takes
    std::uint32_t current;  // where adoption looks for a parent
  };
  array<L> tag_;  // the tree and the label
  array<node_state> node_;
  array<std::uint32_t> scan_;  // the next arc to grow along
  array<T> terminal_cap_;      // the terminal residuals
  array<mark> queued_;
  struct orphan_buckets {
    std::vector<std::vector<std::uint32_t>> bucket;             // by label
    std::size_t low = std::numeric_limits<std::size_t>::max();  // none below
    std::size_t high = 0;                                       // nor above
  };
  orphan_buckets pending_[2];            // the orphans to adopt, of S and of T
  std::vector<std::uint32_t> children_;  // of the orphan being relabelled
  array<std::uint32_t> queue_[2];        // the nodes each tree has to scan, a ring from head_
  std::size_t head_[2] = {0, 0};
  std::size_t size_[2] = {0, 0};
  std::size_t live_[2] = {0, 0};  // those of them still in the tree
  L height_[2] = {1, 1};          // the highest label growth gave in each tree
  std::uint64_t paths_ = 0;
  std::uint64_t orphan_count_ = 0;
  std::uint64_t relabels_ = 0;
  std::uint64_t passes_ = 0;
  std::uint64_t scans_ = 0;
};

template <class C, class T>
amount run(residual<C>& r, std::uint32_t s, std::uint32_t t, counters& work) {
  // Labels stay below the node count.
  if (r.nodes < (std::uint32_t{1} << 30)) return bfs_trees<C, T, std::uint32_t>(r, s, t).run(work);
  return bfs_trees<C, T, std::uint64_t>(r, s, t).run(work);
}

}  // namespace

template <class C>
amount incremental_bfs(residual<C>& r, std::uint32_t s, std::uint32_t t, counters& work) {
  // Excesses add up to at most what leaves the source, and the terminal residuals stay above
  // minus what enters the sink.
  amount out = 0;
  for (std::uint32_t a = r.first[s]; a < r.first[s + 1]; ++a) out += r.cap[a];
  amount in = 0;
  for (std::uint32_t a = r.first[t]; a < r.first[t + 1]; ++a) in += r.cap[r.pair[a]];
  if constexpr (std::is_same_v<C, std::int32_t>) {
    constexpr amount limit = std::numeric_limits<std::int32_t>::max();
    if (out <= limit && in <= limit) return run<C, std::int32_t>(r, s, t, work);
  }
  constexpr amount wide = std::numeric_limits<std::int64_t>::max();
  if (out <= wide && in <= wide) return run<C, std::int64_t>(r, s, t, work);
  return run<C, amount>(r, s, t, work);
}

template amount incremental_bfs(residual<std::int32_t>&, std::uint32_t, std::uint32_t, counters&);
template amount incremental_bfs(residual<std::int64_t>&, std::uint32_t, std::uint32_t, counters&);

}  // namespace Flow::detail
