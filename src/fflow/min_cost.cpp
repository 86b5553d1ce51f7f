/*
 * Carries a minimum-cost problem from its input to a printed answer, by one path for graph text
 * and one for DIMACS. Both read the network, refuse a picture that is too large, solve, check on
 * request, write the picture and the output file, then print, gathering what is to be told in one
 * cost_report. The order matters: whatever throws before write_outputs does so while the output
 * files are still untouched. An infeasible DIMACS problem turns off after the check, prints its
 * certificate and leaves by throwing Infeasible.
 */
#include "fflow/min_cost.hpp"

#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "fflow/dimacs.hpp"
#include "fflow/output.hpp"
#include "fflow/text.hpp"
#include "gfile/failure.hpp"
#include "gfile/io.hpp"
#include "gfile/replace.hpp"

namespace Fflow {

namespace {

using Flow::amount;
using clock = std::chrono::steady_clock;

// What the run tells on standard output and, for --stats, standard error.
struct cost_report : run_stats {
  // Set by the graph text run and left empty by the DIMACS run; its presence selects the wording
  // of the first result line and the source and sink members of the JSON object.
  std::optional<std::pair<Graph::node_id, Graph::node_id>> ends;  // graph text: source, sink
  bool infeasible = false;
  amount value = 0;
  amount cost = 0;
  // Infeasible: the certificate's nodes, their net demand, and what can enter them.
  std::uint64_t certificate_nodes = 0;
  amount net_demand = 0;
  amount can_enter = 0;
  Flow::cost_algorithm method = Flow::cost_algorithm::network_simplex;
};

std::string result_lines(const cost_report& r) {
  if (r.infeasible) {
    return "infeasible: no flow meets the supplies: " + std::to_string(r.certificate_nodes) +
           " nodes have a net demand of " + Flow::to_string(r.net_demand) + ", and at most " +
           Flow::to_string(r.can_enter) + " units can enter them\n";
  }
  std::string text = r.ends ? "max flow from " + std::to_string(r.ends->first) + " to " +
                                  std::to_string(r.ends->second) + ": "
                            : std::string("flow from the supplies to the demands: ");
  return text + Flow::to_string(r.value) + "\nmin cost: " + Flow::to_string(r.cost) + "\n";
}

// The --json object on one line; amounts as exact JSON integers.
std::string result_json(const cost_report& r, bool stats) {
  // The raw string stops after the opening quote of the status, so the next line supplies the word
  // and its closing quote: {"status": "optimal".
  std::string text = R"({"status": ")";
  text += r.infeasible ? "infeasible\"" : "optimal\"";
  if (r.ends) {
    text += ", \"source\": " + std::to_string(r.ends->first) +
            ", \"sink\": " + std::to_string(r.ends->second);
  }
  // An infeasible run returns before value and cost are computed; their zeros would read as an
  // answer, so they are left out.
  if (!r.infeasible) {
    text += ", \"value\": " + Flow::to_string(r.value) + ", \"cost\": " + Flow::to_string(r.cost);
  }
  text += R"(, "algorithm": ")" + std::string(Flow::name(r.method)) + "\"";
  if (r.infeasible) {
    text += R"(, "certificate": {"nodes": )" + std::to_string(r.certificate_nodes) +
            ", \"net_demand\": " + Flow::to_string(r.net_demand) +
            ", \"can_enter\": " + Flow::to_string(r.can_enter) + "}";
  }
  // stats_json starts with a comma, so it has to follow at least one member and come before the
  // closing brace.
  if (stats) text += stats_json(r);
  return text + "}\n";
}

// Prints the report where the results go, and the statistics.
void print(const min_cost_request& request, const cost_report& r) {
  // With the flow itself going to standard output, the result lines move to standard error, so
  // that the flow can still be parsed.
  const int results =
      request.outfile && is_standard_output(*request.outfile) ? STDERR_FILENO : STDOUT_FILENO;
  if (request.json) {
    // The statistics travel inside the JSON object here, so no separate lines go to standard error
    // as they do in the other branch.
    Gfile::write_all(results, result_json(r, request.stats));
  } else {
    Gfile::write_all(results, result_lines(r));
    if (request.stats) Gfile::write_all(STDERR_FILENO, stats_lines(r));
  }
}

// A picture of more than drawn_whole allows is refused before the solve, unless --dot-all.
void refuse_large_picture(const min_cost_request& request, std::uint64_t nodes,
                          std::uint64_t arcs) {
  if (!request.dot || request.dot_all || drawn_whole(nodes, arcs)) return;
  throw Gfile::Failure("the picture of " + std::to_string(nodes) + " nodes and " +
                       std::to_string(arcs) +
                       " arcs is more than dot lays out in seconds; --dot-all draws it anyway");
}

// --- Graph text -----------------------------------------------------------------------------

// Raised through the solver by the price of a bad label; the reader has noted the first one.
struct bad_label {};

// Given to the solver and to Flow::check as the way to read a label. An exception is how it stops
// them, since its return type has no value for a bad label.
Flow::priced price_or_raise(const Gfile::label& label) {
  const auto p = label_price(label);
  if (!p) throw bad_label{};
  return *p;
}

}  // namespace

void run_min_cost_text(const min_cost_request& request, input& in, Graph::node_id source,
                       Graph::node_id sink, const observers& temporaries, progress& shown,
                       Gfile::graph* kept) {
  cost_report rep;
  const clock::time_point read_start = clock::now();
  text_network net = read_text(
      in, [&] { shown.bytes(in.bytes_read(), in.size()); }, labels::prices);
  // The graph is taken out of net so that it can be moved on into kept at the end; g gives the
  // steps between a read-only view of it.
  Gfile::graph network = std::move(net.graph);
  const Gfile::graph& g = network;
  rep.read_seconds = seconds_since(read_start);
  // Counting the nodes walks the whole graph, so it is done just when a picture is wanted and its
  // size can still refuse it.
  if (request.dot && !request.dot_all) {
    std::uint64_t entries = 0;
    Graph::n_iter(g, [&](Graph::node_id) { ++entries; });
    refuse_large_picture(request, entries, Flow::detail::arc_count(g));
  }

  shown.enter(progress::phase::solving);
  const clock::time_point solve_start = clock::now();
  Flow::cost_result r;
  try {
    r = Flow::min_cost_max_flow(g, source, sink, price_or_raise, request.solver);
  } catch (const bad_label&) {
    // The reader judged the same labels, so it must have noted a message if one fails here; an
    // empty one means the two disagree, which is a program error and not bad input.
    if (net.first_bad_label.empty()) throw std::logic_error("a label failed and then passed");
    throw Gfile::Failure(net.first_bad_label);
  }
  rep.solve_seconds = seconds_since(solve_start);
  // report_check throws on a failed check, so a flow that fails it never reaches write_outputs.
  if (request.check) report_check(Flow::check(g, source, sink, r, price_or_raise));
  rep.ends.emplace(source, sink);
  rep.value = r.value;
  rep.cost = r.cost;
  rep.method = r.method;
  rep.work = r.work;

  shown.enter(progress::phase::writing);
  const clock::time_point write_start = clock::now();
  write_outputs(
      request.dot, request.outfile, temporaries.picture,
      [&](int fd) { write_cost_dot(fd, source, sink, r); },
      [&](const std::string& outfile) { write_flow_text(outfile, g, r.arcs, temporaries.output); });
  rep.write_seconds = seconds_since(write_start);
  shown.done();
  print(request, rep);
  // This has to stay last: g refers to network, whose contents are gone after the move.
  if (kept != nullptr) *kept = std::move(network);
}

void run_min_cost_dimacs(const min_cost_request& request, input& in, const observers& temporaries,
                         progress& shown) {
  cost_report rep;
  const clock::time_point read_start = clock::now();
  const dimacs_cost_network net =
      read_dimacs_min(in, std::size_t{1} << 20, [&] { shown.bytes(in.bytes_read(), in.size()); });
  rep.read_seconds = seconds_since(read_start);
  refuse_large_picture(request, net.nodes, net.arcs.size());

  shown.enter(progress::phase::solving);
  const clock::time_point solve_start = clock::now();
  const Flow::cost_solution sol = Flow::min_cost_flow(net.supply, net.arcs, request.solver);
  rep.solve_seconds = seconds_since(solve_start);
  // Runs before the status is looked at, so an infeasible verdict is checked as well as a flow.
  if (request.check) report_check(Flow::check(net.supply, net.arcs, sol));
  rep.method = sol.method;
  rep.work = sol.work;

  if (sol.status == Flow::cost_status::infeasible) {
    rep.infeasible = true;
    // Demands are negative supplies, so the net demand is the negated sum over the marked nodes:
    // supplies 3, -5 and -5 give 7.
    for (std::uint32_t v = 0; v < net.nodes; ++v) {
      if (sol.deficient[v] != 0) {
        ++rep.certificate_nodes;
        rep.net_demand -= net.supply[v];
      }
    }
    for (const Flow::cost_arc& a : net.arcs) {
      const bool tail_in = sol.deficient[a.tail] != 0;
      const bool head_in = sol.deficient[a.head] != 0;
      // Arcs with both ends inside or both outside the set count for nothing. One arc of capacity
      // 6 into the set and one with lower bound 4 out of it leave 2 units that can enter.
      if (!tail_in && head_in) rep.can_enter += a.capacity;
      if (tail_in && !head_in) rep.can_enter -= a.lower;
    }
    shown.done();
    print(request, rep);
    throw Infeasible{};
  }
  // Once the problem is feasible, the positive supplies are what is shipped: supplies 5, 3 and -8
  // give the value 8, where adding up all three would give 0.
  for (const std::int64_t s : net.supply) {
    if (s > 0) rep.value += s;
  }
  rep.cost = sol.cost;

  shown.enter(progress::phase::writing);
  const clock::time_point write_start = clock::now();
  write_outputs(
      request.dot, request.outfile, temporaries.picture,
      [&](int fd) { write_cost_dot(fd, net, sol); },
      [&](const std::string& outfile) {
        // Standard output is a stream with no file to put in place, so it is written directly; a
        // named file goes through replace_file, with the observer told of its temporary file.
        if (is_standard_output(outfile)) {
          write_cost_solution(STDOUT_FILENO, net, sol);
        } else {
          Gfile::replace_file(
              outfile, [&](int fd) { write_cost_solution(fd, net, sol); }, temporaries.output);
        }
      });
  rep.write_seconds = seconds_since(write_start);
  shown.done();
  print(request, rep);
}

}  // namespace Fflow
