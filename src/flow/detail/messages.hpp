// Internal to the flow library: the Flow_error sentences that both layers raise.
#pragma once

#include <cstdint>
#include <string_view>

#include "graph/graph.hpp"

namespace Flow::detail {

// "Source 9 is not a node of the network." (which is "Source" or "Sink")
[[noreturn]] void missing_terminal(std::string_view which, Graph::node_id id);
// "Node 3 is both the source and the sink."
[[noreturn]] void same_terminals(Graph::node_id id);
// "Arc 3 -> 7 has capacity -2; capacities must be 0 or more."
[[noreturn]] void negative_capacity(Graph::node_id source, Graph::node_id destination,
                                    std::string_view text);
// "Arc 3 -> 7 has capacity 4611686018427387904; capacities must be at most 4611686018427387903."
[[noreturn]] void large_capacity(Graph::node_id source, Graph::node_id destination,
                                 std::string_view text);
// "The network has N arcs; at most 2147483647 are supported."
[[noreturn]] void too_many_arcs(std::uint64_t arcs);
// "The network has N nodes; at most 4294967294 are supported."
[[noreturn]] void too_many_nodes(std::uint64_t nodes);

}  // namespace Flow::detail
