// boost_flow: the Boost Graph Library's maximum-flow algorithms on a DIMACS maximum-flow file,
// read with the library's own read_dimacs_max_flow.
//
//   boost_flow push-relabel|boykov-kolmogorov FILE.max
//
// Prints "value V", "read_seconds R" and "solve_seconds S": the solve is the one call of
// push_relabel_max_flow or boykov_kolmogorov_max_flow, timed on its own clock. Each algorithm
// gets a graph type with only the properties it needs, so its peak memory is its own.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/boykov_kolmogorov_max_flow.hpp>
#include <boost/graph/push_relabel_max_flow.hpp>
#include <boost/graph/read_dimacs.hpp>

namespace {

using Traits = boost::adjacency_list_traits<boost::vecS, boost::vecS, boost::directedS>;
using Edge_properties = boost::property<
    boost::edge_capacity_t, long,
    boost::property<boost::edge_residual_capacity_t, long,
                    boost::property<boost::edge_reverse_t, Traits::edge_descriptor>>>;
using Push_relabel_graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS,
                                                 boost::no_property, Edge_properties>;
using Boykov_kolmogorov_graph = boost::adjacency_list<
    boost::vecS, boost::vecS, boost::directedS,
    boost::property<
        boost::vertex_color_t, boost::default_color_type,
        boost::property<boost::vertex_distance_t, long,
                        boost::property<boost::vertex_predecessor_t, Traits::edge_descriptor>>>,
    Edge_properties>;

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <class Graph, class Solve>
int run(std::istream& in, Solve solve) {
  const auto read_start = std::chrono::steady_clock::now();
  Graph g;
  typename boost::graph_traits<Graph>::vertex_descriptor s = 0;
  typename boost::graph_traits<Graph>::vertex_descriptor t = 0;
  if (boost::read_dimacs_max_flow(g, boost::get(boost::edge_capacity, g),
                                  boost::get(boost::edge_reverse, g), s, t, in) != 0) {
    std::fputs("boost_flow: the DIMACS reader failed\n", stderr);
    return 1;
  }
  const double read_seconds = since(read_start);
  const auto solve_start = std::chrono::steady_clock::now();
  const long value = solve(g, s, t);
  const double solve_seconds = since(solve_start);
  std::printf("value %ld\nread_seconds %.6f\nsolve_seconds %.6f\n", value, read_seconds,
              solve_seconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "push-relabel") != 0 &&
                    std::strcmp(argv[1], "boykov-kolmogorov") != 0)) {
    std::fputs("usage: boost_flow push-relabel|boykov-kolmogorov FILE.max\n", stderr);
    return 2;
  }
  std::ifstream in(argv[2]);
  if (!in) {
    std::perror(argv[2]);
    return 1;
  }
  if (std::strcmp(argv[1], "push-relabel") == 0) {
    return run<Push_relabel_graph>(in, [](Push_relabel_graph& g, auto s, auto t) {
      return boost::push_relabel_max_flow(g, s, t);
    });
  }
  return run<Boykov_kolmogorov_graph>(in, [](Boykov_kolmogorov_graph& g, auto s, auto t) {
    return boost::boykov_kolmogorov_max_flow(g, s, t);
  });
}
