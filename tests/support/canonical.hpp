// The canonical form of a graph file as the tests expect it, built from its definition rather
// than by the writer under test.
#pragma once

#include <string>
#include <vector>

namespace Testing {

using Names = std::vector<std::string>;

// The canonical file with these node lines and arc lines, given without their line feeds.
inline std::string canonical(const Names& node_lines, const Names& arc_lines) {
  std::string s = "% This is a graph.\n\n";
  for (const auto& l : node_lines) s += l + "\n";
  s += "\n";
  for (const auto& l : arc_lines) s += l + "\n";
  return s + "\n% End of graph\n";
}

}  // namespace Testing
