// The files fflow writes besides graph text: the DIMACS solution, the Graphviz picture, and the
// lines of the minimum cut, with parallel DIMACS arcs merged.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fflow/dimacs.hpp"
#include "flow/flow.hpp"
#include "flow/network.hpp"
#include "gfile/gfile.hpp"

namespace Fflow {

// The arcs of a DIMACS problem as the outputs show them: parallel arcs as one, at the place of
// the first, with their flows and capacities added.
class merged_arcs {
 public:
  merged_arcs(const dimacs_network& net, const Flow::solution& sol);

  [[nodiscard]] const dimacs_network& network() const noexcept { return net_; }

  // Calls f(tail, head, flow, capacity) for every merged arc, in file order; ends 0-based. The
  // flows are 0 for a solution without flows (options.flows false).
  template <class F>
  void each(F&& f) const {
    for (std::size_t i = 0; i < net_.arcs.size(); ++i) {
      const Flow::input_arc& a = net_.arcs[i];
      if (first_.empty()) {
        f(a.tail, a.head, flow(i), Flow::amount{a.capacity});
      } else if (first_[i] == i) {
        const auto sum = sums_.find(static_cast<std::uint32_t>(i));
        if (sum == sums_.end()) {
          f(a.tail, a.head, flow(i), Flow::amount{a.capacity});
        } else {
          f(a.tail, a.head, sum->second.first, sum->second.second);
        }
      }
    }
  }

 private:
  [[nodiscard]] Flow::amount flow(std::size_t arc) const noexcept {
    return sol_.flow.empty() ? 0 : sol_.flow[arc];
  }

  const dimacs_network& net_;
  const Flow::solution& sol_;
  std::vector<std::uint32_t> first_;  // as first_of_same_ends gives it
  // Flow and capacity of each set of two or more parallel arcs, by its first arc.
  std::unordered_map<std::uint32_t, std::pair<Flow::amount, Flow::amount>> sums_;
};

// The DIMACS solution: "s VALUE", then "f TAIL HEAD FLOW" per merged arc, in file order, with the
// file's node numbers. Raises Sys_error("message") when a write fails.
void write_solution(int fd, const merged_arcs& arcs, Flow::amount value);

// An arc of a minimum cut as the outputs show it: its ends as the input names them.
struct cut_arc {
  Graph::node_id tail;
  Graph::node_id head;
  Flow::amount capacity;
};

// The merged arcs from the nodes v with source_side[v] != 0 to the others, in ascending order of
// (tail, head), with the file's node numbers.
[[nodiscard]] std::vector<cut_arc> cut_arcs(const merged_arcs& arcs,
                                            const std::vector<std::uint8_t>& source_side);

// A Graphviz DOT picture of the result: every node (of a DIMACS network, those it keeps),
// source-side nodes filled light blue, source and sink drawn as double circles with an outside
// label "source" / "sink"; every arc (merged, for DIMACS) labelled "FLOW/CAPACITY", saturated arcs
// of positive capacity bold, arcs from the source side to the rest red. The graph's label is the
// max flow line. Raises Sys_error("message") when a write fails.
void write_dot(int fd, const Gfile::graph& g, Graph::node_id source, Graph::node_id sink,
               const Flow::result& r);
void write_dot(int fd, const dimacs_network& net, const merged_arcs& arcs, std::uint32_t source,
               std::uint32_t sink, const Flow::solution& sol);

}  // namespace Fflow
