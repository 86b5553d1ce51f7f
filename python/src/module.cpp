// ftest._ftest: the graph store, the graph files and the max-flow solvers for Python.
//
// The values are the C++ ones, held by the Python objects: a Graph is a Gfile::graph, so copying
// and updating it costs what it costs in C++ and old versions stay valid. Labels cross as bytes.
// The GIL is released (without_gil) while files are read or written and while a flow is
// computed; nothing that runs then touches a Python object. The only state of the module's own
// besides its exception classes is the tests' pause of the next release.
#include <poll.h>
#include <pybind11/pybind11.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bindings.hpp"
#include "gfile/failure.hpp"
#include "gfile/gfile.hpp"
#include "graph/graph.hpp"
#include "warm.hpp"

namespace Pyftest {

// The exception classes, created at import and never released.
PyObject* graph_error = nullptr;
// Null until the module body below creates the class, so nothing may raise through it earlier. As
// a raw pointer it has no destructor that could touch Python after the interpreter has shut down.
PyObject* file_format_error = nullptr;

namespace {

// The pause of the next release of the GIL (without_gil), set from Python with the GIL held and
// taken with it released: the descriptor to wait for (-1: no pause), the longest wait, and what
// the last pause came to.
enum class pause_result { none, readable, timed_out };
// These are atomics because the GIL does not guard them: Python code stores to them holding it,
// while without_gil reads and writes them with it released, possibly on several threads at once.
std::atomic<int> pause_fd{-1};
std::atomic<int> pause_milliseconds{0};
// Written by without_gil when a pause ends and read by _pause_outcome; arming a new pause sets it
// back to none.
std::atomic<pause_result> last_pause{pause_result::none};

}  // namespace

// The exchange reads the descriptor and disarms the pause in one step, so when several threads
// release the GIL together only one of them waits. With -1 stored, the normal state, the
// constructor returns at once.
without_gil::without_gil() {
  const int fd = pause_fd.exchange(-1);
  if (fd < 0) return;
  pollfd wanted{fd, POLLIN, 0};
  int ready = 0;
  // A signal can interrupt poll, which then returns -1 with EINTR; that is neither of the recorded
  // outcomes, so the wait is started again.
  do {
    ready = ::poll(&wanted, 1, pause_milliseconds.load());
  } while (ready < 0 && errno == EINTR);
  // A positive count also covers a hang-up on the descriptor, which poll reports unasked. Zero and
  // any error other than EINTR are both recorded as timed_out.
  last_pause.store(ready > 0 ? pause_result::readable : pause_result::timed_out);
}

// PyNumber_Index takes ints and objects with __index__ and refuses floats and strings with a
// TypeError, so 2.0 is never quietly turned into node 2.
node_id to_id(py::handle value) {
  const py::object index = owned(PyNumber_Index(value.ptr()));
  int overflow = 0;
  const long long id = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
  // On overflow the conversion returns -1 without setting a Python error, so this test must come
  // before the one for -1. For 2**63, overflow is 1 and the caller gets an OverflowError instead
  // of node -1.
  if (overflow != 0) {
    PyErr_Format(PyExc_OverflowError, "node identifier %R is outside -2**63 .. 2**63-1",
                 index.ptr());
    throw py::error_already_set();
  }
  // -1 is a valid identifier as well as the conversion's error value; only a pending Python error
  // tells the two apart.
  if (id == -1 && PyErr_Occurred()) throw py::error_already_set();
  return static_cast<node_id>(id);
}

// Copies by explicit length, so NUL bytes inside a label survive and the result does not depend on
// the lifetime of s.
py::bytes to_bytes(std::string_view s) {
  return {s.data(), s.size()};
}

namespace {

// A label from bytes, bytearray or str (as UTF-8).
Gfile::label to_label(py::handle value) {
  // The upper-case accessors do not check the type, so each may run only after its own check. The
  // size is passed along because a label may contain NUL bytes.
  if (PyBytes_Check(value.ptr())) {
    return {std::string_view(PyBytes_AS_STRING(value.ptr()),
                             static_cast<std::size_t>(PyBytes_GET_SIZE(value.ptr())))};
  }
  if (PyByteArray_Check(value.ptr())) {
    return {std::string_view(PyByteArray_AS_STRING(value.ptr()),
                             static_cast<std::size_t>(PyByteArray_GET_SIZE(value.ptr())))};
  }
  if (PyUnicode_Check(value.ptr())) {
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(value.ptr(), &size);
    if (data == nullptr) throw py::error_already_set();
    return {std::string_view(data, static_cast<std::size_t>(size))};
  }
  throw py::type_error(std::string("a label must be bytes or str, not ") +
                       Py_TYPE(value.ptr())->tp_name);
}

// A file system path from str, bytes or os.PathLike: the bytes to open, and the object that an
// OSError names.
struct fs_path {
  std::string bytes;
  // The str or bytes that PyOS_FSPath gave, before encoding, so an error's filename has the type
  // the caller used.
  py::object shown;
};

// Does all the Python work on a path while the GIL is held. Afterwards the reader and writer need
// only the std::string, which they can use with the GIL released.
fs_path to_path(py::handle path) {
  const py::object fs = owned(PyOS_FSPath(path.ptr()));
  // PyOS_FSPath returns either str or bytes, so what is not str can be read as bytes below. A str
  // is encoded with the file system encoding, not always UTF-8, as Python's own open() does.
  const py::object encoded =
      PyUnicode_Check(fs.ptr()) ? owned(PyUnicode_EncodeFSDefault(fs.ptr())) : fs;
  std::string bytes(PyBytes_AS_STRING(encoded.ptr()),
                    static_cast<std::size_t>(PyBytes_GET_SIZE(encoded.ptr())));
  // As open() does: a C path ends at its first NUL, so a path holding one names another file.
  if (bytes.find('\0') != std::string::npos) throw py::value_error("embedded null byte");
  return {std::move(bytes), fs};
}

// Raises the OSError (a subclass chosen by the error number, as for open()) for a failed file.
[[noreturn]] void raise_os_error(const Gfile::Sys_error& e, const fs_path& path) {
  const int number = e.error_number();
  py::object error;
  if (number != 0) {
    // Calling OSError with a number, text and filename lets Python pick the subclass: number 2,
    // ENOENT, yields a FileNotFoundError. Without a number there is nothing to pick by, so the
    // other branch passes only the message.
    error = py::reinterpret_borrow<py::object>(PyExc_OSError)(number, std::strerror(number),
                                                              path.shown);
  } else {
    error = py::reinterpret_borrow<py::object>(PyExc_OSError)(e.what());
  }
  // The raised type is taken from the instance just built, so it is the chosen subclass and agrees
  // with the value.
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
  throw py::error_already_set();
}

// Raises FileFormatError for a rejected line: the report as the program prints it, without its
// last line feed (the line decoded as UTF-8, other bytes as backslash escapes), with .line the
// line's bytes.
[[noreturn]] void raise_format_error(const Gfile::Line_failure& e, const fs_path& path) {
  // The line is kept twice: unchanged bytes for .line, and decoded text for the message. A byte
  // 0xff stays one byte in the first and reads as \xff in the second.
  py::object line = to_bytes(e.line());
  const py::object shown_line = owned(PyUnicode_DecodeUTF8(
      e.line().data(), static_cast<Py_ssize_t>(e.line().size()), "backslashreplace"));
  py::str message = py::str(e.head()) + py::str("\n") + shown_line;
  // The instance is built before raising so that line and filename can be set on it; raising from
  // a message alone would leave no object to attach them to.
  py::object error = py::reinterpret_borrow<py::object>(file_format_error)(message);
  error.attr("line") = line;
  error.attr("filename") = path.shown;
  PyErr_SetObject(file_format_error, error.ptr());
  throw py::error_already_set();
}

Gfile::graph read_graph(py::handle path_object) {
  const fs_path path = to_path(path_object);
  try {
    // The guard lives only inside the try block. When the reader throws, unwinding destroys it
    // before a handler runs, so the handlers hold the GIL again and may create Python objects.
    // Moving it outside the try would break that.
    without_gil unlocked;
    return Gfile::from_file_quiet(path.bytes);
  } catch (const Gfile::Line_failure& e) {
    raise_format_error(e, path);
  } catch (const Gfile::Sys_error& e) {
    raise_os_error(e, path);
  }
}

void write_graph(const Gfile::graph& g, py::handle path_object) {
  const fs_path path = to_path(path_object);
  try {
    // As in read_graph, the guard ends before the handlers run. Other Python threads may use the
    // same graph meanwhile, since the methods bound below return new graphs and do not alter this
    // one.
    without_gil unlocked;
    Gfile::write_file(path.bytes, g);
  } catch (const Gfile::Sys_error& e) {
    raise_os_error(e, path);
  } catch (const Gfile::Invalid_argument& e) {
    // A node identifier that no graph file holds.
    throw py::value_error(e.what());
  }
}

// Collects the identifiers in graph order, not sorted. same() and Arc_iterator depend on that
// order, as does nodes().
std::vector<node_id> nodes_of(const Gfile::graph& g) {
  std::vector<node_id> ids;
  Graph::n_iter(g, [&](node_id id) { ids.push_back(id); });
  return ids;
}

py::list to_list(const std::vector<node_id>& ids) {
  // The list starts with its full length but empty slots, so each slot must be filled before
  // Python sees the list.
  py::list out(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) out[i] = py::int_(ids[i]);
  return out;
}

// Equality depends on order. Adding node 1 then 2 gives the sequence 2, 1, while adding 2 then 1
// gives 1, 2, so those two graphs differ although they hold the same nodes.
bool same(const Gfile::graph& a, const Gfile::graph& b) {
  const auto nodes = nodes_of(a);
  // Past this test each id is also a node of b, so asking b for its arcs below cannot fail on a
  // missing node.
  if (nodes != nodes_of(b)) return false;
  for (const node_id id : nodes) {
    const auto x = Graph::out_arcs(a, id);
    const auto y = Graph::out_arcs(b, id);
    // The loop below tests only i against its end, so the lengths must match first or j could run
    // past the end of y.
    if (x.size() != y.size()) return false;
    for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
      if (i->destination != j->destination || i->label.view() != j->label.view()) return false;
    }
  }
  return true;
}

// The arcs of a graph in the order of Graph::e_iter, one at a time: the nodes front to back,
// each node's arcs front to back. Holds the graph, so it stays valid whatever follows.
class Arc_iterator {
 public:
  // The node list is built from the member g_, since the parameter g has already been moved from.
  explicit Arc_iterator(Gfile::graph g) : g_(std::move(g)), nodes_(nodes_of(g_)) {}

  py::tuple next() {
    // A loop, not a single test, because nodes without arcs must be skipped. With nodes 3, 2, 1
    // and one arc leaving 1, the first call passes over the empty lists of 3 and 2 before
    // returning that arc.
    while (at_ == list_.end()) {
      // Nothing changes once the nodes are used up, so further calls raise StopIteration again, as
      // Python's iterator protocol requires.
      if (next_node_ == nodes_.size()) throw py::stop_iteration();
      source_ = nodes_[next_node_++];
      list_ = Graph::out_arcs(g_, source_);
      at_ = list_.begin();
    }
    const auto& a = *at_++;
    return py::make_tuple(source_, a.destination, to_bytes(a.label));
  }

 private:
  // Must stay declared before nodes_: members are initialised in declaration order, and nodes_ is
  // computed from g_.
  Gfile::graph g_;
  std::vector<node_id> nodes_;
  std::size_t next_node_ = 0;
  node_id source_ = 0;
  // Kept as a member because at_ points into it; the two are replaced together when next() moves
  // to another node.
  Graph::arc_list<Gfile::label> list_;
  Graph::arc_list<Gfile::label>::const_iterator at_;
};

std::size_t count_arcs(const Gfile::graph& g) {
  std::size_t n = 0;
  // Adds up the list sizes: with arcs 1 to 2, 1 to 3 and 2 to 1, node 1 gives 2 and node 2 gives
  // 1, making 3.
  Graph::n_iter(g, [&](node_id id) { n += Graph::out_arcs(g, id).size(); });
  return n;
}

}  // namespace
}  // namespace Pyftest

using namespace Pyftest;

PYBIND11_MODULE(_ftest, m) {
  // The docstrings begin with the signatures as Python users write them.
  py::options options;
  // The setting lasts until options is destroyed at the end of this function, so it also covers
  // what the bind functions called at the end define.
  options.disable_function_signatures();
  m.doc() =
      "The compiled core of the ftest package: immutable labelled graphs, the graph text "
      "format and maximum flows. Use it through the package ftest.";

  auto graph_class = py::class_<Gfile::graph>(
      m, "Graph", R"(An immutable directed graph whose arcs carry byte-string labels.

A graph is a sequence of nodes, each with its sequence of outgoing arcs. The
node whose arcs changed most recently comes first, and within a node its most
recently set arc. Graphs are values: new_node and new_arc return a new graph
and leave this one unchanged, sharing what the two have in common (each
update costs O(log n), a copy nothing).

Node identifiers are integers within -2**63 .. 2**63-1; a graph file holds
those within -2**62 .. 2**62-1 (write() refuses others). Labels are bytes;
str labels are encoded as UTF-8 on the way in.)");

  // The base class is ValueError, so Python code that catches ValueError also catches this. The
  // pointer keeps the reference returned here, while each attribute set below takes a reference of
  // its own.
  graph_error = PyErr_NewExceptionWithDoc(
      "ftest.GraphError",
      "A graph operation named a node that must exist and does not, or must not and does.\n\n"
      "The message is the store's: \"Node 3 does not exist in this graph.\" or \"Node 3 already "
      "exists in the graph.\"",
      PyExc_ValueError, nullptr);
  m.attr("GraphError") = py::reinterpret_borrow<py::object>(graph_error);
  graph_class.attr("GraphError") = py::reinterpret_borrow<py::object>(graph_error);
  file_format_error = PyErr_NewExceptionWithDoc(
      "ftest.FileFormatError",
      "A line of a graph file that the reader cannot use.\n\n"
      "The message is the report the ftest program prints for the line, its first line naming\n"
      "the failure and its second the line itself, for example\n\n"
      "    Cannot read arc in line - Scanf.Scan_failure(\"bad input at char number 2: "
      "character 'a' is not a decimal digit\"):\n"
      "    e a 1 x\n\n"
      "Attributes: line (bytes), the line as read, trimmed; filename, the path as given.",
      PyExc_ValueError, nullptr);
  m.attr("FileFormatError") = py::reinterpret_borrow<py::object>(file_format_error);
  // Turns the store's Graph_error into GraphError for every bound function, so the lambdas below
  // need no try blocks. The lambda captures nothing and reads the global graph_error, which is set
  // by now.
  py::register_exception_translator(
      [](std::exception_ptr p) {  // NOLINT(performance-unnecessary-value-param):
                                  // the type pybind11 takes
        try {
          // An exception of another type leaves the translator again, and pybind11 then offers it
          // to the translators registered earlier.
          if (p) std::rethrow_exception(p);
        } catch (const Graph::Graph_error& e) {
          PyErr_SetString(graph_error, e.what());
        }
      });

  graph_class.def(py::init<>(), "Graph()\n\nThe empty graph.")
      .def(
          "new_node",
          [](const Gfile::graph& g, py::handle id) { return Graph::new_node(g, to_id(id)); },
          py::arg("id"),
          R"(new_node(id) -> Graph

The graph with the new node id in front of all others, without arcs.
Raises GraphError "Node ID already exists in the graph." when id is a node.
This graph is left unchanged.)")
      .def(
          "new_arc",
          [](const Gfile::graph& g, py::handle source, py::handle destination, py::handle label) {
            // The arguments arrive as plain handles and are converted here, so identifiers get the
            // range check and message of to_id, and labels may be any of the types to_label
            // accepts.
            return Graph::new_arc(g, to_id(source), to_id(destination), to_label(label));
          },
          py::arg("source"), py::arg("destination"), py::arg("label"),
          R"(new_arc(source, destination, label) -> Graph

The graph with the arc from source to destination set to label (bytes, or
str as UTF-8): the arc goes to the front of the source's arcs, replacing an
arc to the same destination, and the source to the front of the graph. The
destination needs not be a node and does not become one. Raises GraphError
"Node SOURCE does not exist in this graph." when source is not a node. This
graph is left unchanged.)")
      .def(
          "node_exists",
          [](const Gfile::graph& g, py::handle id) { return Graph::node_exists(g, to_id(id)); },
          py::arg("id"), "node_exists(id) -> bool\n\nTrue when id is a node of the graph.")
      .def(
          "__contains__",
          [](const Gfile::graph& g, py::handle id) {
            // As for a set of ints: anything that is no node identifier is not in the graph.
            if (!PyLong_Check(id.ptr())) return false;
            // Unlike to_id, an int too large for an identifier gives False and no error: 2**70 in
            // g is simply False. The overflow test must come first, because v is then -1, which
            // could be a real node. A bool passes as an int, so True asks for node 1.
            int overflow = 0;
            const long long v = PyLong_AsLongLongAndOverflow(id.ptr(), &overflow);
            return overflow == 0 && Graph::node_exists(g, static_cast<node_id>(v));
          },
          py::arg("id"), "id in g: True when id is an int and a node of the graph.")
      .def(
          "out_arcs",
          [](const Gfile::graph& g, py::handle id) {
            const auto arcs = Graph::out_arcs(g, to_id(id));
            py::list out(arcs.size());
            std::size_t i = 0;
            for (const auto& a : arcs) out[i++] = py::make_tuple(a.destination, to_bytes(a.label));
            return out;
          },
          py::arg("id"),
          R"(out_arcs(id) -> list[tuple[int, bytes]]

The arcs leaving node id as (destination, label) pairs, most recently set
first. Raises GraphError "Node ID does not exist in this graph." when id is
not a node.)")
      .def(
          "find_arc",
          [](const Gfile::graph& g, py::handle source, py::handle destination) -> py::object {
            const auto label = Graph::find_arc(g, to_id(source), to_id(destination));
            // Tests whether there is an arc, not whether its label has content: an arc with an
            // empty label returns b"", which callers must tell apart from None.
            if (!label) return py::none();
            return to_bytes(*label);
          },
          py::arg("source"), py::arg("destination"),
          R"(find_arc(source, destination) -> bytes | None

The label of the arc from source to destination, or None when there is no
such arc. Raises GraphError as out_arcs when source is not a node; a
destination that is no node is no error.)")
      .def(
          "nodes", [](const Gfile::graph& g) { return to_list(nodes_of(g)); },
          "nodes() -> list[int]\n\nThe nodes in graph order: the most recently changed first.")
      .def(
          "nodes_sorted",
          [](const Gfile::graph& g) {
            std::vector<node_id> ids;
            Graph::n_iter_sorted(g, [&](node_id id) { ids.push_back(id); });
            return to_list(ids);
          },
          "nodes_sorted() -> list[int]\n\nThe nodes in ascending order.")
      .def(
          "arcs", [](const Gfile::graph& g) { return Arc_iterator(g); },
          R"(arcs() -> Iterator[tuple[int, int, bytes]]

An iterator over the arcs as (source, destination, label): the nodes in
graph order, and each node's arcs most recently set first. The order in
which write() writes them.)")
      .def(
          "arc_count", [](const Gfile::graph& g) { return count_arcs(g); },
          "arc_count() -> int\n\nThe number of arcs. O(number of nodes).")
      .def(
          "__len__",
          [](const Gfile::graph& g) {
            // Counts by visiting the nodes, so len(g) takes time proportional to their number.
            return Graph::n_fold(
                g, [](std::size_t n, node_id) { return n + 1; }, std::size_t{0});
          },
          "len(g): the number of nodes.")
      .def(
          "__eq__",
          [](const Gfile::graph& a, py::handle b) -> py::object {
            // NotImplemented hands the decision back to Python, which tries the other operand and
            // then falls back to identity, so g == 3 is False and raises nothing.
            if (!py::isinstance<Gfile::graph>(b))
              return py::reinterpret_borrow<py::object>(Py_NotImplemented);
            return py::bool_(same(a, b.cast<const Gfile::graph&>()));
          },
          py::is_operator(),
          "g == h: the same nodes in the same order, each with the same arcs in the same order.")
      .def(
          "__repr__",
          [](const Gfile::graph& g) {
            std::size_t nodes = 0;
            Graph::n_iter(g, [&](node_id) { ++nodes; });
            return "<ftest.Graph: " + std::to_string(nodes) + " nodes, " +
                   std::to_string(count_arcs(g)) + " arcs>";
          },
          "repr(g): the numbers of nodes and arcs.")
      .def("write", &write_graph, py::arg("path"),
           R"doc(write(path) -> None

Writes the graph to the file at path (str, bytes or os.PathLike) in the
canonical text form, exactly as the ftest program writes its output: the
header comment, one node line per node in ascending order, the arc lines in
the order of arcs(), the trailer comment. A regular file is replaced
atomically: the graph goes to a temporary file beside it, renamed over it
once complete, so a failure leaves the old file as it was. Labels are
written as they are. Raises OSError (with errno and filename) when the file
cannot be written. A graph file holds node identifiers within -2**62 ..
2**62-1 only, and read() refuses others: for a graph with a node outside
them (an entry, or an arc's destination) write() raises ValueError, "node ID
is outside the identifiers a graph file can hold (-4611686018427387904 ...
4611686018427387903)" for the first one written, and leaves the file exactly
as it was, also a FIFO or a device, which are written in place. Releases the
GIL while writing.)doc");
  // Makes hash(g) raise TypeError, so graphs cannot be dict keys or set members. Equality compares
  // contents, and a hash based on identity would give equal graphs different hashes.
  graph_class.attr("__hash__") = py::none();
  // Makes the class show itself as ftest.Graph, the name users import, instead of naming the
  // compiled module.
  graph_class.attr("__module__") = "ftest";

  // No constructor is bound, so calling ArcIterator() from Python raises a TypeError; iterators
  // come from Graph.arcs().
  py::class_<Arc_iterator>(m, "ArcIterator",
                           "An iterator over the arcs of a Graph; see Graph.arcs().")
      .def(
          "__iter__", [](py::object self) { return self; }, "iter(it): the iterator itself.")
      .def("__next__", &Arc_iterator::next,
           "next(it): the next arc (source, destination, label); StopIteration after the last.");

  m.def("read", &read_graph, py::arg("path"),
        R"(read(path) -> Graph

Reads the graph file at path (str, bytes or os.PathLike), exactly as the
ftest program reads its input: blank lines and % comments are skipped, each
node line "n X Y" declares the next node (0, 1, 2, ...), each arc line
"e SOURCE DESTINATION LABEL" sets an arc and declares its ends.

Raises FileFormatError (a ValueError) at the first line that cannot be used,
with the program's report of that line as its message and the line in
.line; nothing is printed. Raises OSError (with errno and filename) when the
file cannot be opened or read. Releases the GIL while reading.)");

  m.def(
      "_pause_next_release",
      [](int fd, double timeout) {
        // The time limit and the cleared result are stored before the descriptor, because a stored
        // descriptor arms the pause and another thread may take it at once. A timeout of 0.25
        // becomes 250 milliseconds; a fraction below one millisecond becomes 0, which checks
        // without waiting; -1 becomes -1000, which poll treats as no limit.
        pause_milliseconds.store(static_cast<int>(timeout * 1000));
        last_pause.store(pause_result::none);
        pause_fd.store(fd);
      },
      py::arg("fd"), py::arg("timeout"),
      "_pause_next_release(fd, timeout) -> None\n\nFor the package's tests: the next release of "
      "the GIL by this module waits, with the GIL released, until fd is readable or timeout "
      "seconds have passed.");
  m.def(
      "_pause_outcome",
      [] {
        // Asks and cancels in one step: a descriptor still present means no release took the
        // pause, and removing it keeps a later release from waiting on a descriptor the test may
        // have closed.
        if (pause_fd.exchange(-1) >= 0) return "not reached";
        return last_pause.load() == pause_result::readable ? "readable" : "timed out";
      },
      "_pause_outcome() -> str\n\nFor the package's tests: \"not reached\" when no release of "
      "the GIL came since _pause_next_release (the pause is then called off), else "
      "\"readable\" or \"timed out\", as the pause ended.");

  m.attr("__version__") = FTEST_VERSION;
  // Creates flow_error, which the flow, warm and cost code share, so it has to run before any of
  // their functions can raise a FlowError.
  bind_flow(m);
  bind_warm(m);
  bind_cost(m);
}
