// What warm.cpp (FlowSolver, warm max_flow) and flow.cpp (FlowResult) share.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "bindings.hpp"
#include "flow/flow.hpp"
#include "gfile/gfile.hpp"

namespace Pyftest {

// A solver of Graph versions, shared by the results it computed (warm.cpp).
struct warm_graph;

// A FlowResult on a Graph, keeping the solver that computed it (or none).
[[nodiscard]] py::object graph_flow_result(Gfile::graph network, node_id source, node_id sink,
                                           Flow::result r, std::shared_ptr<warm_graph> warm);
// A FlowResult on nodes given by index (a NetworkX graph's), for the arcs as solved.
[[nodiscard]] py::object dense_flow_result(py::list nodes, std::vector<Flow::input_arc> arcs,
                                           std::uint32_t source, std::uint32_t sink,
                                           Flow::solution s);
// The solver a FlowResult keeps, or null; TypeError for anything but a FlowResult.
[[nodiscard]] std::shared_ptr<warm_graph> warm_of(py::handle result);

// The capacity of the arc u -> v from its NetworkX attribute `key` as max_flow reads it;
// nullopt for an infinite one (flow.cpp).
[[nodiscard]] std::optional<std::int64_t> networkx_capacity(py::handle attributes, py::handle key,
                                                            py::handle u, py::handle v);

// Adds FlowSolver and _max_flow_warm to the module; after bind_flow.
void bind_warm(py::module_& m);

}  // namespace Pyftest
