// The files fflow writes besides graph text: the DIMACS solutions, the Graphviz pictures, and the
// lines of the minimum cut, with parallel DIMACS arcs merged; and what the maximum-flow and the
// minimum-cost runs both tell and do: the statistics, the check, the order the files are put in
// place.
#pragma once

#include <unistd.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fflow/dimacs.hpp"
#include "fflow/input.hpp"
#include "fflow/text.hpp"
#include "flow/cost.hpp"
#include "flow/flow.hpp"
#include "flow/network.hpp"
#include "gfile/detail/canonical.hpp"
#include "gfile/gfile.hpp"
#include "gfile/replace.hpp"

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

// --- Minimum-cost flows
// ---------------------------------------------------------------------------

// The DIMACS minimum-cost solution: "s COST", then "f TAIL HEAD FLOW" per arc, in file order
// (parallel arcs apart), with the file's node numbers. Raises Sys_error("message") when a write
// fails.
void write_cost_solution(int fd, const dimacs_cost_network& net, const Flow::cost_solution& sol);

// A Graphviz DOT picture of a minimum-cost flow in the arc styles of write_dot, without cut or
// legend: every node, the source and the sink (graph text) or the nodes of nonzero supply
// (DIMACS, outside label "supply S" or "demand D") drawn as double circles; every arc labelled
// "FLOW/CAPACITY@COST". The graph's label is "max flow from S to T: V, min cost C" or
// "min cost flow: C". Raises Sys_error("message") when a write fails.
void write_cost_dot(int fd, Graph::node_id source, Graph::node_id sink, const Flow::cost_result& r);
void write_cost_dot(int fd, const dimacs_cost_network& net, const Flow::cost_solution& sol);

// --- Graph text --------------------------------------------------------------------------------

// Writes g to outfile as graph text whose labels are "FLOW/CAPACITY", or "FLOW/CAPACITY@COST"
// when the arcs have costs (Flow::arc_flow, Flow::cost_arc_flow): arcs[i] is the i-th arc in the
// order of Graph::e_iter, the order the writer asks in. Standard output for a name that
// is_standard_output takes, else the file replaced as Gfile::write_file does it, its temporary
// file told to observer.
template <class Arcs>
void write_flow_text(const std::string& outfile, const Gfile::graph& g, const Arcs& arcs,
                     const Gfile::temporary_observer& observer) {
  std::size_t k = 0;
  std::array<char, 72> text{};
  const Gfile::relabel_function flow_label = [&](Graph::node_id, Graph::node_id,
                                                 const Gfile::label&) {
    const auto& a = arcs[k++];
    char* p = std::to_chars(text.data(), text.data() + 20, a.flow).ptr;
    *p++ = '/';
    p = std::to_chars(p, p + 20, a.capacity).ptr;
    if constexpr (requires { a.cost; }) {
      *p++ = '@';
      p = std::to_chars(p, p + 21, a.cost).ptr;
    }
    return std::string_view(text.data(), static_cast<std::size_t>(p - text.data()));
  };
  if (is_standard_output(outfile)) {
    Gfile::detail::write_canonical(STDOUT_FILENO, g, &flow_label);
  } else {
    Gfile::write_file(outfile, g, flow_label, observer);
  }
}

// The same for a network read by read_text_network, its flow flow[i] on arc i (as Flow::solve
// gives it for net.arcs): the canonical form of the graph that read_text would build, labelled
// "FLOW/CAPACITY", byte for byte the file write_flow_text writes for it. Raises what it raises.
void write_flow_text(const std::string& outfile, const text_flow_network& net,
                     std::span<const std::int64_t> flow, const Gfile::temporary_observer& observer);

// --- What both kinds of run tell and do ----------------------------------------------------------

// The seconds since start, on the clock the runs' phases are timed by.
[[nodiscard]] inline double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds as the --stats lines show them: "0.001234".
[[nodiscard]] std::string seconds_text(double seconds);

// The times of a run's three phases, in seconds, and the solver's counters.
struct run_stats {
  double read_seconds = 0;
  double solve_seconds = 0;
  double write_seconds = 0;
  Flow::counters work;
};

// The --stats lines: "read_seconds 0.001234", the same for solve_seconds and write_seconds, then
// "NAME COUNT" per counter.
[[nodiscard]] std::string stats_lines(const run_stats& stats);

// The same as the last member of a --json object, comma first: , "stats": {"read_seconds":
// 0.001234, "solve_seconds": ..., "write_seconds": ..., "counters": {"NAME": COUNT, ...}}
[[nodiscard]] std::string stats_json(const run_stats& stats);

// The --check report: raises Failure("check failed: WHY") when why says something, else writes
// "check: passed" on standard error.
void report_check(const std::string& why);

// Writes the output file, when there is one, with write_output(outfile) and, when dot names a
// picture, the picture with write_dot(fd), so that a failure before the output file is in place
// leaves both files as they were: the picture's temporary file (told to picture_observer) is
// written first, then the output file is put in place, then the picture; a picture that must be
// written in place is written only once the output file is in place.
template <class D, class W>
void write_outputs(const std::optional<std::string>& dot, const std::optional<std::string>& outfile,
                   const Gfile::temporary_observer& picture_observer, D&& write_dot,
                   W&& write_output) {
  std::optional<Gfile::replacement> picture;
  if (dot) picture.emplace(*dot, std::forward<D>(write_dot), picture_observer);
  if (outfile) write_output(*outfile);
  if (picture) picture->commit();
}

}  // namespace Fflow
