// Warm re-solves for Python: FlowSolver, a network kept with its last flow and changed arc by arc,
// and max_flow(changed, s, t, warm=previous) on Graph versions.
#include "warm.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "flow/graph_solver.hpp"
#include "flow/network.hpp"
#include "flow/solver.hpp"
#include "flow_shared.hpp"

namespace Pyftest {

namespace {

// A capacity given to set_capacity, read as max_flow reads a NetworkX capacity attribute, but
// finite.
std::int64_t given_capacity(py::handle capacity, py::handle u, py::handle v) {
  // networkx_capacity reads a capacity out of an attribute mapping, so the bare value is wrapped
  // in a one-entry dict. The key here is fixed and has nothing to do with the attribute name given
  // to the FlowSolver constructor, since the dict is local to this call.
  py::dict attributes;
  attributes["capacity"] = capacity;
  const auto c = networkx_capacity(attributes, py::str("capacity"), u, v);
  if (!c) {
    raise_flow_error("Arc " + shown(u) + " -> " + shown(v) +
                     " has infinite capacity; a FlowSolver takes finite capacities only.");
  }
  return *c;
}

}  // namespace

// Shared ownership ties this to every result it computed: a FlowResult holds a pointer to it, and
// max_flow_warm takes it back out of that result to go on from its last flow.
struct warm_graph {
  explicit warm_graph(const Flow::options& o) : solver(capacity_of, o) {}
  std::mutex lock;  // held while solving: results of one solver may be used from several threads
  Flow::graph_solver<Gfile::label> solver;
};

namespace {

// Solves the version with the solver, the GIL released; FlowError for labels as max_flow.
Flow::result solve_version(warm_graph& w, const Gfile::graph& g, node_id s, node_id t) {
  // The GIL is released before the mutex is waited for, and the destructors run in reverse, so the
  // mutex is free before the GIL is taken back. With the two declarations swapped, one thread
  // could hold the GIL while waiting for the mutex and another hold the mutex while waiting for
  // the GIL. Unwinding ends both scopes before the handler runs, so the Python error is raised
  // with the GIL held.
  try {
    without_gil unlocked;
    const std::lock_guard<std::mutex> held(w.lock);
    return w.solver.max_flow(g, s, t);
  } catch (const not_a_capacity&) {
    raise_bad_capacity(g);
  }
}

// Finds a solver to go on from, solves with it, and hands the same solver to the new result, so
// that calls can be chained from result to result. The arguments are converted first, while the
// GIL is held.
py::object max_flow_warm(const Gfile::graph& g, py::handle source_object, py::handle sink_object,
                         const std::string& algorithm, py::handle warm) {
  const node_id source = to_id(source_object);
  const node_id sink = to_id(sink_object);
  const Flow::options o{algorithm_named(algorithm)};
  // True stands for no previous result. A FlowResult may also keep no solver, and then w is null
  // just the same.
  std::shared_ptr<warm_graph> w = warm.ptr() == Py_True ? nullptr : warm_of(warm);
  // A solver keeps the method it was built with, so a previous one is reused only when the method
  // asked for is the same. Otherwise this call starts a new solver, and the previous result keeps
  // its own.
  if (!w || w->solver.settings().method != o.method) w = std::make_shared<warm_graph>(o);
  Flow::result r = solve_version(*w, g, source, sink);
  return graph_flow_result(g, source, sink, std::move(r), std::move(w));
}

// FlowSolver: on a Graph, the current version and a solver of versions; on a NetworkX graph, the
// nodes by index and a dense solver.
class Flow_solver {
 public:
  // Picks one of two modes for the life of the object: a non-null warm_ means a Graph, a null one
  // a NetworkX graph held in dense_ and arcs_, and the other methods branch on that. The solve at
  // the end makes errors in the network surface here rather than at the first use of the result.
  Flow_solver(py::handle network, py::handle source, py::handle sink, const std::string& algorithm,
              py::handle capacity)
      : o_{algorithm_named(algorithm)} {
    if (py::isinstance<Gfile::graph>(network)) {
      graph_ = network.cast<Gfile::graph>();
      s_ = to_id(source);
      t_ = to_id(sink);
      warm_ = std::make_shared<warm_graph>(o_);
    } else if (py::hasattr(network, "is_multigraph") && py::hasattr(network, "adj")) {
      gather_networkx(network, source, sink, capacity);
    } else {
      throw py::type_error("FlowSolver takes a ftest.Graph or a NetworkX graph, not " +
                           std::string(Py_TYPE(network.ptr())->tp_name));
    }
    (void)result();
  }

  void set_capacity(py::handle u, py::handle v, py::handle capacity) {
    // Read before anything is changed, so a refused capacity leaves the network and the last
    // result as they were.
    const std::int64_t c = given_capacity(capacity, u, v);
    if (warm_) {
      const node_id a = to_id(u);
      const node_id b = to_id(v);
      std::optional<Gfile::label> label;
      // A missing tail and a missing arc both leave label empty and end in the same error.
      if (Graph::node_exists(graph_, a)) label = Graph::find_arc(graph_, a, b);
      if (!label)
        raise_flow_error("Arc " + shown(u) + " -> " + shown(v) + " is not an arc of the network.");
      // With the GIL held: a solve works on a copy of the version, taken with the GIL, and
      // versions that share nodes never change them.
      if (capacity_of_or(*label) != c) {
        const std::string text = std::to_string(c);
        graph_ = Graph::new_arc(std::move(graph_), a, b, Gfile::label(std::string_view(text)));
      }
    } else {
      // The lookups use a Python dict and may raise, so they come before the GIL is released.
      // Waiting for lock_ with the GIL held would stall the other Python threads for as long as a
      // running solve takes.
      const std::uint32_t forwards = arc_between(u, v);
      // On a directed graph both variables name the same arc, and the loop below sets it twice to
      // the same value.
      const std::uint32_t backwards = undirected_ ? arc_between(v, u) : forwards;
      py::gil_scoped_release unlocked;
      const std::lock_guard<std::mutex> held(lock_);
      for (const std::uint32_t k : {forwards, backwards}) {
        dense_->set_capacity(k, c);
        // arcs_ mirrors the capacities inside dense_ and must change under the same lock, because
        // solve() hands a copy of it to the result as the arcs that were solved.
        arcs_[k].capacity = c;
      }
    }
    // Reached with the GIL held again, which dropping a Python object requires. The next result()
    // or value() then solves instead of returning the old answer.
    last_.reset();
  }

  // Both modes check both terminals before storing either, so a failed call leaves the old pair
  // and the last result in place.
  void set_terminals(py::handle source, py::handle sink) {
    if (warm_) {
      const node_id s = to_id(source);
      const node_id t = to_id(sink);
      if (!Graph::node_exists(graph_, s))
        raise_flow_error("Source " + shown(source) + " is not a node of the network.");
      if (!Graph::node_exists(graph_, t))
        raise_flow_error("Sink " + shown(sink) + " is not a node of the network.");
      if (s == t) raise_flow_error("Node " + shown(source) + " is both the source and the sink.");
      s_ = s;
      t_ = t;
    } else {
      const auto [s, t] = terminals(source, sink);
      py::gil_scoped_release unlocked;
      const std::lock_guard<std::mutex> held(lock_);
      dense_->set_terminals(s, t);
      dense_s_ = s;
      dense_t_ = t;
    }
    last_.reset();
  }

  // Solves even when a result is already stored; result() is the way to reuse one.
  py::object solve() {
    if (warm_) {
      // The result must describe the version that was solved, so it is built from this copy:
      // another thread may replace graph_ while the GIL is released.
      const Gfile::graph g = graph_;
      Flow::result r = solve_version(*warm_, g, s_, t_);
      last_ = graph_flow_result(g, s_, t_, std::move(r), warm_);
    } else {
      Flow::solution sol;
      std::vector<Flow::input_arc> arcs;
      {
        without_gil unlocked;
        const std::lock_guard<std::mutex> held(lock_);
        sol = dense_->solve();
        // Copied under the lock that covered the solve, so these are the capacities the flow was
        // computed with, even if set_capacity runs right afterwards.
        arcs = arcs_;
      }
      last_ = dense_flow_result(nodes_, std::move(arcs), dense_s_, dense_t_, std::move(sol));
    }
    return *last_;
  }

  py::object result() { return last_ ? *last_ : solve(); }
  py::object value() { return result().attr("value"); }
  [[nodiscard]] py::object source() const { return warm_ ? py::int_(s_) : nodes_[dense_s_]; }
  [[nodiscard]] py::object sink() const { return warm_ ? py::int_(t_) : nodes_[dense_t_]; }
  [[nodiscard]] py::object network() const {
    return warm_ ? py::cast(graph_) : py::object(py::none());
  }

 private:
  // The -1 lies below every capacity that set_capacity accepts, so a label that does not read as a
  // finite capacity counts as different and gets replaced.
  static std::int64_t capacity_of_or(const Gfile::label& label) {
    const auto c = Gfile::capacity(label.view());
    return c ? *c : -1;
  }

  std::pair<std::uint32_t, std::uint32_t> terminals(py::handle source, py::handle sink) {
    const auto s = find(source);
    if (!s) raise_flow_error("Source " + shown(source) + " is not a node of the network.");
    const auto t = find(sink);
    if (!t) raise_flow_error("Sink " + shown(sink) + " is not a node of the network.");
    if (*s == *t) raise_flow_error("Node " + shown(source) + " is both the source and the sink.");
    return {*s, *t};
  }

  // Needs the GIL. Nodes match by Python hash and equality, so 1.0 finds the node 1.
  std::optional<std::uint32_t> find(py::handle node) const {
    PyObject* at = PyDict_GetItemWithError(index_.ptr(), node.ptr());
    // Null means either an absent key or a failed lookup, such as an unhashable node; only the
    // pending Python error tells them apart. The reference is borrowed and must not be released.
    if (at == nullptr) {
      if (PyErr_Occurred()) throw py::error_already_set();
      return std::nullopt;
    }
    return static_cast<std::uint32_t>(PyLong_AsUnsignedLong(at));
  }

  std::uint32_t arc_between(py::handle u, py::handle v) const {
    const auto a = find(u);
    const auto b = find(v);
    if (a && b) {
      // The tail is widened to 64 bits before the shift, since shifting a 32-bit value by 32 is
      // undefined. Tail 2 and head 3 give 2 * 2^32 + 3 = 8589934595, while the opposite arc gives
      // 3 * 2^32 + 2 = 12884901890, so direction matters.
      const auto at = arc_.find(std::uint64_t{*a} << 32 | *b);
      if (at != arc_.end()) return at->second;
    }
    raise_flow_error("Arc " + shown(u) + " -> " + shown(v) + " is not an arc of the network.");
  }

  // Numbers the nodes in iteration order, then turns the adjacency into arcs on those numbers. The
  // nodes must all be indexed before the terminals and arc ends can be looked up.
  void gather_networkx(py::handle G, py::handle source, py::handle sink, py::handle capacity) {
    if (G.attr("is_multigraph")().cast<bool>()) {
      throw py::type_error("FlowSolver takes no multigraphs: two arcs from u to v would be one");
    }
    // An undirected NetworkX graph lists an edge under both of its ends, so the loop below makes
    // an arc each way, which is why set_capacity changes two.
    undirected_ = !G.attr("is_directed")().cast<bool>();
    for (py::handle node : G) {
      // The size before the append is the index the node is about to get, which keeps nodes_[i]
      // and index_ inverse to each other.
      const py::object at = owned(PyLong_FromSize_t(nodes_.size()));
      if (PyDict_SetItem(index_.ptr(), node.ptr(), at.ptr()) != 0) throw py::error_already_set();
      nodes_.append(node);
    }
    const auto [s, t] = terminals(source, sink);
    dense_s_ = s;
    dense_t_ = t;
    // In NetworkX, _adj is the plain dict of dicts behind the read-only adj view; reading it
    // directly avoids a wrapper object at each step.
    const py::object adjacency = py::hasattr(G, "_adj") ? G.attr("_adj") : G.attr("adj");
    for (py::handle item : adjacency.attr("items")()) {
      const auto pair = item.cast<py::tuple>();
      const py::handle u = pair[0];
      const auto tail = find(u);
      if (!tail) throw py::value_error("the adjacency of the graph names a node it does not have");
      for (py::handle inner : pair[1].attr("items")()) {
        const auto arc = inner.cast<py::tuple>();
        const py::handle v = arc[0];
        const auto head = find(v);
        if (!head) {
          throw py::value_error("the adjacency of the graph names a node it does not have");
        }
        const auto c = networkx_capacity(arc[1], capacity, u, v);
        if (!c) {
          raise_flow_error("Arc " + shown(u) + " -> " + shown(v) +
                           " has infinite capacity; a FlowSolver takes finite capacities only.");
        }
        // The size before push_back is the position of the new arc, so this line has to come
        // first. The solver is built from arcs_ in this order, and set_capacity uses the same
        // number for both.
        arc_.emplace(std::uint64_t{*tail} << 32 | *head, static_cast<std::uint32_t>(arcs_.size()));
        arcs_.push_back(Flow::input_arc{*tail, *head, *c});
      }
    }
    const auto n = static_cast<std::uint32_t>(nodes_.size());
    // The Python objects have all been read by now; building the solver takes only C++ data.
    without_gil unlocked;
    dense_ = std::make_unique<Flow::solver>(n, arcs_, dense_s_, dense_t_, o_);
  }

  Flow::options o_;
  // On a Graph.
  std::shared_ptr<warm_graph> warm_;
  // The version as it now is; set_capacity replaces it rather than editing it in place.
  Gfile::graph graph_;
  node_id s_ = 0;
  node_id t_ = 0;
  // On a NetworkX graph.
  py::list nodes_;
  py::dict index_;                                        // node -> index
  std::unordered_map<std::uint64_t, std::uint32_t> arc_;  // tail << 32 | head -> arc
  std::vector<Flow::input_arc> arcs_;                     // with their capacities now
  bool undirected_ = false;
  std::uint32_t dense_s_ = 0;
  std::uint32_t dense_t_ = 0;
  // Guards dense_ and arcs_, which are used with the GIL released. On a Graph the lock inside
  // warm_ does this work, as results share that solver too.
  std::mutex lock_;
  std::unique_ptr<Flow::solver> dense_;
  // The result of the network as it now is, once solved.
  std::optional<py::object> last_;
};

}  // namespace

void bind_warm(py::module_& m) {
  py::class_<Flow_solver>(
      m, "FlowSolver",
      R"(FlowSolver(network, source, sink, algorithm="automatic", *, capacity="capacity")

A maximum-flow solver that keeps its network and its last flow, for networks
that change a little between solves: change capacities with set_capacity and
the terminals with set_terminals, then solve() again, from the last flow.

network is a Graph, whose labels are read as capacities as max_flow reads
them, or a NetworkX DiGraph or Graph (not a multigraph) with the capacity
attribute named by capacity, read as max_flow reads it but finite (an int or
a whole float from 0 to 2**62-1; an infinite one raises FlowError). The
constructor compiles the network and solves it once, raising FlowError as
max_flow does; every later solve gives what max_flow gives on the network as
it then is (the same value, source side, sink side and cuts; flows that pass
check(); the flows themselves may differ). push-relabel, pseudoflow and
automatic start from the last flow; the other algorithms solve cold each time. The GIL is
released while solving.

On a Graph the solver keeps a Graph version: set_capacity sets the arc's
label to the capacity in decimal (network gives the version as it now is),
and each solve compares it with the version solved before, as
max_flow(..., warm=...) does.)")
      .def(py::init<py::handle, py::handle, py::handle, const std::string&, py::handle>(),
           py::arg("network"), py::arg("source"), py::arg("sink"),
           py::arg("algorithm") = "automatic", py::kw_only(), py::arg("capacity") = "capacity",
           "FlowSolver(network, source, sink, algorithm=\"automatic\", *, "
           "capacity=\"capacity\")\n\nCompiles the network and solves it; see FlowSolver.")
      .def("set_capacity", &Flow_solver::set_capacity, py::arg("u"), py::arg("v"),
           py::arg("capacity"), R"(set_capacity(u, v, capacity) -> None

Gives the arc from u to v a new capacity (an int or a whole float from 0 to
2**62-1). A network holds at most one arc from u to v (a Graph by its nature,
and multigraphs are refused); on an undirected NetworkX graph, whose edge
{u, v} is an arc each way, both arcs get the capacity. Arcs cannot be added
or removed here: FlowError "Arc u -> v is not an arc of the network." for an
arc the network does not have, and FlowError for a capacity out of range.)")
      .def("set_terminals", &Flow_solver::set_terminals, py::arg("source"), py::arg("sink"),
           R"(set_terminals(source, sink) -> None

Moves the source and the sink; FlowError when one is not a node or both are
the same node, as max_flow raises it.)")
      .def("solve", &Flow_solver::solve, R"(solve() -> FlowResult

A maximum flow of the network as it now is, from the last one. Releases the
GIL.)")
      .def_property_readonly("value", &Flow_solver::value,
                             "The flow value of the network as it now is (solving first when "
                             "it changed since the last solve).")
      .def_property_readonly("result", &Flow_solver::result,
                             "The FlowResult of the network as it now is (solving first when it "
                             "changed since the last solve).")
      .def_property_readonly("source", &Flow_solver::source, "The source.")
      .def_property_readonly("sink", &Flow_solver::sink, "The sink.")
      .def_property_readonly("network", &Flow_solver::network,
                             "On a Graph, the Graph with its labels as they now are; else None.");
  // Makes the class present itself as ftest.FlowSolver, whatever the name of the module it is
  // bound in.
  m.attr("FlowSolver").attr("__module__") = "ftest";
  m.def("_max_flow_warm", &max_flow_warm, py::arg("network"), py::arg("source"), py::arg("sink"),
        py::arg("algorithm"), py::arg("warm"),
        "_max_flow_warm(network, source, sink, algorithm, warm) -> FlowResult\n\nmax_flow on a "
        "Graph version, from warm (a FlowResult, or True for none).");
}

}  // namespace Pyftest
