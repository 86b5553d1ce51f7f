// A program of another project built on ftest's libraries: the graph store with a label type of
// its own, the reader and writer of graph files, and the Flow module.
//
// consumer CANONICAL OUT: CANONICAL is roads.graph as the ftest tool wrote it; the program reads
// it, checks the graph, writes it to OUT and checks the bytes. Prints "consumer: ok" and exits
// with 0 when every check holds.
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "flow/flow.hpp"
#include "gfile/failure.hpp"
#include "gfile/gfile.hpp"
#include "graph/graph.hpp"

namespace {

int failures = 0;

void check(bool ok, const std::string& what) {
  if (ok) return;
  std::cerr << "consumer: failed: " << what << '\n';
  ++failures;
}

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct road {
  int km;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: consumer CANONICAL OUT\n";
    return 2;
  }
  const std::string canonical = argv[1];
  const std::string out = argv[2];

  // The store, header-only, with a label type of this program.
  auto towns = Graph::empty_graph<road>();
  towns = Graph::new_node(std::move(towns), 0);
  towns = Graph::new_node(std::move(towns), 1);
  const auto one_road = Graph::new_arc(towns, 0, 1, road{5});
  const auto two_roads = Graph::new_arc(one_road, 1, 0, road{7});
  const auto km = [](int sum, Graph::node_id, Graph::node_id, const road& r) { return sum + r.km; };
  check(Graph::e_fold(one_road, km, 0) == 5, "one road, 5 km");
  check(Graph::e_fold(two_roads, km, 0) == 12, "two roads, 12 km");
  check(!Graph::find_arc(one_road, 1, 0), "the older graph has no road back");

  // The reader: the arcs of a canonical file come back in reverse order.
  const Gfile::graph roads = Gfile::from_file(canonical);
  std::vector<std::string> arcs;
  Graph::e_iter(roads,
                [&](Graph::node_id source, Graph::node_id destination, const Gfile::label& name) {
                  arcs.push_back(std::to_string(source) + " " + std::to_string(destination) + " " +
                                 std::string(name));
                });
  check(arcs == std::vector<std::string>{"1 2 east", "0 1 north", "0 2 south"},
        "arcs read from " + canonical);

  // The writer.
  Gfile::write_file(out, roads);
  check(contents(out) ==
            "% This is a graph.\n\nn 0.0 1.0\nn 1.0 1.0\nn 2.0 1.0\n\n"
            "e 1 2 east\ne 0 1 north\ne 0 2 south\n\n% End of graph\n",
        "bytes written to " + out);

  // The Flow module: the roads as pipes of 5 and 7 both ways.
  const auto pipes = [](const road& r) { return std::int64_t{r.km}; };
  const Flow::result flow = Flow::max_flow(two_roads, 0, 1, pipes);
  check(Flow::to_string(flow.value) == "5", "a flow of 5 from 0 to 1");
  check(Flow::check(two_roads, 0, 1, flow, pipes).empty(), "the flow passes the check");

  // Failures are exceptions with a printed description.
  const std::string missing = out + ".missing";
  try {
    (void)Gfile::from_file(missing);
    check(false, "reading a missing file raises");
  } catch (const Gfile::Sys_error& e) {
    check(Gfile::describe(e) == "Sys_error(\"" + missing + ": No such file or directory\")",
          "description of " + Gfile::describe(e));
  }

  if (failures != 0) return 1;
  std::cout << "consumer: ok\n";
  return 0;
}
