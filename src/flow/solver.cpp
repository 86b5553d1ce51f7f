// The solver object: the compiled network and its flow kept between solves, capacity and
// terminal changes applied to them, deficits repaired before push-relabel runs again, cold
// solves where that would not pay.
#include "flow/solver.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "flow/detail/compile.hpp"
#include "flow/detail/messages.hpp"
#include "flow/detail/search_trees.hpp"
#include "flow/detail/warm.hpp"

namespace Flow {
namespace detail {
namespace {

// The working arrays of the searches for paths through the residual network, kept from one
// solve to the next: per node a stamp (reached in the current search), an arc cursor and the
// arc it was reached by, and a stack.
struct path_search {
  explicit path_search(std::uint32_t nodes) : seen(nodes, 0), cursor(nodes), via(nodes) {}

  // A new search: no node is reached.
  void restart() {
    if (++stamp == 0) {
      seen.fill(0);
      stamp = 1;
    }
  }

  // Depth first from v along the residual arcs a with along(a) > 0 to a node y with
  // room(y) > 0, as a blocking flow is found: each path carries the least of left, room(y) and
  // along() on its arcs, sent by send(c, delta) on each of its arcs c and ended by
  // arrive(y, delta), which left loses; after each path the search goes back only to the first
  // arc it emptied, and a node whose arcs lead nowhere is not entered again. Stops when left is
  // 0 or the search runs out, returning true with the paths counted into `paths`, or when
  // look() says no before an arc is looked at, returning false.
  template <class C, class Along, class Room, class Send, class Arrive, class Look>
  bool paths_from(const residual<C>& r, std::uint32_t v, amount& left, std::uint64_t& paths,
                  Along along, Room room, Send send, Arrive arrive, Look look) {
    restart();
    stack.clear();
    stack.push_back(v);
    seen[v] = stamp;  // on the stack, or given up
    cursor[v] = r.first[v];
    while (!stack.empty() && left > 0) {
      const std::uint32_t x = stack.back();
      std::uint32_t a = cursor[x];
      for (; a < r.first[x + 1]; ++a) {
        if (!look()) return false;
        if (seen[r.head[a]] != stamp && along(a) > 0) break;
      }
      cursor[x] = a;
      if (a == r.first[x + 1]) {
        stack.pop_back();
        continue;
      }
      const std::uint32_t y = r.head[a];
      via[y] = a;
      const amount space = room(y);
      if (space <= 0) {
        seen[y] = stamp;
        cursor[y] = r.first[y];
        stack.push_back(y);
        continue;
      }
      // The path: the stack, then y.
      amount least = std::min(left, space);
      least = std::min<amount>(least, along(a));
      for (std::size_t i = 1; i < stack.size(); ++i) {
        least = std::min<amount>(least, along(via[stack[i]]));
      }
      send(a, least);
      for (std::size_t i = 1; i < stack.size(); ++i) send(via[stack[i]], least);
      arrive(y, least);
      left -= least;
      ++paths;
      std::size_t keep = stack.size();
      for (std::size_t i = 1; i < stack.size(); ++i) {
        if (along(via[stack[i]]) <= 0) {
          keep = i;
          break;
        }
      }
      for (std::size_t i = keep; i < stack.size(); ++i) seen[stack[i]] = 0;
      stack.resize(keep);
    }
    return true;
  }

  array<std::uint32_t> seen;
  std::uint32_t stamp = 0;
  array<std::uint32_t> cursor;
  array<std::uint32_t> via;  // per node reached: the residual arc it was reached by
  std::vector<std::uint32_t> stack;
};

// The warm state of one compiled network: residual capacities of a preflow, the capacity of
// every residual arc in the network as it now is (`base`; the flow along a residual arc is
// base - cap, negative when it runs the other way), and every node's net inflow. Nodes are
// numbered as in the compiled network.
class warm_base {
 public:
  warm_base() = default;
  warm_base(const warm_base&) = delete;
  warm_base& operator=(const warm_base&) = delete;
  virtual ~warm_base() = default;
  virtual void set_capacity(std::size_t arc, std::int64_t capacity) = 0;
  virtual void set_terminals(std::uint32_t source, std::uint32_t sink) = 0;
  // Puts a flow (checked: see check_flow) in the place of the last solve's; value is what it
  // sends from the source to the sink.
  virtual void start_from(std::span<const std::int64_t> flow, amount value) = 0;
  virtual solution solve(std::span<const input_arc> arcs, std::uint32_t source, std::uint32_t sink,
                         bool flows) = 0;
};

template <class C>
class warm final : public warm_base {
 public:
  warm(std::uint32_t nodes, std::span<const input_arc> arcs, std::uint32_t source,
       std::uint32_t sink, algorithm method)
      : warm(compile<C>(nodes, arcs, source, sink, algorithm::push_relabel), nodes, source, sink,
             method) {}

  // From a network compiled for push-relabel. Warm starts go by pseudoflow for it, and for
  // automatic where the network's shape picks it (on the general families of bench/flow, RMF
  // and wide Washington networks, matchings, random networks), else by push-relabel.
  warm(compiled<C>&& c, std::uint32_t nodes, std::uint32_t source, std::uint32_t sink,
       algorithm method)
      : method_(method),
        c_(std::move(c)),
        base_(c_.network.arcs()),
        excess_(nodes, 0),
        ps_(nodes),
        preflow_(nodes),
        pseudo_(method == algorithm::pseudoflow ||
                (method == algorithm::automatic && c_.method == algorithm::pseudoflow)),
        label_(nodes) {
    if (pseudo_) {
      sides_[0].reach.assign(nodes, 0);
      sides_[0].via = array<std::uint32_t>(nodes);
      sides_[1].reach.assign(nodes, 0);
      sides_[1].via = array<std::uint32_t>(nodes);
      mark_.assign(nodes, 0);
      stamp_ = array<std::uint32_t>(nodes, 0);
    }
    std::copy(c_.network.cap.begin(), c_.network.cap.end(), base_.begin());
    s_ = id(source);
    t_ = id(sink);
  }

  void set_capacity(std::size_t arc, std::int64_t capacity) override {
    residual<C>& r = c_.network;
    const std::uint32_t a = r.where[arc];
    if (a == no_arc) return;  // a loop carries nothing
    const std::uint32_t b = r.pair[a];
    const std::int64_t carried = std::int64_t{base_[a]} - r.cap[a];
    const auto now = static_cast<C>(capacity);
    if (carried <= capacity) {
      if (capacity > base_[a]) opened_.push_back(a);
      r.cap[a] = static_cast<C>(capacity - carried);
    } else {
      opened_.push_back(b);
      // The flow is cut to the new capacity: the tail keeps what no longer leaves, the head
      // misses it.
      const std::int64_t over = carried - capacity;
      r.cap[a] = 0;
      r.cap[b] = static_cast<C>(base_[b] + now);
      excess_[r.head[b]] += over;
      excess_[r.head[a]] -= over;
      short_.push_back(r.head[a]);
      over_.push_back(r.head[b]);
    }
    if (bounded_ && side_[r.head[b]] != 0 && side_[r.head[a]] == 0) cut_ += now - base_[a];
    base_[a] = now;
    if (pseudo_) {
      moved_.push_back(r.head[a]);
      moved_.push_back(r.head[b]);
    }
  }

  void set_terminals(std::uint32_t source, std::uint32_t sink) override {
    // An old terminal that is no longer one keeps its net inflow: the sink an excess, the
    // source a deficit.
    short_.push_back(s_);
    short_.push_back(t_);
    s_ = id(source);
    t_ = id(sink);
    bounded_ = false;
    labelled_ = false;
    forget_sides();
  }

  void start_from(std::span<const std::int64_t> flow, amount value) override {
    residual<C>& r = c_.network;
    carry(flow);
    excess_[t_] = value;
    excess_[s_] = -value;
    // As after a solve, but with no labels: the first solve relabels from scratch. The nodes
    // the source reaches in the flow's residual network, when the sink is not among them, are
    // the source side of a cut whose capacity bounds the value, as the last solve's minimum cut
    // does (it is one when the flow was a maximum one); without that bound the source floods
    // the network at first, and most of what it sends must climb back.
    flowing_ = true;
    preflow_.forget();
    labelled_ = false;
    forget_sides();
    const std::array<std::uint32_t, 1> from{s_};
    search(side_, from);
    bounded_ = side_[t_] == 0;
    cut_ = 0;
    for (std::uint32_t u = 0; bounded_ && u < r.nodes; ++u) {
      if (side_[u] == 0) continue;
      for (std::uint32_t a = r.first[u]; a < r.first[u + 1]; ++a) {
        if (side_[r.head[a]] == 0) cut_ += base_[a];
      }
    }
  }

  solution solve(std::span<const input_arc> arcs, std::uint32_t source, std::uint32_t sink,
                 bool flows) override {
    residual<C>& r = c_.network;
    const std::uint32_t n = r.nodes;
    // A network on which warm starts ran out of their budget tends to do so again: after a
    // failed one the next solves go cold at once, one after the first failure in a row, twice as
    // many after each further one (up to 16), so that a run of failures costs little more than
    // cold solves do. Only the last of them keeps its flow, for the next warm start.
    if (skip_ > 0) {
      --skip_;
      return cold(arcs, source, sink, flows, skip_ == 0);
    }
    // Changes to more than one residual arc in 256 make a warm push-relabel start slower than a
    // cold solve on every family of bench/flow; pseudoflow's still wins 3-10x on random networks
    // and matchings at 1 % of the arcs changed (5 % of the entries counted here on a random
    // network) and loses on matchings at 10 % (30 %): it goes on to one in 32. On small
    // networks, there is little to lose either way. A cut-only solve after so many changes keeps
    // no flow, which would cost it the flows (the next batch is likely as large): a solve after
    // it starts cold.
    const std::size_t most = r.arcs() / (pseudo_ ? 32 : 256);
    const bool many = short_.size() + opened_.size() > std::max<std::size_t>(64, most);
    if (!flowing_ || many) return cold(arcs, source, sink, flows, flows || !many);
    const auto failed = [&] { return give_up(arcs, source, sink, flows); };
    if (pseudo_) return pseudo(arcs, source, sink, flows);
    solution out;
    out.method = algorithm::push_relabel;
    std::uint64_t repaired = 0;
    if (!repair(repaired)) return failed();
    // The last minimum cut, with the capacities changed since, bounds the value.
    const amount allowance = bounded_ ? std::max<amount>(0, cut_ - excess_[t_]) : unbounded;
    if (!preflow_.run(r, excess_, s_, t_, allowance, opened_, false, out.work)) return failed();
    penalty_ = 1;
    opened_.clear();
    out.work.emplace_back("repair_arcs", repaired);
    out.value = excess_[t_];

    // The excess left goes back to the source along the flow, so that the next solve starts
    // from a flow with few nodes to discharge and the flows are ready, within a pass over the
    // network; when the flows are wanted and some is left, a cold solve gives them.
    const std::uint64_t budget = std::uint64_t{n} + r.arcs();
    std::uint64_t looked_at = 0;
    std::vector<std::uint32_t> holding = send_back_excess(looked_at, budget);
    if (flows && !holding.empty()) return failed();
    out.work.emplace_back("return_arcs", looked_at);

    // The cuts, as Flow::solve finds them: forwards from the source and the nodes holding
    // excess, backwards from the sink. The latter is a global relabelling, whose exact labels
    // the next solve starts from.
    holding.push_back(s_);
    search(out.source_side, holding);
    preflow_.relabel(r, excess_, s_, t_);
    out.sink_side.resize(n);
    for (std::uint32_t v = 0; v < n; ++v) out.sink_side[v] = preflow_.reaches_sink(v) ? 1 : 0;
    out.sink_side[t_] = 1;
    return finish(std::move(out), arcs, flows);
  }

 private:
  // The sides found (in the compiled network's numbering) kept as the cut the next solve is
  // bounded by, and given in the network's; the flows when wanted.
  solution finish(solution out, std::span<const input_arc> arcs, bool flows) {
    side_ = out.source_side;
    count_sides(out);
    cut_ = out.value;
    bounded_ = true;
    sides_in_network_order(out, c_.number);
    if (flows) flows_from(out, arcs, c_.network);
    return out;
  }

  [[nodiscard]] std::uint32_t id(std::uint32_t v) const noexcept {
    return c_.number.size() == 0 ? v : c_.number[v];
  }

  [[nodiscard]] bool terminal(std::uint32_t v) const noexcept { return v == s_ || v == t_; }

  // The flow along residual arc a, negative when it runs the other way.
  [[nodiscard]] std::int64_t carried(std::uint32_t a) const noexcept {
    return std::int64_t{base_[a]} - c_.network.cap[a];
  }

  // Each node's excess back to the source along the flow while the arcs looked at in all
  // (counted in looked_at) stay within budget; returns the nodes still holding excess.
  std::vector<std::uint32_t> send_back_excess(std::uint64_t& looked_at, std::uint64_t budget) {
    std::vector<std::uint32_t> holding;
    for (std::uint32_t v = 0; v < c_.network.nodes; ++v) {
      if (terminal(v) || excess_[v] <= 0) continue;
      if (looked_at <= budget) (void)cancel(v, false, looked_at, budget);
      if (excess_[v] > 0) holding.push_back(v);
    }
    return holding;
  }

  // After a warm start ran out of its budget: a cold solve, and the next few too (see solve).
  // The counters of the warm start given up, when given, follow the cold solve's, named with
  // "warm_" before.
  solution give_up(std::span<const input_arc> arcs, std::uint32_t source, std::uint32_t sink,
                   bool flows, const counters& attempt = {}) {
    skip_ = penalty_;
    penalty_ = std::min<std::uint32_t>(2 * penalty_, 16);
    solution out = cold(arcs, source, sink, flows, false);
    for (const auto& [name, count] : attempt) out.work.emplace_back("warm_" + name, count);
    return out;
  }

  // The warm start by pseudoflow, which takes the excesses and deficits the changes left as
  // they are: no repair first. Its labels are those the last such solve left (after a cold solve,
  // the exact distances to the sink or a deficit, a deficit at distance 1), lowered where the
  // changes need it. What stops at the end is excess that reaches neither and deficits that no
  // excess reaches: the source side of the cut is what the source or a node with excess reaches,
  // the sink side what reaches the sink or a deficit, and the value what the sink receives less
  // the deficits (each of those goes back to the sink along the flow that leaves it, and each
  // excess back to the source along the flow that brought it, within its side, which leaves the
  // sides as they are). Cut only, both are kept for the next solve; with flows they are sent
  // back, and the solve goes cold if that looks at more than a pass over the network.
  solution pseudo(std::span<const input_arc> arcs, std::uint32_t source, std::uint32_t sink,
                  bool flows) {
    residual<C>& r = c_.network;
    const std::uint32_t n = r.nodes;
    short_.clear();
    over_.clear();
    preflow_.forget();
    solution out;
    out.method = algorithm::pseudoflow;
    // From the smaller side of the last cut (see pseudoflow_from), with labels of that
    // orientation.
    const auto attempt = [&](bool reversed, std::uint64_t relabels) {
      if (reversed != reversed_labels_) labelled_ = false;
      if (!labelled_) reversed ? label_from_sink<true>() : label_from_sink<false>();
      const amount now = received(nullptr);
      const amount allowance = bounded_ ? std::max<amount>(0, cut_ - now) : unbounded;
      const bool done = pseudoflow_from(r, s_, t_, excess_, {label_.begin(), n}, opened_, allowance,
                                        relabels, reversed, memory_, moved_, out.work);
      if (reversed) out.work.emplace_back("reversed", 1);
      return done;
    };
    // A relabel per node: after 0.1 % of the arcs changed, random networks take up to half of
    // that (and a cold solve four to five times as many). Wide level graphs take more: that
    // much until a warm start gives up (on RMF networks, where they do, a wasted share of a
    // cold solve each time would cost more than the few that succeed win). After an uneven cut
    // up to half of the last cold solve's relabels, since the other orientation may follow;
    // after an even one, where none does, three quarters (wide Washington networks' starts
    // take 0.45-0.55 of a cold solve's there).
    const std::uint64_t least = n;
    const bool reversed = source_count_ > sink_count_;
    const bool uneven = std::uint64_t{std::max(source_count_, sink_count_)} >
                        4 * std::uint64_t{std::min(source_count_, sink_count_)};
    const std::uint64_t share = uneven ? cold_relabels_ / 2 : cold_relabels_ / 4 * 3;
    if (!attempt(reversed, std::max(least, failed_ ? 0 : share))) {
      // Where two cuts of nearly the least capacity lie on either side of most nodes (random
      // networks), the changes may move the minimum from one to the other, and the start from
      // the side that was small gives up: the other orientation goes on from where it stopped,
      // with labels of its own. Where the last cut was even (RMF networks), it gives up too.
      counters first = std::move(out.work);
      out.work.clear();
      if (!uneven || !attempt(!reversed, least)) {
        failed_ = true;
        for (auto& [name, count] : out.work) first.emplace_back("other_" + name, count);
        return give_up(arcs, source, sink, flows, first);
      }
      out.work.emplace_back("turned", 1);
    }
    penalty_ = 1;
    opened_.clear();
    const std::uint64_t budget = std::uint64_t{n} + r.arcs();
    std::uint64_t looked_at = 0;
    if (flows) {
      for (std::uint32_t v = 0; v < n; ++v) {
        if (terminal(v) || excess_[v] >= 0) continue;
        if (looked_at > budget || !cancel(v, true, looked_at, budget)) {
          return give_up(arcs, source, sink, flows);
        }
      }
    }
    std::vector<std::uint32_t> holding = send_back_excess(looked_at, budget);
    if (flows && !holding.empty()) return give_up(arcs, source, sink, flows);
    out.work.emplace_back("return_arcs", looked_at);
    // The source side is what the source or a node with excess reaches, the sink side what
    // reaches the sink or a deficit. The labels pseudoflow left are valid for the next solve (the
    // arcs sent back along since are among those opened): exact distances instead would be
    // raised here by most of what the next solve's changes lower again.
    holding.push_back(s_);
    std::vector<std::uint32_t> deficits{t_};
    out.value = received(&deficits);
    for (const std::uint32_t a : opened_) {
      moved_.push_back(r.head[a]);
      moved_.push_back(r.head[r.pair[a]]);
    }
    const std::span<const std::uint32_t> changed = distinct_moved();
    std::uint64_t mended = 0;
    mended += update_side<true>(sides_[0], changed, holding) ? 1U : 0U;
    mended += update_side<false>(sides_[1], changed, deficits) ? 1U : 0U;
    moved_.clear();
    out.work.emplace_back("sides_mended", mended);
    out.source_side = sides_[0].reach;
    out.sink_side = sides_[1].reach;
    return finish(std::move(out), arcs, flows);
  }

  // The moved nodes once each, the terminals left out.
  std::span<const std::uint32_t> distinct_moved() {
    std::size_t k = 0;
    for (const std::uint32_t v : moved_) {
      if (terminal(v) || mark_[v] != 0) continue;
      mark_[v] = 1;
      moved_[k++] = v;
    }
    moved_.resize(k);
    for (const std::uint32_t v : moved_) mark_[v] = 0;
    return moved_;
  }

  // One side of the last cut, kept with the arcs that it was found by: the source side (forwards:
  // what the source and the nodes with excess reach) or the sink side (what reaches the sink and
  // the deficits).
  struct kept_side {
    std::vector<std::uint8_t> reach;  // per node, 1 in the side
    // Per node in the side but the roots: its residual arc to the node it was reached from
    // (forwards, whose pair has capacity) or that it reaches (backwards, with capacity).
    array<std::uint32_t> via;
    std::uint32_t size = 0;  // nodes in the side
    bool valid = false;      // the side of the last solve, its arcs as they were then
  };

  // The side now, from the roots given (the terminal and every node with excess, or with a
  // deficit). Where only the nodes in `changed` had their excess or residual arcs changed since
  // the side was found, the side is mended around them instead of searched again, as
  // Boykov and Kolmogorov mend their search trees: a node whose arc to the side has no capacity
  // left, or that is a root no more, is an orphan; it takes another node of the side whose arcs
  // lead to a root (checked up the arcs kept) as its new one, or else leaves the side, and the
  // nodes found through it become orphans in turn. Then the changed nodes outside join where an
  // arc with capacity leads to (or from) the side, and the side grows breadth first from every
  // node that joined, every changed one in it and every one with such an arc to a node that
  // left. That finds what a search does: an arc into the side that nobody looked at neither
  // changed nor led to a node that left. Returns whether the side was mended.
  template <bool Forwards>
  bool update_side(kept_side& side, std::span<const std::uint32_t> changed,
                   std::span<const std::uint32_t> roots) {
    const residual<C>& r = c_.network;
    // Whether the residual arc a, from x to head(a), joins head(a) to x's side.
    const auto link = [&](std::uint32_t a) { return (Forwards ? r.cap[a] : r.cap[r.pair[a]]) > 0; };
    const auto root = [&](std::uint32_t v) {
      return Forwards ? v == s_ || (v != t_ && excess_[v] > 0)
                      : v == t_ || (v != s_ && excess_[v] < 0);
    };
    std::vector<std::uint32_t>& queue = side_queue_;  // the orphans
    std::vector<std::uint32_t>& seeds = side_seeds_;  // where the side grows from
    queue.clear();
    seeds.clear();
    // Mending looks at the nodes at random, a search in order of the queue with its loads
    // ahead: past a sixteenth of the side changed, or a quarter of it orphaned, the search is
    // cheaper (on matchings at 1 % of the arcs changed: 0.16 of the sink side changed, 0.17
    // orphaned, mended in 1.3-1.5 times the search's time).
    const std::size_t limit = std::max<std::size_t>(16, side.size / 4);
    if (side.valid && changed.size() <= std::max<std::size_t>(16, side.size / 16)) {
      round_ += 2;
      if (round_ < 2) {
        stamp_.fill(0);
        round_ = 2;
      }
      const std::uint32_t good = round_;
      const std::uint32_t bad = round_ + 1;
      // Whether x's arcs kept lead up to a root, all of them still in the side. The nodes on the
      // way are stamped with the answer, which holds for the round: a way found good stays so,
      // and one found bad at worst sends a node out that the growth takes back.
      const auto rooted = [&](std::uint32_t x) {
        std::uint32_t y = x;
        std::uint32_t answer = good;
        for (;;) {
          if (stamp_[y] == good || stamp_[y] == bad) {
            answer = stamp_[y];
            break;
          }
          if (side.reach[y] == 0) {
            answer = bad;
            break;
          }
          if (side.via[y] == no_arc) break;
          y = r.head[side.via[y]];
        }
        for (std::uint32_t z = x; z != y; z = r.head[side.via[z]]) stamp_[z] = answer;
        if (side.reach[y] != 0) stamp_[y] = answer;
        return answer == good;
      };
      for (const std::uint32_t v : changed) {
        if (root(v)) {
          if (side.reach[v] == 0) ++side.size;
          side.reach[v] = 1;
          side.via[v] = no_arc;
          seeds.push_back(v);
        } else if (side.reach[v] != 0 && (side.via[v] == no_arc || !link(r.pair[side.via[v]]))) {
          side.reach[v] = 0;
          --side.size;
          queue.push_back(v);
        }
      }
      for (std::size_t i = 0; i < queue.size() && i <= limit; ++i) {
        const std::uint32_t o = queue[i];
        const std::uint32_t end = r.first[o + 1];
        std::uint32_t b = r.first[o];
        for (; b < end; ++b) {
          if (side.reach[r.head[b]] != 0 && link(r.pair[b]) && rooted(r.head[b])) break;
        }
        if (b < end) {
          side.reach[o] = 1;
          side.via[o] = b;
          stamp_[o] = good;
          ++side.size;
          seeds.push_back(o);
          continue;
        }
        for (std::uint32_t a = r.first[o]; a < end; ++a) {
          const std::uint32_t u = r.head[a];
          if (side.reach[u] == 0) continue;
          if (side.via[u] == r.pair[a]) {
            side.reach[u] = 0;
            --side.size;
            queue.push_back(u);
          } else if (link(r.pair[a])) {
            seeds.push_back(u);
          }
        }
      }
      if (queue.size() <= limit) {
        for (const std::uint32_t v : changed) {
          if (side.reach[v] != 0) {
            seeds.push_back(v);
            continue;
          }
          for (std::uint32_t b = r.first[v]; b < r.first[v + 1]; ++b) {
            if (side.reach[r.head[b]] != 0 && link(r.pair[b])) {
              side.reach[v] = 1;
              side.via[v] = b;
              ++side.size;
              seeds.push_back(v);
              break;
            }
          }
        }
        std::size_t k = 0;
        for (const std::uint32_t v : seeds) {
          if (side.reach[v] != 0) seeds[k++] = v;
        }
        seeds.resize(k);
        grow<Forwards>(side, seeds);
        return true;
      }
    }
    // Searched again; with the arcs found by only when the next solve will likely mend it (this
    // one's changes were few enough), since keeping them slows the search.
    if (changed.size() > std::max<std::size_t>(16, side.size / 16)) {
      ps_.stack.resize(r.nodes);
      search_side<Forwards>(r, roots, ps_.stack, side.reach);
      ps_.stack.clear();
      side.size = static_cast<std::uint32_t>(
          std::count(side.reach.begin(), side.reach.end(), std::uint8_t{1}));
      side.valid = false;
      return false;
    }
    seeds.clear();
    std::fill(side.reach.begin(), side.reach.end(), std::uint8_t{0});
    for (const std::uint32_t v : roots) {
      if (side.reach[v] != 0) continue;
      side.reach[v] = 1;
      side.via[v] = no_arc;
      seeds.push_back(v);
    }
    side.size = static_cast<std::uint32_t>(seeds.size());
    grow<Forwards>(side, seeds);
    side.valid = true;
    return false;
  }

  // Breadth first from the nodes in the queue (in the side) along the arcs that join others to
  // it, loading ahead as search_side does.
  template <bool Forwards>
  void grow(kept_side& side, std::vector<std::uint32_t>& queue) {
    const residual<C>& r = c_.network;
    for (std::size_t i = 0; i < queue.size(); ++i) {
      load_ahead<Forwards>(r, queue.data(), i, queue.size());
      const std::uint32_t x = queue[i];
      for (std::uint32_t a = r.first[x]; a < r.first[x + 1]; ++a) {
        const std::uint32_t u = r.head[a];
        if (side.reach[u] != 0 || (Forwards ? r.cap[a] : r.cap[r.pair[a]]) == 0) continue;
        side.reach[u] = 1;
        side.via[u] = r.pair[a];
        ++side.size;
        queue.push_back(u);
      }
    }
  }

  // The kept sides no longer fit the network: the next solve searches them again.
  void forget_sides() {
    sides_[0].valid = false;
    sides_[1].valid = false;
    moved_.clear();
  }

  // What the sink receives less the deficits; with `deficits`, the nodes with one added to it.
  amount received(std::vector<std::uint32_t>* deficits) const {
    amount value = excess_[t_];
    for (std::uint32_t v = 0; v < c_.network.nodes; ++v) {
      if (terminal(v) || excess_[v] >= 0) continue;
      value += excess_[v];
      if (deficits != nullptr) deficits->push_back(v);
    }
    return value;
  }

  // Exact distances in the residual network to the sink (0) or a deficit (1), n for the nodes
  // that reach neither; reversed, those of the reversed network (see pseudoflow_from): from the
  // source (0) or a node with excess (1).
  template <bool Reversed>
  void label_from_sink() {
    const residual<C>& r = c_.network;
    const std::uint32_t n = r.nodes;
    const std::uint32_t target = Reversed ? s_ : t_;
    const std::uint32_t other = Reversed ? t_ : s_;
    label_.fill(n);
    label_[target] = 0;
    ps_.stack.clear();
    const auto reach = [&](std::uint32_t v) {
      const std::uint32_t d = label_[v] + 1;
      for (std::uint32_t a = r.first[v]; a < r.first[v + 1]; ++a) {
        const std::uint32_t w = r.head[a];
        const C into = Reversed ? r.cap[a] : r.cap[r.pair[a]];  // w -> v
        if (label_[w] != n || w == other || into == 0) continue;
        label_[w] = d;
        ps_.stack.push_back(w);
      }
    };
    reach(target);
    for (std::uint32_t v = 0; v < n; ++v) {
      if (!terminal(v) && (Reversed ? excess_[v] > 0 : excess_[v] < 0) && label_[v] == n) {
        label_[v] = 1;
        ps_.stack.push_back(v);
      }
    }
    // reach() grows the stack as the loop goes: no range loop.
    for (std::size_t i = 0; i < ps_.stack.size(); ++i) reach(ps_.stack[i]);  // NOLINT
    labelled_ = true;
    reversed_labels_ = Reversed;
  }

  // Makes the kept flow a flow again where it can, and a preflow at least: every deficit is
  // filled from nearby (see fill), what is left cancelled forwards along the arcs that carry
  // flow (see cancel); then every excess the changes left likewise, forwards to a deficit or
  // the sink, else backwards to the source. Returns false, the preflow not repaired, when that
  // looks at more arcs than half a pass over the network; looked_at gets the arcs looked at.
  bool repair(std::uint64_t& looked_at) {
    residual<C>& r = c_.network;
    const std::uint64_t budget =
        std::max<std::uint64_t>(4096, (r.nodes + std::uint64_t{r.arcs()}) / 2);
    for (const std::uint32_t v : short_) {
      if (terminal(v) || excess_[v] >= 0) continue;
      fill(v, true, looked_at);
      if (!cancel(v, true, looked_at, budget)) return false;
    }
    short_.clear();
    // The excess the changes left: around the cut arcs, else back to the source, so that no
    // excess has to climb back relabel by relabel.
    for (const std::uint32_t u : over_) {
      if (terminal(u) || excess_[u] <= 0) continue;
      fill(u, false, looked_at);
      if (!cancel(u, false, looked_at, budget)) return false;
    }
    over_.clear();
    return true;
  }

  // Moves imbalance between v and nearby nodes along residual paths, breadth first, while v
  // has some and such a path is found within `nearby` arcs: into a deficit at v from a node with
  // excess or the source (backwards from v), or from an excess at v to a node with a deficit or
  // the sink (forwards). The flow an arc can no longer carry goes around it without changing
  // the value where the network allows, and the source floods nothing. Arcs looked at count into
  // looked_at.
  // Arcs a search for a way around a cut arc may look at: most such ways are short, and more
  // (a pass over the network shared by the cut arcs) made vision grids slower and RMF networks
  // no faster.
  static constexpr std::uint64_t nearby = 256;

  void fill(std::uint32_t v, bool deficit, std::uint64_t& looked_at) {
    residual<C>& r = c_.network;
    const std::uint32_t end = deficit ? s_ : t_;  // the terminal that may take the place of a node
    const std::uint32_t avoid = deficit ? t_ : s_;
    while (deficit ? excess_[v] < 0 : excess_[v] > 0) {
      ps_.restart();
      ps_.stack.clear();
      ps_.stack.push_back(v);
      ps_.seen[v] = ps_.stamp;
      std::uint32_t w = no_arc;
      std::uint64_t looked = 0;
      for (std::size_t i = 0; i < ps_.stack.size() && w == no_arc && looked < nearby; ++i) {
        const std::uint32_t x = ps_.stack[i];
        for (std::uint32_t a = r.first[x]; a < r.first[x + 1]; ++a) {
          ++looked;
          const std::uint32_t y = r.head[a];
          const std::uint32_t c = deficit ? r.pair[a] : a;  // y -> x, or x -> y
          if (ps_.seen[y] == ps_.stamp || r.cap[c] == 0 || y == avoid) continue;
          ps_.seen[y] = ps_.stamp;
          ps_.via[y] = c;
          if (y == end || (deficit ? excess_[y] > 0 : excess_[y] < 0)) {
            w = y;
            break;
          }
          ps_.stack.push_back(y);
        }
      }
      looked_at += looked;
      if (w == no_arc) return;
      // The path from w back to v, through ps_.via.
      const auto step = [&](std::uint32_t x) {
        return r.head[deficit ? ps_.via[x] : r.pair[ps_.via[x]]];
      };
      amount least = deficit ? -excess_[v] : excess_[v];
      if (w != end) least = std::min(least, deficit ? excess_[w] : -excess_[w]);
      for (std::uint32_t x = w; x != v; x = step(x))
        least = std::min<amount>(least, r.cap[ps_.via[x]]);
      const auto delta = static_cast<C>(least);
      for (std::uint32_t x = w; x != v; x = step(x)) {
        const std::uint32_t c = ps_.via[x];
        r.cap[c] -= delta;
        r.cap[r.pair[c]] += delta;
        opened_.push_back(r.pair[c]);
      }
      excess_[w] += deficit ? -delta : delta;
      excess_[v] += deficit ? delta : -delta;
    }
  }

  // Cancels v's deficit forwards along the arcs that carry flow, or its excess backwards along
  // them, to a terminal or a node with the opposite imbalance: the flow that leaves a node with
  // a deficit ends at one of these, and the flow that brought an excess comes from one (flow
  // decomposition). Depth first, as a blocking flow is found: after each path the search goes
  // back only to the first arc it emptied, and a node whose arcs lead nowhere is not entered
  // again (a second search without that memory follows if the first finds nothing, since a
  // node may have been given up only because its way on was on the path then). Returns false
  // when more than `budget` arcs have been looked at in all, leaving what is cancelled so far.
  bool cancel(std::uint32_t v, bool forwards, std::uint64_t& looked_at, std::uint64_t budget) {
    residual<C>& r = c_.network;
    const auto along = [&](std::uint32_t a) { return carried(forwards ? a : r.pair[a]); };
    const auto room = [&](std::uint32_t y) {
      return terminal(y) ? unbounded : forwards ? excess_[y] : -excess_[y];
    };
    const auto send = [&](std::uint32_t c, amount least) {
      const auto delta = static_cast<C>(least);
      const std::uint32_t opened = forwards ? c : r.pair[c];
      r.cap[opened] += delta;
      r.cap[r.pair[opened]] -= delta;
      opened_.push_back(opened);
    };
    const auto arrive = [&](std::uint32_t y, amount least) {
      excess_[v] += forwards ? least : -least;
      excess_[y] += forwards ? -least : least;
    };
    const auto look = [&] { return ++looked_at <= budget; };
    std::uint64_t paths = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
      amount left = forwards ? -excess_[v] : excess_[v];
      if (left <= 0) return true;
      if (!ps_.paths_from(r, v, left, paths, along, room, send, arrive, look)) return false;
    }
    return (forwards ? -excess_[v] : excess_[v]) <= 0;
  }

  // Flow::solve on the network as it is; with keep, its flow is the one the next solve starts
  // from, else the next solve is a cold one too (and the flows are computed only when wanted).
  // The counter "cold" says so.
  solution cold(std::span<const input_arc> arcs, std::uint32_t source, std::uint32_t sink,
                bool flows, bool keep) {
    residual<C>& r = c_.network;
    if (!keep) {
      solution out = Flow::solve(r.nodes, arcs, source, sink, options{method_, flows});
      flowing_ = false;
      short_.clear();
      over_.clear();
      opened_.clear();
      preflow_.forget();
      labelled_ = false;
      forget_sides();
      out.work.emplace_back("cold", 1);
      return out;
    }
    solution out = Flow::solve(r.nodes, arcs, source, sink, options{method_, true});
    std::copy(base_.begin(), base_.end(), r.cap.begin());
    carry(out.flow);
    excess_.fill(0);
    excess_[t_] = out.value;
    excess_[s_] = -out.value;
    short_.clear();
    over_.clear();
    opened_.clear();
    preflow_.forget();
    labelled_ = false;
    forget_sides();
    flowing_ = true;
    side_.assign(r.nodes, 0);
    for (std::uint32_t v = 0; v < r.nodes; ++v) side_[id(v)] = out.source_side[v];
    count_sides(out);
    cut_ = out.value;
    bounded_ = true;
    if (!flows) out.flow = {};
    for (const auto& [name, count] : out.work) {
      if (name == "relabels") cold_relabels_ = count;
    }
    out.work.emplace_back("cold", 1);
    return out;
  }

  // The sizes of the last solve's sides, which only a warm pseudoflow start reads.
  void count_sides(const solution& out) {
    if (!pseudo_) return;
    source_count_ = static_cast<std::uint32_t>(
        std::count(out.source_side.begin(), out.source_side.end(), std::uint8_t{1}));
    sink_count_ = static_cast<std::uint32_t>(
        std::count(out.sink_side.begin(), out.sink_side.end(), std::uint8_t{1}));
  }

  // Puts the flow of every input arc into the residual network's capacities.
  void carry(std::span<const std::int64_t> flow) {
    residual<C>& r = c_.network;
    for (std::size_t k = 0; k < flow.size(); ++k) {
      const std::uint32_t a = r.where[k];
      if (a == no_arc || flow[k] == 0) continue;
      r.cap[a] = static_cast<C>(r.cap[a] - flow[k]);
      r.cap[r.pair[a]] = static_cast<C>(r.cap[r.pair[a]] + flow[k]);
    }
  }

  // What the nodes in `from` reach in the residual network, forwards (the source side, as
  // Flow::solve finds it) or backwards (the sink side); the repair's stack serves as the queue.
  template <bool forwards = true>
  void search(std::vector<std::uint8_t>& side, std::span<const std::uint32_t> from) {
    ps_.stack.resize(c_.network.nodes);
    search_side<forwards>(c_.network, from, ps_.stack, side);
    ps_.stack.clear();
  }

  algorithm method_;  // of the cold solves
  compiled<C> c_;
  array<C> base_;
  array<amount> excess_;
  std::uint32_t s_ = 0;
  std::uint32_t t_ = 0;
  std::vector<std::uint32_t> short_;   // nodes that may have a deficit
  std::vector<std::uint32_t> over_;    // nodes that may have an excess
  bool flowing_ = false;               // whether the kept preflow is not the zero flow
  std::uint32_t skip_ = 0;             // solves to go cold at once, after failed warm starts
  std::uint32_t penalty_ = 1;          // the next failure's skip_
  std::vector<std::uint32_t> opened_;  // residual arcs given more capacity since the last solve
  // The source side of the last solve and the capacity of its cut now, while the terminals
  // stay where they were then.
  std::vector<std::uint8_t> side_;
  amount cut_ = 0;
  bool bounded_ = false;
  // The repair's depth-first search.
  path_search ps_;
  warm_preflow<C> preflow_;
  // Warm starts by pseudoflow instead of push-relabel, with their labels (see pseudo).
  const bool pseudo_;
  array<std::uint32_t> label_;
  bool labelled_ = false;
  bool reversed_labels_ = false;  // label_ is of the reversed network
  // The sizes of the last solve's source and sink sides.
  std::uint32_t source_count_ = 0;
  std::uint32_t sink_count_ = 0;
  std::uint64_t cold_relabels_ = 0;  // of the last cold solve kept
  bool failed_ = false;              // a warm pseudoflow start gave up
  pseudoflow_memory memory_;
  // The sides of the last warm pseudoflow solve (source, sink), mended by the next one around
  // the nodes whose excess or residual arcs changed since (`moved_`, with repeats).
  std::array<kept_side, 2> sides_;
  std::vector<std::uint32_t> moved_;
  std::vector<std::uint8_t> mark_;  // all 0 between uses
  std::vector<std::uint32_t> side_queue_;
  std::vector<std::uint32_t> side_seeds_;
  array<std::uint32_t> stamp_;  // per node: its way up to a root checked in this round
  std::uint32_t round_ = 0;
};

// Boykov-Kolmogorov from the last solve's search trees and flow (Kohli and Torr's dynamic graph
// cuts; see search_trees.hpp). A capacity change moves residual capacities and, where the flow
// exceeds the new capacity, the terminal residuals of the arc's ends; the trees lose the arcs
// that no longer have residual capacity (their children become orphans), the nodes whose
// terminal residual changed sign become roots of their new tree, and the main loop goes on.
// The flow kept is then one of the reparametrized network, which may hold more at a node than
// the real arcs from the source or into the sink allow: when the flows are wanted, that surplus
// goes back along the flow to a node with room on its terminal arc (give_back), within the side of
// the minimum cut it is on, so that the value and the cuts stay. Moving a terminal, or more
// changes than max(64, arcs / 8) since the last solve, builds the trees again from no flow.
template <class C>
class warm_trees final : public warm_base {
  using T = std::conditional_t<std::is_same_v<C, std::int32_t>, std::int64_t, amount>;

 public:
  warm_trees(compiled<C>&& c, std::uint32_t source, std::uint32_t sink, bool automatic)
      : c_(std::move(c)),
        base_(c_.network.arcs()),
        ps_(c_.network.nodes),
        s_(source),
        t_(sink),
        automatic_(automatic) {
    std::copy(c_.network.cap.begin(), c_.network.cap.end(), base_.begin());
    trees_.emplace(c_.network, s_, t_, nullptr);
  }

  void set_capacity(std::size_t arc, std::int64_t capacity) override {
    if (instead_) return instead_->set_capacity(arc, capacity);
    residual<C>& r = c_.network;
    const std::uint32_t a = r.where[arc];
    if (a == no_arc) return;  // a loop carries nothing
    const std::uint32_t b = r.pair[a];
    const std::uint32_t u = r.head[b];
    const std::uint32_t v = r.head[a];
    const auto now = static_cast<C>(capacity);
    const std::int64_t delta = capacity - base_[a];
    const bool terminal_arc = u == s_ || u == t_ || v == s_ || v == t_;
    if (stale_ || ++changes_ > std::max<std::size_t>(64, r.arcs() / 8)) {
      // The next solve starts from no flow.
      stale_ = true;
      base_[a] = now;
      return;
    }
    if (terminal_arc) {
      // The terminals' arcs carry no flow here: what reaches them is in the terminal residuals.
      // Arcs into the source or out of the sink carry nothing in any maximum flow.
      base_[a] = now;
      r.cap[a] = now;
      if (u == s_ && v == t_) {
        trees_->add_source_capacity(delta);
      } else if (u == s_) {
        trees_->add_source_capacity(delta);
        trees_->add_terminal(v, static_cast<T>(delta));
        touch(v);
      } else if (v == t_ && u != s_ && u != t_) {
        trees_->add_terminal(u, static_cast<T>(-delta));
        touch(u);
      }
      return;
    }
    const std::int64_t carried = std::int64_t{base_[a]} - r.cap[a];
    const C before = r.cap[a];
    if (carried <= capacity) {
      r.cap[a] = static_cast<C>(capacity - carried);
      trees_->residual_changed(a, before);
    } else {
      // The flow is cut to the new capacity: the tail keeps what no longer leaves, the head
      // misses it, both through their terminal residuals.
      const std::int64_t over = carried - capacity;
      const C before_b = r.cap[b];
      r.cap[a] = 0;
      r.cap[b] = static_cast<C>(base_[b] + now);
      trees_->residual_changed(a, before);
      trees_->residual_changed(b, before_b);
      trees_->add_terminal(u, static_cast<T>(over));
      trees_->add_terminal(v, static_cast<T>(-over));
      touch(u);
      touch(v);
    }
    base_[a] = now;
  }

  void set_terminals(std::uint32_t source, std::uint32_t sink) override {
    if (instead_) return instead_->set_terminals(source, sink);
    s_ = source;
    t_ = sink;
    stale_ = true;
  }

  // Called on trees of no flow. The flow's arcs between other nodes move their residual
  // capacities, and each end's terminal residual by what the arc takes from or brings to it, as
  // a flow cut by a change does; the terminals' arcs carry nothing here (their flow is what the
  // terminal residuals leave unused). A flow into the source or out of the sink has no place in
  // the trees: such a flow is not taken, and the first solve starts from none.
  void start_from(std::span<const std::int64_t> flow, amount /*value*/) override {
    residual<C>& r = c_.network;
    for (std::size_t k = 0; k < flow.size(); ++k) {
      const std::uint32_t a = r.where[k];
      if (a == no_arc || flow[k] == 0) continue;
      const std::uint32_t u = r.head[r.pair[a]];
      const std::uint32_t v = r.head[a];
      if (v == s_ || u == t_) return;
    }
    for (std::size_t k = 0; k < flow.size(); ++k) {
      const std::uint32_t a = r.where[k];
      if (a == no_arc || flow[k] == 0) continue;
      const std::uint32_t b = r.pair[a];
      const std::uint32_t u = r.head[b];
      const std::uint32_t v = r.head[a];
      if (u == s_ || v == t_) continue;
      const C before_a = r.cap[a];
      const C before_b = r.cap[b];
      r.cap[a] = static_cast<C>(r.cap[a] - flow[k]);
      r.cap[b] = static_cast<C>(r.cap[b] + flow[k]);
      trees_->residual_changed(a, before_a);
      trees_->residual_changed(b, before_b);
      trees_->add_terminal(u, static_cast<T>(-flow[k]));
      trees_->add_terminal(v, static_cast<T>(flow[k]));
    }
    fresh_ = false;
  }

  solution solve(std::span<const input_arc> arcs, std::uint32_t source, std::uint32_t sink,
                 bool flows) override {
    if (instead_) return instead_->solve(arcs, source, sink, flows);
    residual<C>& r = c_.network;
    const std::uint32_t n = r.nodes;
    const bool cold = stale_ || fresh_;
    const std::size_t changes = changes_;
    if (stale_) {
      std::copy(base_.begin(), base_.end(), r.cap.begin());
      trees_.reset();
      trees_.emplace(r, s_, t_, nullptr);
      touched_.clear();
      all_touched_ = false;
    } else {
      // The counters of a fresh build include its folding of the terminals' arcs.
      if (!fresh_) trees_->reset_counters();
      trees_->settle();
    }
    stale_ = false;
    fresh_ = false;
    changes_ = 0;
    // Chosen by shape, the method may do badly: past the cold automatic solve's budget, this
    // solver goes on as push-relabel.
    bk_budget budget;
    if (automatic_ && cold) budget = automatic_bk_budget(n, r.arcs());
    if (!trees_->run(budget)) {
      trees_.reset();
      instead_ = std::make_unique<warm<C>>(n, arcs, source, sink, algorithm::push_relabel);
      return instead_->solve(arcs, source, sink, flows);
    }
    solution out;
    out.method = algorithm::boykov_kolmogorov;
    out.work = trees_->work();
    out.work.emplace_back(cold ? "cold" : "changes", cold ? 1 : changes);
    out.value = trees_->value();
    // With no augmenting path left, S holds exactly the nodes the source reaches and T those
    // that reach the sink: the sides of Flow::solve, which are the same for every maximum flow.
    out.source_side.assign(n, 0);
    out.sink_side.assign(n, 0);
    for (std::uint32_t v = 0; v < n; ++v) {
      out.source_side[v] = trees_->in_source_tree(v) ? 1 : 0;
      out.sink_side[v] = trees_->in_sink_tree(v) ? 1 : 0;
    }
    out.source_side[s_] = 1;
    out.sink_side[t_] = 1;
    if (!flows) return out;
    std::uint64_t paths = 0;
    if (all_touched_) {
      for (std::uint32_t v = 0; v < n; ++v) {
        if (v != s_ && v != t_) paths += give_back(v);
      }
    } else {
      for (const std::uint32_t v : touched_) paths += give_back(v);
    }
    touched_.clear();
    all_touched_ = false;
    if (stuck_) {
      // No way back was found for some surplus, which a flow decomposition rules out: the
      // flows come from a cold solve then.
      stuck_ = false;
      stale_ = true;
      return solve(arcs, source, sink, flows);
    }
    out.work.emplace_back("returned_paths", paths);
    out.flow = real_flows(arcs);
    return out;
  }

 private:
  // v's terminal residual moved: it may hold more than its arcs to the terminals allow. Past one
  // entry per node (cut-only solves do not empty the list), every node is looked at instead.
  void touch(std::uint32_t v) {
    if (all_touched_) return;
    if (touched_.size() >= c_.network.nodes) {
      all_touched_ = true;
      touched_ = std::vector<std::uint32_t>();
      return;
    }
    touched_.push_back(v);
  }

  // The capacity of v's arcs from the source, or into the sink.
  [[nodiscard]] amount terminal_capacity(std::uint32_t v, bool from_source) const {
    const residual<C>& r = c_.network;
    amount sum = 0;
    for (std::uint32_t b = r.first[v]; b < r.first[v + 1]; ++b) {
      if (from_source && r.head[b] == s_) sum += base_[r.pair[b]];
      if (!from_source && r.head[b] == t_) sum += base_[b];
    }
    return sum;
  }

  // What v holds beyond its real terminal arcs: more inflow than its arcs into the sink take
  // (positive: its terminal residual exceeds its source capacity), or more outflow than its
  // arcs from the source bring (negative).
  [[nodiscard]] amount surplus(std::uint32_t v) const {
    const amount tr = trees_->terminal_residual(v);
    if (tr > 0) return std::max<amount>(0, tr - terminal_capacity(v, true));
    if (tr < 0) return std::min<amount>(0, tr + terminal_capacity(v, false));
    return 0;
  }

  // The flow along residual arc a, negative when it runs the other way.
  [[nodiscard]] std::int64_t carried(std::uint32_t a) const noexcept {
    return std::int64_t{base_[a]} - c_.network.cap[a];
  }

  // Sends v's surplus back along the flow: an excess backwards along the arcs that bring it, a
  // shortage forwards along the arcs that take it, to nodes with room on their terminal arcs
  // (by flow decomposition, the flow into a node with excess comes from nodes with room). Such
  // a path stays on v's side of every minimum cut (no flow crosses one backwards), so that the
  // value and the cuts stay. Depth first, as a blocking flow is found: after each path the
  // search goes back only to the first arc it emptied, and nodes whose arcs lead nowhere are not
  // entered again within one search. Returns the paths.
  std::uint64_t give_back(std::uint32_t v) {
    residual<C>& r = c_.network;
    amount left = surplus(v);
    const bool forwards = left < 0;
    if (forwards) left = -left;
    const auto along = [&](std::uint32_t a) { return carried(forwards ? a : r.pair[a]); };
    const auto room = [&](std::uint32_t y) {
      return forwards ? trees_->terminal_residual(y) + terminal_capacity(y, false)
                      : terminal_capacity(y, true) - trees_->terminal_residual(y);
    };
    const auto send = [&](std::uint32_t c, amount least) {
      // Less flow along c (forwards) or along its reverse (backwards).
      const auto delta = static_cast<C>(least);
      const std::uint32_t up = forwards ? c : r.pair[c];
      const std::uint32_t down = r.pair[up];
      const C before_up = r.cap[up];
      const C before_down = r.cap[down];
      r.cap[up] += delta;
      r.cap[down] -= delta;
      trees_->residual_changed(up, before_up);
      trees_->residual_changed(down, before_down);
    };
    const auto arrive = [&](std::uint32_t y, amount least) {
      trees_->add_terminal(v, static_cast<T>(forwards ? least : -least));
      trees_->add_terminal(y, static_cast<T>(forwards ? -least : least));
    };
    std::uint64_t paths = 0;
    for (std::uint64_t before = ~std::uint64_t{0}; left > 0 && paths != before;) {
      before = paths;
      (void)ps_.paths_from(r, v, left, paths, along, room, send, arrive, [] { return true; });
    }
    if (left > 0) stuck_ = true;
    return paths;
  }

  // The flows of the real network: the other arcs' from the residual capacities, the
  // terminals' from what each node's terminal residual left unused on them, in their order.
  std::vector<std::int64_t> real_flows(std::span<const input_arc> arcs) {
    const residual<C>& r = c_.network;
    std::vector<std::int64_t> terminal_flow(std::size_t{r.first[s_ + 1] - r.first[s_]} +
                                            (r.first[t_ + 1] - r.first[t_]));
    const std::uint32_t at_sink = r.first[s_ + 1] - r.first[s_];
    std::vector<T> left;  // per node joined to the terminal, at ps_.via[node]
    left.reserve(std::max(r.first[s_ + 1] - r.first[s_], r.first[t_ + 1] - r.first[t_]));
    for (const bool from_source : {true, false}) {
      const std::uint32_t terminal = from_source ? s_ : t_;
      const std::uint32_t begin = r.first[terminal];
      const std::uint32_t end = r.first[terminal + 1];
      left.clear();
      for (std::uint32_t a = begin; a < end; ++a) ps_.via[r.head[a]] = no_arc;
      for (std::uint32_t a = begin; a < end; ++a) {
        const std::uint32_t v = r.head[a];
        if (v == s_ || v == t_ || ps_.via[v] != no_arc) continue;
        ps_.via[v] = static_cast<std::uint32_t>(left.size());
        const T tr = trees_->terminal_residual(v);
        left.push_back(from_source ? std::max<T>(0, tr) : std::max<T>(0, -tr));
      }
      for (std::uint32_t a = begin; a < end; ++a) {
        const std::uint32_t v = r.head[a];
        const std::uint32_t arc = from_source ? a : r.pair[a];  // from the source, or into the sink
        std::int64_t sent = base_[arc];
        if (v == t_ || v == s_) {
          if (!from_source) sent = 0;  // an arc between the terminals counts at the source
        } else {
          T& unused = left[ps_.via[v]];
          const T keep = std::min<T>(unused, sent);
          unused -= keep;
          sent -= static_cast<std::int64_t>(keep);
        }
        terminal_flow[a - begin + (from_source ? 0 : at_sink)] = sent;
      }
    }
    // Read from r alone (base_ holds each arc's capacity): the arcs given are twice the bytes.
    const std::uint32_t from_s = r.first[s_];
    const std::uint32_t s_arcs = r.first[s_ + 1] - from_s;
    const std::uint32_t from_t = r.first[t_];
    const std::uint32_t t_arcs = r.first[t_ + 1] - from_t;
    std::vector<std::int64_t> flow(arcs.size());
    for (std::size_t k = 0; k < flow.size(); ++k) {
      const std::uint32_t a = r.where[k];
      if (a == no_arc) continue;
      if (a - from_s < s_arcs) {
        flow[k] = terminal_flow[a - from_s];
      } else if (r.head[a] == t_ && a - from_t >= t_arcs) {
        flow[k] = terminal_flow[r.pair[a] - from_t + at_sink];
      } else {
        // 0 on the other terminals' arcs, which carry nothing in r.
        flow[k] = std::max<std::int64_t>(0, std::int64_t{base_[a]} - r.cap[a]);
      }
    }
    return flow;
  }

  compiled<C> c_;
  array<C> base_;  // the capacity of every residual arc in the network as it now is
  std::optional<search_trees<C, T>> trees_;
  path_search ps_;
  std::vector<std::uint32_t> touched_;  // nodes whose terminal residual the changes moved
  bool all_touched_ = false;            // too many for the list
  bool stuck_ = false;                  // give_back found no way for some surplus
  std::uint32_t s_;
  std::uint32_t t_;
  bool automatic_;
  bool fresh_ = true;   // the trees are those of no flow: the next solve is a cold one
  bool stale_ = false;  // the next solve builds the trees again
  std::size_t changes_ = 0;
  std::unique_ptr<warm<C>> instead_;  // push-relabel, once the trees did badly
};

// Residual capacities narrow enough for 32 bits: an arc and its reverse below 2^31.
constexpr std::int64_t narrow_limit = std::numeric_limits<std::int32_t>::max() / 2;

}  // namespace
}  // namespace detail

struct solver::state {
  std::uint32_t nodes;
  std::vector<input_arc> arcs;
  std::uint32_t source;
  std::uint32_t sink;
  options o;
  bool narrow;
  std::unique_ptr<detail::warm_base> warm;  // none: cold solves, or compiled at the next solve
};

namespace {
bool starts_warm(algorithm method) {
  return method == algorithm::push_relabel || method == algorithm::pseudoflow ||
         method == algorithm::automatic || method == algorithm::boykov_kolmogorov;
}

// The warm state for the solver's method: Boykov-Kolmogorov's trees for it, and for automatic
// where the network's shape picks it (vision grids); else push-relabel from its preflow.
template <class C>
std::unique_ptr<detail::warm_base> make_warm(std::uint32_t nodes, std::span<const input_arc> arcs,
                                             std::uint32_t source, std::uint32_t sink,
                                             algorithm method) {
  if (method == algorithm::push_relabel) {
    return std::make_unique<detail::warm<C>>(nodes, arcs, source, sink, method);
  }
  detail::compiled<C> c = detail::compile<C>(nodes, arcs, source, sink, method, true);
  if (c.method == algorithm::boykov_kolmogorov) {
    return std::make_unique<detail::warm_trees<C>>(std::move(c), source, sink,
                                                   method == algorithm::automatic);
  }
  return std::make_unique<detail::warm<C>>(std::move(c), nodes, source, sink, method);
}

// Raises the first way in which `flow` is not a flow of the network from source to sink (see
// solver.hpp); returns its value.
amount check_flow(std::uint32_t nodes, std::span<const input_arc> arcs, std::uint32_t source,
                  std::uint32_t sink, std::span<const std::int64_t> flow) {
  if (flow.size() != arcs.size()) {
    throw Flow_error("The flow has " + std::to_string(flow.size()) + " amounts; the network has " +
                     std::to_string(arcs.size()) + " arcs.");
  }
  std::vector<amount> received;
  std::vector<amount> sent;
  if (std::string why = detail::flow_fault(nodes, arcs, flow, source, sink, received, sent);
      !why.empty()) {
    throw Flow_error(why);
  }
  if (received[source] > sent[source]) {
    throw Flow_error("The source " + std::to_string(source) + " receives " +
                     to_string(received[source]) + " and sends " + to_string(sent[source]) +
                     ": the flow runs into the source.");
  }
  return sent[source] - received[source];
}
}  // namespace

solver::solver(std::uint32_t nodes, std::span<const input_arc> arcs, std::uint32_t source,
               std::uint32_t sink, const options& o)
    : state_(std::make_unique<state>()) {
  const std::int64_t largest = detail::validate(nodes, arcs, source, sink);
  state& st = *state_;
  st.nodes = nodes;
  st.arcs.assign(arcs.begin(), arcs.end());
  st.source = source;
  st.sink = sink;
  st.o = o;
  st.narrow = largest <= detail::narrow_limit;
  if (!starts_warm(o.method)) return;
  if (st.narrow) {
    st.warm = make_warm<std::int32_t>(nodes, arcs, source, sink, o.method);
  } else {
    st.warm = make_warm<std::int64_t>(nodes, arcs, source, sink, o.method);
  }
}

solver::solver(std::uint32_t nodes, std::span<const input_arc> arcs, std::uint32_t source,
               std::uint32_t sink, std::span<const std::int64_t> flow, const options& o)
    : solver(nodes, arcs, source, sink, o) {
  const amount value = check_flow(nodes, arcs, source, sink, flow);
  if (state_->warm) state_->warm->start_from(flow, value);
}

solver::solver(solver&&) noexcept = default;
solver& solver::operator=(solver&&) noexcept = default;
solver::~solver() = default;

void solver::set_capacity(std::size_t arc, std::int64_t capacity) {
  state& st = *state_;
  if (arc >= st.arcs.size()) {
    throw Flow_error("Arc " + std::to_string(arc) + " is not an arc of the network " +
                     (st.arcs.empty() ? std::string("(it has no arcs)")
                                      : "(arcs 0 to " + std::to_string(st.arcs.size() - 1) + ")") +
                     ".");
  }
  input_arc& a = st.arcs[arc];
  if (capacity < 0) detail::negative_capacity(a.tail, a.head, std::to_string(capacity));
  if (capacity > max_capacity) detail::large_capacity(a.tail, a.head, std::to_string(capacity));
  a.capacity = capacity;
  if (st.narrow && capacity > detail::narrow_limit) {
    st.narrow = false;
    st.warm.reset();
  }
  if (st.warm) st.warm->set_capacity(arc, capacity);
}

void solver::set_terminals(std::uint32_t source, std::uint32_t sink) {
  state& st = *state_;
  (void)detail::validate(st.nodes, {}, source, sink);
  st.source = source;
  st.sink = sink;
  if (st.warm) st.warm->set_terminals(source, sink);
}

solution solver::solve() {
  state& st = *state_;
  if (!starts_warm(st.o.method)) return Flow::solve(st.nodes, st.arcs, st.source, st.sink, st.o);
  if (!st.warm)
    st.warm = make_warm<std::int64_t>(st.nodes, st.arcs, st.source, st.sink, st.o.method);
  return st.warm->solve(st.arcs, st.source, st.sink, st.o.flows);
}

std::uint32_t solver::nodes() const noexcept {
  return state_->nodes;
}
std::span<const input_arc> solver::arcs() const noexcept {
  return state_->arcs;
}
std::uint32_t solver::source() const noexcept {
  return state_->source;
}
std::uint32_t solver::sink() const noexcept {
  return state_->sink;
}

}  // namespace Flow
