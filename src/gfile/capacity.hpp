// Labels read as capacities: a flow network in the graph text format carries each arc's
// capacity as its label.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "gfile/gfile.hpp"
#include "graph/graph.hpp"

namespace Gfile {

// The largest capacity: the largest value of an integer field.
inline constexpr std::int64_t max_capacity = (std::int64_t{1} << 62) - 1;

// The capacity a label, word, stands for: the whole word in the syntax of the integer fields
// of arc lines (an optional sign, a digit, then digits and underscores, which are dropped),
// within 0 ... max_capacity ("-0" is 0). nullopt for any other word.
[[nodiscard]] std::optional<std::int64_t> capacity(std::string_view word);

// The sentence for the arc from source to destination whose label, word, is no capacity
// (capacity() gives nullopt for it), RANGE being
// "capacities are integers in 0 ... 4611686018427387903." and L the word as it is:
//   "Arc U -> V has an empty label; RANGE"
//   "Arc U -> V has the label L, not an integer; RANGE"
//   "Arc U -> V has capacity L; capacities must be 0 or more."
//   "Arc U -> V has capacity L; capacities must be at most 4611686018427387903."
[[nodiscard]] std::string bad_capacity_message(Graph::node_id source, Graph::node_id destination,
                                               std::string_view word);

// The bad_capacity_message of the first arc of g, in the order of Graph::e_iter, whose label is
// no capacity; "" when every label is one. O(size of g).
[[nodiscard]] std::string first_bad_capacity(const graph& g);

}  // namespace Gfile
