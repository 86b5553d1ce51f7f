// maxflow_warm FILE.max [--batches=N] [--seed=S] [--fractions=F,F,...]
//
// Warm re-solves of the Boykov-Kolmogorov reference code (Debian's libmaxflow-dev, "maxflow"
// 3.0) with its reuse of the search trees, against Flow::solver on the same batches of changes,
// in one process. The batches are warm_bench's (the same seed gives the same ones): for each
// fraction of the arcs (default 0.0001, 0.001, 0.01, 0.1), N batches (default 20) each change
// that many arcs' capacities at random, half up (by 1 to the capacity plus one) and half down
// (to a random value below).
//
// The library keeps a residual graph: each node a terminal residual (source less sink), each
// edge two residual arcs. A change is applied to it as its header says a user should: a capacity
// raised, or lowered to no less than the arc's flow, moves the arc's residual capacity
// (set_rcap); one lowered below its flow cuts the flow to the new capacity and moves the
// difference onto the terminal residuals of the two ends (set_trcap), which changes every cut by
// the same amount; a terminal arc's change moves its node's terminal residual; every node
// touched is marked (mark_node), and maxflow(true) reuses the trees. Since the flow the library
// returns no longer holds after such changes, the value is the source's capacity less the
// positive terminal residuals left (a pass over the nodes), and the segment of every node is
// read (what_segment), as a user of the cut would. Flow::solver solves without flows (value,
// source side and sink side). Both are timed from the first change of a batch to the result;
// every value is checked against the other.
//
// The file is read with fflow's DIMACS reader; the library's graph is built as maxflow_bk builds
// it (an arc and its reverse arc, and parallel arcs, folded into one edge; arcs into the source
// or out of the sink left out), with int capacities: an instance or a change that would not fit
// is an error. Prints a line per fraction: "fraction F changed K solver S library L ratio X",
// the medians in seconds and library / solver.
#include <maxflow.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bench_util.hpp"
#include "fflow/dimacs.hpp"
#include "flow/solver.hpp"

namespace {

using Graph = maxflow::Graph<int, int, int>;

using Bench::median;
using Bench::since;

int narrow(std::int64_t c) {
  if (c > std::numeric_limits<int>::max() / 2) {
    throw std::runtime_error("a capacity past the library's int graph");
  }
  return static_cast<int>(c);
}

// Where each arc of the file went in the library's graph.
struct place {
  enum kind_t : std::uint8_t { none, source, sink, direct, edge } kind = none;
  int node = 0;        // source, sink: the node
  std::size_t at = 0;  // edge: the library's arc in the arc's direction (its reverse is at ^ 1)
};

class library_graph {
 public:
  library_graph(const Fflow::dimacs_network& net, std::uint32_t s, std::uint32_t t)
      : g_(static_cast<int>(net.nodes), static_cast<int>(net.arcs.size())),
        places_(net.arcs.size()) {
    g_.add_node(static_cast<int>(net.nodes));
    std::unordered_map<std::uint64_t, std::size_t> edge_of;
    std::vector<std::int64_t> from_source(net.nodes, 0);
    std::vector<std::int64_t> to_sink(net.nodes, 0);
    struct edge_caps {
      std::uint32_t tail;
      std::uint32_t head;
      std::int64_t forward;
      std::int64_t backward;
    };
    std::vector<edge_caps> edges;
    for (std::size_t k = 0; k < net.arcs.size(); ++k) {
      const auto& a = net.arcs[k];
      place& p = places_[k];
      if (a.tail == a.head || a.head == s || a.tail == t) continue;
      if (a.tail == s && a.head == t) {
        p.kind = place::direct;
        direct_ += a.capacity;
      } else if (a.tail == s) {
        p = {place::source, static_cast<int>(a.head), 0};
        from_source[a.head] += a.capacity;
      } else if (a.head == t) {
        p = {place::sink, static_cast<int>(a.tail), 0};
        to_sink[a.tail] += a.capacity;
      } else {
        const std::uint64_t key =
            (std::uint64_t{std::min(a.tail, a.head)} << 32) | std::max(a.tail, a.head);
        const auto [it, added] = edge_of.try_emplace(key, edges.size());
        if (added) edges.push_back({a.tail, a.head, 0, 0});
        edge_caps& e = edges[it->second];
        const bool forward = e.tail == a.tail;
        (forward ? e.forward : e.backward) += a.capacity;
        p = {place::edge, 0, 2 * it->second + (forward ? 0 : 1)};
      }
    }
    source_total_ = direct_;
    for (std::uint32_t v = 0; v < net.nodes; ++v) {
      source_total_ += from_source[v];
      if (from_source[v] != 0 || to_sink[v] != 0) {
        g_.add_tweights(static_cast<int>(v), narrow(from_source[v]), narrow(to_sink[v]));
      }
    }
    for (const edge_caps& e : edges) {
      g_.add_edge(static_cast<int>(e.tail), static_cast<int>(e.head), narrow(e.forward),
                  narrow(e.backward));
      capacity_.push_back(e.forward);
      capacity_.push_back(e.backward);
    }
    Graph::arc_id a = g_.get_first_arc();
    arcs_.reserve(capacity_.size());
    for (std::size_t i = 0; i < capacity_.size(); ++i, a = g_.get_next_arc(a)) arcs_.push_back(a);
    nodes_ = net.nodes;
  }

  // Arc k of the file changed its capacity by delta.
  void change(std::size_t k, std::int64_t delta) {
    const place& p = places_[k];
    switch (p.kind) {
      case place::none:
        return;
      case place::direct:
        direct_ += delta;
        source_total_ += delta;
        return;
      case place::source:
        source_total_ += delta;
        move_terminal(p.node, delta);
        return;
      case place::sink:
        move_terminal(p.node, -delta);
        return;
      case place::edge:
        break;
    }
    const std::size_t at = p.at;
    const std::int64_t before = capacity_[at];
    const std::int64_t after = before + delta;
    capacity_[at] = after;
    Graph::arc_id a = arcs_[at];
    Graph::arc_id b = arcs_[at ^ 1];
    const std::int64_t flow = before - g_.get_rcap(a);  // along a, negative the other way
    int i = 0;
    int j = 0;
    g_.get_arc_ends(a, i, j);
    if (flow <= after) {
      g_.set_rcap(a, narrow(after - flow));
    } else {
      // The flow is cut to the new capacity: the excess at the tail and the shortage at the
      // head go onto their terminal residuals.
      g_.set_rcap(a, 0);
      g_.set_rcap(b, narrow(capacity_[at ^ 1] + after));
      move_terminal(i, flow - after);
      move_terminal(j, after - flow);
    }
    g_.mark_node(i);
    g_.mark_node(j);
  }

  // Solves, reusing the trees when `reuse`; returns the value and fills the segments.
  std::int64_t solve(bool reuse, std::vector<std::uint8_t>& source_segment) {
    (void)g_.maxflow(reuse);
    std::int64_t unsent = 0;
    source_segment.resize(nodes_);
    for (std::uint32_t v = 0; v < nodes_; ++v) {
      unsent += std::max(0, g_.get_trcap(static_cast<int>(v)));
      source_segment[v] = g_.what_segment(static_cast<int>(v)) == Graph::SOURCE ? 1 : 0;
    }
    return source_total_ - unsent;
  }

 private:
  void move_terminal(int v, std::int64_t delta) {
    g_.set_trcap(v, narrow(g_.get_trcap(v) + delta));
    g_.mark_node(v);
  }

  Graph g_;
  std::vector<place> places_;
  std::vector<std::int64_t> capacity_;  // per library arc, as the file's arcs now give it
  std::vector<Graph::arc_id> arcs_;
  std::uint32_t nodes_ = 0;
  std::int64_t direct_ = 0;
  std::int64_t source_total_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  try {
    Bench::batch_run run;
    for (int i = 1; i < argc; ++i) run.take(argv[i]);
    Fflow::dimacs_network net = Fflow::read_dimacs(run.path);
    if (!net.source || !net.sink) throw std::runtime_error("no source or sink in " + run.path);
    const std::uint32_t s = *net.source;
    const std::uint32_t t = *net.sink;
    Flow::options o;
    o.flows = false;
    Flow::solver solver(net.nodes, net.arcs, s, t, o);
    library_graph library(net, s, t);
    std::vector<std::uint8_t> segment;
    auto start = std::chrono::steady_clock::now();
    const Flow::amount first = solver.solve().value;
    const double solver_first = since(start);
    start = std::chrono::steady_clock::now();
    const std::int64_t library_first = library.solve(false, segment);
    const double library_seconds = since(start);
    if (first != library_first) throw std::runtime_error("the first values differ");
    std::printf("nodes %u arcs %zu first solve: solver %.3f s library %.3f s\n", net.nodes,
                net.arcs.size(), solver_first, library_seconds);
    std::mt19937_64 rng(run.seed);
    for (const double fraction : run.fractions) {
      const std::size_t changed = Bench::arcs_to_change(fraction, net.arcs.size());
      std::vector<double> ours;
      std::vector<double> theirs;
      for (int b = 0; b < run.batches; ++b) {
        // The batch, as warm_bench draws it.
        const auto batch = Bench::change_batch(net.arcs, changed, rng);
        // The solver is given each arc's capacity as the batch leaves it, the library the
        // differences in order: the same network.
        Flow::amount value = 0;
        start = std::chrono::steady_clock::now();
        for (const auto& change : batch)
          solver.set_capacity(change.first, net.arcs[change.first].capacity);
        value = solver.solve().value;
        ours.push_back(since(start));
        start = std::chrono::steady_clock::now();
        for (const auto& [k, delta] : batch) library.change(k, delta);
        const std::int64_t other = library.solve(true, segment);
        theirs.push_back(since(start));
        if (value != other) {
          throw std::runtime_error("solver value " + Flow::to_string(value) + ", library " +
                                   std::to_string(other));
        }
      }
      const double w = median(ours);
      const double l = median(theirs);
      std::printf("fraction %g changed %zu solver %.4f library %.4f ratio %.1f\n", fraction,
                  changed, w, l, l / w);
      std::fflush(stdout);
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "maxflow_warm: %s\n", e.what());
    return 1;
  }
}
