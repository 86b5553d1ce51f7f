// Capacity networks in the graph text format: the reader, which builds the graph Gfile::from_file
// builds (and reports a rejected line as it does) from any input, a pipe too, and remembers where
// each arc's label came from; and the labels read as capacities.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "fflow/input.hpp"
#include "flow/cost.hpp"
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

}  // namespace Fflow
