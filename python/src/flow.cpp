// max_flow for Python: on a Graph, whose labels are read as capacities, and on a NetworkX graph
// with a capacity attribute, compiled here into the dense form of the Flow module.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <cstring>

#include "fflow/dimacs.hpp"
#include "flow/flow.hpp"
#include "flow/network.hpp"
#include "flow_shared.hpp"
#include "gfile/capacity.hpp"
#include "gfile/failure.hpp"
#include "gfile/gfile.hpp"
#include "warm.hpp"

namespace Pyftest {

PyObject* flow_error = nullptr;

namespace {

// A maximum flow on a Graph, with what it was computed from.
struct on_graph {
  Gfile::graph network;
  node_id source;
  node_id sink;
  Flow::result r;
  std::shared_ptr<warm_graph> warm;  // the solver of later versions, when it is kept
};

// A maximum flow on a NetworkX graph: the nodes by index, the arcs as solved (an infinite one
// with its stand-in capacity).
struct on_networkx {
  py::list nodes;
  std::vector<Flow::input_arc> arcs;
  std::vector<std::uint8_t> infinite;  // per arc, when any arc is infinite
  std::uint32_t source;
  std::uint32_t sink;
  Flow::solution s;
};

// The result as Python sees it; its collections are built when first asked for.
class Flow_result {
 public:
  explicit Flow_result(on_graph g) : of_(std::move(g)) {}
  explicit Flow_result(on_networkx n) : of_(std::move(n)) {}

  [[nodiscard]] py::int_ value() const { return to_int(flow_value()); }

  py::dict flows() {
    if (!flows_) {
      py::dict d;
      if (const auto* g = graph()) {
        for (const auto& a : g->r.arcs) d[py::make_tuple(a.source, a.destination)] = a.flow;
      } else {
        const auto* n = &dense();
        for (std::size_t i = 0; i < n->arcs.size(); ++i) {
          d[py::make_tuple(n->nodes[n->arcs[i].tail], n->nodes[n->arcs[i].head])] = n->s.flow[i];
        }
      }
      flows_ = std::move(d);
    }
    return *flows_;
  }

  py::frozenset source_side() {
    if (!source_side_) {
      py::set side;
      if (const auto* g = graph()) {
        for (const node_id id : g->r.source_side) side.add(id);
      } else {
        const auto* n = &dense();
        for (std::size_t i = 0; i < n->s.source_side.size(); ++i) {
          if (n->s.source_side[i] != 0) side.add(n->nodes[i]);
        }
      }
      source_side_ = py::frozenset(side);
    }
    return *source_side_;
  }

  py::frozenset sink_side() {
    if (!sink_side_) {
      py::set side;
      if (const auto* g = graph()) {
        for (const node_id id : g->r.sink_side) side.add(id);
      } else {
        const auto* n = &dense();
        for (std::size_t i = 0; i < n->s.sink_side.size(); ++i) {
          if (n->s.sink_side[i] != 0) side.add(n->nodes[i]);
        }
      }
      sink_side_ = py::frozenset(side);
    }
    return *sink_side_;
  }

  // side "source": the arcs leaving the source side; "sink": the arcs entering the sink side.
  py::list cut(const std::string& side) {
    const bool largest = side == "sink";
    if (!largest && side != "source") {
      throw py::value_error("unknown side \"" + side + "\"; the sides are source, sink");
    }
    std::optional<py::list>& cached = largest ? sink_cut_ : cut_;
    if (!cached) {
      py::list c;
      if (const auto* g = graph()) {
        for (const auto& a : largest ? g->r.sink_cut : g->r.cut)
          c.append(py::make_tuple(a.source, a.destination, a.capacity));
      } else {
        const auto* n = &dense();
        for (const auto& a : n->arcs) {
          const bool crosses = largest
                                   ? n->s.sink_side[a.tail] == 0 && n->s.sink_side[a.head] != 0
                                   : n->s.source_side[a.tail] != 0 && n->s.source_side[a.head] == 0;
          if (crosses) c.append(py::make_tuple(n->nodes[a.tail], n->nodes[a.head], a.capacity));
        }
      }
      cached = std::move(c);
    }
    return *cached;
  }

  [[nodiscard]] std::string algorithm() const {
    return std::string(Flow::name(graph() != nullptr ? graph()->r.method : dense().s.method));
  }

  [[nodiscard]] py::dict work() const {
    py::dict d;
    for (const auto& [name, count] : graph() != nullptr ? graph()->r.work : dense().s.work) {
      d[py::str(name)] = count;
    }
    return d;
  }

  [[nodiscard]] bool check() const {
    std::string problem;
    {
      without_gil unlocked;
      if (const auto* g = graph()) {
        problem = Flow::check(g->network, g->source, g->sink, g->r, capacity_of);
      } else {
        const auto* n = &dense();
        problem = Flow::check(static_cast<std::uint32_t>(n->s.source_side.size()), n->arcs,
                              n->source, n->sink, n->s);
      }
    }
    if (!problem.empty()) raise_flow_error(problem);
    return true;
  }

  // On a Graph, the network labelled FLOW/CAPACITY; on a NetworkX graph, a DiGraph of its nodes
  // with an edge per arc, its attributes flow and capacity (math.inf for an infinite one).
  [[nodiscard]] py::object flow_graph() const {
    if (const auto* g = graph()) {
      return py::cast(Flow::flow_labels<Gfile::label>(g->network, g->r));
    }
    const auto& n = dense();
    py::object G = py::module_::import("networkx").attr("DiGraph")();
    G.attr("add_nodes_from")(n.nodes);
    const py::object infinity = py::float_(std::numeric_limits<double>::infinity());
    py::list edges;
    for (std::size_t i = 0; i < n.arcs.size(); ++i) {
      const auto& a = n.arcs[i];
      py::dict attributes;
      attributes["flow"] = n.s.flow[i];
      if (!n.infinite.empty() && n.infinite[i] != 0) {
        attributes["capacity"] = infinity;
      } else {
        attributes["capacity"] = a.capacity;
      }
      edges.append(py::make_tuple(n.nodes[a.tail], n.nodes[a.head], attributes));
    }
    G.attr("add_edges_from")(edges);
    return G;
  }

  [[nodiscard]] std::shared_ptr<warm_graph> warm() const {
    return graph() != nullptr ? graph()->warm : nullptr;
  }

  [[nodiscard]] std::string repr() const {
    return "<ftest.FlowResult: value " + Flow::to_string(flow_value()) + ", " + algorithm() + ">";
  }

 private:
  [[nodiscard]] const on_graph* graph() const { return std::get_if<on_graph>(&of_); }
  [[nodiscard]] const on_networkx& dense() const { return std::get<on_networkx>(of_); }
  [[nodiscard]] Flow::amount flow_value() const {
    return graph() != nullptr ? graph()->r.value : dense().s.value;
  }

  std::variant<on_graph, on_networkx> of_;
  std::optional<py::dict> flows_;
  std::optional<py::frozenset> source_side_;
  std::optional<py::frozenset> sink_side_;
  std::optional<py::list> cut_;
  std::optional<py::list> sink_cut_;
};

Flow_result max_flow_graph(const Gfile::graph& g, py::handle source_object, py::handle sink_object,
                           const std::string& algorithm) {
  const node_id source = to_id(source_object);
  const node_id sink = to_id(sink_object);
  const Flow::options o{algorithm_named(algorithm)};
  try {
    without_gil unlocked;
    Flow::result r = Flow::max_flow(g, source, sink, capacity_of, o);
    return Flow_result(on_graph{g, source, sink, std::move(r), nullptr});
  } catch (const not_a_capacity&) {
    raise_bad_capacity(g);
  }
}

}  // namespace

// The capacity of the arc u -> v from its attribute, checked as the solver checks capacities;
// nullopt for an infinite one: no attribute, as in NetworkX, or a float infinity (math.inf). A
// float that is a whole number is that integer; other floats are refused by value, not by type.
std::optional<std::int64_t> networkx_capacity(py::handle attributes, py::handle key, py::handle u,
                                              py::handle v) {
  py::object held;
  PyObject* const value = attribute(attributes, key, held);
  if (value == nullptr) return std::nullopt;
  auto arc = [&] { return "Arc " + shown(u) + " -> " + shown(v) + " has capacity "; };
  const std::string at_most =
      "; capacities must be at most " + std::to_string(Flow::max_capacity) + ".";
  if (PyLong_CheckExact(value)) {
    // The common case, without a new reference.
    int overflow = 0;
    const long long c = PyLong_AsLongLongAndOverflow(value, &overflow);
    if (overflow == 0 && c >= 0 && c <= Flow::max_capacity) return static_cast<std::int64_t>(c);
  }
  if (PyFloat_Check(value)) {
    const double c = PyFloat_AS_DOUBLE(value);
    if (std::isinf(c) && c > 0) return std::nullopt;
    const auto text = py::repr(value).cast<std::string>();
    if (std::isnan(c) || (!std::isinf(c) && c != std::floor(c))) {
      raise_flow_error(arc() + text + "; capacities must be whole numbers or infinite.");
    }
    if (c < 0) raise_flow_error(arc() + text + "; capacities must be 0 or more.");
    if (c >= 0x1p62) raise_flow_error(arc() + text + at_most);
    return static_cast<std::int64_t>(c);
  }
  if (!PyLong_Check(value) && !PyIndex_Check(value)) {
    throw py::type_error(arc() + py::repr(value).cast<std::string>() +
                         "; capacities must be integers or floats.");
  }
  const py::object number = owned(PyNumber_Index(value));
  int overflow = 0;
  const long long c = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
  if (c == -1 && PyErr_Occurred()) throw py::error_already_set();
  if (overflow < 0 || (overflow == 0 && c < 0)) {
    raise_flow_error(arc() + shown(number) + "; capacities must be 0 or more.");
  }
  if (overflow > 0 || c > Flow::max_capacity) raise_flow_error(arc() + shown(number) + at_most);
  return static_cast<std::int64_t>(c);
}

namespace {

// The nodes reached from start, one byte per node (1 when reached), where step(i, u) is the
// node that arc i leads to from its end u, or u itself when it cannot be taken that way.
template <class F>
std::vector<std::uint8_t> reached(std::uint32_t nodes, const std::vector<Flow::input_arc>& arcs,
                                  std::uint32_t start, F&& step) {
  // The arcs at each node, by either end, compressed.
  std::vector<std::uint32_t> first(std::size_t{nodes} + 1, 0);
  for (const auto& a : arcs) {
    ++first[a.tail + 1];
    ++first[a.head + 1];
  }
  for (std::size_t i = 1; i <= nodes; ++i) first[i] += first[i - 1];
  std::vector<std::uint32_t> at(first.begin(), first.end() - 1);
  std::vector<std::uint32_t> touching(2 * arcs.size());
  for (std::uint32_t i = 0; i < arcs.size(); ++i) {
    touching[at[arcs[i].tail]++] = i;
    touching[at[arcs[i].head]++] = i;
  }
  std::vector<std::uint8_t> seen(nodes, 0);
  std::vector<std::uint32_t> stack{start};
  seen[start] = 1;
  while (!stack.empty()) {
    const std::uint32_t u = stack.back();
    stack.pop_back();
    for (std::uint32_t k = first[u]; k < first[u + 1]; ++k) {
      const std::uint32_t v = step(touching[k], u);
      if (seen[v] == 0) {
        seen[v] = 1;
        stack.push_back(v);
      }
    }
  }
  return seen;
}

// Gives the arcs of infinite capacity (infinite[i] != 0) a finite stand-in that leaves the
// maximum flow value as it is, or raises networkx.NetworkXUnbounded, as NetworkX does, when a
// path of them leads from the source to the sink.
//
// Otherwise R, the nodes that the source reaches along infinite arcs, holds the source and not
// the sink, and no infinite arc leaves it: the arcs leaving R are a cut of finite capacity, and
// so are the arcs entering T, the nodes that reach the sink along infinite arcs. The smaller of
// the two, B, bounds the value F. With the stand-in M = B + 1 > F, every cut that an infinite
// arc crosses has capacity at least M > F, and every other cut keeps its own: the minimum cuts,
// and F, stay as they were, and none of them crosses a stand-in. (The finite outflow of the
// source alone is no bound: an infinite arc may leave it.) M is at most max_capacity; when B is
// as large, the stand-in may hold the flow back, which exact_with_stand_ins finds out.
void bound_infinite(on_networkx& n, const std::vector<std::uint8_t>& infinite) {
  const auto nodes = static_cast<std::uint32_t>(n.nodes.size());
  const auto& arcs = n.arcs;
  const auto from_source = reached(nodes, arcs, n.source, [&](std::uint32_t i, std::uint32_t u) {
    return infinite[i] != 0 && arcs[i].tail == u ? arcs[i].head : u;
  });
  if (from_source[n.sink] != 0) {
    py::object unbounded = py::module_::import("networkx").attr("NetworkXUnbounded");
    PyErr_SetString(unbounded.ptr(), "Infinite capacity path, flow unbounded above.");
    throw py::error_already_set();
  }
  const auto to_sink = reached(nodes, arcs, n.sink, [&](std::uint32_t i, std::uint32_t u) {
    return infinite[i] != 0 && arcs[i].head == u ? arcs[i].tail : u;
  });
  Flow::amount out_of_source_side = 0;
  Flow::amount into_sink_side = 0;
  for (std::size_t i = 0; i < n.arcs.size(); ++i) {
    const auto& a = n.arcs[i];
    if (infinite[i] != 0) continue;
    if (from_source[a.tail] != 0 && from_source[a.head] == 0) out_of_source_side += a.capacity;
    if (to_sink[a.tail] == 0 && to_sink[a.head] != 0) into_sink_side += a.capacity;
  }
  const Flow::amount bound = std::min(out_of_source_side, into_sink_side);
  const auto stand_in =
      static_cast<std::int64_t>(std::min<Flow::amount>(bound + 1, Flow::max_capacity));
  for (std::size_t i = 0; i < n.arcs.size(); ++i) {
    if (infinite[i] != 0) n.arcs[i].capacity = stand_in;
  }
}

// After solving with stand-ins for the infinite arcs: the source side becomes the nodes that the
// source reaches in the final residual network of the network itself, where no infinite arc is
// ever saturated. That is the solver's own side unless a stand-in was held to max_capacity and
// is saturated; either way no infinite arc leaves it, and its cut, of finite arcs all saturated,
// proves the value maximum. Should the sink be reached, a path that augments the flow exists in
// the network itself: every maximum flow of it carries more than max_capacity on some infinite
// arc, more than the solvers hold on one arc, and FlowError says so.
void exact_with_stand_ins(on_networkx& n, const std::vector<std::uint8_t>& infinite) {
  const auto& arcs = n.arcs;
  const auto& flow = n.s.flow;
  // Residual arcs: forward while an arc has room, as an infinite one always has; backward while
  // it carries flow.
  auto seen = reached(static_cast<std::uint32_t>(n.nodes.size()), arcs, n.source,
                      [&](std::uint32_t i, std::uint32_t u) {
                        const auto& a = arcs[i];
                        if (a.tail == u && (infinite[i] != 0 || flow[i] < a.capacity))
                          return a.head;
                        if (a.head == u && flow[i] > 0) return a.tail;
                        return u;
                      });
  if (seen[n.sink] != 0) {
    raise_flow_error("The maximum flow carries more than " + std::to_string(Flow::max_capacity) +
                     " on an arc of infinite capacity, more than the solvers hold on one arc.");
  }
  n.s.source_side = std::move(seen);
  // And the nodes that reach the sink there: u reaches w along an arc u -> w with room, or back
  // along an arc w -> u that carries flow.
  n.s.sink_side = reached(static_cast<std::uint32_t>(n.nodes.size()), arcs, n.sink,
                          [&](std::uint32_t i, std::uint32_t w) {
                            const auto& a = arcs[i];
                            if (a.head == w && (infinite[i] != 0 || flow[i] < a.capacity))
                              return a.tail;
                            if (a.tail == w && flow[i] > 0) return a.head;
                            return w;
                          });
}

// The nodes of a NetworkX graph -> their indices. Nodes that are all ints within a span of about
// twice their number go into an array; otherwise, and for lookups of other objects, a dict of
// the nodes themselves answers, so that lookups compare as NetworkX compares (1 == True).
class Node_index {
 public:
  explicit Node_index(const py::list& nodes) : nodes_(nodes) {
    const std::size_t count = nodes.size();
    long long low = std::numeric_limits<long long>::max();
    long long high = std::numeric_limits<long long>::min();
    for (py::handle node : nodes) {
      if (!PyLong_CheckExact(node.ptr())) return;
      int overflow = 0;
      const long long v = PyLong_AsLongLongAndOverflow(node.ptr(), &overflow);
      if (overflow != 0) return;
      low = std::min(low, v);
      high = std::max(high, v);
    }
    if (count == 0 ||
        static_cast<unsigned long long>(high) - static_cast<unsigned long long>(low) >=
            2 * static_cast<unsigned long long>(count) + 16) {
      return;
    }
    first_ = low;
    slots_.assign(static_cast<std::size_t>(high - low) + 1, none);
    std::uint32_t i = 0;
    for (py::handle node : nodes) {
      slots_[static_cast<std::size_t>(PyLong_AsLongLong(node.ptr()) - low)] = i++;
    }
  }

  // The index of the node, or nullopt when it is no node.
  std::optional<std::uint32_t> find(py::handle node) {
    if (!slots_.empty() && PyLong_CheckExact(node.ptr())) {
      int overflow = 0;
      const long long v = PyLong_AsLongLongAndOverflow(node.ptr(), &overflow);
      const auto offset =
          static_cast<unsigned long long>(v) - static_cast<unsigned long long>(first_);
      if (overflow != 0 || offset >= slots_.size() || slots_[offset] == none) return std::nullopt;
      return slots_[offset];
    }
    PyObject* position = PyDict_GetItemWithError(dict().ptr(), node.ptr());
    if (position == nullptr) {
      if (PyErr_Occurred()) throw py::error_already_set();
      return std::nullopt;
    }
    return static_cast<std::uint32_t>(PyLong_AsUnsignedLong(position));
  }

 private:
  static constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();

  const py::dict& dict() {
    if (!dict_) {
      dict_.emplace();
      std::size_t i = 0;
      for (py::handle node : nodes_) {
        const py::object position = owned(PyLong_FromSize_t(i++));
        if (PyDict_SetItem(dict_->ptr(), node.ptr(), position.ptr()) != 0) {
          throw py::error_already_set();
        }
      }
    }
    return *dict_;
  }

  const py::list& nodes_;
  long long first_ = 0;
  std::vector<std::uint32_t> slots_;
  std::optional<py::dict> dict_;
};

Flow_result max_flow_networkx(py::handle G, py::handle source, py::handle sink,
                              const std::string& algorithm, py::handle capacity) {
  const Flow::options o{algorithm_named(algorithm)};
  if (G.attr("is_multigraph")().cast<bool>()) {
    throw py::type_error("max_flow takes no multigraphs: two arcs from u to v would be one");
  }
  on_networkx n;
  for (py::handle node : G) n.nodes.append(node);
  if (n.nodes.size() > std::numeric_limits<std::uint32_t>::max() - 1) {
    raise_flow_error("The network has " + std::to_string(n.nodes.size()) +
                     " nodes; at most 4294967294 are supported.");
  }
  Node_index index(n.nodes);
  auto find = [&](py::handle node) { return index.find(node); };
  const auto s = find(source);
  if (!s) raise_flow_error("Source " + shown(source) + " is not a node of the network.");
  const auto t = find(sink);
  if (!t) raise_flow_error("Sink " + shown(sink) + " is not a node of the network.");
  n.source = *s;
  n.sink = *t;
  if (n.source == n.sink) {
    raise_flow_error("Node " + shown(source) + " is both the source and the sink.");
  }

  // The adjacency dict of dicts when it is one (_succ of a DiGraph, _adj of a Graph, where each
  // edge is there both ways), else the public view of it.
  const py::object adjacency = py::hasattr(G, "_adj") ? G.attr("_adj") : G.attr("adj");
  std::vector<std::uint8_t> infinite;  // per arc
  for_each_item(adjacency, [&](py::handle u, py::handle neighbours) {
    const auto tail = find(u);
    if (!tail) throw py::value_error("the adjacency of the graph names a node it does not have");
    for_each_item(neighbours, [&](py::handle v, py::handle attributes) {
      const auto head = find(v);
      if (!head) throw py::value_error("the adjacency of the graph names a node it does not have");
      const auto c = networkx_capacity(attributes, capacity, u, v);
      infinite.push_back(c ? 0 : 1);
      n.arcs.push_back(Flow::input_arc{*tail, *head, c.value_or(0)});
    });
  });
  const bool any_infinite = std::find(infinite.begin(), infinite.end(), 1) != infinite.end();
  if (any_infinite) bound_infinite(n, infinite);
  {
    without_gil unlocked;
    n.s = Flow::solve(static_cast<std::uint32_t>(n.nodes.size()), n.arcs, n.source, n.sink, o);
  }
  if (any_infinite) {
    exact_with_stand_ins(n, infinite);
    n.infinite = std::move(infinite);
  }
  return Flow_result(std::move(n));
}

// A DIMACS max-flow file as (Graph, source, sink): the nodes that an arc or an n line names, by
// their numbers, ascending; an arc per set of parallel arcs, at the place of the first, labelled
// with the sum of their capacities; the nodes of the n lines, or None.
py::tuple read_dimacs(const std::string& path) {
  Fflow::dimacs_network net;
  try {
    without_gil unlocked;
    net = Fflow::read_dimacs(path);
  } catch (const Gfile::Sys_error& e) {
    const int number = e.error_number();
    py::object error = number != 0 ? py::reinterpret_borrow<py::object>(PyExc_OSError)(
                                         number, std::strerror(number),
                                         py::bytes(path).attr("decode")("utf-8", "surrogateescape"))
                                   : py::reinterpret_borrow<py::object>(PyExc_OSError)(e.what());
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
    throw py::error_already_set();
  } catch (const Gfile::Failure& e) {
    py::object error = py::reinterpret_borrow<py::object>(file_format_error)(e.what());
    PyErr_SetObject(file_format_error, error.ptr());
    throw py::error_already_set();
  }
  (void)Fflow::renumber_named_nodes(net, {});
  const std::vector<std::uint32_t> first = Fflow::first_of_same_ends(net.nodes, net.arcs);
  std::vector<Flow::amount> capacity(net.arcs.size(), 0);
  for (std::size_t i = 0; i < net.arcs.size(); ++i) {
    capacity[first.empty() ? i : first[i]] += net.arcs[i].capacity;
  }
  Graph::builder<Gfile::label> b;
  for (std::uint32_t v = 0; v < net.nodes; ++v) {
    b.new_node(static_cast<node_id>(net.number(v)));
  }
  for (std::size_t i = 0; i < net.arcs.size(); ++i) {
    if (!first.empty() && first[i] != i) continue;
    const std::string text = Flow::to_string(capacity[i]);
    b.new_arc(static_cast<node_id>(net.number(net.arcs[i].tail)),
              static_cast<node_id>(net.number(net.arcs[i].head)), Gfile::label(text));
  }
  const auto terminal = [&](const std::optional<std::uint32_t>& v) -> py::object {
    if (!v) return py::none();
    return py::int_(net.number(*v));
  };
  return py::make_tuple(std::move(b).build(), terminal(net.source), terminal(net.sink));
}

// The capacities of a Graph's arcs, read from their labels as max_flow reads them: (u, v,
// capacity) in the order of arcs(). Raises FlowError for the first label that is no capacity.
py::list capacities(const Gfile::graph& g) {
  py::list arcs;
  bool bad = false;
  Graph::e_iter(g, [&](node_id u, node_id v, const Gfile::label& label) {
    if (bad) return;
    const auto c = Gfile::capacity(label.view());
    if (!c) {
      bad = true;
      return;
    }
    arcs.append(py::make_tuple(u, v, *c));
  });
  if (bad) raise_bad_capacity(g);
  return arcs;
}

}  // namespace

py::object graph_flow_result(Gfile::graph network, node_id source, node_id sink, Flow::result r,
                             std::shared_ptr<warm_graph> warm) {
  return py::cast(
      Flow_result(on_graph{std::move(network), source, sink, std::move(r), std::move(warm)}));
}

py::object dense_flow_result(py::list nodes, std::vector<Flow::input_arc> arcs,
                             std::uint32_t source, std::uint32_t sink, Flow::solution s) {
  return py::cast(
      Flow_result(on_networkx{std::move(nodes), std::move(arcs), {}, source, sink, std::move(s)}));
}

std::shared_ptr<warm_graph> warm_of(py::handle result) {
  if (!py::isinstance<Flow_result>(result)) {
    throw py::type_error("warm takes a FlowResult (or True), not " +
                         std::string(Py_TYPE(result.ptr())->tp_name));
  }
  return result.cast<const Flow_result&>().warm();
}

void bind_flow(py::module_& m) {
  flow_error = PyErr_NewExceptionWithDoc(
      "ftest.FlowError",
      "A maximum flow that cannot be computed: the source or the sink is not a node, they are "
      "the same node, an arc's label or capacity is not a capacity (an integer from 0 to "
      "2**62-1; on a NetworkX graph also a whole float, or infinite), or a maximum flow would "
      "carry more than 2**62-1 on an arc of infinite capacity. The message names the node or "
      "the arc and the value, for example \"Arc 3 -> 7 has capacity -2; capacities must be 0 or "
      "more.\" Also raised by FlowResult.check() when the result fails its check.",
      PyExc_ValueError, nullptr);
  m.attr("FlowError") = py::reinterpret_borrow<py::object>(flow_error);
  py::register_exception_translator(
      [](std::exception_ptr p) {  // NOLINT(performance-unnecessary-value-param):
                                  // the type pybind11 takes
        try {
          if (p) std::rethrow_exception(p);
        } catch (const Flow::Flow_error& e) {
          PyErr_SetString(flow_error, e.what());
        }
      });

  py::tuple names(std::size(Flow::named_algorithms));
  std::size_t i = 0;
  for (const Flow::algorithm a : Flow::named_algorithms)
    names[i++] = py::str(std::string(Flow::name(a)));
  m.attr("algorithms") = names;

  py::class_<Flow_result>(m, "FlowResult",
                          R"(A maximum flow and a minimum cut, as max_flow returns them.

Attributes:
  value        the flow value, an int (exact, also past 2**63)
  flows        a dict (u, v) -> the flow on the arc from u to v, for every arc
  source_side  a frozenset: the nodes reachable from the source in the final
               residual network, the source side of a minimum cut
  cut          a list of (u, v, capacity): the arcs from the source side to
               the rest, whose capacities add up to value (never an arc
               of infinite capacity)
  algorithm    the name of the algorithm that computed it
  work         a dict of the algorithm's counters (pushes, relabels, ...))")
      .def_property_readonly("value", &Flow_result::value, "The flow value, an exact int.")
      .def_property_readonly("flows", &Flow_result::flows,
                             "A dict (u, v) -> flow on the arc from u to v, for every arc.")
      .def_property_readonly("source_side", &Flow_result::source_side,
                             "The frozenset of nodes on the source side of the minimum cut.")
      .def_property_readonly("sink_side", &Flow_result::sink_side,
                             "The frozenset of nodes that reach the sink in the final residual "
                             "network; the other nodes are the largest source side of a minimum "
                             "cut.")
      .def("_cut", &Flow_result::cut, py::arg("side"),
           "_cut(side) -> list\n\nThe arcs of the cut of that side; see FlowResult.cut.")
      .def_property_readonly("algorithm", &Flow_result::algorithm,
                             "The name of the algorithm that computed the flow.")
      .def_property_readonly("work", &Flow_result::work,
                             "The algorithm's counters, a dict name -> count.")
      .def("check", &Flow_result::check, R"(check() -> bool

Checks the result against the network it was computed on, from the network
alone: every flow within 0 .. capacity, flow conserved at every node but
source and sink, the value equal to the source's net outflow, the source side
holding the source and not the sink, and the cut's capacity equal to the
value, which proves the flow maximum. Returns True; raises FlowError with the
first violation found otherwise. Releases the GIL.)")
      .def("flow_graph", &Flow_result::flow_graph, R"(flow_graph() -> Graph or networkx.DiGraph

For a flow on a Graph: the network with every label replaced by
"FLOW/CAPACITY" (b"3/5"), in the same node and arc order, as the fflow program
writes it. For a flow on a NetworkX graph: a networkx.DiGraph of its nodes,
in its order, with an edge per arc (two per edge of an undirected graph), in
the order of its adjacency, whose attributes are flow and capacity (math.inf
for an infinite one).)")
      .def("__repr__", &Flow_result::repr, "repr(r): the value and the algorithm.");

  m.attr("FlowResult").attr("__module__") = "ftest";
  m.def("_max_flow_graph", &max_flow_graph, py::arg("network"), py::arg("source"), py::arg("sink"),
        py::arg("algorithm"),
        "_max_flow_graph(network, source, sink, algorithm) -> FlowResult\n\nmax_flow on a Graph.");
  m.def("_read_dimacs", &read_dimacs, py::arg("path"),
        "_read_dimacs(path) -> (Graph, source, sink)\n\nftest.read_dimacs on a path as bytes.");
  m.def("_capacities", &capacities, py::arg("graph"),
        "_capacities(graph) -> list\n\nThe arcs (u, v, capacity) of a Graph whose labels are "
        "capacities, in the order of arcs(); FlowError for the first that is none.");
  m.def("_max_flow_networkx", &max_flow_networkx, py::arg("network"), py::arg("source"),
        py::arg("sink"), py::arg("algorithm"), py::arg("capacity"),
        "_max_flow_networkx(network, source, sink, algorithm, capacity) -> FlowResult\n\n"
        "max_flow on a NetworkX graph.");
}

}  // namespace Pyftest
