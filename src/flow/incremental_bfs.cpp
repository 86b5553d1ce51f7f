// Incremental breadth-first search with excesses (Goldberg, Hed, Kaplan, Tarjan and Werneck,
// "Maximum flows by incremental breadth-first search", 2011; Goldberg, Hed, Kaplan, Kohli,
// Tarjan and Werneck, "Faster and more dynamic maximum flow by incremental breadth-first search",
// 2015).
//
// Like Boykov and Kolmogorov's method, two trees, S from the source and T into the sink, grow
// and meet, flow is sent through the meeting arc, and the trees are kept; but they are
// breadth-first trees. Every tree node carries a label, above its parent's, and a tree grows in
// passes: a pass scans the nodes queued when it began, and the free neighbours they claim, one
// label above, are scanned in the next pass. Each pass grows the tree with fewer queued nodes.
//
// The flow is a pseudoflow: a node may hold an excess. The roots of S are the nodes with one,
// the roots of T those that can still send to the sink. Flow through a meeting arc starts as the
// S root's excess and goes down the S path, up the T path, each arc taking what it can; where an
// arc of the S path fills, its tail keeps the rest and becomes a root of S, and where one of the
// T path fills, its tail keeps the rest as an orphan of T with an excess. No path is walked
// twice for a bottleneck.
//
// Adoption needs no walk to the root: orphans are taken lowest label first, so every node below
// the lowest orphan reaches its root, and an orphan takes a neighbour of its tree with a lower
// label as its new parent (searched from a current arc); an orphan of T with an excess then
// sends it on up. When there is none, the orphan is relabelled to one more than its lowest
// neighbour that could be its parent, its children become orphans, and it is taken again at its
// new label. An orphan without such neighbours (or above the highest label growth gave) leaves
// its tree: free, or a root of S when it holds an excess; the nodes that could claim it again,
// or now send flow to it, scan again. The method ends when a tree has no node left to scan: that
// tree is then closed, every node with an excess is in S, and no residual arc leaves S for T.
//
// The terminals are not tree nodes: as in boykov_kolmogorov.cpp, every other node keeps one
// terminal residual (what the source could still send it less what it could still send the sink,
// the path through it taken) to which its excess adds; the terminals' arcs get their flow at the
// end, and an excess beyond what a node's arcs from the source brought goes back to the source,
// so that r holds a maximum flow.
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
      // The tree with fewer nodes to scan grows; one with none is closed.
      const int k = size_[0] <= size_[1] ? 0 : 1;
      if (size_[k] == 0) break;
      ++passes_;
      const L x = k == 0 ? in_s : in_t;
      for (std::size_t left = size_[k]; left > 0; --left) {
        const std::uint32_t v = pop(k);
        if (tree(v) == x) grow(v, k == 0);
      }
    }
    amount value = write_back_terminals(r_, s_, t_, terminal_cap_);
    value -= return_excess();
    work = {{"augmenting_paths", paths_}, {"orphans", orphan_count_},
            {"relabels", relabels_},      {"passes", passes_},
            {"arc_scans", scans_},        {"recovery_pushes", returns_}};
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
    std::size_t tail = head_[k] + size_[k];
    if (tail >= queue_[k].size()) tail -= queue_[k].size();
    queue_[k][tail] = v;
    ++size_[k];
  }

  std::uint32_t pop(int k) {
    const std::uint32_t v = queue_[k][head_[k]];
    if (++head_[k] == queue_[k].size()) head_[k] = 0;
    --size_[k];
    queued_[v] = static_cast<mark>(static_cast<std::uint8_t>(queued_[v]) &
                                   ~unsigned{k == 0 ? queued_s : queued_t});
    return v;
  }

  // Scans v's arcs from where it stopped: claims its free neighbours, one label above it, and
  // sends flow through every arc into the other tree. Stops early when an adoption takes v out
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

  // Sends flow through the bridge, an arc from S to T: the S root's excess down the S path,
  // over the bridge and up the T path, as far as each arc takes it. Then adopts the orphans.
  void augment(std::uint32_t bridge) {
    ++paths_;
    const std::uint32_t x = r_.head[r_.pair[bridge]];  // in S
    const std::uint32_t y = r_.head[bridge];           // in T
    path_.clear();
    for (std::uint32_t u = x; node_[u].up != terminal; u = node_[u].up) path_.push_back(u);
    std::uint32_t u = path_.empty() ? x : node_[path_.back()].up;  // the root
    T& supply = terminal_cap_[u];
    // What reaches each node, from its parent arc; the root gives what its arc to the next node,
    // or the bridge, takes.
    T carry = supply;
    for (std::size_t i = path_.size(); i-- > 0;) {
      const std::uint32_t w = path_[i];
      const std::uint32_t arc = node_[w].path;
      const T sent = std::min<T>(carry, r_.cap[arc]);
      settle(u, carry, sent);
      r_.cap[arc] -= static_cast<C>(sent);
      r_.cap[r_.pair[arc]] += static_cast<C>(sent);
      if (r_.cap[arc] == 0) make_orphan(w);
      carry = sent;
      u = w;
    }
    const T sent = std::min<T>(carry, r_.cap[bridge]);
    settle(u, carry, sent);
    r_.cap[bridge] -= static_cast<C>(sent);
    r_.cap[r_.pair[bridge]] += static_cast<C>(sent);
    push_up(y, sent);
    adopt(true);
    adopt(false);
  }

  // u, on the S path, received `carry` more than it passed on, or is the root that gave it: a
  // root with nothing left, or a node keeping some, changes its standing.
  void settle(std::uint32_t u, T carry, T sent) {
    if (node_[u].up == terminal) {
      // The root: its excess less what it passed on.
      T& left = terminal_cap_[u];
      left -= sent;
      if (left == 0) make_orphan(u);
      return;
    }
    const T kept = carry - sent;
    if (kept == 0) return;
    terminal_cap_[u] += kept;
    if (node_[u].up == orphan) --orphan_count_;  // its parent arc filled before: a root now
    node_[u].up = terminal;
  }

  // Sends `carry` from y, a node of T, up its path, each arc taking what it can: a node whose
  // arc cannot take all it has is an orphan holding the rest.
  void push_up(std::uint32_t y, T carry) {
    std::uint32_t u = y;
    while (carry > 0) {
      node_state& n = node_[u];
      if (n.up == terminal) {
        T& left = terminal_cap_[u];
        left += carry;
        if (left >= 0) make_orphan(u);  // a root no more
        return;
      }
      const std::uint32_t arc = n.path;
      const T sent = std::min<T>(carry, r_.cap[arc]);
      r_.cap[arc] -= static_cast<C>(sent);
      r_.cap[r_.pair[arc]] += static_cast<C>(sent);
      if (sent < carry) terminal_cap_[u] += carry - sent;
      const std::uint32_t up = n.up;
      if (r_.cap[arc] == 0) make_orphan(u);
      carry = sent;
      u = up;
    }
  }

  void make_orphan(std::uint32_t u) {
    node_[u].up = orphan;
    file(u);
  }

  // Files orphan v under its label, in its tree's buckets: orphans are taken lowest label
  // first, and drains may leave new ones below the lowest.
  void file(std::uint32_t v) {
    ++orphan_count_;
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
    // word alone rules out most neighbours.
    for (std::uint32_t i = begin; i < end; ++i) {
      std::uint32_t a = n.current + i - begin;
      if (a >= end) a -= end - begin;
      ++scans_;
      const std::uint32_t u = r_.head[a];
      if (tag_[u] - x >= d) continue;  // in another tree, or not below v (the words wrap)
      const std::uint32_t path = source_tree ? r_.pair[a] : a;
      if (r_.cap[path] == 0 || node_[u].up == orphan) continue;
      n.up = u;
      n.path = path;
      n.current = a;
      if (!source_tree && terminal_cap_[v] > 0) {
        const T excess = terminal_cap_[v];
        terminal_cap_[v] = 0;
        push_up(v, excess);
      }
      return;
    }
    ++relabels_;
    // Its children lose their parent; v stays an orphan, at one more than its lowest neighbour
    // that could be a parent (its children among them), taken again when the orphans below it
    // are, or leaves the tree (no distance from a root reaches past the highest label growth
    // gave).
    L lowest = std::numeric_limits<L>::max();
    for (std::uint32_t a = begin; a < end; ++a) {
      ++scans_;
      const std::uint32_t w = r_.head[a];
      const L tw = tag_[w] - x;
      if (tw > label_mask) continue;
      const std::uint32_t up = node_[w].up;
      if (up == v) {
        make_orphan(w);
      } else if (up == orphan) {
        continue;
      }
      if (tw < lowest && r_.cap[source_tree ? r_.pair[a] : a] > 0) lowest = tw;
    }
    if (lowest < height_[source_tree ? 0 : 1] && lowest < label_mask) {
      tag_[v] = x | (lowest + 1);
      n.current = begin;
      file(v);
      --orphan_count_;  // the same orphan
      return;
    }
    const bool excess = !source_tree && terminal_cap_[v] > 0;
    for (std::uint32_t a = begin; a < end; ++a) {
      ++scans_;
      const std::uint32_t w = r_.head[a];
      const L tw = tree(w);
      if (tw == x) {
        // A node of the tree with an arc towards v scans again: it may claim v, or send it flow.
        if (r_.cap[source_tree ? r_.pair[a] : a] > 0) rescan(w, x);
      } else if (!excess && tw != 0 && tw != terminal_node) {
        // v is free: a node of the other tree may claim it.
        if (r_.cap[source_tree ? a : r_.pair[a]] > 0) rescan(w, tw);
      }
    }
    if (excess) {
      make_root(v, in_s, 1);
    } else {
      tag_[v] = 0;
      n.up = none;
    }
  }

  // Sends the excess that nodes hold beyond their arcs from the source back to it, by pushes
  // along residual arcs towards it (push-relabel, from exact distances to the source); returns
  // the amount. The trees are done with: their fields hold the distances, the current arcs and
  // the queue.
  amount return_excess() {
    amount total = 0;
    for (std::uint32_t v = 0; v < r_.nodes; ++v) {
      if (v != s_ && v != t_ && terminal_cap_[v] > 0) total += terminal_cap_[v];
    }
    if (total == 0) return 0;
    const auto far = static_cast<L>(r_.nodes);
    array<std::uint32_t>& queue = queue_[0];
    for (std::uint32_t v = 0; v < r_.nodes; ++v) {
      tag_[v] = far;
      node_[v].current = r_.first[v];
    }
    tag_[s_] = 0;
    std::uint32_t size = 0;
    queue[size++] = s_;
    for (std::uint32_t i = 0; i < size; ++i) {
      const std::uint32_t v = queue[i];
      for (std::uint32_t a = r_.first[v]; a < r_.first[v + 1]; ++a) {
        const std::uint32_t w = r_.head[a];
        if (tag_[w] != far || w == t_ || r_.cap[r_.pair[a]] == 0) continue;
        tag_[w] = tag_[v] + 1;
        queue[size++] = w;
      }
    }
    // First in, first out, from a ring.
    std::size_t first = 0;
    size = 0;
    const auto activate = [&](std::uint32_t v) {
      std::size_t at = first + size;
      if (at >= queue.size()) at -= queue.size();
      queue[at] = v;
      ++size;
    };
    for (std::uint32_t v = 0; v < r_.nodes; ++v) {
      if (v != s_ && v != t_ && terminal_cap_[v] > 0) activate(v);
    }
    while (size > 0) {
      const std::uint32_t v = queue[first];
      if (++first == queue.size()) first = 0;
      --size;
      T& e = terminal_cap_[v];
      const std::uint32_t begin = r_.first[v];
      const std::uint32_t end = r_.first[v + 1];
      while (e > 0) {
        std::uint32_t a = node_[v].current;
        for (; a < end; ++a) {
          if (r_.cap[a] == 0) continue;
          const std::uint32_t w = r_.head[a];
          if (tag_[w] + 1 != tag_[v]) continue;
          ++returns_;
          const T sent = std::min<T>(e, r_.cap[a]);
          r_.cap[a] -= static_cast<C>(sent);
          r_.cap[r_.pair[a]] += static_cast<C>(sent);
          e -= sent;
          if (w != s_) {
            if (terminal_cap_[w] <= 0) activate(w);
            terminal_cap_[w] += sent;
          }
          if (e == 0) break;
        }
        if (e == 0) {
          node_[v].current = a;
          break;
        }
        L low = std::numeric_limits<L>::max();
        for (a = begin; a < end; ++a) {
          const std::uint32_t w = r_.head[a];
          if (r_.cap[a] > 0 && w != t_) low = std::min(low, tag_[w]);
        }
        tag_[v] = low + 1;
        node_[v].current = begin;
      }
    }
    return total;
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
  array<T> terminal_cap_;      // the terminal residuals, excesses included
  array<mark> queued_;
  struct orphan_buckets {
    std::vector<std::vector<std::uint32_t>> bucket;             // by label
    std::size_t low = std::numeric_limits<std::size_t>::max();  // none below
    std::size_t high = 0;                                       // nor above
  };
  orphan_buckets pending_[2];        // the orphans to adopt, of S and of T
  std::vector<std::uint32_t> path_;  // the S path of an augmentation, up from the bridge
  array<std::uint32_t> queue_[2];    // the nodes each tree has to scan, a ring from head_
  std::size_t head_[2] = {0, 0};
  std::size_t size_[2] = {0, 0};
  L height_[2] = {1, 1};  // the highest label growth gave in each tree
  std::uint64_t paths_ = 0;
  std::uint64_t orphan_count_ = 0;
  std::uint64_t relabels_ = 0;
  std::uint64_t passes_ = 0;
  std::uint64_t scans_ = 0;
  std::uint64_t returns_ = 0;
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
