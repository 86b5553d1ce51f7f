// lemon_cost FILE.min ALGORITHM: LEMON's NetworkSimplex (ns), CostScaling (cs) or
// CapacityScaling (cap) on a DIMACS minimum-cost file read into a SmartDigraph; prints
// "cost C" (or "cost infeasible") and "solve_seconds S": from building the solver to the end of
// run(), LEMON's own work.
#include <lemon/capacity_scaling.h>
#include <lemon/cost_scaling.h>
#include <lemon/network_simplex.h>
#include <lemon/smart_graph.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "dimacs_min.hpp"

namespace {

using graph = lemon::SmartDigraph;
using value = long long;

// Runs one LEMON solver type on a finished graph. The three algorithms share the same map setters,
// run() and result names, so main only picks the template argument.
template <class Solver>
void solve(const graph& g, const graph::ArcMap<value>& lower, const graph::ArcMap<value>& upper,
           const graph::ArcMap<value>& cost, const graph::NodeMap<value>& supply) {
  // The clock starts before the constructor because the solver builds its own arrays from the
  // graph there.
  const auto start = std::chrono::steady_clock::now();
  Solver s(g);
  s.lowerMap(lower).upperMap(upper).costMap(cost).supplyMap(supply);
  const auto result = s.run();
  const auto end = std::chrono::steady_clock::now();
  if (result == Solver::OPTIMAL) {
    // The total is summed after the clock has stopped, so it is not in solve_seconds. The word
    // template is needed because the type of s depends on Solver.
    std::printf("cost %lld\n", s.template totalCost<value>());
  } else {
    std::printf("cost infeasible\n");
  }
  std::printf("solve_seconds %.6f\n", std::chrono::duration<double>(end - start).count());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: lemon_cost FILE.min ns|cs|cap\n");
    return 2;
  }
  const bench::min_instance in = bench::read_min(argv[1]);
  graph g;
  g.reserveNode(static_cast<int>(in.supply.size()));
  g.reserveArc(static_cast<int>(in.arcs.size()));
  std::vector<graph::Node> nodes;
  // nodes[u] is the graph node for the reader's 0-based index u.
  for (std::size_t u = 0; u < in.supply.size(); ++u) nodes.push_back(g.addNode());
  // Made while the graph has no arcs; LEMON's maps grow with each addArc below.
  graph::ArcMap<value> lower(g), upper(g), cost(g);
  graph::NodeMap<value> supply(g);
  for (std::size_t u = 0; u < in.supply.size(); ++u) supply[nodes[u]] = in.supply[u];
  // For example, "a 1 3 0 5 7" joins nodes[0] to nodes[2] with bounds 0 and 5 and cost 7.
  for (const bench::min_arc& a : in.arcs) {
    const graph::Arc e = g.addArc(nodes[a.tail], nodes[a.head]);
    lower[e] = a.lower;
    upper[e] = a.capacity;
    cost[e] = a.cost;
  }
  // The name is checked only here, so an unknown one is reported after the file is read.
  const std::string algorithm = argv[2];
  if (algorithm == "ns") {
    solve<lemon::NetworkSimplex<graph, value, value>>(g, lower, upper, cost, supply);
  } else if (algorithm == "cs") {
    solve<lemon::CostScaling<graph, value, value>>(g, lower, upper, cost, supply);
  } else if (algorithm == "cap") {
    solve<lemon::CapacityScaling<graph, value, value>>(g, lower, upper, cost, supply);
  } else {
    std::fprintf(stderr, "lemon_cost: unknown algorithm %s\n", argv[2]);
    return 2;
  }
  return 0;
}
