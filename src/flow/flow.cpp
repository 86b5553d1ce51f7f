// The Graph layer's parts that need no template: identifiers, results, messages, the check.
#include "flow/flow.hpp"

#include <stdexcept>

namespace Flow {

std::optional<std::int64_t> result::flow(node_id source, node_id destination) const {
  for (const arc_flow& a : arcs) {
    if (a.source == source && a.destination == destination) return a.flow;
  }
  return std::nullopt;
}

bool result::on_source_side(node_id id) const {
  return std::binary_search(source_side.begin(), source_side.end(), id);
}

namespace detail {

node_index::node_index(std::span<const node_id> ids) : count_(ids.size()) {
  if (ids.empty()) return;
  first_ = ids.front();
  dense_ = static_cast<std::uint64_t>(ids.back()) - static_cast<std::uint64_t>(ids.front()) ==
           ids.size() - 1;
  if (dense_) return;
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

void too_many_nodes(std::uint64_t nodes) {
  throw Flow_error("The network has " + std::to_string(nodes) + " nodes; at most " +
                   std::to_string(std::numeric_limits<std::uint32_t>::max() - 1) +
                   " are supported.");
}

void foreign_result() {
  throw Flow_error("The result does not belong to this network.");
}

void number_undeclared(gathered&, std::vector<std::pair<node_id, std::uint32_t>>&) {
  throw std::logic_error("not yet");
}

result make_result(const gathered&, solution&&) {
  throw std::logic_error("not yet");
}

std::string check_flows(std::span<const node_id>, node_id, node_id, const result&) {
  throw std::logic_error("not yet");
}

std::string arc_count_differs(std::size_t, std::size_t) {
  throw std::logic_error("not yet");
}
std::string arc_differs(std::size_t, const arc_flow&, node_id, node_id) {
  throw std::logic_error("not yet");
}
std::string capacity_differs(const arc_flow&, amount) {
  throw std::logic_error("not yet");
}

}  // namespace detail
}  // namespace Flow
