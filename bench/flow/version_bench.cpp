// version_bench FILE.graph [--batches=N] [--fraction=F] [--seed=S] [--check]
//
// Graph versions compared against cold compiles, in one process, on a graph text file whose
// labels are capacities (gen_flow's FAMILY.graph, whose header names the source and the sink).
// Each of N batches (default 10) sets a fraction F (default 0.001) of the arcs to new
// capacities, half up and half down, as a new version of the last one (Graph::new_arc, which
// shares everything else), and times, alternating:
//   diff     Graph::diff of the two versions, the changes counted
//   compile  a cold compile of the new version: the gather of Flow::max_flow (the arcs read in
//            e_iter order, the labels parsed, the nodes numbered) and the dense solver's compile
//            (Flow::solver's constructor)
//   warm     Flow::graph_solver::max_flow on the new version, from the last
//   cold     Flow::max_flow on the new version
// Prints one line, the medians in seconds: "arcs M changed K diff S compile S gather S
// ratio P% warm S cold S speedup X visited V", ratio being diff / compile in percent and visited
// the tree nodes and arc blocks the comparison read. --check also checks every warm result
// with Flow::check and compares its arcs, cuts and sides with the cold one's (outside the
// times). Exits 1 with a message on bad input, when a
// comparison finds other changes than those made, or when warm and cold values differ.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench_util.hpp"
#include "flow/graph_solver.hpp"
#include "gfile/capacity.hpp"
#include "gfile/gfile.hpp"

namespace {

using Bench::median;
using Bench::seconds;

std::int64_t capacity_of(const Gfile::label& label) {
  const auto c = Gfile::capacity(label.view());
  if (!c) throw std::runtime_error("a label is no capacity: " + std::string(label.view()));
  return *c;
}

// "% max-flow instance FAMILY ARCS seed S: source X sink Y" on the first line.
std::pair<Graph::node_id, Graph::node_id> terminals(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  const auto s = line.find("source ");
  const auto t = line.find(" sink ");
  if (s == std::string::npos || t == std::string::npos) {
    throw std::runtime_error("no source and sink on the first line of " + path);
  }
  return {std::stoll(line.substr(s + 7, t - s - 7)), std::stoll(line.substr(t + 6))};
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::string path;
    int batches = 10;
    double fraction = 0.001;
    std::uint64_t seed = 1;
    bool check = false;
    for (int i = 1; i < argc; ++i) {
      const std::string_view arg = argv[i];
      if (arg == "--check") {
        check = true;
        continue;
      }
      if (arg.starts_with("--batches=")) {
        batches = std::max(1, std::stoi(std::string(arg.substr(10))));
      } else if (arg.starts_with("--fraction=")) {
        fraction = std::stod(std::string(arg.substr(11)));
      } else if (arg.starts_with("--seed=")) {
        seed = std::stoull(std::string(arg.substr(7)));
      } else {
        path = arg;
      }
    }
    const auto ends = terminals(path);
    const Graph::node_id s = ends.first;
    const Graph::node_id t = ends.second;
    Gfile::graph g = Gfile::from_file(path);
    struct arc {
      Graph::node_id u;
      Graph::node_id v;
      std::int64_t c;
    };
    std::vector<arc> arcs;
    Graph::e_iter(g, [&](Graph::node_id u, Graph::node_id v, const Gfile::label& label) {
      arcs.push_back({u, v, capacity_of(label)});
    });
    const auto changed = std::max<std::size_t>(
        1, static_cast<std::size_t>(fraction * static_cast<double>(arcs.size())));
    const auto checked = [](Graph::node_id u, Graph::node_id v, const Gfile::label& label) {
      return Flow::detail::checked_capacity(u, v, capacity_of(label));
    };
    Flow::graph_solver<Gfile::label> solver(capacity_of);
    (void)solver.max_flow(g, s, t);
    std::mt19937_64 rng(seed);
    std::vector<double> diff;
    std::vector<double> compile;
    std::vector<double> gather;
    std::vector<double> warm;
    std::vector<double> cold;
    std::vector<double> visited;
    for (int b = 0; b < batches; ++b) {
      Gfile::graph next = g;
      std::vector<std::size_t> picked;
      for (std::size_t i = 0; i < changed; ++i) {
        const std::size_t k = rng() % arcs.size();
        std::int64_t& c = arcs[k].c;
        const std::int64_t before = c;
        Bench::change_capacity(c, i, rng);
        if (c != before) picked.push_back(k);
        const std::string text = std::to_string(c);
        next = Graph::new_arc(std::move(next), arcs[k].u, arcs[k].v,
                              Gfile::label(std::string_view(text)));
      }
      std::sort(picked.begin(), picked.end());
      picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
      std::size_t found = 0;
      Graph::diff_stats stats;
      diff.push_back(seconds([&] {
        stats = Graph::diff(
            g, next, [&](const Graph::change<Gfile::label>&) { ++found; },
            [](const Gfile::label& x, const Gfile::label& y) { return x.view() == y.view(); });
      }));
      // A few arcs changed back to their capacity, or twice: the comparison finds each arc
      // whose label differs.
      if (found > picked.size()) {
        throw std::runtime_error("the comparison found " + std::to_string(found) +
                                 " changes; at most " + std::to_string(picked.size()) +
                                 " were made");
      }
      visited.push_back(static_cast<double>(stats.visited));
      double gathered = 0;
      compile.push_back(seconds([&] {
        Flow::detail::gathered dense;
        gathered = seconds([&] { dense = Flow::detail::gather(next, s, t, checked); });
        const Flow::solver compiled(static_cast<std::uint32_t>(dense.ids.size()), dense.arcs,
                                    dense.source, dense.sink);
      }));
      gather.push_back(gathered);
      Flow::result w;
      Flow::result c;
      warm.push_back(seconds([&] { w = solver.max_flow(next, s, t); }));
      cold.push_back(seconds([&] { c = Flow::max_flow(next, s, t, capacity_of); }));
      if (w.value != c.value) {
        throw std::runtime_error("warm value " + Flow::to_string(w.value) + ", cold " +
                                 Flow::to_string(c.value));
      }
      if (check) {
        const std::string problem = Flow::check(next, s, t, w, capacity_of);
        if (!problem.empty()) throw std::runtime_error("the warm result: " + problem);
        const auto same_arcs = [](const std::vector<Flow::arc_flow>& x,
                                  const std::vector<Flow::arc_flow>& y) {
          return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                            [](const auto& p, const auto& q) {
                              return p.source == q.source && p.destination == q.destination &&
                                     p.capacity == q.capacity;
                            });
        };
        if (!same_arcs(w.arcs, c.arcs) || !same_arcs(w.cut, c.cut) ||
            !same_arcs(w.sink_cut, c.sink_cut) || w.source_side != c.source_side ||
            w.sink_side != c.sink_side) {
          throw std::runtime_error("the warm result differs from the cold one");
        }
      }
      g = std::move(next);
    }
    const double d = median(diff);
    const double c = median(compile);
    std::printf(
        "arcs %zu changed %zu diff %.5f compile %.4f gather %.4f ratio %.2f%% warm %.4f cold "
        "%.4f speedup %.1f visited %.0f\n",
        arcs.size(), changed, d, c, median(gather), 100 * d / c, median(warm), median(cold),
        median(cold) / median(warm), median(visited));
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "version_bench: %s\n", e.what());
    return 1;
  }
}
