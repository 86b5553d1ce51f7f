// Capacity networks in the graph text format: the reader, which builds the graph Gfile::from_file
// builds (and reports a rejected line as it does) from any input, a pipe too, and remembers where
// each arc's label came from; the reader of a maximum-flow run, which builds the solver's dense
// network straight from the lines instead; and the labels read as capacities.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fflow/input.hpp"
#include "flow/cost.hpp"
#include "flow/network.hpp"
#include "gfile/gfile.hpp"
#include "graph/graph.hpp"

namespace Fflow {

// The capacity a label stands for: a capacity as Gfile::capacity reads it ("12", "1_000"), or
// fflow's own output label FLOW/CAPACITY ("3/12"), FLOW an integer in the same syntax, which is
// ignored, and CAPACITY a capacity. nullopt for any other label.
[[nodiscard]] std::optional<std::int64_t> label_capacity(std::string_view label);

// The capacity and cost a label stands for, for minimum-cost flows: CAPACITY@COST or CAPACITY
// (cost 0) as Flow::priced_label reads them, or fflow's own output labels FLOW/CAPACITY@COST and
// FLOW/CAPACITY, FLOW an integer, which is ignored. nullopt for any other label.
[[nodiscard]] std::optional<Flow::priced> label_price(std::string_view label);

// What the labels of a network stand for: capacities (label_capacity) or capacities and costs
// (label_price).
enum class labels { capacities, prices };

// A network read from graph text, and the first arc line in file order whose label is no
// capacity (label_capacity) and is still the arc's label at the end (a later line may set the
// arc again).
struct text_network {
  Gfile::graph graph;
  // "line L: SENTENCE: LINE": L the 1-based line number, SENTENCE Gfile::bad_capacity_message
  // without its final period (for prices, "Arc S -> D has the label X, not CAPACITY@COST"), LINE
  // the line, trimmed. Empty when every label is a capacity (a price).
  std::string first_bad_label;
};

// Reads the whole input as Gfile::from_file reads a file: the same graph, the same report of
// the first line it cannot use on standard output, then Failure("from_file"). after_block() is
// called after each block read (for a display of progress); kind says what the labels must be.
// Raises Sys_error("message") when a read fails.
[[nodiscard]] text_network read_text(input& in, const std::function<void()>& after_block = {},
                                     labels kind = labels::capacities);

// A capacity network read from graph text in the dense form that Flow::max_flow would gather from
// the graph read_text builds: the same nodes, numbered in ascending order of their identifiers,
// and the same arcs in the same order (that of Graph::e_iter: the sources by their latest arc
// line, latest first, and each source's arcs by the latest line that set them, latest first), so
// that the solver sees exactly what it would see there and finds the same flow. Every node is an
// entry (the reader makes both ends of an arc nodes).
class text_flow_network {
 public:
  // The arcs, in the order of Graph::e_iter; an arc whose label is no capacity has capacity 0.
  std::vector<Flow::input_arc> arcs;
  // As text_network::first_bad_label: empty when every label the network keeps is a capacity.
  std::string first_bad_label;

  [[nodiscard]] std::uint32_t nodes() const noexcept {
    return static_cast<std::uint32_t>(declared_ + others_.size());
  }
  // The identifier of node k.
  [[nodiscard]] Graph::node_id id(std::uint32_t k) const noexcept {
    if (k < below_) return others_[k];
    if (k - below_ < declared_) return static_cast<Graph::node_id>(k - below_);
    return others_[k - declared_];
  }
  // The node of that identifier, or nullopt. O(log nodes) for nodes that no node line declared.
  [[nodiscard]] std::optional<std::uint32_t> node(Graph::node_id id) const noexcept;
  // Whether node k is k's identifier: every node declared by a node line, as in generated files.
  [[nodiscard]] bool identity() const noexcept { return others_.empty(); }

 private:
  friend text_flow_network read_text_network(input&, const std::function<void()>&);
  std::uint64_t declared_ = 0;          // nodes 0 ... declared_ - 1, from node lines
  std::vector<Graph::node_id> others_;  // the nodes that only arc lines name, ascending
  std::uint32_t below_ = 0;             // how many of those are negative
};

// Reads the whole input as read_text does, with the same reports of a line that cannot be used
// and the same failures, into the dense form above. One pass over the lines, no allocation per
// line (but for labels that are no capacity); the node lines' nodes need no lookup. Peak memory
// about 32 bytes per arc line and 12 per node. Raises Flow_error "The network has N nodes; at
// most 4294967294 are supported." as soon as the nodes outgrow what the solver takes, and "The
// network has N arcs; at most 2147483647 are supported." when the arc lines outgrow 2^32 - 1
// (the caller checks the arcs the network keeps, after the source and the sink).
[[nodiscard]] text_flow_network read_text_network(input& in,
                                                  const std::function<void()>& after_block = {});

}  // namespace Fflow
