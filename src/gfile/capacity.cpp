// Labels read as capacities.
#include "gfile/capacity.hpp"

#include <cstddef>

#include "gfile/scan.hpp"

namespace Gfile {

static_assert(max_capacity == max_id, "a capacity is a non-negative integer field");

std::optional<std::int64_t> capacity(std::string_view label) {
  const auto value = scan_integer(label);
  if (!value || *value < 0) return std::nullopt;
  return *value;
}

std::string bad_capacity_message(Graph::node_id source, Graph::node_id destination,
                                 std::string_view label) {
  std::string text = "Arc " + std::to_string(source) + " -> " + std::to_string(destination);
  const std::string range =
      "capacities are integers in 0 ... " + std::to_string(max_capacity) + ".";
  if (label.empty()) return text + " has an empty label; " + range;
  std::size_t i = label.front() == '+' || label.front() == '-' ? 1 : 0;
  bool integer = i < label.size() && label[i] >= '0' && label[i] <= '9';
  for (; integer && i < label.size(); ++i) {
    integer = label[i] == '_' || (label[i] >= '0' && label[i] <= '9');
  }
  if (!integer) return text + " has the label " + std::string(label) + ", not an integer; " + range;
  if (label.front() == '-') {
    return text + " has capacity " + std::string(label) + "; capacities must be 0 or more.";
  }
  return text + " has capacity " + std::string(label) + "; capacities must be at most " +
         std::to_string(max_capacity) + ".";
}

}  // namespace Gfile
