// Fuzz target: the minimum-cost solvers on random small networks (supplies, lower bounds,
// negative costs, parallel arcs, loops, values at and past the limits). Every algorithm must
// give a solution that passes the checker, with the same status and the same total cost, or
// raise the same Flow_error; on tiny networks of small capacities the cost must be the least
// one found by enumerating every flow. The same for minimum-cost maximum flows.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "check.hpp"
#include "flow/cost.hpp"

namespace {

using Flow::amount;
using Flow::cost_algorithm;
using Fuzz::expect;

// Draws one capacity. Thirteen of the sixteen selector values give 0 to 3, which keeps many
// networks small enough for brute_force; the others reach the top of the range, anything within
// it, or just outside it.
std::int64_t capacity(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 15)) {
    case 0:
      return Flow::max_capacity - in.ConsumeIntegralInRange<std::int64_t>(0, 2);
    case 1:
      return in.ConsumeIntegralInRange<std::int64_t>(0, Flow::max_capacity);
    case 2:
      return in.ConsumeBool() ? -1 : Flow::max_capacity + 1;  // bad
    default:
      return in.ConsumeIntegralInRange<std::int64_t>(0, 3);
  }
}

// Follows the same scheme as capacity, with a usual range that spans zero so that negative cycles
// and ties between equally cheap flows come up often.
std::int64_t cost(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 15)) {
    case 0:
      return in.ConsumeBool() ? Flow::max_cost : Flow::min_cost;
    case 1:
      return in.ConsumeIntegralInRange<std::int64_t>(Flow::min_cost, Flow::max_cost);
    case 2:
      return in.ConsumeBool() ? Flow::max_cost + 1 : Flow::min_cost - 1;  // bad
    default:
      return in.ConsumeIntegralInRange<std::int64_t>(-5, 5);
  }
}

// The least cost over every flow of a network whose capacities are at most 3, or nullopt when
// none meets the supplies.
std::optional<amount> brute_force(const std::vector<std::int64_t>& supply,
                                  const std::vector<Flow::cost_arc>& arcs) {
  // Requires lower <= capacity on each arc, since the counting below stops a digit only on
  // equality, and ends that index supply. Without arcs the single empty flow is tried, which costs
  // 0 and balances only if all supplies are 0.
  std::optional<amount> best;
  std::vector<std::int64_t> flow(arcs.size());
  for (std::size_t k = 0; k < arcs.size(); ++k) flow[k] = arcs[k].lower;
  for (;;) {
    std::vector<amount> out(supply.size(), 0);
    amount total = 0;
    for (std::size_t k = 0; k < arcs.size(); ++k) {
      // A loop adds and subtracts at the same node, so it never affects the balance, yet its cost
      // still counts.
      out[arcs[k].tail] += flow[k];
      out[arcs[k].head] -= flow[k];
      // Widened before multiplying, so that the product is computed in amount.
      total += static_cast<amount>(flow[k]) * arcs[k].cost;
    }
    bool balanced = true;
    for (std::size_t u = 0; u < supply.size(); ++u) balanced = balanced && out[u] == supply[u];
    if (balanced && (!best || total < *best)) best = total;
    // Steps to the next flow like an odometer: arcs at capacity return to their lower bound and
    // carry into the next arc. With bounds 0..1 and 0..2, (1,0) becomes (0,1). A carry past the
    // last arc means that every flow has been tried.
    std::size_t k = 0;
    while (k < flow.size() && flow[k] == arcs[k].capacity) {
      flow[k] = arcs[k].lower;
      ++k;
    }
    if (k == flow.size()) return best;
    ++flow[k];
  }
}

// Runs solve with each algorithm and takes the first outcome, solution or error text, as the
// baseline for the rest. check must return an empty string for a valid solution; an exception
// other than Flow_error is not caught here.
template <class Solve, class Check>
void run_all(Solve solve, Check check, const char* what) {
  std::optional<Flow::cost_solution> first;
  std::optional<std::string> failure;
  bool first_run = true;
  for (const cost_algorithm a : Flow::all_cost_algorithms) {
    Flow::cost_options o;
    o.method = a;
    std::optional<Flow::cost_solution> s;
    std::optional<std::string> f;
    try {
      s = solve(o);
    } catch (const Flow::Flow_error& e) {
      f = std::string(e.message());
    }
    if (first_run) {
      first = s;
      failure = f;
      first_run = false;
    } else {
      // Two empty optionals compare equal, so this also catches one algorithm succeeding where the
      // first failed. Past this point a solution therefore implies that first holds one too.
      expect(failure == f, "every algorithm fails alike", what);
    }
    if (!s) continue;
    const std::string verdict = check(*s);
    expect(verdict.empty(), "the solution passes the check", verdict);
    if (first && s) {
      expect(s->status == first->status, "every algorithm agrees on feasibility", what);
      expect(s->cost == first->cost, "every algorithm finds the same cost",
             Flow::to_string(s->cost) + " and " + Flow::to_string(first->cost));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Values are drawn in program order, so adding or reordering draws changes what a saved input
  // means. Exhausted data yields the lowest value of a requested range.
  FuzzedDataProvider in(data, size);
  const auto nodes = in.ConsumeIntegralInRange<std::uint32_t>(1, 10);
  const auto count = in.ConsumeIntegralInRange<std::size_t>(0, 24);
  const bool max_flow = in.ConsumeBool();
  std::vector<Flow::cost_arc> arcs;
  bool small = true;
  for (std::size_t k = 0; k < count && in.remaining_bytes() > 0; ++k) {
    Flow::cost_arc a{};
    a.tail = in.ConsumeIntegralInRange<std::uint32_t>(0, nodes - 1);
    a.head = in.ConsumeIntegralInRange<std::uint32_t>(0, nodes - 1);
    // Valid nodes end at nodes - 1, so this head is one past the last.
    if (in.ConsumeIntegralInRange<int>(0, 63) == 0) a.head = nodes;  // bad
    a.capacity = capacity(in);
    // The range goes one past the capacity, so a capacity of 3 allows bounds 0 to 4, and 4 is an
    // invalid arc. Maximum-flow networks keep a bound of 0.
    a.lower = !max_flow && in.ConsumeIntegralInRange<int>(0, 3) == 0
                  ? in.ConsumeIntegralInRange<std::int64_t>(0, a.capacity < 0 ? 1 : a.capacity + 1)
                  : 0;
    a.cost = cost(in);
    // Once false it stays false: a single arc outside these limits rules out enumeration for the
    // whole network.
    small = small && a.capacity >= 0 && a.capacity <= 3 && a.lower <= a.capacity;
    arcs.push_back(a);
  }
  if (max_flow) {
    // Drawn independently, so source and sink may be the same node; the algorithms must agree on
    // that case as well.
    const auto source = in.ConsumeIntegralInRange<std::uint32_t>(0, nodes - 1);
    const auto sink = in.ConsumeIntegralInRange<std::uint32_t>(0, nodes - 1);
    run_all(
        [&](const Flow::cost_options& o) {
          return Flow::min_cost_max_flow(nodes, arcs, source, sink, o);
        },
        [&](const Flow::cost_solution& s) {
          return Flow::check_max_flow(nodes, arcs, source, sink, s);
        },
        "minimum-cost maximum flow");
    return 0;
  }
  std::vector<std::int64_t> supply(nodes, 0);
  const auto moves = in.ConsumeIntegralInRange<int>(0, 6);
  for (int i = 0; i < moves; ++i) {
    // At most 6 moves of at most an eighth of the limit: within the limit.
    const std::int64_t d = in.ConsumeBool()
                               ? in.ConsumeIntegralInRange<std::int64_t>(1, 4)
                               : in.ConsumeIntegralInRange<std::int64_t>(1, Flow::max_capacity / 8);
    // Each move adds and subtracts the same d, which keeps the supplies summing to 0 even when
    // both draws pick one node.
    supply[in.ConsumeIntegralInRange<std::uint32_t>(0, nodes - 1)] += d;
    supply[in.ConsumeIntegralInRange<std::uint32_t>(0, nodes - 1)] -= d;
  }
  switch (in.ConsumeIntegralInRange<int>(0, 31)) {
    case 0:
      supply[0] += 1;  // unbalanced: bad
      break;
    case 1:
      supply[0] = Flow::max_capacity + 1;  // too large: bad
      break;
    default:
      break;
  }
  std::optional<Flow::cost_solution> reference;
  run_all(
      [&](const Flow::cost_options& o) {
        Flow::cost_solution s = Flow::min_cost_flow(supply, arcs, o);
        // Keeps the first solution returned, because run_all does not hand its own out. It stays
        // empty if every algorithm throws.
        if (!reference) reference = s;
        return s;
      },
      [&](const Flow::cost_solution& s) { return Flow::check(supply, arcs, s); },
      "minimum-cost flow");
  // Six arcs with at most four values each give no more than 4^6 = 4096 flows to enumerate.
  if (reference && small && arcs.size() <= 6) {
    const std::optional<amount> best = brute_force(supply, arcs);
    expect(best.has_value() == (reference->status == Flow::cost_status::optimal),
           "feasible exactly when some flow meets the supplies");
    if (best) expect(*best == reference->cost, "the least cost", Flow::to_string(*best));
  }
  return 0;
}
