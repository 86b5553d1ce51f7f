// What module.cpp and flow.cpp of the extension module share.
#pragma once

#include <pybind11/pybind11.h>

#include <string_view>

#include "graph/graph.hpp"

namespace Pyftest {

namespace py = pybind11;
using Graph::node_id;

// The exception classes of the module, created at import and never released.
extern PyObject* graph_error;
extern PyObject* file_format_error;

// A node identifier from an int (or anything with __index__). Raises OverflowError beyond 64
// bits, TypeError for other types.
[[nodiscard]] node_id to_id(py::handle value);

[[nodiscard]] py::bytes to_bytes(std::string_view s);

// Takes the new reference p, or raises the Python error that made it null.
[[nodiscard]] inline py::object owned(PyObject* p) {
  if (p == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(p);
}

// Releases the GIL for its lifetime, as py::gil_scoped_release does, around work that touches no
// Python object. For the package's tests, _pause_next_release(fd, timeout) makes the next such
// release wait, with the GIL released, until fd is readable or the timeout has passed, and
// _pause_outcome() tells how that went: a test thread that must hold the GIL to make fd readable
// then proves that the GIL was released, however the threads are scheduled.
class without_gil {
 public:
  without_gil();

 private:
  py::gil_scoped_release release_;
};

// Adds max_flow's parts to the module: FlowError, FlowResult, _max_flow_graph,
// _max_flow_networkx, algorithms.
void bind_flow(py::module_& m);

// Adds the minimum-cost flows: CostResult, cost_algorithms, _min_cost_max_flow_graph,
// _min_cost_flow_networkx, _max_flow_min_cost_networkx. After bind_flow: it raises FlowError.
void bind_cost(py::module_& m);

}  // namespace Pyftest
