// ftest_cost FILE.min ALGORITHM [check]: Flow::min_cost_flow on a DIMACS minimum-cost file, with
// the algorithm of that name (automatic, network-simplex, cost-scaling,
// successive-shortest-paths); prints "cost C" (or "cost infeasible"), "solve_seconds S" (the
// library call: validation, reduction, solve and total) and the counters; with "check", also
// the certificate check's verdict and time.
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

#include "dimacs_min.hpp"
#include "flow/cost.hpp"

namespace {

int run(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: ftest_cost FILE.min ALGORITHM [check]\n");
    return 2;
  }
  const bench::min_instance in = bench::read_min(argv[1]);
  std::vector<Flow::cost_arc> arcs;
  arcs.reserve(in.arcs.size());
  for (const bench::min_arc& a : in.arcs) {
    arcs.push_back(Flow::cost_arc{a.tail, a.head, a.lower, a.capacity, a.cost});
  }
  const auto method = Flow::cost_algorithm_named(argv[2]);
  if (!method) {
    std::fprintf(stderr, "ftest_cost: unknown algorithm %s\n", argv[2]);
    return 2;
  }
  Flow::cost_options o;
  o.method = *method;
  const auto start = std::chrono::steady_clock::now();
  const Flow::cost_solution s = Flow::min_cost_flow(in.supply, arcs, o);
  const auto end = std::chrono::steady_clock::now();
  if (s.status == Flow::cost_status::optimal) {
    std::printf("cost %s\n", Flow::to_string(s.cost).c_str());
  } else {
    std::printf("cost infeasible\n");
  }
  std::printf("solve_seconds %.6f\nmethod %s\n", std::chrono::duration<double>(end - start).count(),
              std::string(Flow::name(s.method)).c_str());
  for (const auto& [name, count] : s.work) {
    std::printf("%s %llu\n", name.c_str(), static_cast<unsigned long long>(count));
  }
  if (argc == 4) {
    const auto c0 = std::chrono::steady_clock::now();
    const std::string verdict = Flow::check(in.supply, arcs, s);
    const auto c1 = std::chrono::steady_clock::now();
    std::printf("check %s\ncheck_seconds %.6f\n", verdict.empty() ? "ok" : verdict.c_str(),
                std::chrono::duration<double>(c1 - c0).count());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ftest_cost: %s\n", e.what());
    return 1;
  }
}
