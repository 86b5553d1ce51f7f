// Field scanners for the lines of a graph file.
//
// Scanning goes left to right, always takes the longest possible field and never goes back; the
// first bad field decides the failure. A line that ends where a field must begin raises
// End_of_file; any other bad field raises Scan_failure with the 0-based position in the line at
// which scanning stopped.
#pragma once

#include <string_view>

#include "graph/graph.hpp"

namespace Gfile {

// Identifiers on arc lines lie in -2^62 ... 2^62-1.
inline constexpr Graph::node_id min_id = -(Graph::node_id{1} << 62);
inline constexpr Graph::node_id max_id = (Graph::node_id{1} << 62) - 1;

// The line without the spaces, tabs, line feeds, carriage returns and form feeds at its ends.
[[nodiscard]] std::string_view trim(std::string_view line) noexcept;

// Checks a node line: n, then two numbers, then anything. The numbers are not kept.
void scan_node_line(std::string_view line);

struct arc_fields {
  Graph::node_id source;
  Graph::node_id destination;
  std::string_view label;  // a part of the scanned line
};

// Reads an arc line: e, source, destination, then a label word (maybe empty), then anything.
[[nodiscard]] arc_fields scan_arc_line(std::string_view line);

}  // namespace Gfile
