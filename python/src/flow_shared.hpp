// What flow.cpp (max_flow), warm.cpp (FlowSolver) and cost.cpp (minimum-cost flows) share.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "bindings.hpp"
#include "flow/network.hpp"
#include "gfile/capacity.hpp"
#include "gfile/gfile.hpp"

namespace Pyftest {

// ftest.FlowError, made by bind_flow and never released.
extern PyObject* flow_error;

[[noreturn]] inline void raise_flow_error(const std::string& message) {
  PyErr_SetString(flow_error, message.c_str());
  throw py::error_already_set();
}

// FlowError for a message that quotes labels, which are bytes: shown as UTF-8, other bytes as
// backslash escapes.
[[noreturn]] inline void raise_flow_error_quoting(const std::string& message) {
  const py::object text = owned(PyUnicode_DecodeUTF8(
      message.data(), static_cast<Py_ssize_t>(message.size()), "backslashreplace"));
  PyErr_SetObject(flow_error, text.ptr());
  throw py::error_already_set();
}

// Labels read as capacities as the fflow program reads them (gfile/capacity.hpp); a label that
// is none throws not_a_capacity, for raise_bad_capacity to name.
struct not_a_capacity {};

[[nodiscard]] inline std::int64_t capacity_of(const Gfile::label& label) {
  const auto c = Gfile::capacity(label.view());
  if (!c) throw not_a_capacity{};
  return *c;
}

// Raises FlowError for the first arc, in the order of e_iter, whose label is no capacity.
[[noreturn]] inline void raise_bad_capacity(const Gfile::graph& g) {
  raise_flow_error_quoting(Gfile::first_bad_capacity(g));
}

[[nodiscard]] inline Flow::algorithm algorithm_named(const std::string& name) {
  if (const auto a = Flow::algorithm_named(name)) return *a;
  throw py::value_error("unknown algorithm \"" + name + "\"; the algorithms are " +
                        Flow::algorithm_names());
}

[[nodiscard]] inline py::int_ to_int(Flow::amount value) {
  if (value >= std::numeric_limits<long long>::min() &&
      value <= std::numeric_limits<long long>::max()) {
    return py::reinterpret_steal<py::int_>(PyLong_FromLongLong(static_cast<long long>(value)));
  }
  const std::string digits = Flow::to_string(value);
  return py::reinterpret_steal<py::int_>(PyLong_FromString(digits.c_str(), nullptr, 10));
}

// str(value), as messages show nodes and values.
[[nodiscard]] inline std::string shown(py::handle value) {
  return py::str(value).cast<std::string>();
}

// The attribute key of a dict-like attributes, or nullptr when it has none; pinned holds a
// reference to the value where attributes is no dict.
[[nodiscard]] inline PyObject* attribute(py::handle attributes, py::handle key,
                                         py::object& pinned) {
  if (PyDict_Check(attributes.ptr())) {
    PyObject* value = PyDict_GetItemWithError(attributes.ptr(), key.ptr());
    if (value == nullptr && PyErr_Occurred()) throw py::error_already_set();
    return value;
  }
  pinned = attributes.attr("get")(key);
  return pinned.is_none() ? nullptr : pinned.ptr();
}

// The items of a mapping: PyDict_Next for a dict, else the items() of the mapping.
template <class F>
void for_each_item(py::handle mapping, F&& f) {
  if (PyDict_Check(mapping.ptr())) {
    Py_ssize_t pos = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    while (PyDict_Next(mapping.ptr(), &pos, &key, &value)) f(py::handle(key), py::handle(value));
  } else {
    for (py::handle item : mapping.attr("items")()) {
      auto pair = item.cast<py::tuple>();
      f(pair[0], pair[1]);
    }
  }
}

}  // namespace Pyftest
