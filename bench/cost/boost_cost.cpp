// boost_cost FILE.min ALGORITHM: the Boost Graph Library's
// successive_shortest_path_nonnegative_weights (ssp) or cycle_canceling after push_relabel_max_flow
// (cc) on a DIMACS minimum-cost file. Boost solves a maximum flow of minimum cost from one source
// to one sink: the supplies become arcs from a super source (capacity the supply, cost 0) and the
// demands arcs to a super sink, and the instance is feasible when that flow saturates them. Lower
// bounds go into the supplies first. Prints "cost C" (or "cost infeasible") and "solve_seconds S":
// from the algorithm's start to the total cost of its flow, the graph built before.
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/cycle_canceling.hpp>
#include <boost/graph/find_flow_cost.hpp>
#include <boost/graph/push_relabel_max_flow.hpp>
#include <boost/graph/successive_shortest_path_nonnegative_weights.hpp>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "dimacs_min.hpp"

namespace {

using value = long long;
using traits = boost::adjacency_list_traits<boost::vecS, boost::vecS, boost::directedS>;
using graph = boost::adjacency_list<
    boost::vecS, boost::vecS, boost::directedS, boost::no_property,
    boost::property<
        boost::edge_capacity_t, value,
        boost::property<boost::edge_residual_capacity_t, value,
                        boost::property<boost::edge_reverse_t, traits::edge_descriptor,
                                        boost::property<boost::edge_weight_t, value>>>>>;

// An arc and its reverse, as Boost's flow algorithms want the residual network.
void add_arc(graph& g, std::size_t u, std::size_t v, value capacity, value cost) {
  const auto forward = boost::add_edge(u, v, g).first;
  const auto backward = boost::add_edge(v, u, g).first;
  boost::put(boost::edge_capacity, g, forward, capacity);
  boost::put(boost::edge_capacity, g, backward, 0);
  boost::put(boost::edge_weight, g, forward, cost);
  boost::put(boost::edge_weight, g, backward, -cost);
  boost::put(boost::edge_reverse, g, forward, backward);
  boost::put(boost::edge_reverse, g, backward, forward);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string algorithm = argc == 3 ? argv[2] : "";
  if (algorithm != "ssp" && algorithm != "cc") {
    std::fprintf(stderr, "usage: boost_cost FILE.min ssp|cc\n");
    return 2;
  }
  const bench::min_instance in = bench::read_min(argv[1]);
  const std::size_t n = in.supply.size();
  std::vector<value> supply(in.supply.begin(), in.supply.end());
  value fixed = 0;  // the cost of the lower bounds
  graph g(n + 2);
  const std::size_t source = n;
  const std::size_t sink = n + 1;
  for (const bench::min_arc& a : in.arcs) {
    supply[a.tail] -= a.lower;
    supply[a.head] += a.lower;
    fixed += a.lower * a.cost;
    add_arc(g, a.tail, a.head, a.capacity - a.lower, a.cost);
  }
  value wanted = 0;
  for (std::size_t u = 0; u < n; ++u) {
    if (supply[u] > 0) {
      add_arc(g, source, u, supply[u], 0);
      wanted += supply[u];
    } else if (supply[u] < 0) {
      add_arc(g, u, sink, -supply[u], 0);
    }
  }
  const auto start = std::chrono::steady_clock::now();
  if (algorithm == "ssp") {
    boost::successive_shortest_path_nonnegative_weights(g, source, sink);
  } else {
    boost::push_relabel_max_flow(g, source, sink);
    boost::cycle_canceling(g);
  }
  const value cost = boost::find_flow_cost(g);
  const auto end = std::chrono::steady_clock::now();
  value sent = 0;
  for (const auto e : boost::make_iterator_range(boost::out_edges(source, g))) {
    sent +=
        boost::get(boost::edge_capacity, g, e) - boost::get(boost::edge_residual_capacity, g, e);
  }
  if (sent == wanted) {
    std::printf("cost %lld\n", cost + fixed);
  } else {
    std::printf("cost infeasible\n");
  }
  std::printf("solve_seconds %.6f\nmethod %s\n", std::chrono::duration<double>(end - start).count(),
              algorithm == "ssp" ? "successive-shortest-path" : "cycle-canceling");
  return 0;
}
