// The graph text format: the reader from_file and the writer write_file.
//
// A graph file is read line by line. Each line is trimmed and classified by its first character:
// blank lines and comments (%) are ignored, a node line (n x y) declares the next node, numbered
// 0, 1, 2, ... in the order of node lines, and an arc line (e source destination label) sets one
// arc, declaring either end that is not yet a node. Any other line is rejected. The first line
// that cannot be used ends the read: its message goes to standard output, then Failure
// "from_file" is raised.
//
// The canonical form, as written: a header comment, the node lines in ascending order, the arc
// lines in the order of Graph::e_iter, and a trailer comment, separated by empty lines.
#pragma once

#include <string>
#include <string_view>

#include "gfile/text.hpp"
#include "graph/graph.hpp"

namespace Gfile {

// Labels are compact texts (text.hpp): short ones need no allocation of their own.
using label = text;
using graph = Graph::graph<label>;

inline constexpr std::string_view header_line = "% This is a graph.";
inline constexpr std::string_view trailer_line = "% End of graph";

// Reads the whole file. Raises Sys_error when it cannot be opened or read, and Failure
// "from_file" after reporting the first line it cannot use.
[[nodiscard]] graph from_file(const std::string& path);

// Writes the graph in canonical form. An existing regular file is replaced only once the new
// content is complete; on failure it is left as it was. Raises Sys_error.
void write_file(const std::string& path, const graph& g);

// The handlers of one trimmed, non-blank line. Each reports a line it cannot use on standard
// output and raises Failure "from_file".
[[nodiscard]] graph read_node(Graph::node_id id, graph g, std::string_view line);
[[nodiscard]] graph read_arc(graph g, std::string_view line);
[[nodiscard]] graph read_comment(graph g, std::string_view line);

// The graph itself if it has the node, else the graph with the node added.
[[nodiscard]] graph ensure(graph g, Graph::node_id id);

}  // namespace Gfile
