// fflow --min-cost: minimum-cost flows with Flow's cost solvers (flow/cost.hpp).
//
// On graph text whose labels are CAPACITY@COST (label_price), the minimum-cost maximum flow from
// source to sink; on a DIMACS minimum-cost file (p min, read_dimacs_min), the minimum-cost flow
// for its supplies. Standard output (standard error when the output file is standard output):
//
//   max flow from 0 to 5: 23          graph text: the value of the maximum flow
//   flow from the supplies to the demands: 2000     DIMACS: the positive supplies' total
//   min cost: 120
//
// or with --json one object: {"status": "optimal", "source": 0, "sink": 5, "value": 23,
// "cost": 120, "algorithm": "network-simplex"} (no source and sink for DIMACS), "stats" as for
// maximum flows. A DIMACS problem whose supplies cannot be met is an answer, not a failure: the
// run prints "infeasible: no flow meets the supplies: 3 nodes have a net demand of 7, and at most
// 2 units can enter them" (the solver's certificate: a set of nodes, its net demand, the
// capacity of the arcs into it less the lower bounds of the arcs out of it), or as JSON
// {"status": "infeasible", ..., "certificate": {"nodes": 3, "net_demand": 7, "can_enter": 2}},
// writes no output file and no picture, and raises Infeasible, for exit status 1.
//
// The output file is graph text with labels FLOW/CAPACITY@COST, or a DIMACS solution: "s COST",
// then "f TAIL HEAD FLOW" per arc in file order (parallel arcs apart: their costs may differ).
// The picture (--dot) labels each arc FLOW/CAPACITY@COST; a network of more than picture_nodes
// nodes or picture_arcs arcs is drawn only with --dot-all, and refused before the solve
// without it. Files are put in place as for maximum flows (driver.hpp).
#pragma once

#include <optional>
#include <string>

#include "fflow/driver.hpp"
#include "fflow/input.hpp"
#include "fflow/progress.hpp"
#include "flow/cost.hpp"
#include "gfile/gfile.hpp"

namespace Fflow {

// What the command line asks of a minimum-cost run.
struct min_cost_request {
  Flow::cost_options solver;
  bool check = false;
  bool stats = false;
  bool json = false;
  std::optional<std::string> dot;
  bool dot_all = false;
  std::optional<std::string> outfile;
};

// Raised once an infeasible problem's answer is printed: the process ends with exit status 1.
class Infeasible {};

// The minimum-cost maximum flow of a graph text network from source to sink, the network left
// in kept as run() does.
void run_min_cost_text(const min_cost_request& request, input& in, Graph::node_id source,
                       Graph::node_id sink, const observers& temporaries, progress& shown,
                       Gfile::graph* kept);

// The minimum-cost flow of a DIMACS minimum-cost problem.
void run_min_cost_dimacs(const min_cost_request& request, input& in, const observers& temporaries,
                         progress& shown);

}  // namespace Fflow
