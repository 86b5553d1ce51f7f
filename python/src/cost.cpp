// Minimum-cost flows for Python: network_simplex and max_flow_min_cost as NetworkX has them, on
// NetworkX graphs compiled here into the dense form of the Flow module, and the minimum-cost
// maximum flow of a Graph whose labels are CAPACITY@COST.
//
// NetworkX's arcs without a capacity are infinite; the solvers hold at most max_capacity on an
// arc. An infinite arc is solved with a stand-in capacity large enough that some optimal flow of
// the network itself fits under it (see stand_in), so that the answer is exact; only where that
// bound passes max_capacity can the stand-in bind, and then a result that depends on it raises
// FlowError instead of being wrong.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "flow/cost.hpp"
#include "flow_shared.hpp"
#include "gfile/gfile.hpp"

namespace Pyftest {

namespace {

// Raises networkx.KIND(message).
[[noreturn]] void raise_networkx(const char* kind, const std::string& message) {
  const py::object type = py::module_::import("networkx").attr(kind);
  PyErr_SetObject(type.ptr(), py::str(message).ptr());
  throw py::error_already_set();
}

Flow::cost_algorithm cost_algorithm_named(const std::string& name) {
  if (const auto a = Flow::cost_algorithm_named(name)) return *a;
  throw py::value_error("unknown algorithm \"" + name + "\"; the algorithms are " +
                        Flow::cost_algorithm_names());
}

std::string represented(py::handle value) {
  return py::repr(value).cast<std::string>();
}

// A number read from an attribute: an int (bool and __index__ included) or a float.
struct number {
  enum kind_t { whole, beyond, infinite, fraction, not_number } kind = whole;  // fraction: also nan
  bool negative = false;   // beyond and infinite: the sign
  std::int64_t value = 0;  // whole
};

number read_number(PyObject* value) {
  if (PyFloat_Check(value)) {
    const double d = PyFloat_AS_DOUBLE(value);
    if (std::isinf(d)) return {number::infinite, d < 0, 0};
    if (std::isnan(d) || d != std::floor(d)) return {number::fraction, false, 0};
    if (d >= 0x1p63 || d < -0x1p63) return {number::beyond, d < 0, 0};
    return {number::whole, false, static_cast<std::int64_t>(d)};
  }
  if (PyLong_CheckExact(value)) {
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(value, &overflow);
    if (overflow != 0) return {number::beyond, overflow < 0, 0};
    return {number::whole, false, static_cast<std::int64_t>(v)};
  }
  if (!PyLong_Check(value) && !PyIndex_Check(value)) return {number::not_number, false, 0};
  const py::object index = owned(PyNumber_Index(value));
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
  if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
  if (overflow != 0) return {number::beyond, overflow < 0, 0};
  return {number::whole, false, static_cast<std::int64_t>(v)};
}

[[noreturn]] void not_a_number(const std::string& what, PyObject* value) {
  throw py::type_error(what + represented(value) + "; it must be an int or a float.");
}

// A NetworkX graph in dense form: its nodes in its order, its arcs in the order of its
// adjacency (for a multigraph each key an arc, and keys[i] the key of arc i).
struct compiled {
  py::list nodes;
  std::vector<std::int64_t> supply;
  std::vector<Flow::cost_arc> arcs;
  std::vector<std::uint8_t> infinite;  // per arc
  py::list keys;
  bool multigraph = false;
  Flow::amount finite_capacity = 0;    // the sum of the finite capacities
  std::optional<std::string> problem;  // the first FlowError of the arcs, raised after NetworkX's
};

// The name of an arc for the messages: NetworkX's edge tuple, and ours.
std::string edge_tuple(py::handle u, py::handle v, py::handle key) {
  return represented(key ? py::make_tuple(u, v, key) : py::make_tuple(u, v));
}

std::string arc_name(py::handle u, py::handle v, py::handle key) {
  std::string s = "Arc " + shown(u) + " -> " + shown(v);
  if (key) s += " (key " + shown(key) + ")";
  return s;
}

// The arcs of adjacency into c, their capacities and weights read and checked in NetworkX's
// order of complaints: an infinite weight first (over all arcs), then a negative capacity, then
// what the solvers cannot hold (FlowError); a capacity or weight that is no number is a
// TypeError at once.
void compile_arcs(compiled& c, py::handle adjacency, const py::dict& index, py::handle capacity,
                  py::handle weight) {
  std::optional<std::string> negative;
  auto find = [&](py::handle node) -> std::uint32_t {
    PyObject* position = PyDict_GetItemWithError(index.ptr(), node.ptr());
    if (position == nullptr) {
      if (PyErr_Occurred()) throw py::error_already_set();
      throw py::value_error("the adjacency of the graph names a node it does not have");
    }
    return static_cast<std::uint32_t>(PyLong_AsUnsignedLong(position));
  };
  auto one = [&](std::uint32_t tail, std::uint32_t head, py::handle u, py::handle v, py::handle key,
                 py::handle attributes) {
    // The names only for the messages: making them costs more than reading the numbers.
    auto name = [&] { return arc_name(u, v, key); };
    py::object pinned_capacity;
    py::object pinned_weight;
    PyObject* w = attribute(attributes, weight, pinned_weight);
    PyObject* k = attribute(attributes, capacity, pinned_capacity);
    std::int64_t cost = 0;
    if (w != nullptr) {
      const number n = read_number(w);
      if (n.kind == number::not_number) not_a_number(name() + " has weight ", w);
      if (n.kind == number::infinite) {
        raise_networkx("NetworkXError", "edge " + edge_tuple(u, v, key) + " has infinite weight");
      }
      if (n.kind == number::whole && n.value >= Flow::min_cost && n.value <= Flow::max_cost) {
        cost = n.value;
      } else if (!c.problem) {
        c.problem =
            name() + " has weight " + represented(w) +
            (n.kind == number::fraction ? "; weights must be whole numbers."
                                        : "; weights must be " + std::to_string(Flow::min_cost) +
                                              " to " + std::to_string(Flow::max_cost) + ".");
      }
    }
    std::uint8_t infinite = 1;
    std::int64_t cap = 0;
    if (k != nullptr) {
      const number n = read_number(k);
      if (n.kind == number::not_number) not_a_number(name() + " has capacity ", k);
      if (n.negative || (n.kind == number::whole && n.value < 0)) {
        if (!negative) negative = "edge " + edge_tuple(u, v, key) + " has negative capacity";
      } else if (n.kind == number::whole && n.value <= Flow::max_capacity) {
        infinite = 0;
        cap = n.value;
      } else if (n.kind != number::infinite && !c.problem) {
        c.problem = name() + " has capacity " + represented(k) +
                    (n.kind == number::fraction ? "; capacities must be whole numbers or infinite."
                                                : "; capacities must be at most " +
                                                      std::to_string(Flow::max_capacity) + ".");
      }
    }
    c.finite_capacity += cap;
    c.infinite.push_back(infinite);
    c.arcs.push_back(Flow::cost_arc{tail, head, 0, cap, cost});
    if (c.multigraph) c.keys.append(key);
  };
  for_each_item(adjacency, [&](py::handle u, py::handle neighbours) {
    const std::uint32_t tail = find(u);
    for_each_item(neighbours, [&](py::handle v, py::handle data) {
      const std::uint32_t head = find(v);
      if (c.multigraph) {
        for_each_item(data, [&](py::handle key, py::handle attributes) {
          one(tail, head, u, v, key, attributes);
        });
      } else {
        one(tail, head, u, v, py::handle(), data);
      }
    });
  });
  if (negative) raise_networkx("NetworkXUnfeasible", *negative);
}

// The graph's nodes, in its order, and the dict from each to its index.
py::dict number_nodes(compiled& c, py::handle G) {
  py::dict index;
  std::size_t i = 0;
  for (py::handle node : G) {
    c.nodes.append(node);
    const py::object position = owned(PyLong_FromSize_t(i++));
    if (PyDict_SetItem(index.ptr(), node.ptr(), position.ptr()) != 0) throw py::error_already_set();
  }
  if (c.nodes.size() > std::numeric_limits<std::uint32_t>::max() - 1) {
    raise_flow_error("The network has " + std::to_string(c.nodes.size()) +
                     " nodes; at most 4294967294 are supported.");
  }
  return index;
}

// The stand-in capacity for the infinite arcs: need, capped at max_capacity; capped tells
// whether the cap applies.
struct stand_in {
  std::int64_t capacity = 0;
  bool capped = false;
};

stand_in give_stand_ins(compiled& c, Flow::amount need) {
  stand_in s;
  s.capped = need > Flow::max_capacity;
  s.capacity = s.capped ? Flow::max_capacity : static_cast<std::int64_t>(need);
  for (std::size_t i = 0; i < c.arcs.size(); ++i) {
    if (c.infinite[i] != 0) c.arcs[i].capacity = s.capacity;
  }
  return s;
}

// The residual network of the flow in the network itself, where an infinite arc always has room:
// each residual arc as (tail, head, arc), forward where the arc has room, backward (head to
// tail) where it carries flow; only the infinite arcs' forward ones with infinite_only.
struct residual_arc {
  std::uint32_t tail;
  std::uint32_t head;
  std::uint32_t arc;
  bool forward;
};

std::vector<residual_arc> residual(const compiled& c, const std::vector<std::int64_t>& flow,
                                   bool infinite_only) {
  std::vector<residual_arc> r;
  for (std::uint32_t i = 0; i < c.arcs.size(); ++i) {
    const Flow::cost_arc& a = c.arcs[i];
    if (c.infinite[i] != 0 || (!infinite_only && flow[i] < a.capacity)) {
      r.push_back({a.tail, a.head, i, true});
    }
    if (!infinite_only && flow[i] > 0) r.push_back({a.head, a.tail, i, false});
  }
  return r;
}

// Whether the residual arcs (infinite_only: the infinite arcs) hold a cycle of negative cost: a
// search among the arcs of negative reduced cost under the solution's potentials (a cycle costs
// the same either way). The solution is optimal for the stand-ins, so only an infinite arc at
// its stand-in can have a negative reduced cost: without one, there is no negative cycle and no
// search.
bool negative_cycle(const compiled& c, const Flow::cost_solution& s, bool infinite_only) {
  const std::size_t n = c.supply.size();
  auto reduced = [&](const Flow::cost_arc& a) {
    return Flow::amount{a.cost} - s.potential[a.tail] + s.potential[a.head];
  };
  bool any = false;
  for (std::size_t i = 0; i < c.arcs.size() && !any; ++i) {
    any = c.infinite[i] != 0 && reduced(c.arcs[i]) < 0;
  }
  if (!any) return false;
  const std::vector<residual_arc> arcs = residual(c, s.flow, infinite_only);
  std::vector<std::uint32_t> first(n + 1, 0);
  for (const residual_arc& a : arcs) ++first[a.tail + 1];
  for (std::size_t u = 0; u < n; ++u) first[u + 1] += first[u];
  std::vector<std::uint32_t> at(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(n));
  std::vector<std::uint32_t> out(arcs.size());
  for (std::uint32_t k = 0; k < arcs.size(); ++k) out[at[arcs[k].tail]++] = k;
  // Bellman-Ford with a queue from all nodes at distance 0: a node whose shortest path reaches n
  // arcs lies behind a negative cycle.
  std::vector<Flow::amount> distance(n, 0);
  std::vector<std::uint32_t> length(n, 0);
  std::vector<std::uint8_t> queued(n, 1);
  std::deque<std::uint32_t> queue;
  for (std::uint32_t u = 0; u < n; ++u) queue.push_back(u);
  while (!queue.empty()) {
    const std::uint32_t u = queue.front();
    queue.pop_front();
    queued[u] = 0;
    for (std::uint32_t k = first[u]; k < first[u + 1]; ++k) {
      const residual_arc& r = arcs[out[k]];
      const Flow::amount cost = reduced(c.arcs[r.arc]);
      const Flow::amount d = distance[u] + (r.forward ? cost : -cost);
      if (d < distance[r.head]) {
        distance[r.head] = d;
        length[r.head] = length[u] + 1;
        if (length[r.head] >= n) return true;
        if (queued[r.head] == 0) {
          queued[r.head] = 1;
          queue.push_back(r.head);
        }
      }
    }
  }
  return false;
}

// Whether a path of the arcs out (per node, the heads of its arcs) leads from source to sink.
bool reaches(const std::vector<std::vector<std::uint32_t>>& out, std::uint32_t source,
             std::uint32_t sink) {
  std::vector<std::uint8_t> seen(out.size(), 0);
  std::vector<std::uint32_t> stack{source};
  seen[source] = 1;
  while (!stack.empty()) {
    const std::uint32_t u = stack.back();
    stack.pop_back();
    for (const std::uint32_t v : out[u]) {
      if (seen[v] == 0) {
        seen[v] = 1;
        stack.push_back(v);
      }
    }
  }
  return seen[sink] != 0;
}

// Whether the sink can be reached from the source in the residual network of the network
// itself.
bool sink_reached(const compiled& c, const std::vector<std::int64_t>& flow, std::uint32_t source,
                  std::uint32_t sink) {
  const std::vector<residual_arc> arcs = residual(c, flow, false);
  std::vector<std::vector<std::uint32_t>> out(c.nodes.size());
  for (const residual_arc& a : arcs) out[a.tail].push_back(a.head);
  return reaches(out, source, sink);
}

[[noreturn]] void raise_stand_in_binds() {
  raise_flow_error("The minimum-cost flow carries more than " + std::to_string(Flow::max_capacity) +
                   " on an arc of infinite capacity, more than the solvers hold on one arc.");
}

class gc_paused {
 public:
  gc_paused() : was_enabled_(PyGC_Disable() != 0) {}
  gc_paused(const gc_paused&) = delete;
  gc_paused& operator=(const gc_paused&) = delete;
  ~gc_paused() {
    if (was_enabled_) PyGC_Enable();
  }

 private:
  bool was_enabled_;
};

// NetworkX's flow dict: for every node, in the graph's order, a dict of its arcs' flows in the
// order of its adjacency (for a multigraph, a dict key -> flow per neighbour).
py::dict flow_dict(const compiled& c, const std::vector<std::int64_t>& flow) {
  // The dicts made here hold only ints and the graph's own nodes and keys: no cycles for the
  // collector to find, while each of its passes over the older objects (the graph's own dicts)
  // would cost as much as all of this. It is paused meanwhile, the GIL held throughout.
  const gc_paused paused;
  py::dict result;
  std::vector<py::dict> out;
  out.reserve(c.nodes.size());
  for (py::handle node : c.nodes) {
    out.emplace_back();
    result[node] = out.back();
  }
  for (std::size_t i = 0; i < c.arcs.size(); ++i) {
    const Flow::cost_arc& a = c.arcs[i];
    const py::object f = owned(PyLong_FromLongLong(flow[i]));
    PyObject* head_node = PyList_GET_ITEM(c.nodes.ptr(), a.head);
    const py::handle head(head_node);
    if (c.multigraph) {
      PyObject* keyed = PyDict_GetItemWithError(out[a.tail].ptr(), head.ptr());
      if (keyed == nullptr) {
        if (PyErr_Occurred()) throw py::error_already_set();
        py::dict fresh;
        out[a.tail][head] = fresh;
        keyed = fresh.ptr();
      }
      if (PyDict_SetItem(keyed, c.keys[i].ptr(), f.ptr()) != 0) throw py::error_already_set();
    } else if (PyDict_SetItem(out[a.tail].ptr(), head.ptr(), f.ptr()) != 0) {
      throw py::error_already_set();
    }
  }
  return result;
}

py::tuple min_cost_flow_networkx(py::handle G, py::handle demand, py::handle capacity,
                                 py::handle weight, const std::string& algorithm) {
  const Flow::cost_options o{cost_algorithm_named(algorithm)};
  if (!G.attr("is_directed")().cast<bool>()) {
    raise_networkx("NetworkXNotImplemented", "not implemented for undirected type");
  }
  compiled c;
  c.multigraph = G.attr("is_multigraph")().cast<bool>();
  const py::dict index = number_nodes(c, G);
  if (c.nodes.empty()) raise_networkx("NetworkXError", "graph has no nodes");

  // The demands: NetworkX's demand is what a node takes in, the negative of a supply.
  const py::object node_data = py::hasattr(G, "_node") ? G.attr("_node") : G.attr("nodes");
  std::optional<std::string> problem;
  Flow::amount total = 0;
  Flow::amount supplied = 0;  // the sum of the positive supplies
  c.supply.reserve(c.nodes.size());
  for (py::handle node : c.nodes) {
    py::object pinned;
    PyObject* value = attribute(node_data[node], demand, pinned);
    std::int64_t supply = 0;
    if (value != nullptr) {
      const number n = read_number(value);
      if (n.kind == number::not_number) not_a_number("Node " + shown(node) + " has demand ", value);
      if (n.kind == number::infinite) {
        raise_networkx("NetworkXError", "node " + represented(node) + " has infinite demand");
      }
      if (n.kind == number::whole && n.value >= -Flow::max_capacity &&
          n.value <= Flow::max_capacity) {
        supply = -n.value;
      } else if (!problem) {
        problem = "Node " + shown(node) + " has demand " + represented(value) +
                  (n.kind == number::fraction
                       ? "; demands must be whole numbers."
                       : "; demands must be at most " + std::to_string(Flow::max_capacity) +
                             " in absolute value.");
      }
    }
    total += supply;
    if (supply > 0) supplied += supply;
    c.supply.push_back(supply);
  }
  if (problem) raise_flow_error(*problem);
  if (total != 0) raise_networkx("NetworkXUnfeasible", "total node demand is not zero");

  const py::object adjacency = py::hasattr(G, "_succ") ? G.attr("_succ") : G.attr("succ");
  compile_arcs(c, adjacency, index, capacity, weight);
  if (c.problem) raise_flow_error(*c.problem);

  // Some optimal flow carries at most the supplies plus the finite capacities on any arc, unless
  // the cost is unbounded: it is made of paths from supplies to demands and of cycles of
  // negative cost, each through a finite arc that bounds it. And feasibility needs no more than
  // the supplies on an arc.
  const stand_in limit = give_stand_ins(c, supplied + c.finite_capacity);
  Flow::cost_solution s;
  bool unbounded = false;
  bool binds = false;
  {
    without_gil unlocked;
    s = Flow::min_cost_flow(c.supply, c.arcs, o);
    if (s.status == Flow::cost_status::optimal) {
      unbounded = negative_cycle(c, s, true);
      // Capped, the flow may be optimal for the stand-ins only: then a cheaper one uses more of
      // them, along a cycle of negative cost in the network's own residual network.
      binds = !unbounded && limit.capped && negative_cycle(c, s, false);
    }
  }
  if (s.status == Flow::cost_status::infeasible) {
    // The certificate holds for the network itself unless a stand-in that may bind enters it.
    if (limit.capped) {
      for (std::size_t i = 0; i < c.arcs.size(); ++i) {
        const auto& a = c.arcs[i];
        if (c.infinite[i] != 0 && s.deficient[a.tail] == 0 && s.deficient[a.head] != 0) {
          raise_stand_in_binds();
        }
      }
    }
    raise_networkx("NetworkXUnfeasible", "no flow satisfies all node demands");
  }
  if (unbounded) raise_networkx("NetworkXUnbounded", "negative cycle with infinite capacity found");
  if (binds) raise_stand_in_binds();
  return py::make_tuple(to_int(s.cost), flow_dict(c, s.flow));
}

// Whether a path of infinite arcs leads from source to sink.
bool infinite_path(const compiled& c, std::uint32_t source, std::uint32_t sink) {
  const std::size_t n = c.nodes.size();
  std::vector<std::vector<std::uint32_t>> out(n);
  for (std::size_t i = 0; i < c.arcs.size(); ++i) {
    if (c.infinite[i] != 0) out[c.arcs[i].tail].push_back(c.arcs[i].head);
  }
  return reaches(out, source, sink);
}

py::dict max_flow_min_cost_networkx(py::handle G, py::handle source, py::handle sink,
                                    py::handle capacity, py::handle weight,
                                    const std::string& algorithm) {
  const Flow::cost_options o{cost_algorithm_named(algorithm)};
  if (G.attr("is_multigraph")().cast<bool>()) {
    raise_networkx("NetworkXError", "MultiGraph and MultiDiGraph not supported (yet).");
  }
  compiled c;
  const py::dict index = number_nodes(c, G);
  auto find = [&](py::handle node) {
    PyObject* position = PyDict_GetItemWithError(index.ptr(), node.ptr());
    if (position == nullptr) {
      if (PyErr_Occurred()) throw py::error_already_set();
      raise_networkx("NetworkXError", "node " + shown(node) + " not in graph");
    }
    return static_cast<std::uint32_t>(PyLong_AsUnsignedLong(position));
  };
  const std::uint32_t s = find(source);
  const std::uint32_t t = find(sink);
  if (s == t) raise_networkx("NetworkXError", "source and sink are the same node");
  c.supply.assign(c.nodes.size(), 0);
  // The adjacency: an undirected graph's edges are there both ways.
  const py::object adjacency = py::hasattr(G, "_adj") ? G.attr("_adj") : G.attr("adj");
  compile_arcs(c, adjacency, index, capacity, weight);
  if (c.problem) raise_flow_error(*c.problem);
  if (infinite_path(c, s, t)) {
    raise_networkx("NetworkXUnbounded", "Infinite capacity path, flow unbounded above.");
  }
  // Every path from source to sink holds a finite arc, so the value F is at most the finite
  // capacities' sum; some cheapest maximum flow carries at most F plus that sum on an arc (as
  // for min_cost_flow).
  const stand_in limit = give_stand_ins(c, 2 * c.finite_capacity);
  Flow::cost_solution solution;
  bool unbounded = false;
  bool binds = false;
  {
    without_gil unlocked;
    solution = Flow::min_cost_max_flow(static_cast<std::uint32_t>(c.nodes.size()), c.arcs, s, t, o);
    unbounded = negative_cycle(c, solution, true);
    // Capped, the stand-ins may bound the value as well as the cost.
    binds = !unbounded && limit.capped &&
            (sink_reached(c, solution.flow, s, t) || negative_cycle(c, solution, false));
  }
  if (unbounded) raise_networkx("NetworkXUnbounded", "negative cycle with infinite capacity found");
  if (binds) raise_stand_in_binds();
  return flow_dict(c, solution.flow);
}

// --- Graphs with CAPACITY@COST labels ----------------------------------------------------------

struct not_priced {};

Flow::priced price_of(const Gfile::label& label) {
  const auto p = Flow::priced_label(label.view());
  if (!p) throw not_priced{};
  return *p;
}

// Raises FlowError for the first arc, in the order of e_iter, whose label is no CAPACITY@COST.
[[noreturn]] void raise_bad_label(const Gfile::graph& g) {
  std::string message;
  Graph::e_iter(g, [&](node_id u, node_id v, const Gfile::label& label) {
    if (!message.empty() || Flow::priced_label(label.view())) return;
    message = "Arc " + std::to_string(u) + " -> " + std::to_string(v) + " has the label \"" +
              std::string(label.view()) +
              "\", not a capacity and a cost; labels are CAPACITY@COST or CAPACITY, integers "
              "(as 12@3, cost 3 per unit, or 12 at cost 0).";
  });
  raise_flow_error_quoting(message);
}

// A minimum-cost maximum flow on a Graph, with what it was computed from.
class Cost_result {
 public:
  Cost_result(Gfile::graph network, node_id source, node_id sink, Flow::cost_result r)
      : network_(std::move(network)), source_(source), sink_(sink), r_(std::move(r)) {}

  [[nodiscard]] py::int_ value() const { return to_int(r_.value); }
  [[nodiscard]] py::int_ cost() const { return to_int(r_.cost); }

  py::dict flows() {
    if (!flows_) {
      py::dict d;
      for (const auto& a : r_.arcs) d[py::make_tuple(a.source, a.destination)] = a.flow;
      flows_ = std::move(d);
    }
    return *flows_;
  }

  py::dict potentials() {
    if (!potentials_) {
      py::dict d;
      for (const auto& [id, p] : r_.potentials) d[py::int_(id)] = to_int(p);
      potentials_ = std::move(d);
    }
    return *potentials_;
  }

  [[nodiscard]] std::string algorithm() const { return std::string(Flow::name(r_.method)); }

  [[nodiscard]] py::dict work() const {
    py::dict d;
    for (const auto& [name, count] : r_.work) d[py::str(name)] = count;
    return d;
  }

  [[nodiscard]] bool check() const {
    std::string problem;
    {
      without_gil unlocked;
      problem = Flow::check(network_, source_, sink_, r_, price_of);
    }
    if (!problem.empty()) raise_flow_error(problem);
    return true;
  }

  [[nodiscard]] std::string repr() const {
    return "<ftest.CostResult: value " + Flow::to_string(r_.value) + ", cost " +
           Flow::to_string(r_.cost) + ", " + algorithm() + ">";
  }

 private:
  Gfile::graph network_;
  node_id source_;
  node_id sink_;
  Flow::cost_result r_;
  std::optional<py::dict> flows_;
  std::optional<py::dict> potentials_;
};

Cost_result min_cost_max_flow_graph(const Gfile::graph& g, py::handle source_object,
                                    py::handle sink_object, const std::string& algorithm) {
  const node_id source = to_id(source_object);
  const node_id sink = to_id(sink_object);
  const Flow::cost_options o{cost_algorithm_named(algorithm)};
  try {
    without_gil unlocked;
    Flow::cost_result r = Flow::min_cost_max_flow(g, source, sink, price_of, o);
    return {g, source, sink, std::move(r)};
  } catch (const not_priced&) {
    raise_bad_label(g);
  }
}

}  // namespace

void bind_cost(py::module_& m) {
  py::tuple names(std::size(Flow::all_cost_algorithms) + 1);
  names[0] = py::str("automatic");
  std::size_t i = 1;
  for (const Flow::cost_algorithm a : Flow::all_cost_algorithms) {
    names[i++] = py::str(std::string(Flow::name(a)));
  }
  m.attr("cost_algorithms") = names;

  py::class_<Cost_result>(m, "CostResult",
                          R"(A maximum flow of minimum cost, as min_cost_max_flow returns it.

Attributes:
  value       the flow value, an int (exact, also past 2**63)
  cost        the total cost, an int (exact: 128-bit sums)
  flows       a dict (u, v) -> the flow on the arc from u to v, for every arc
  potentials  a dict node -> its potential, an int: every arc u -> v below
              its capacity has cost - potential[u] + potential[v] >= 0, and
              every arc carrying flow one <= 0, which proves the cost minimum
  algorithm   the name of the algorithm that computed it
  work        a dict of the algorithm's counters)")
      .def_property_readonly("value", &Cost_result::value, "The flow value, an exact int.")
      .def_property_readonly("cost", &Cost_result::cost, "The total cost, an exact int.")
      .def_property_readonly("flows", &Cost_result::flows,
                             "A dict (u, v) -> flow on the arc from u to v, for every arc.")
      .def_property_readonly("potentials", &Cost_result::potentials,
                             "A dict node -> potential (an int), the certificate of the cost.")
      .def_property_readonly("algorithm", &Cost_result::algorithm,
                             "The name of the algorithm that computed the flow.")
      .def_property_readonly("work", &Cost_result::work,
                             "The algorithm's counters, a dict name -> count.")
      .def("check", &Cost_result::check, R"(check() -> bool

Checks the result against the network it was computed on, from the network
alone: every flow within 0 .. capacity, flow conserved at every node but
source and sink, the value equal to the source's net outflow, no path from
source to sink left in the residual network (the flow is maximum), the cost
equal to the flows' cost, and every residual arc of non-negative reduced cost
under the potentials (the cost is minimum). Returns True; raises FlowError
with the first violation found otherwise. Releases the GIL.)")
      .def("__repr__", &Cost_result::repr, "repr(r): the value, the cost and the algorithm.");
  m.attr("CostResult").attr("__module__") = "ftest";

  m.def("_min_cost_max_flow_graph", &min_cost_max_flow_graph, py::arg("network"), py::arg("source"),
        py::arg("sink"), py::arg("algorithm"),
        "_min_cost_max_flow_graph(network, source, sink, algorithm) -> CostResult\n\n"
        "min_cost_max_flow on a Graph.");
  m.def("_min_cost_flow_networkx", &min_cost_flow_networkx, py::arg("network"), py::arg("demand"),
        py::arg("capacity"), py::arg("weight"), py::arg("algorithm"),
        "_min_cost_flow_networkx(network, demand, capacity, weight, algorithm) -> (cost, dict)\n\n"
        "min_cost_flow on a NetworkX DiGraph or MultiDiGraph.");
  m.def("_max_flow_min_cost_networkx", &max_flow_min_cost_networkx, py::arg("network"),
        py::arg("source"), py::arg("sink"), py::arg("capacity"), py::arg("weight"),
        py::arg("algorithm"),
        "_max_flow_min_cost_networkx(network, source, sink, capacity, weight, algorithm) -> "
        "dict\n\nmax_flow_min_cost on a NetworkX graph.");
}

}  // namespace Pyftest
