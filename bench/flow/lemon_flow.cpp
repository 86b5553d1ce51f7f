// lemon_flow: LEMON's Preflow on a DIMACS maximum-flow file, read with LEMON's own reader.
//
//   lemon_flow FILE.max
//
// Prints "value V", "read_seconds R" and "solve_seconds S": the solve is Preflow::run, both
// phases (the value and minimum cut, then the flow itself), timed on its own clock.
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>

#include <lemon/dimacs.h>
#include <lemon/preflow.h>
#include <lemon/smart_graph.h>

namespace {

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: lemon_flow FILE.max\n", stderr);
    return 2;
  }
  using Digraph = lemon::SmartDigraph;
  using Capacities = Digraph::ArcMap<long long>;
  std::ifstream in(argv[1]);
  if (!in) {
    std::perror(argv[1]);
    return 1;
  }
  const auto read_start = std::chrono::steady_clock::now();
  Digraph g;
  Capacities capacity(g);
  Digraph::Node s;
  Digraph::Node t;
  try {
    lemon::readDimacsMax(in, g, capacity, s, t);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "lemon_flow: %s: %s\n", argv[1], failure.what());
    return 1;
  }
  const double read_seconds = since(read_start);

  const auto solve_start = std::chrono::steady_clock::now();
  lemon::Preflow<Digraph, Capacities> preflow(g, capacity, s, t);
  preflow.run();
  const double solve_seconds = since(solve_start);
  std::printf("value %lld\nread_seconds %.6f\nsolve_seconds %.6f\n", preflow.flowValue(),
              read_seconds, solve_seconds);
  return 0;
}
