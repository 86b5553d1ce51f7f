// Labels read as capacities.
#include "gfile/capacity.hpp"

#include <cstddef>

#include "gfile/scan.hpp"

namespace Gfile {

// capacity() tests only the lower bound itself and leaves the upper one to scan_integer, so the
// two limits must stay equal.
static_assert(max_capacity == max_id, "a capacity is a non-negative integer field");

std::optional<std::int64_t> capacity(std::string_view word) {
  const auto value = scan_integer(word);
  if (!value || *value < 0) return std::nullopt;
  return *value;
}

std::string bad_capacity_message(Graph::node_id source, Graph::node_id destination,
                                 std::string_view word) {
  std::string text = "Arc " + std::to_string(source) + " -> " + std::to_string(destination);
  const std::string range =
      "capacities are integers in 0 ... " + std::to_string(max_capacity) + ".";
  if (word.empty()) return text + " has an empty label; " + range;
  // A sign is stepped over and a digit must follow it, so "-" and "+_5" are no integers while
  // "-1_000" is one.
  std::size_t i = word.front() == '+' || word.front() == '-' ? 1 : 0;
  bool integer = i < word.size() && word[i] >= '0' && word[i] <= '9';
  for (; integer && i < word.size(); ++i) {
    integer = word[i] == '_' || (word[i] >= '0' && word[i] <= '9');
  }
  if (!integer) return text + " has the label " + std::string(word) + ", not an integer; " + range;
  // The word has integer syntax and yet is no capacity, so only its range can be at fault: below 0
  // with a minus sign, above the maximum without one.
  if (word.front() == '-') {
    return text + " has capacity " + std::string(word) + "; capacities must be 0 or more.";
  }
  return text + " has capacity " + std::string(word) + "; capacities must be at most " +
         std::to_string(max_capacity) + ".";
}

std::string first_bad_capacity(const graph& g) {
  std::string message;
  Graph::e_iter(g, [&](Graph::node_id source, Graph::node_id destination, const label& l) {
    // A non-empty message doubles as the mark that an arc was found: the walk goes on to the end,
    // but later labels are no longer scanned.
    if (message.empty() && !capacity(l)) message = bad_capacity_message(source, destination, l);
  });
  return message;
}

}  // namespace Gfile
