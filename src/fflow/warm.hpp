// The re-solving modes of fflow: --warm=FILE, a maximum flow started from the flow of an earlier
// run (fflow's output: graph text with FLOW/CAPACITY labels, or a DIMACS solution), and
// --changes=FILE, a network solved once as read and again after each batch of capacity changes,
// in one process, by a Flow::solver that keeps its compiled network and flow between the solves.
//
// A warm file for a graph text infile is graph text as fflow writes it (for a DIMACS infile, a
// DIMACS solution: see read_warm_solution): its arc lines, in file order, must be the arcs
// of the network read from infile in the order fflow writes them (which is Graph::e_iter's),
// each labelled FLOW/CAPACITY with 0 <= FLOW <= CAPACITY, and the flows a flow from the source
// to the sink of this run (conserved at every other node). Node lines, blank lines and
// comments are skipped. The capacities may differ from infile's: they are those the flow was
// found for, and infile's are the network's now. Failures are Failure("PATH, line L: SENTENCE")
// (or "PATH: SENTENCE" where no line is at fault), raised when the file is read (its lines) and
// before the solve (its arcs and flows against the network):
//   "w, line 4: This is not a node, arc or comment line: x 1 2"
//   "w, line 4: Arc 0 -> 1 has the label 5, not FLOW/CAPACITY."   (or "an empty label")
//   "w, line 4: Arc 0 -> 1 carries flow 7, above its capacity 5."
//   "w, line 4: Arc 0 -> 1 carries flow -1; flows must be 0 or more."
//   "w, line 4: Arc 0 -> 2 is not the network's arc 1, 0 -> 1 (in the order fflow writes them)."
//   "w, line 9: Arc 4 -> 5 is one more than the network's 8 arcs."
//   "w: The file has 8 arcs; the network's arc 9 is 4 -> 5."
//   "w: Node 3 receives 7 and sends 4: the flow is not conserved."
//   "w: The source 0 receives 4 and sends 3: the flow runs into the source."
//
// A changes file has lines "U V CAPACITY" (fields separated by blanks, U and V node identifiers
// as in infile, DIMACS numbers for a DIMACS file, CAPACITY a capacity as labels have them);
// runs of empty (or blank) lines separate batches, and lines starting with % are comments.
// Each line gives the arc U -> V of the network the capacity; of parallel arcs (DIMACS), the
// first gets it and the others 0, so that the arc as the outputs show it (merged) has it.
// Changes are cumulative. Failures are Failure("PATH, line L: SENTENCE"), raised before the
// first solve:
//   "c, line 3: A change is U V CAPACITY: 1 2"
//   "c, line 3: Arc 1 -> 2 has capacity -2; capacities must be 0 or more."  (as labels)
//   "c, line 3: The network has no arc 1 -> 9."
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fflow/dimacs.hpp"
#include "fflow/progress.hpp"
#include "flow/flow.hpp"
#include "flow/network.hpp"
#include "gfile/gfile.hpp"
#include "graph/graph.hpp"

namespace Fflow {

// One arc line of a warm file.
struct warm_arc {
  Graph::node_id source;
  Graph::node_id destination;
  std::int64_t flow;
  std::int64_t capacity;
  std::uint64_t line;
};

// A warm file as read: its arc lines in file order.
struct warm_flow {
  std::string path;
  std::vector<warm_arc> arcs;
};

// Reads the warm file at path (standard input for "-"). Raises Sys_error as input does, and
// Failure for a line as above.
[[nodiscard]] warm_flow read_warm(const std::string& path);

// The capacity of a label of infile, raising what the run raises for one that is none.
using capacity_function = std::function<std::int64_t(const Gfile::label&)>;

// Flow::max_flow(network, source, sink, capacity_of, o), the solve started from the warm flow.
// Raises Flow_error as max_flow does, then Failure for a warm flow that does not fit (above).
[[nodiscard]] Flow::result warm_max_flow(const Gfile::graph& network, Graph::node_id source,
                                         Graph::node_id sink, const capacity_function& capacity_of,
                                         const Flow::options& o, const warm_flow& start);

// A DIMACS solution as fflow writes it, for a DIMACS infile: "s VALUE" and a line
// "f TAIL HEAD FLOW" per arc of the network, parallel arcs as one at the place of the first
// (as the outputs show them), in file order; lines starting with c are comments. The flow of a
// merged arc goes to its arcs in file order, each up to its capacity in infile, and what is
// left to the first; the solution has no capacities, so only FLOW >= 0 is checked of a line.
// Raises Sys_error as input does, and Failure("PATH, line L: SENTENCE") for a line:
//   "w, line 4: This is not an s, f or comment line: x 1 2"
//   "w, line 4: A flow line is f TAIL HEAD FLOW: f 1 2"
//   "w, line 1: The value line is s VALUE: s"
//   "w, line 4: Arc 1 -> 2 carries flow -1; flows must be 0 or more."
[[nodiscard]] warm_flow read_warm_solution(const std::string& path);

// Flow::solve(network, source, sink, o), started from the warm solution; Failure for one that
// does not fit the network as for graph text (the arcs counted as the solution shows them,
// the nodes by their DIMACS numbers).
[[nodiscard]] Flow::solution warm_solve(const dimacs_network& network, std::uint32_t source,
                                        std::uint32_t sink, const Flow::options& o,
                                        const warm_flow& start);

// One line of a changes file.
struct change {
  Graph::node_id tail;
  Graph::node_id head;
  std::int64_t capacity;
  std::uint64_t line;
};

// Reads the changes file at path: its batches, none empty. Raises Sys_error as input does, and
// Failure for a line as above.
[[nodiscard]] std::vector<std::vector<change>> read_changes(const std::string& path);

// What a --changes run needs of the command line.
struct changes_run {
  std::string path;  // the changes file
  Flow::options solver;
  bool check = false;
  bool stats = false;
  bool json = false;
  std::optional<std::string> outfile;
  Gfile::temporary_observer temporary;  // of the output file
  int results = 1;                      // where the value lines go
  double read_seconds = 0;              // of infile (and the warm file)
};

// The run after infile is read: the changes file read and matched against the network, a
// solve of the network as read (from start, when given), then one after each batch; per
// solve, the value line "max flow from S to T: V" (after the first, "batch K: max flow from S
// to T: V"), or with json one JSON object per line {"batch": K, "source": S, "sink": T,
// "value": V, "algorithm": NAME} and with stats "stats": {"solve_seconds": X, "counters":
// {...}} (the first one's also "read_seconds"); with stats and without json the lines
// "batch K solve_seconds X" and "batch K COUNTER N" on standard error after each value line,
// "read_seconds X" before the first and "write_seconds X" at the end; with check, every solve
// checked ("check: passed" on standard error, else Failure("check failed: batch K: ...")).
// The outfile, if any, gets the flow of the last solve, as fflow writes one.
void run_changes(const changes_run& run, const Gfile::graph& network, Graph::node_id source,
                 Graph::node_id sink, const capacity_function& capacity_of, const warm_flow* start,
                 progress& shown);
void run_changes(const changes_run& run, dimacs_network& network, std::uint32_t source,
                 std::uint32_t sink, const warm_flow* start, progress& shown);

}  // namespace Fflow
