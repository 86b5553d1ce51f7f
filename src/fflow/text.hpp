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
#include "gfile/gfile.hpp"
#include "graph/graph.hpp"

namespace Fflow {

// The capacity a label stands for: a capacity as Gfile::capacity reads it ("12", "1_000"), or
// fflow's own output label FLOW/CAPACITY ("3/12"), FLOW an integer in the same syntax, which is
// ignored, and CAPACITY a capacity. nullopt for any other label.
[[nodiscard]] std::optional<std::int64_t> label_capacity(std::string_view label);

// A network read from graph text, and the first arc line in file order whose label is no
// capacity (label_capacity) and is still the arc's label at the end (a later line may set the
// arc again).
struct text_network {
  Gfile::graph graph;
  // "line L: SENTENCE: LINE": L the 1-based line number, SENTENCE Gfile::bad_capacity_message
  // without its final period, LINE the line, trimmed. Empty when every label is a capacity.
  std::string first_bad_label;
};

// Reads the whole input as Gfile::from_file reads a file: the same graph, the same report of
// the first line it cannot use on standard output, then Failure("from_file"). after_block() is
// called after each block read (for a display of progress). Raises Sys_error("message") when a
// read fails.
[[nodiscard]] text_network read_text(input& in, const std::function<void()>& after_block = {});

}  // namespace Fflow
