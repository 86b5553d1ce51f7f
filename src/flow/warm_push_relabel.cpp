// Push-relabel from a given preflow (see detail/warm.hpp). The loop is that of push_relabel.cpp;
// what differs is the start and the end: the excess is already spread over the network, the
// labels may be the last run's, lowered where the changes opened arcs, the source sends only a
// bounded amount at first towards the nodes that reach the sink, so that a re-solve after a few
// changes floods no nodes that can take nothing more (each would have to be relabelled up to n),
// and a run that works too long gives up for a cold solve.
#include <algorithm>
#include <vector>

#include "flow/detail/warm.hpp"

namespace Flow::detail {
namespace {
constexpr std::uint32_t none = no_arc;
}  // namespace

template <class C>
warm_preflow<C>::warm_preflow(std::uint32_t nodes)
    : n_(nodes),
      label_(nodes),
      current_(nodes),
      next_(nodes),
      previous_(nodes),
      active_(std::size_t{nodes} + 1),
      inactive_(std::size_t{nodes} + 1) {}

template <class C>
void warm_preflow<C>::attach(residual<C>& r, array<amount>& excess, std::uint32_t s,
                             std::uint32_t t) {
  if (r_ != &r || excess_ != &excess || s_ != s || t_ != t) labelled_ = false;
  r_ = &r;
  excess_ = &excess;
  s_ = s;
  t_ = t;
}

template <class C>
void warm_preflow<C>::relabel(residual<C>& r, array<amount>& excess, std::uint32_t s,
                              std::uint32_t t) {
  attach(r, excess, s, t);
  global_relabel();
  labelled_ = true;
}

template <class C>
bool warm_preflow<C>::run(residual<C>& r, array<amount>& excess, std::uint32_t s, std::uint32_t t,
                          amount allowance, std::span<const std::uint32_t> opened, bool fresh,
                          counters& work) {
  attach(r, excess, s, t);
  pushes_ = relabels_ = global_relabels_ = gaps_ = 0;
  spent_ = 0;
  fresh_ = fresh;
  bool finished = true;
  std::uint64_t lowered = 0;
  if (labelled_ && opened.size() <= r.arcs() / 8) {
    lowered = lower(opened);
    rebuild();
  } else {
    global_relabel();
  }
  labelled_ = false;
  amount allowed = allowance;
  for (int round = 1;; ++round) {
    bool short_of_it = false;
    for (std::uint32_t a = r.first[s]; a < r.first[s + 1]; ++a) {
      const std::uint32_t v = r.head[a];
      if (r.cap[a] == 0 || label_[v] == n_) continue;
      const C delta = allowed < r.cap[a] ? static_cast<C>(allowed) : r.cap[a];
      if (delta != 0) push(s, a, v, delta);
      allowed -= delta;
      if (r.cap[a] != 0) {
        short_of_it = true;
        break;
      }
    }
    if (!discharge_all()) {
      finished = false;
      break;
    }
    if (!short_of_it) break;
    global_relabel();
    allowed = round >= 3 ? unbounded : 4 * allowance + 1;
    allowance = allowed;
  }
  work = {{"pushes", pushes_},
          {"relabels", relabels_},
          {"global_relabels", global_relabels_},
          {"gaps", gaps_},
          {"lowered", lowered}};
  return finished;
}

// Lowers labels until every residual arc u -> v has label[u] <= label[v] + 1 again (see
// seed_lowered): they stay lower bounds on the distances to the sink. Returns the nodes lowered.
template <class C>
std::uint64_t warm_preflow<C>::lower(std::span<const std::uint32_t> opened) {
  queue_.clear();
  seed_lowered(*r_, label_, s_, t_, opened, queue_);
  return lower_queued(*r_, label_, s_, t_, queue_);
}

// The lists of the labels, from the labels: a pass over the nodes.
template <class C>
void warm_preflow<C>::rebuild() {
  active_.fill(none);
  inactive_.fill(none);
  top_active_ = 0;
  top_ = 0;
  const residual<C>& r = *r_;
  for (std::uint32_t v = 0; v < n_; ++v) {
    if (v == s_ || v == t_ || label_[v] >= n_) continue;
    current_[v] = r.first[v];
    if ((*excess_)[v] > 0) {
      add_active(v);
    } else {
      add_inactive(v);
    }
    top_ = std::max(top_, label_[v]);
  }
}

template <class C>
bool warm_preflow<C>::discharge_all() {
  // From no flow, the same limit on relabelling work between global relabellings as
  // push_relabel.cpp's; from a flow, a quarter of it, which is also all the work a warm run may
  // do: the excess the changes leave often cannot reach the sink, and without a global
  // relabelling it climbs back a label at a time.
  const std::uint64_t period = std::uint64_t{12} * n_ + 2 * std::uint64_t{r_->arcs()};
  const std::uint64_t limit = fresh_ ? period : period / 4;
  std::uint64_t work = 0;
  for (;;) {
    while (top_active_ > 0 && active_[top_active_] == none) --top_active_;
    const std::uint32_t u = active_[top_active_];
    if (u == none) break;
    active_[top_active_] = next_[u];
    const std::uint64_t done = discharge(u);
    work += done;
    spent_ += done;
    if (!fresh_ && spent_ > std::max<std::uint64_t>(4096, period / 4)) return false;
    if (work > limit) {
      global_relabel();
      work = 0;
    }
  }
  return true;
}

template <class C>
void warm_preflow<C>::add_active(std::uint32_t u) {
  const std::uint32_t d = label_[u];
  next_[u] = active_[d];
  active_[d] = u;
  top_active_ = std::max(top_active_, d);
}

template <class C>
void warm_preflow<C>::add_inactive(std::uint32_t u) {
  const std::uint32_t d = label_[u];
  const std::uint32_t f = inactive_[d];
  next_[u] = f;
  previous_[u] = none;
  if (f != none) previous_[f] = u;
  inactive_[d] = u;
}

template <class C>
void warm_preflow<C>::remove_inactive(std::uint32_t u) {
  const std::uint32_t p = previous_[u];
  const std::uint32_t x = next_[u];
  if (p == none) {
    inactive_[label_[u]] = x;
  } else {
    next_[p] = x;
  }
  if (x != none) previous_[x] = p;
}

template <class C>
void warm_preflow<C>::global_relabel() {
  ++global_relabels_;
  label_.fill(n_);
  active_.fill(none);
  inactive_.fill(none);
  top_active_ = 0;
  top_ = 0;
  label_[t_] = 0;
  reach(t_, 1);
  for (std::uint32_t d = 1; d <= top_; ++d) {
    for (std::uint32_t v = active_[d]; v != none; v = next_[v]) reach(v, d + 1);
    for (std::uint32_t v = inactive_[d]; v != none; v = next_[v]) reach(v, d + 1);
  }
}

template <class C>
void warm_preflow<C>::reach(std::uint32_t v, std::uint32_t d) {
  const residual<C>& r = *r_;
  for (std::uint32_t a = r.first[v]; a < r.first[v + 1]; ++a) {
    const std::uint32_t w = r.head[a];
    if (label_[w] != n_ || w == s_ || r.cap[r.pair[a]] == 0) continue;
    label_[w] = d;
    current_[w] = r.first[w];
    if ((*excess_)[w] > 0) {
      add_active(w);
    } else {
      add_inactive(w);
    }
    top_ = d;
  }
}

template <class C>
std::uint64_t warm_preflow<C>::discharge(std::uint32_t u) {
  const residual<C>& r = *r_;
  array<amount>& excess = *excess_;
  std::uint64_t work = 0;
  std::uint32_t d = label_[u];
  const std::uint32_t begin = r.first[u];
  const std::uint32_t end = r.first[u + 1];
  for (;;) {
    std::uint32_t a = current_[u];
    for (; a < end; ++a) {
      if (r.cap[a] == 0) continue;
      const std::uint32_t v = r.head[a];
      if (label_[v] + 1 != d) continue;
      push(u, a, v, excess[u] < r.cap[a] ? static_cast<C>(excess[u]) : r.cap[a]);
      if (excess[u] == 0) break;
    }
    if (a < end) {
      current_[u] = a;
      add_inactive(u);
      return work;
    }

    ++relabels_;
    work += 12 + (end - begin);
    std::uint32_t lowest = n_;
    std::uint32_t arc = end;
    for (std::uint32_t b = begin; b < end; ++b) {
      if (r.cap[b] > 0 && label_[r.head[b]] < lowest) {
        lowest = label_[r.head[b]];
        arc = b;
      }
    }
    if (active_[d] == none && inactive_[d] == none) {
      ++gaps_;
      for (std::uint32_t g = d + 1; g <= top_; ++g) {
        for (std::uint32_t w = inactive_[g]; w != none; w = next_[w]) label_[w] = n_;
        inactive_[g] = none;
      }
      top_ = d == 0 ? 0 : d - 1;
      label_[u] = n_;
      return work;
    }
    if (lowest + 1 >= n_) {
      label_[u] = n_;
      return work;
    }
    d = lowest + 1;
    label_[u] = d;
    current_[u] = arc;
    top_ = std::max(top_, d);
    top_active_ = std::max(top_active_, d);
  }
}

// Pushes delta along a, from u to v; v joins the active nodes when it had no excess and is not
// a terminal (nothing is ever pushed into the source: it is labelled n).
template <class C>
void warm_preflow<C>::push(std::uint32_t u, std::uint32_t a, std::uint32_t v, C delta) {
  ++pushes_;
  residual<C>& r = *r_;
  array<amount>& excess = *excess_;
  r.cap[a] -= delta;
  r.cap[r.pair[a]] += delta;
  excess[u] -= delta;
  if (excess[v] == 0 && v != t_) {
    remove_inactive(v);
    add_active(v);
  }
  excess[v] += delta;
}

template class warm_preflow<std::int32_t>;
template class warm_preflow<std::int64_t>;

}  // namespace Flow::detail
