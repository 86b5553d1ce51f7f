// What the Graph layer needs beyond its templates: identifiers, results, messages, the check.
#include "flow/flow.hpp"

#include <stdexcept>

namespace Flow {

// Arcs between the same two nodes are not added together: the first match is returned. A result
// built without flows has an empty arcs list, so an arc that exists in the network gives nullopt
// too, which differs from an arc carrying 0.
std::optional<std::int64_t> result::flow(node_id source, node_id destination) const {
  for (const arc_flow& a : arcs) {
    if (a.source == source && a.destination == destination) return a.flow;
  }
  return std::nullopt;
}

// The search needs source_side ascending, as make_result leaves it. An identifier outside the
// network also gives false, so false does not prove that the node is on the other side.
bool result::on_source_side(node_id id) const {
  return std::binary_search(source_side.begin(), source_side.end(), id);
}

// A node can be on neither side: not reachable from the source and not reaching the sink. So this
// is not the negation of on_source_side.
bool result::on_sink_side(node_id id) const {
  return std::binary_search(sink_side.begin(), sink_side.end(), id);
}

namespace detail {

node_index::node_index(std::span<const node_id> ids) : count_(ids.size()) {
  // Leaves dense_ true with count_ 0, so find computes an offset, fails offset < count_ and
  // returns none for any identifier.
  if (ids.empty()) return;
  first_ = ids.front();
  // With ids ascending and free of repeats, last - first == size - 1 holds exactly when they are
  // consecutive: 5, 6, 7 gives 2 == 2, but 5, 6, 8 gives 3 != 2. The unsigned subtraction avoids
  // signed overflow between a very negative and a very large identifier.
  dense_ = static_cast<std::uint64_t>(ids.back()) - static_cast<std::uint64_t>(ids.front()) ==
           ids.size() - 1;
  if (dense_) return;
  // The size is a power of two at least twice the number of identifiers, and each doubling lowers
  // shift_ by one, so home keeps as many top bits as a slot number has. Five identifiers give size
  // 16 and shift_ 60, hence homes 0 to 15. At least half the slots stay empty, which is what ends
  // the probe loops here and in find.
  std::size_t size = 2;
  shift_ = 63;
  while (size < 2 * ids.size()) {
    size *= 2;
    --shift_;
  }
  mask_ = size - 1;
  slots_.assign(size, slot{});
  for (std::size_t k = 0; k < ids.size(); ++k) {
    std::size_t i = home(ids[k]);
    while (slots_[i].index != none) i = (i + 1) & mask_;
    // The stored index is the position in ids. It must differ from none, which marks an empty slot
    // and stops a search.
    slots_[i] = slot{ids[k], static_cast<std::uint32_t>(k)};
  }
}

void missing_terminal(std::string_view which, node_id id) {
  throw Flow_error(std::string(which) + ' ' + std::to_string(id) +
                   " is not a node of the network.");
}

void same_terminals(node_id id) {
  throw Flow_error("Node " + std::to_string(id) + " is both the source and the sink.");
}

// The capacity arrives as text, so one function serves every integer type that checked_capacity is
// instantiated with.
void negative_capacity(node_id source, node_id destination, std::string_view text) {
  throw Flow_error("Arc " + std::to_string(source) + " -> " + std::to_string(destination) +
                   " has capacity " + std::string(text) + "; capacities must be 0 or more.");
}

void large_capacity(node_id source, node_id destination, std::string_view text) {
  throw Flow_error("Arc " + std::to_string(source) + " -> " + std::to_string(destination) +
                   " has capacity " + std::string(text) + "; capacities must be at most " +
                   std::to_string(max_capacity) + ".");
}

void too_many_arcs(std::uint64_t arcs) {
  throw Flow_error("The network has " + std::to_string(arcs) + " arcs; at most " +
                   std::to_string(std::numeric_limits<std::int32_t>::max()) + " are supported.");
}

// The limit is one below the largest 32-bit value because that value is node_index::none and
// cannot number a node.
void too_many_nodes(std::uint64_t nodes) {
  throw Flow_error("The network has " + std::to_string(nodes) + " nodes; at most " +
                   std::to_string(std::numeric_limits<std::uint32_t>::max() - 1) +
                   " are supported.");
}

void foreign_result() {
  throw Flow_error("The result does not belong to this network.");
}

// Sorting brings equal identifiers together, so each distinct one gets a single index after the
// entries. With 3 entries and ends (9,4), (7,1), (9,2), the sorted order is (7,1), (9,2), (9,4): 7
// becomes index 3 and 9 index 4, so arc 1 gets head 3 and arcs 2 and 4 get head 4.
void number_undeclared(gathered& g, std::vector<std::pair<node_id, std::uint32_t>>& ends) {
  std::sort(ends.begin(), ends.end());
  for (std::size_t i = 0; i < ends.size(); ++i) {
    if (i == 0 || ends[i].first != ends[i - 1].first) {
      // Tested before the push, so no index can reach none. The count reported is the one at which
      // the limit is passed, not the full total.
      if (g.ids.size() >= std::numeric_limits<std::uint32_t>::max() - 1) {
        too_many_nodes(g.ids.size() + 1);
      }
      g.ids.push_back(ends[i].first);
    }
    // The last identifier pushed is the one of ends[i], whether it was added in this step or by an
    // earlier equal end.
    g.arcs[ends[i].second].head = static_cast<std::uint32_t>(g.ids.size() - 1);
  }
}

result make_result(const gathered& g, solution&& s) {
  return make_result(g.ids, g.entries, g.arcs, std::move(s), {});
}

result make_result(std::span<const node_id> ids, std::uint32_t entries,
                   std::span<const input_arc> arcs, solution&& s,
                   std::span<const std::uint32_t> order) {
  result r;
  r.value = s.value;
  r.method = s.method;
  r.work = std::move(s.work);
  // Without flows (options.flows false) only the cut's arcs are kept, saturated as every maximum
  // flow has them.
  const bool flows = !s.flow.empty() || arcs.empty();
  if (flows) r.arcs.reserve(arcs.size());
  for (std::size_t position = 0; position < arcs.size(); ++position) {
    // s.flow is indexed by compiled position, so flow and arc must both be read at k. With order
    // {2, 0, 1}, the first arc of the result is arcs[2] with s.flow[2].
    const std::size_t k = order.empty() ? position : order[position];
    const input_arc& a = arcs[k];
    const arc_flow arc{ids[a.tail], ids[a.head], flows ? s.flow[k] : a.capacity, a.capacity};
    if (flows) r.arcs.push_back(arc);
    if (s.source_side[a.tail] != 0 && s.source_side[a.head] == 0) r.cut.push_back(arc);
    // The flags mark nodes that reach the sink, so the tail must be unmarked and the head marked,
    // the reverse of the source cut. When both cuts coincide, an arc is listed in both.
    if (s.sink_side[a.tail] == 0 && s.sink_side[a.head] != 0) r.sink_cut.push_back(arc);
  }
  // check_flows compares the cut position by position with a list it sorts by the same key, so the
  // two orderings must stay alike.
  for (auto* cut : {&r.cut, &r.sink_cut}) {
    std::sort(cut->begin(), cut->end(), [](const arc_flow& x, const arc_flow& y) {
      return x.source != y.source ? x.source < y.source : x.destination < y.destination;
    });
  }
  // Entries and the other arc ends are each ascending: merge them.
  const std::uint32_t first_end = entries;
  // Turns per-index flags into ascending identifiers. With ids 1, 4, 6 as entries, then 2, 5, and
  // flags on 1, 6 and 2, the two lists are {1, 6} and {2}, merged to {1, 2, 6}.
  const auto side_of = [&](const std::vector<std::uint8_t>& in_side) {
    std::vector<node_id> entries_in;
    std::vector<node_id> ends;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (in_side[i] != 0) (i < first_end ? entries_in : ends).push_back(ids[i]);
    }
    std::vector<node_id> side(entries_in.size() + ends.size());
    std::merge(entries_in.begin(), entries_in.end(), ends.begin(), ends.end(), side.begin());
    return side;
  };
  r.source_side = side_of(s.source_side);
  r.sink_side = side_of(s.sink_side);
  r.nodes = ids.size();
  return r;
}

namespace {
std::string arc_name(node_id source, node_id destination) {
  return "Arc " + std::to_string(source) + " -> " + std::to_string(destination);
}
}  // namespace

std::string arc_count_differs(std::size_t in_result, std::size_t in_network) {
  return "The result has " + std::to_string(in_result) + " arcs; the network has " +
         std::to_string(in_network) + ".";
}

std::string arc_differs(std::size_t position, const arc_flow& in_result, node_id source,
                        node_id destination) {
  return "Arc " + std::to_string(position) + " of the result is " +
         std::to_string(in_result.source) + " -> " + std::to_string(in_result.destination) +
         "; the network's arc " + std::to_string(position) + " is " + std::to_string(source) +
         " -> " + std::to_string(destination) + ".";
}

std::string capacity_differs(const arc_flow& in_result, amount in_network) {
  return arc_name(in_result.source, in_result.destination) + " of the result has capacity " +
         std::to_string(in_result.capacity) + "; the network says " + to_string(in_network) + ".";
}

// Tests run from single arcs to nodes to the cut, and the first violation is returned. The caller
// must already have matched r.arcs with the network, since arc ends are looked up here without
// testing that they exist.
std::string check_flows(std::span<const node_id> ids, node_id source, node_id sink,
                        const result& r) {
  // For an absent identifier this gives the position of the next larger one, or ids.size(). With
  // ids {1, 3, 5}, 3 gives 1, 4 gives 2 and 6 gives 3, so an unverified identifier must be
  // compared with ids[k] afterwards.
  const auto index = [&](node_id id) {
    return static_cast<std::size_t>(std::lower_bound(ids.begin(), ids.end(), id) - ids.begin());
  };
  // Sums are kept as amount, like the value: three arcs at max_capacity already exceed a 64-bit
  // signed integer.
  std::vector<amount> in(ids.size(), 0);
  std::vector<amount> out(ids.size(), 0);
  for (const arc_flow& a : r.arcs) {
    if (a.flow < 0) {
      return arc_name(a.source, a.destination) + " carries flow " + std::to_string(a.flow) +
             "; flows must be 0 or more.";
    }
    if (a.flow > a.capacity) {
      return arc_name(a.source, a.destination) + " carries flow " + std::to_string(a.flow) +
             ", above its capacity " + std::to_string(a.capacity) + ".";
    }
    out[index(a.source)] += a.flow;
    in[index(a.destination)] += a.flow;
  }
  const std::size_t s = index(source);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // Source and sink are exempt because flow starts and ends there. An arc from a node to itself
    // adds equally to both sums and cancels out.
    if (ids[i] != source && ids[i] != sink && in[i] != out[i]) {
      return "Node " + std::to_string(ids[i]) + " receives " + to_string(in[i]) + " and sends " +
             to_string(out[i]) + ": flow is not conserved.";
    }
  }
  // Flow returning to the source is subtracted: 12 out and 2 in make 10. The bounds test comes
  // first because s may equal ids.size().
  const amount outflow =
      s < ids.size() && ids[s] == source ? out[s] - in[s] : static_cast<amount>(0);
  if (r.value != outflow) {
    return "The value is " + to_string(r.value) + "; the net outflow of the source is " +
           to_string(outflow) + ".";
  }
  const auto& side = r.source_side;
  if (!std::binary_search(side.begin(), side.end(), source)) {
    return "The source side does not contain the source " + std::to_string(source) + ".";
  }
  if (std::binary_search(side.begin(), side.end(), sink)) {
    return "The source side contains the sink " + std::to_string(sink) + ".";
  }
  std::vector<std::uint8_t> inside(ids.size(), 0);
  for (std::size_t i = 0; i < side.size(); ++i) {
    // The strict comparison rejects repeats as well as descending identifiers.
    if (i > 0 && side[i] <= side[i - 1]) {
      return "The source side is not in ascending order at node " + std::to_string(side[i]) + ".";
    }
    const std::size_t k = index(side[i]);
    if (k == ids.size() || ids[k] != side[i]) {
      return "The source side contains " + std::to_string(side[i]) +
             ", which is not a node of the network.";
    }
    inside[k] = 1;
  }
  // The crossing arcs are collected again from r.arcs and the side, so r.cut is tested against
  // them instead of being its own evidence.
  std::vector<arc_flow> leaving;
  for (const arc_flow& a : r.arcs) {
    if (inside[index(a.source)] != 0 && inside[index(a.destination)] == 0) leaving.push_back(a);
  }
  std::sort(leaving.begin(), leaving.end(), [](const arc_flow& x, const arc_flow& y) {
    return x.source != y.source ? x.source < y.source : x.destination < y.destination;
  });
  // Equal sizes must be established first, because the loop below reads r.cut at every index of
  // leaving.
  if (leaving.size() != r.cut.size()) {
    return "The cut lists " + std::to_string(r.cut.size()) + " arcs; " +
           std::to_string(leaving.size()) + " arcs leave the source side.";
  }
  amount capacity = 0;
  for (std::size_t i = 0; i < leaving.size(); ++i) {
    const arc_flow& x = r.cut[i];
    const arc_flow& y = leaving[i];
    if (x.source != y.source || x.destination != y.destination) {
      return "Cut arc " + std::to_string(i) + " is " + std::to_string(x.source) + " -> " +
             std::to_string(x.destination) + "; the arc leaving the source side there is " +
             std::to_string(y.source) + " -> " + std::to_string(y.destination) + ".";
    }
    if (x.capacity != y.capacity || x.flow != y.flow) {
      return "Cut arc " + std::to_string(i) + ", " + std::to_string(x.source) + " -> " +
             std::to_string(x.destination) + ", has flow " + std::to_string(x.flow) +
             " and capacity " + std::to_string(x.capacity) + "; the arc has flow " +
             std::to_string(y.flow) + " and capacity " + std::to_string(y.capacity) + ".";
    }
    capacity += y.capacity;
  }
  // No flow can exceed the capacity of a cut separating source from sink. A feasible flow equal to
  // one, such as value 23 across capacities 10, 8 and 5, therefore proves that the flow is maximum
  // and the cut minimum.
  if (capacity != r.value) {
    return "The cut has capacity " + to_string(capacity) + "; the value is " + to_string(r.value) +
           ".";
  }
  return "";
}

}  // namespace detail
}  // namespace Flow
