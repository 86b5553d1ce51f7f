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

// The largest network that --dot draws whole: dot -Tpng lays out a picture of 75 nodes and 225
// labelled arcs in about 4 seconds, of 100 and 300 in 17, and of 150 and 450 not in two minutes.
inline constexpr std::uint64_t picture_nodes = 80;
inline constexpr std::uint64_t picture_arcs = 240;
// The most arcs of a cut that the picture of a larger network draws one by one.
inline constexpr std::size_t picture_cut_arcs = 40;

// Whether a network of that many nodes and (merged) arcs is drawn whole.
[[nodiscard]] bool drawn_whole(std::uint64_t nodes, std::uint64_t arcs) noexcept;

// A Graphviz DOT picture of the result: every node (of a DIMACS network, those it keeps),
// source-side nodes filled light blue, source and sink drawn as double circles with an outside
// label "source" / "sink"; every arc (merged, for DIMACS) labelled "FLOW/CAPACITY", saturated arcs
// of positive capacity bold, arcs without flow dashed (grey but for the cut's), arcs from the
// source side to the rest red; and a legend of these styles. The graph's label is the max flow
// line. The source side is the smallest (r.source_side), or with largest the largest (every node
// not in r.sink_side); for DIMACS the nodes v with source_side[v] != 0. Raises
// Sys_error("message") when a write fails.
void write_dot(int fd, const Gfile::graph& g, Graph::node_id source, Graph::node_id sink,
               const Flow::result& r, bool largest);
void write_dot(int fd, const dimacs_network& net, const merged_arcs& arcs, std::uint32_t source,
               std::uint32_t sink, const Flow::solution& sol,
               const std::vector<std::uint8_t>& source_side);

// What the picture of the minimum cut alone shows.
struct cut_picture {
  Graph::node_id source;
  Graph::node_id sink;
  Flow::amount value;
  std::uint64_t source_side;  // the number of nodes on each side
  std::uint64_t sink_side;
  const std::vector<cut_arc>& cut;  // in the order of the --cut lines
};

// A Graphviz DOT picture of the minimum cut alone, for networks too large to lay out whole: the
// source side and the sink side each a box labelled with its number of nodes (the source side
// filled light blue), holding the source or the sink and the ends of the cut's first
// picture_cut_arcs arcs, which are drawn between them labelled "CAPACITY/CAPACITY", bold and red;
// the others, if any, as one arc "N more arcs, capacity C" between two boxes "...". The graph's
// label is the max flow line, and the legend is that of write_dot. Raises Sys_error("message")
// when a write fails.
void write_cut_dot(int fd, const cut_picture& picture);

}  // namespace Fflow
