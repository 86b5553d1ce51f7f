// The solver object: the compiled network and its flow kept between solves, capacity and
// terminal changes applied to them, deficits repaired before push-relabel runs again, cold
// solves where that would not pay.
#include "flow/solver.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <utility>

#include "flow/detail/compile.hpp"
#include "flow/detail/messages.hpp"
#include "flow/detail/warm.hpp"

namespace Flow {
namespace detail {
namespace {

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
      : method_(method),
        c_(compile<C>(nodes, arcs, source, sink, algorithm::push_relabel)),
        base_(c_.network.arcs()),
        excess_(nodes, 0),
        seen_(nodes, 0),
        cursor_(nodes),
        via_(nodes),
        preflow_(nodes) {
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
  }

  void set_terminals(std::uint32_t source, std::uint32_t sink) override {
    // An old terminal that is no longer one keeps its net inflow: the sink an excess, the
    // source a deficit.
    short_.push_back(s_);
    short_.push_back(t_);
    s_ = id(source);
    t_ = id(sink);
    bounded_ = false;
  }

  void start_from(std::span<const std::int64_t> flow, amount value) override {
    residual<C>& r = c_.network;
    for (std::size_t k = 0; k < flow.size(); ++k) {
      const std::uint32_t a = r.where[k];
      if (a == no_arc || flow[k] == 0) continue;
      r.cap[a] = static_cast<C>(r.cap[a] - flow[k]);
      r.cap[r.pair[a]] = static_cast<C>(r.cap[r.pair[a]] + flow[k]);
    }
    excess_[t_] = value;
    excess_[s_] = -value;
    // As after a solve, but with no labels: the first solve relabels from scratch. The nodes
    // the source reaches in the flow's residual network, when the sink is not among them, are
    // the source side of a cut whose capacity bounds the value, as the last solve's minimum cut
    // does (it is one when the flow was a maximum one); without that bound the source floods
    // the network at first, and most of what it sends must climb back.
    flowing_ = true;
    preflow_.forget();
    const std::array<std::uint32_t, 1> from{s_};
    search(side_, from, true);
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
    // Changes to more than one arc in 256 make a warm start slower than a cold solve on every
    // family of bench/flow; on small networks, there is little to lose either way.
    if (!flowing_ || short_.size() + opened_.size() > std::max<std::size_t>(64, r.arcs() / 256)) {
      return cold(arcs, source, sink, flows);
    }
    solution out;
    out.method = algorithm::push_relabel;
    std::uint64_t repaired = 0;
    if (!repair(repaired)) return cold(arcs, source, sink, flows);
    // The last minimum cut, with the capacities changed since, bounds the value.
    const amount allowance = bounded_ ? std::max<amount>(0, cut_ - excess_[t_]) : unbounded;
    if (!preflow_.run(r, excess_, s_, t_, allowance, opened_, false, out.work)) {
      return cold(arcs, source, sink, flows);
    }
    opened_.clear();
    out.work.emplace_back("repair_arcs", repaired);
    out.value = excess_[t_];

    // The excess left goes back to the source along the flow, so that the next solve starts
    // from a flow with few nodes to discharge and the flows are ready, within a pass over the
    // network; when the flows are wanted and some is left, a cold solve gives them.
    std::vector<std::uint32_t> holding;
    const std::uint64_t budget = std::uint64_t{n} + r.arcs();
    std::uint64_t looked_at = 0;
    for (std::uint32_t v = 0; v < n; ++v) {
      if (terminal(v) || excess_[v] <= 0) continue;
      if (looked_at <= budget) (void)cancel(v, false, looked_at, budget);
      if (excess_[v] > 0) holding.push_back(v);
    }
    if (flows && !holding.empty()) return cold(arcs, source, sink, flows);
    out.work.emplace_back("return_arcs", looked_at);

    // The cuts, as Flow::solve finds them: forwards from the source and the nodes holding
    // excess, backwards from the sink. The latter is a global relabelling, whose exact labels
    // the next solve starts from.
    holding.push_back(s_);
    search(out.source_side, holding, true);
    preflow_.relabel(r, excess_, s_, t_);
    out.sink_side.resize(n);
    for (std::uint32_t v = 0; v < n; ++v) out.sink_side[v] = preflow_.reaches_sink(v) ? 1 : 0;
    out.sink_side[t_] = 1;
    side_ = out.source_side;
    cut_ = out.value;
    bounded_ = true;
    if (c_.number.size() != 0) {
      for (std::vector<std::uint8_t>* side : {&out.source_side, &out.sink_side}) {
        std::vector<std::uint8_t> in_order(n);
        for (std::uint32_t v = 0; v < n; ++v) in_order[v] = (*side)[c_.number[v]];
        *side = std::move(in_order);
      }
    }
    if (!flows) return out;
    out.flow.resize(arcs.size());
    for (std::size_t k = 0; k < arcs.size(); ++k) {
      const std::uint32_t a = r.where[k];
      out.flow[k] = a == no_arc ? 0 : std::max<std::int64_t>(0, arcs[k].capacity - r.cap[a]);
    }
    return out;
  }

 private:
  [[nodiscard]] std::uint32_t id(std::uint32_t v) const noexcept {
    return c_.number.size() == 0 ? v : c_.number[v];
  }

  [[nodiscard]] bool terminal(std::uint32_t v) const noexcept { return v == s_ || v == t_; }

  // The flow along residual arc a, negative when it runs the other way.
  [[nodiscard]] std::int64_t carried(std::uint32_t a) const noexcept {
    return std::int64_t{base_[a]} - c_.network.cap[a];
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
      if (++stamp_ == 0) {
        seen_.fill(0);
        stamp_ = 1;
      }
      stack_.clear();
      stack_.push_back(v);
      seen_[v] = stamp_;
      std::uint32_t w = no_arc;
      std::uint64_t looked = 0;
      for (std::size_t i = 0; i < stack_.size() && w == no_arc && looked < nearby; ++i) {
        const std::uint32_t x = stack_[i];
        for (std::uint32_t a = r.first[x]; a < r.first[x + 1]; ++a) {
          ++looked;
          const std::uint32_t y = r.head[a];
          const std::uint32_t c = deficit ? r.pair[a] : a;  // y -> x, or x -> y
          if (seen_[y] == stamp_ || r.cap[c] == 0 || y == avoid) continue;
          seen_[y] = stamp_;
          via_[y] = c;
          if (y == end || (deficit ? excess_[y] > 0 : excess_[y] < 0)) {
            w = y;
            break;
          }
          stack_.push_back(y);
        }
      }
      looked_at += looked;
      if (w == no_arc) return;
      // The path from w back to v, through via_.
      const auto step = [&](std::uint32_t x) {
        return r.head[deficit ? via_[x] : r.pair[via_[x]]];
      };
      amount least = deficit ? -excess_[v] : excess_[v];
      if (w != end) least = std::min(least, deficit ? excess_[w] : -excess_[w]);
      for (std::uint32_t x = w; x != v; x = step(x))
        least = std::min<amount>(least, r.cap[via_[x]]);
      const auto delta = static_cast<C>(least);
      for (std::uint32_t x = w; x != v; x = step(x)) {
        const std::uint32_t c = via_[x];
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
    const auto imbalance = [&] { return forwards ? -excess_[v] : excess_[v]; };
    const auto along = [&](std::uint32_t a) { return carried(forwards ? a : r.pair[a]); };
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (imbalance() <= 0) return true;
      if (++stamp_ == 0) {
        seen_.fill(0);
        stamp_ = 1;
      }
      // seen_: on the stack, or given up.
      stack_.clear();
      stack_.push_back(v);
      seen_[v] = stamp_;
      cursor_[v] = r.first[v];
      while (!stack_.empty()) {
        const std::uint32_t x = stack_.back();
        std::uint32_t a = cursor_[x];
        for (; a < r.first[x + 1]; ++a) {
          if (++looked_at > budget) return false;
          if (seen_[r.head[a]] != stamp_ && along(a) > 0) break;
        }
        cursor_[x] = a;
        if (a == r.first[x + 1]) {
          stack_.pop_back();
          continue;
        }
        const std::uint32_t y = r.head[a];
        via_[y] = a;
        if (!terminal(y) && (forwards ? excess_[y] <= 0 : excess_[y] >= 0)) {
          seen_[y] = stamp_;
          cursor_[y] = r.first[y];
          stack_.push_back(y);
          continue;
        }
        // The path: the stack, then y.
        amount least = imbalance();
        if (!terminal(y)) least = std::min(least, forwards ? excess_[y] : -excess_[y]);
        least = std::min<amount>(least, along(a));
        for (std::size_t i = 1; i < stack_.size(); ++i) {
          least = std::min<amount>(least, along(via_[stack_[i]]));
        }
        const auto delta = static_cast<C>(least);
        const auto move = [&](std::uint32_t c) {
          const std::uint32_t opened = forwards ? c : r.pair[c];
          r.cap[opened] += delta;
          r.cap[r.pair[opened]] -= delta;
          opened_.push_back(opened);
        };
        move(a);
        for (std::size_t i = 1; i < stack_.size(); ++i) move(via_[stack_[i]]);
        excess_[v] += forwards ? delta : -delta;
        excess_[y] += forwards ? -delta : delta;
        if (imbalance() <= 0) return true;
        std::size_t keep = stack_.size();
        for (std::size_t i = 1; i < stack_.size(); ++i) {
          if (along(via_[stack_[i]]) <= 0) {
            keep = i;
            break;
          }
        }
        for (std::size_t i = keep; i < stack_.size(); ++i) seen_[stack_[i]] = 0;
        stack_.resize(keep);
      }
    }
    return false;
  }

  // Flow::solve on the network as it is, whose flow the next solve starts from. The counter
  // "cold" says so.
  solution cold(std::span<const input_arc> arcs, std::uint32_t source, std::uint32_t sink,
                bool flows) {
    residual<C>& r = c_.network;
    solution out = Flow::solve(r.nodes, arcs, source, sink, options{method_, true});
    std::copy(base_.begin(), base_.end(), r.cap.begin());
    for (std::size_t k = 0; k < arcs.size(); ++k) {
      const std::uint32_t a = r.where[k];
      if (a == no_arc) continue;
      r.cap[a] = static_cast<C>(r.cap[a] - out.flow[k]);
      r.cap[r.pair[a]] = static_cast<C>(r.cap[r.pair[a]] + out.flow[k]);
    }
    excess_.fill(0);
    excess_[t_] = out.value;
    excess_[s_] = -out.value;
    short_.clear();
    over_.clear();
    opened_.clear();
    preflow_.forget();
    flowing_ = true;
    side_.assign(r.nodes, 0);
    for (std::uint32_t v = 0; v < r.nodes; ++v) side_[id(v)] = out.source_side[v];
    cut_ = out.value;
    bounded_ = true;
    if (!flows) out.flow = {};
    out.work.emplace_back("cold", 1);
    return out;
  }

  void search(std::vector<std::uint8_t>& side, std::span<const std::uint32_t> from, bool forwards) {
    const residual<C>& r = c_.network;
    side.assign(r.nodes, 0);
    stack_.clear();
    for (const std::uint32_t u : from) {
      stack_.push_back(u);
      side[u] = 1;
    }
    for (std::size_t i = 0; i < stack_.size(); ++i) {
      const std::uint32_t u = stack_[i];
      for (std::uint32_t a = r.first[u]; a < r.first[u + 1]; ++a) {
        const std::uint32_t v = r.head[a];
        if (r.cap[forwards ? a : r.pair[a]] > 0 && side[v] == 0) {
          side[v] = 1;
          stack_.push_back(v);
        }
      }
    }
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
  std::vector<std::uint32_t> opened_;  // residual arcs given more capacity since the last solve
  // The source side of the last solve and the capacity of its cut now, while the terminals
  // stay where they were then.
  std::vector<std::uint8_t> side_;
  amount cut_ = 0;
  bool bounded_ = false;
  // The repair's depth-first search.
  array<std::uint32_t> seen_;
  std::uint32_t stamp_ = 0;
  array<std::uint32_t> cursor_;
  array<std::uint32_t> via_;  // per node reached: the residual arc it was reached by
  std::vector<std::uint32_t> stack_;
  warm_preflow<C> preflow_;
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
  return method == algorithm::push_relabel || method == algorithm::automatic;
}

// Raises the first way in which `flow` is not a flow of the network from source to sink (see
// solver.hpp); returns its value.
amount check_flow(std::uint32_t nodes, std::span<const input_arc> arcs, std::uint32_t source,
                  std::uint32_t sink, std::span<const std::int64_t> flow) {
  if (flow.size() != arcs.size()) {
    throw Flow_error("The flow has " + std::to_string(flow.size()) + " amounts; the network has " +
                     std::to_string(arcs.size()) + " arcs.");
  }
  std::vector<amount> received(nodes, 0);
  std::vector<amount> sent(nodes, 0);
  for (std::size_t k = 0; k < arcs.size(); ++k) {
    const input_arc& a = arcs[k];
    if (flow[k] < 0 || flow[k] > a.capacity) {
      const std::string arc = "Arc " + std::to_string(k) + " (" + std::to_string(a.tail) + " -> " +
                              std::to_string(a.head) + ") carries flow " + std::to_string(flow[k]);
      throw Flow_error(flow[k] < 0
                           ? arc + "; flows must be 0 or more."
                           : arc + ", above its capacity " + std::to_string(a.capacity) + ".");
    }
    sent[a.tail] += flow[k];
    received[a.head] += flow[k];
  }
  const auto balance = [&](std::uint32_t v) {
    return std::to_string(v) + " receives " + to_string(received[v]) + " and sends " +
           to_string(sent[v]);
  };
  for (std::uint32_t v = 0; v < nodes; ++v) {
    if (v != source && v != sink && received[v] != sent[v]) {
      throw Flow_error("Node " + balance(v) + ": flow is not conserved.");
    }
  }
  if (received[source] > sent[source]) {
    throw Flow_error("The source " + balance(source) + ": the flow runs into the source.");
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
    st.warm = std::make_unique<detail::warm<std::int32_t>>(nodes, arcs, source, sink, o.method);
  } else {
    st.warm = std::make_unique<detail::warm<std::int64_t>>(nodes, arcs, source, sink, o.method);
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
  if (!st.warm) {
    st.warm = std::make_unique<detail::warm<std::int64_t>>(st.nodes, st.arcs, st.source, st.sink,
                                                           st.o.method);
  }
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
