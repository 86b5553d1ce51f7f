// Highest-label push-relabel (Goldberg and Tarjan; the heuristics of Cherkassky and Goldberg).
//
// Phase one pushes from the source towards the sink: labels are lower bounds on the distance to
// the sink, nodes are discharged highest label first from buckets, each keeps a current arc, a
// global relabelling (a breadth-first search backwards from the sink) sets exact distances after
// every O(m) of relabelling work, and a label that no node holds any more cuts off every node
// above it (the gap heuristic). Nodes that cannot reach the sink get label n and rest; when no
// node below n has excess, the sink's excess is the value and the source side is fixed.
// Phase two returns the remaining excess to the source in the same way, with the source as the
// target: every node with excess has a residual path back to the source, and none towards the
// sink, so the cut found in phase one stays as it is.
#include <algorithm>
#include <limits>
#include <type_traits>
#include <vector>

#include "flow/detail/residual.hpp"

namespace Flow::detail {
namespace {

constexpr std::uint32_t none = no_arc;

// What the discharge of a node and a push to it read and write, in one record: one cache line
// where separate arrays would take one each. `next` and `previous` link the lists of the labels:
// active nodes singly, inactive ones doubly (a node is in at most one).
template <class E>
struct node {
  std::uint32_t label;
  std::uint32_t current;
  std::uint32_t next;
  std::uint32_t previous;
  E excess;
};

// C holds residual capacities, E excesses: std::int32_t or std::int64_t when all the source's
// capacity together fits, else amount.
template <class C, class E>
class preflow {
 public:
  preflow(residual<C>& r, std::uint32_t s, std::uint32_t t)
      : r_(r),
        n_(r.nodes),
        s_(s),
        t_(t),
        node_(n_),
        active_(std::size_t{n_} + 1),
        inactive_(std::size_t{n_} + 1),
        queue_(n_) {
    for (node<E>& x : node_) x = {n_, 0, none, none, 0};
    active_[0] = none;
    inactive_[0] = none;
  }

  amount run(counters& work, std::vector<std::uint32_t>* holding) {
    // Saturate every arc out of the source.
    for (std::uint32_t a = r_.first[s_]; a < r_.first[s_ + 1]; ++a) {
      const C c = r_.cap[a];
      if (c == 0) continue;
      r_.cap[a] = 0;
      r_.cap[r_.pair[a]] += c;
      node_[r_.head[a]].excess += c;
    }
    discharge_all(t_, s_);
    const amount value = node_[t_].excess;
    waiting_ = 0;
    for (std::uint32_t u = 0; u < n_; ++u) {
      if (u == s_ || u == t_ || node_[u].excess == 0) continue;
      ++waiting_;
      if (holding != nullptr) holding->push_back(u);
    }
    if (holding == nullptr && waiting_ > 0) {
      partial_ = true;
      discharge_all(s_, t_);
    }
    work = {{"pushes", pushes_},
            {"relabels", relabels_},
            {"global_relabels", global_relabels_},
            {"gaps", gaps_}};
    return value;
  }

 private:
  // Moves excess towards target until no node below label n has any; other is left alone.
  void discharge_all(std::uint32_t target, std::uint32_t other) {
    target_ = target;
    other_ = other;
    global_relabel();
    // Relabelling work between global relabellings: 12 per relabel plus the arcs scanned. This
    // limit, measured on the families of bench/flow, sits between the long paths of RMF networks
    // (which want fewer global relabellings) and random and level graphs (which want more).
    const std::uint64_t limit = std::uint64_t{12} * n_ + 2 * std::uint64_t{r_.arcs()};
    std::uint64_t work = 0;
    for (;;) {
      while (top_active_ > 0 && active_[top_active_] == none) --top_active_;
      const std::uint32_t u = active_[top_active_];
      if (u == none) break;
      const std::uint32_t next = node_[u].next;
      active_[top_active_] = next;
      // The next node of the list is most often the next to go: its record and its arcs load
      // while u is discharged.
      if (next != none) {
        __builtin_prefetch(&node_[next]);
        __builtin_prefetch(&r_.cap[r_.first[next]]);
        __builtin_prefetch(&r_.head[r_.first[next]]);
      }
      work += discharge(u);
      if (work > limit) {
        global_relabel();
        work = 0;
      }
    }
  }

  // Labels grow by at most one past top_ (a relabel goes one above a neighbour's label, the
  // breadth-first search one level at a time), and the lists above top_ are kept empty.
  void raise_top(std::uint32_t d) {
    if (d <= top_) return;
    top_ = d;
    active_[d] = none;
    inactive_[d] = none;
  }

  void add_active(std::uint32_t u) {
    const std::uint32_t d = node_[u].label;
    node_[u].next = active_[d];
    active_[d] = u;
    top_active_ = std::max(top_active_, d);
  }

  void add_inactive(std::uint32_t u) {
    const std::uint32_t d = node_[u].label;
    const std::uint32_t f = inactive_[d];
    node_[u].next = f;
    node_[u].previous = none;
    if (f != none) node_[f].previous = u;
    inactive_[d] = u;
  }

  void remove_inactive(std::uint32_t u) {
    const std::uint32_t p = node_[u].previous;
    const std::uint32_t x = node_[u].next;
    if (p == none) {
      inactive_[node_[u].label] = x;
    } else {
      node_[p].next = x;
    }
    if (x != none) node_[x].previous = p;
  }

  // Exact distances to the target along residual arcs; the nodes that cannot reach it (and the
  // other terminal) get label n. In phase two (partial_) the search stops once it has labelled
  // every node with excess: the rest keep label n, which no push goes to; should a node with
  // excess then find no way on, a complete search follows (see discharge).
  void global_relabel() {
    ++global_relabels_;
    if (global_relabels_ > 1) {
      for (node<E>& x : node_) x.label = n_;
    }
    // The lists above top_ are empty already: only the labels in use are cleared.
    std::fill(active_.begin(), active_.begin() + top_ + 1, none);
    std::fill(inactive_.begin(), inactive_.begin() + top_ + 1, none);
    top_active_ = 0;
    top_ = 0;
    node_[target_].label = 0;
    found_ = 0;
    // Breadth-first, one level at a time: the nodes of a level are its two lists, taken (in the
    // lists' order, which the order of the discharges follows) into a queue first, so that the
    // arcs of the nodes a few places ahead can be loaded early.
    std::uint32_t* const queue = queue_.begin();
    std::size_t size = 0;
    queue[size++] = target_;
    constexpr std::size_t ahead = 8;
    for (std::uint32_t d = 1;; ++d) {
      for (std::size_t i = 0; i < size; ++i) {
        if (i + ahead < size) {
          const std::uint32_t x = queue[i + ahead];
          __builtin_prefetch(&r_.head[r_.first[x]]);
          __builtin_prefetch(&r_.pair[r_.first[x]]);
        }
        reach(queue[i], d);
      }
      if (d > top_ || (partial_ && found_ == waiting_)) break;
      size = 0;
      for (std::uint32_t v = active_[d]; v != none; v = node_[v].next) queue[size++] = v;
      for (std::uint32_t v = inactive_[d]; v != none; v = node_[v].next) queue[size++] = v;
    }
  }

  // Gives label d to the unlabelled nodes with a residual arc to v.
  void reach(std::uint32_t v, std::uint32_t d) {
    for (std::uint32_t a = r_.first[v]; a < r_.first[v + 1]; ++a) {
      const std::uint32_t w = r_.head[a];
      // One branch for the three tests, as in discharge.
      const bool labelled = node_[w].label != n_;
      const bool closed = r_.cap[r_.pair[a]] == 0;
      if (labelled | (w == other_) | closed) continue;
      node_[w].label = d;
      node_[w].current = r_.first[w];
      raise_top(d);
      if (node_[w].excess > 0) {
        add_active(w);
        ++found_;
      } else {
        add_inactive(w);
      }
    }
  }

  // Pushes u's excess along admissible arcs, relabelling u when it has none left, until the
  // excess is gone or u is cut off. Returns the relabelling work done. u's excess, its label and
  // the counters stay in registers meanwhile: u is never the head of its own arcs.
  std::uint64_t discharge(std::uint32_t u) {
    node<E>* const nodes = node_.begin();
    const std::uint32_t* const head = r_.head.begin();
    const std::uint32_t* const pair = r_.pair.begin();
    C* const cap = r_.cap.begin();
    std::uint64_t work = 0;
    std::uint64_t pushes = 0;
    E excess = nodes[u].excess;
    std::uint32_t d = nodes[u].label;
    const std::uint32_t begin = r_.first[u];
    const std::uint32_t end = r_.first[u + 1];
    std::uint32_t a = nodes[u].current;
    for (;;) {
      for (; a < end; ++a) {
        // One branch for both tests: which arcs are admissible follows no pattern.
        const C c = cap[a];
        const std::uint32_t v = head[a];
        node<E>& y = nodes[v];
        if ((c == 0) | (y.label + 1 != d)) continue;
        const C delta = excess < c ? static_cast<C>(excess) : c;
        cap[a] = c - delta;
        cap[pair[a]] += delta;
        excess -= delta;
        ++pushes;
        if (y.excess == 0 && v != target_) {
          remove_inactive(v);
          add_active(v);
          ++waiting_;
        }
        y.excess += delta;
        if (excess == 0) break;
      }
      if (a < end) {
        nodes[u].excess = 0;
        nodes[u].current = a;
        add_inactive(u);
        --waiting_;
        pushes_ += pushes;
        return work;
      }

      // Relabel.
      ++relabels_;
      work += 12 + (end - begin);
      std::uint32_t lowest = n_;
      std::uint32_t arc = end;
      for (std::uint32_t b = begin; b < end; ++b) {
        const std::uint32_t l = cap[b] > 0 ? nodes[head[b]].label : n_;
        if (l < lowest) {
          lowest = l;
          arc = b;
        }
      }
      nodes[u].excess = excess;
      pushes_ += pushes;
      pushes = 0;
      if (partial_ && (lowest + 1 >= n_ || (active_[d] == none && inactive_[d] == none))) {
        // Labels from a partial search: u may only have run out of labelled neighbours.
        partial_ = false;
        global_relabel();  // puts u back on its list
        partial_ = true;
        return work;
      }
      if (active_[d] == none && inactive_[d] == none) {
        // A gap: no node is left at label d, so none above it can reach the target.
        ++gaps_;
        for (std::uint32_t g = d + 1; g <= top_; ++g) {
          for (std::uint32_t w = inactive_[g]; w != none; w = nodes[w].next) nodes[w].label = n_;
          inactive_[g] = none;
        }
        top_ = d == 0 ? 0 : d - 1;
        nodes[u].label = n_;
        return work;
      }
      if (lowest + 1 >= n_) {
        nodes[u].label = n_;
        return work;
      }
      d = lowest + 1;
      nodes[u].label = d;
      a = arc;
      raise_top(d);
      top_active_ = std::max(top_active_, d);
    }
  }

  residual<C>& r_;
  const std::uint32_t n_;
  const std::uint32_t s_;
  const std::uint32_t t_;
  std::uint32_t target_ = 0;
  std::uint32_t other_ = 0;
  array<node<E>> node_;
  array<std::uint32_t> active_;    // per label: the first active node
  array<std::uint32_t> inactive_;  // per label: the first inactive node
  array<std::uint32_t> queue_;     // the level the global relabelling is at
  std::uint32_t top_active_ = 0;   // no active node above this label
  std::uint32_t top_ = 0;          // no node below n above this label
  std::uint64_t waiting_ = 0;      // nodes with excess, but for the terminals (phase two)
  std::uint64_t found_ = 0;        // those labelled by the current global relabelling
  bool partial_ = false;           // global relabellings may stop early
  std::uint64_t pushes_ = 0;
  std::uint64_t relabels_ = 0;
  std::uint64_t global_relabels_ = 0;
  std::uint64_t gaps_ = 0;
};

}  // namespace

template <class C>
amount push_relabel(residual<C>& r, std::uint32_t s, std::uint32_t t, counters& work,
                    std::vector<std::uint32_t>* holding) {
  amount out = 0;
  for (std::uint32_t a = r.first[s]; a < r.first[s + 1]; ++a) out += r.cap[a];
  // Every excess, the terminals' included, is at most `out`: the narrower type keeps the excess
  // array small.
  if constexpr (std::is_same_v<C, std::int32_t>) {
    if (out <= std::numeric_limits<std::int32_t>::max()) {
      return preflow<C, std::int32_t>(r, s, t).run(work, holding);
    }
  }
  if (out <= std::numeric_limits<std::int64_t>::max()) {
    return preflow<C, std::int64_t>(r, s, t).run(work, holding);
  }
  return preflow<C, amount>(r, s, t).run(work, holding);
}

template amount push_relabel(residual<std::int32_t>&, std::uint32_t, std::uint32_t, counters&,
                             std::vector<std::uint32_t>*);
template amount push_relabel(residual<std::int64_t>&, std::uint32_t, std::uint32_t, counters&,
                             std::vector<std::uint32_t>*);

}  // namespace Flow::detail
