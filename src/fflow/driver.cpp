#include "fflow/driver.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cli/cli.hpp"
#include "fflow/dimacs.hpp"
#include "fflow/input.hpp"
#include "fflow/min_cost.hpp"
#include "fflow/output.hpp"
#include "fflow/progress.hpp"
#include "fflow/text.hpp"
#include "fflow/warm.hpp"
#include "flow/detail/messages.hpp"
#include "flow/flow.hpp"
#include "flow/network.hpp"
#include "gfile/capacity.hpp"
#include "gfile/failure.hpp"
#include "gfile/gfile.hpp"
#include "gfile/io.hpp"
#include "gfile/replace.hpp"

#ifndef FFLOW_VERSION
#define FFLOW_VERSION "unknown"
#endif

namespace Fflow {

namespace {

using Flow::amount;

// A command line that cannot be used; its text says why.
class Usage_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Which minimum cut --cut prints: none, the smallest source side (the nodes reachable from the
// source in the final residual network), or the largest (every node that does not reach the
// sink there).
enum class cut_side { none, source, sink };

// What the command line asks for.
struct invocation {
  std::optional<format> forced;
  Flow::options solver;
  bool min_cost = false;
  Flow::cost_options cost_solver;
  cut_side cut = cut_side::none;
  bool check = false;
  bool stats = false;
  bool json = false;
  bool quiet = false;
  bool help = false;
  bool version = false;
  std::optional<std::string> dot;
  bool dot_all = false;
  std::optional<std::string> warm;     // --warm=FILE
  std::optional<std::string> changes;  // --changes=FILE
  std::vector<std::string> arguments;

  // The fourth argument, when there is one: without it the run writes no flow.
  [[nodiscard]] std::optional<std::string> outfile() const {
    if (arguments.size() < 4) return std::nullopt;
    return arguments[3];
  }
};

// Options start with "--" and may come anywhere before a "--" argument; everything else,
// "-" and negative numbers included, is an argument.
invocation parse(std::span<const char* const> args) {
  invocation inv;
  // --algorithm names a cost algorithm with --min-cost, wherever that comes.
  for (std::size_t i = 1; i < args.size() && std::string_view(args[i]) != "--"; ++i) {
    inv.min_cost = inv.min_cost || std::string_view(args[i]) == "--min-cost";
  }
  bool options_done = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (options_done || arg.size() < 2 || arg.substr(0, 2) != "--") {
      inv.arguments.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    const std::size_t eq = arg.find('=');
    const std::string name(arg.substr(0, eq));
    const std::optional<std::string_view> value =
        eq == std::string_view::npos ? std::nullopt : std::optional(arg.substr(eq + 1));
    auto flag = [&](bool& on) {
      if (value) throw Usage_error("option " + name + " takes no value");
      on = true;
    };
    auto valued = [&](std::string_view meta) {
      if (!value || value->empty()) {
        std::string why = "option " + name;
        why.append(" needs a value: ").append(name).append("=").append(meta);
        throw Usage_error(why);
      }
      return *value;
    };
    if (name == "--cut") {
      if (!value || *value == "source") {
        inv.cut = cut_side::source;
      } else if (*value == "sink") {
        inv.cut = cut_side::sink;
      } else {
        throw Usage_error("unknown cut " + std::string(*value) + "; the cuts are source, sink");
      }
    } else if (name == "--check") {
      flag(inv.check);
    } else if (name == "--stats") {
      flag(inv.stats);
    } else if (name == "--json") {
      flag(inv.json);
    } else if (name == "--quiet") {
      flag(inv.quiet);
    } else if (name == "--help") {
      flag(inv.help);
    } else if (name == "--version") {
      flag(inv.version);
    } else if (name == "--dot") {
      inv.dot = std::string(valued("FILE"));
    } else if (name == "--dot-all") {
      flag(inv.dot_all);
    } else if (name == "--min-cost") {
      flag(inv.min_cost);
    } else if (name == "--algorithm" && inv.min_cost) {
      const std::string_view v = valued("NAME");
      const auto method = Flow::cost_algorithm_named(v);
      if (!method) {
        throw Usage_error("unknown algorithm " + std::string(v) + "; the algorithms are " +
                          Flow::cost_algorithm_names());
      }
      inv.cost_solver.method = *method;
    } else if (name == "--warm") {
      inv.warm = std::string(valued("FILE"));
    } else if (name == "--changes") {
      inv.changes = std::string(valued("FILE"));
    } else if (name == "--algorithm") {
      const std::string_view v = valued("NAME");
      const auto method = Flow::algorithm_named(v);
      if (!method) {
        throw Usage_error("unknown algorithm " + std::string(v) + "; the algorithms are " +
                          Flow::algorithm_names());
      }
      inv.solver.method = *method;
    } else if (name == "--format") {
      const std::string_view v = valued("FORMAT");
      if (v == "text") {
        inv.forced = format::text;
      } else if (v == "dimacs") {
        inv.forced = format::dimacs;
      } else {
        throw Usage_error("unknown format " + std::string(v) + "; the formats are text, dimacs");
      }
    } else {
      throw Usage_error("unknown option " + std::string(arg));
    }
  }
  return inv;
}

// A source or sink argument: an integer, or "-" for the node a DIMACS file names.
struct endpoint {
  bool from_file = false;
  Graph::node_id id = 0;
};

// Failure("int_of_string") for a source or sink argument, with a sentence that names it, for the
// line after the fatal error report.
class Bad_endpoint : public Gfile::Failure {
 public:
  explicit Bad_endpoint(std::string sentence)
      : Gfile::Failure("int_of_string"), sentence_(std::move(sentence)) {}
  [[nodiscard]] const std::string& sentence() const noexcept { return sentence_; }

 private:
  std::string sentence_;
};

// role is "source" or "sink".
endpoint parse_endpoint(const std::string& arg, std::string_view role) {
  if (arg == "-") return {true, 0};
  const auto id = Cli::int_of_string(arg);
  if (!id) {
    throw Bad_endpoint("the " + std::string(role) + " " + Gfile::quote(arg) + " is not an integer");
  }
  return {false, *id};
}

// A DIMACS minimum-cost file has supplies, not a source and a sink.
void refuse_numbers(endpoint source, endpoint sink) {
  for (const auto& [e, role] : {std::pair{source, "source"}, std::pair{sink, "sink"}}) {
    if (!e.from_file) {
      throw Bad_endpoint("the " + std::string(role) + " of a DIMACS minimum-cost file is \"-\": " +
                         "its n lines give the supplies");
    }
  }
}

// A dash names the node of a DIMACS file's n line; graph text has none.
void refuse_dashes(endpoint source, endpoint sink) {
  for (const auto& [e, role] : {std::pair{source, "source"}, std::pair{sink, "sink"}}) {
    if (e.from_file) {
      throw Bad_endpoint("the " + std::string(role) +
                         " \"-\" stands for a DIMACS file's n line, and the network is graph text");
    }
  }
}

using clock = std::chrono::steady_clock;

// What the run tells on standard output and, for --stats, standard error: the nodes named as
// the input names them.
struct report : run_stats {
  Graph::node_id source = 0;
  Graph::node_id sink = 0;
  amount value = 0;
  Flow::algorithm method = Flow::algorithm::push_relabel;
  // The cut that --cut asks for (for the picture, the smallest source side's without it), the
  // sizes of its two sides.
  std::vector<cut_arc> cut;
  std::uint64_t source_side = 0;
  std::uint64_t sink_side = 0;
  // Said on standard error at the end: the picture is of the cut alone, of a network of so many
  // nodes and arcs.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> cut_picture_only;
};

// The --json object, on one line: the value as a JSON integer, exact however large; the nodes as
// integers; the cut and the statistics when asked for.
std::string result_json(const report& r, cut_side cut, bool stats) {
  std::string text = "{\"source\": " + std::to_string(r.source) +
                     ", \"sink\": " + std::to_string(r.sink) +
                     ", \"value\": " + Flow::to_string(r.value) + R"(, "algorithm": ")" +
                     std::string(Flow::name(r.method)) + "\"";
  if (cut != cut_side::none) {
    amount capacity = 0;
    for (const cut_arc& a : r.cut) capacity += a.capacity;
    text += R"(, "cut": {"side": ")";
    text += cut == cut_side::source ? "source" : "sink";
    text += R"(", "capacity": )" + Flow::to_string(capacity) +
            ", \"source_side_nodes\": " + std::to_string(r.source_side) +
            ", \"sink_side_nodes\": " + std::to_string(r.sink_side) + ", \"arcs\": [";
    for (std::size_t i = 0; i < r.cut.size(); ++i) {
      const cut_arc& a = r.cut[i];
      if (i > 0) text += ", ";
      text += "{\"tail\": " + std::to_string(a.tail) + ", \"head\": " + std::to_string(a.head) +
              ", \"capacity\": " + Flow::to_string(a.capacity) + "}";
    }
    text += "]}";
  }
  if (stats) text += stats_json(r);
  return text + "}\n";
}

// The value line and, with --cut, "min cut: N arcs, capacity C, K nodes on the source side"
// and a line "TAIL -> HEAD CAPACITY" per arc of the cut.
std::string result_lines(const report& r, cut_side cut) {
  std::string text = "max flow from " + std::to_string(r.source) + " to " + std::to_string(r.sink) +
                     ": " + Flow::to_string(r.value) + "\n";
  if (cut == cut_side::none) return text;
  amount capacity = 0;
  for (const cut_arc& a : r.cut) capacity += a.capacity;
  text += "min cut: " + std::to_string(r.cut.size()) + " arcs, capacity " +
          Flow::to_string(capacity) + ", " + std::to_string(r.source_side) +
          " nodes on the source side\n";
  for (const cut_arc& a : r.cut) {
    text += std::to_string(a.tail) + " -> " + std::to_string(a.head) + " " +
            Flow::to_string(a.capacity) + "\n";
  }
  return text;
}

// The bound a progress display shows the value against, within 64 bits.
std::uint64_t saturated(Flow::amount most) {
  const auto largest = std::numeric_limits<std::uint64_t>::max();
  return most > largest ? largest : static_cast<std::uint64_t>(most);
}

// What a --changes run needs of the command line.
changes_run changes_of(const invocation& inv, const observers& temporaries, double read_seconds) {
  const std::optional<std::string> outfile = inv.outfile();
  return {
      *inv.changes,       inv.solver,
      inv.check,          inv.stats,
      inv.json,           outfile,
      temporaries.output, outfile && is_standard_output(*outfile) ? STDERR_FILENO : STDOUT_FILENO,
      read_seconds};
}

// --- Graph text -----------------------------------------------------------------------------

// Raised through the solver by the capacity of a bad label, after the checks of the source and
// the sink; the reader has noted the first such line.
struct bad_label {};

std::int64_t capacity_or_raise(const Gfile::label& label) {
  const auto c = label_capacity(label);
  if (!c) throw bad_label{};
  return *c;
}

// The plain run, without a picture, a check or a starting flow: the network is read straight
// into the solver's dense form, in the order that Flow::max_flow would gather it from the graph,
// so that the solve, the flow and every output are those of the graph's run.
void run_text_network(const invocation& inv, input& in, endpoint s, endpoint t,
                      const observers& temporaries, progress& shown, report& rep) {
  const clock::time_point read_start = clock::now();
  text_flow_network net = read_text_network(in, [&] { shown.bytes(in.bytes_read(), in.size()); });
  rep.read_seconds = seconds_since(read_start);

  // Checked as Flow::max_flow checks them, in its order.
  const std::optional<std::uint32_t> source = net.node(s.id);
  if (!source) Flow::detail::missing_terminal("Source", s.id);
  const std::optional<std::uint32_t> sink = net.node(t.id);
  if (!sink) Flow::detail::missing_terminal("Sink", t.id);
  if (s.id == t.id) Flow::detail::same_terminals(s.id);
  if (net.arcs.size() > std::numeric_limits<std::int32_t>::max()) {
    Flow::detail::too_many_arcs(net.arcs.size());
  }
  if (!net.first_bad_label.empty()) throw Gfile::Failure(net.first_bad_label);

  Flow::options solver = inv.solver;
  solver.report = shown.solver();
  {
    Flow::amount most = 0;
    for (const Flow::input_arc& a : net.arcs) {
      if (a.tail == *source && a.head != *source) most += a.capacity;
    }
    shown.bound(saturated(most));
  }
  shown.enter(progress::phase::solving);
  const clock::time_point solve_start = clock::now();
  const Flow::solution sol = Flow::solve(net.nodes(), net.arcs, *source, *sink, solver);
  rep.solve_seconds = seconds_since(solve_start);
  rep.work = sol.work;

  rep.source = s.id;
  rep.sink = t.id;
  rep.value = sol.value;
  rep.method = sol.method;
  const bool largest = inv.cut == cut_side::sink;
  // The smallest source side is the nodes on it, the largest every node off the sink side.
  const std::vector<std::uint8_t>& side = largest ? sol.sink_side : sol.source_side;
  const std::uint8_t in_side = largest ? 0 : 1;
  const auto count = static_cast<std::uint64_t>(std::count_if(
      side.begin(), side.begin() + net.nodes(), [](std::uint8_t v) { return v != 0; }));
  rep.source_side = largest ? net.nodes() - count : count;
  rep.sink_side = net.nodes() - rep.source_side;
  if (inv.cut != cut_side::none) {
    const auto on = [&](std::uint32_t v) { return (side[v] != 0 ? 1 : 0) == in_side; };
    for (const Flow::input_arc& a : net.arcs) {
      if (on(a.tail) && !on(a.head)) {
        rep.cut.push_back(cut_arc{net.id(a.tail), net.id(a.head), a.capacity});
      }
    }
    std::sort(rep.cut.begin(), rep.cut.end(), [](const cut_arc& x, const cut_arc& y) {
      return x.tail != y.tail ? x.tail < y.tail : x.head < y.head;
    });
  }

  shown.enter(progress::phase::writing);
  const clock::time_point write_start = clock::now();
  if (const std::optional<std::string> outfile = inv.outfile()) {
    write_flow_text(*outfile, net, sol.flow, temporaries.output);
  }
  rep.write_seconds = seconds_since(write_start);
}

void run_text(const invocation& inv, input& in, endpoint s, endpoint t,
              const observers& temporaries, progress& shown, report& rep, Gfile::graph* kept) {
  refuse_dashes(s, t);
  if (!inv.dot && !inv.check && !inv.warm && !inv.changes) {
    run_text_network(inv, in, s, t, temporaries, shown, rep);
    return;
  }
  const clock::time_point read_start = clock::now();
  text_network net = read_text(in, [&] { shown.bytes(in.bytes_read(), in.size()); });
  Gfile::graph network = std::move(net.graph);
  const Gfile::graph& g = network;
  const std::optional<warm_flow> start =
      inv.warm ? std::optional(read_warm(*inv.warm)) : std::nullopt;
  rep.read_seconds = seconds_since(read_start);

  // A picture of the whole network needs the flow; a larger one than drawn_whole allows (its
  // entries alone may tell) shows the cut only.
  Flow::options solver = inv.solver;
  if (inv.dot && !solver.flows) {
    std::uint64_t entries = 0;
    Graph::n_iter(g, [&](Graph::node_id) { ++entries; });
    solver.flows = inv.dot_all || drawn_whole(entries, Flow::detail::arc_count(g));
  }
  solver.report = shown.solver();
  {
    // (A source without an entry is the solver's failure to report.)
    Flow::amount most = 0;
    if (Graph::node_exists(g, s.id)) {
      for (const auto& a : Graph::out_arcs(g, s.id)) {
        const auto c = label_capacity(a.label);
        if (c && a.destination != s.id) most += *c;
      }
    }
    shown.bound(saturated(most));
  }
  shown.enter(progress::phase::solving);
  const clock::time_point solve_start = clock::now();
  Flow::result r;
  try {
    if (inv.changes) {
      run_changes(changes_of(inv, temporaries, rep.read_seconds), g, s.id, t.id, capacity_or_raise,
                  start ? &*start : nullptr, shown);
      if (kept != nullptr) *kept = std::move(network);
      return;
    }
    r = start ? warm_max_flow(g, s.id, t.id, capacity_or_raise, solver, *start)
              : Flow::max_flow(g, s.id, t.id, capacity_or_raise, solver);
  } catch (const bad_label&) {
    if (net.first_bad_label.empty()) throw std::logic_error("a label failed and then passed");
    throw Gfile::Failure(net.first_bad_label);
  }
  rep.solve_seconds = seconds_since(solve_start);
  rep.work = r.work;
  if (inv.check) report_check(Flow::check(g, s.id, t.id, r, capacity_or_raise));

  rep.source = s.id;
  rep.sink = t.id;
  rep.value = r.value;
  rep.method = r.method;
  const bool largest = inv.cut == cut_side::sink;
  for (const Flow::arc_flow& a : largest ? r.sink_cut : r.cut) {
    rep.cut.push_back(cut_arc{a.source, a.destination, a.capacity});
  }
  rep.sink_side = largest ? r.sink_side.size() : r.nodes - r.source_side.size();
  rep.source_side = r.nodes - rep.sink_side;
  const std::uint64_t arcs = r.arcs.empty() ? Flow::detail::arc_count(g) : r.arcs.size();
  const bool whole = inv.dot_all || drawn_whole(r.nodes, arcs);
  if (inv.dot && !whole) rep.cut_picture_only.emplace(r.nodes, arcs);

  shown.enter(progress::phase::writing);
  const clock::time_point write_start = clock::now();
  write_outputs(
      inv.dot, inv.outfile(), temporaries.picture,
      [&](int fd) {
        if (whole) {
          write_dot(fd, g, s.id, t.id, r, largest);
        } else {
          write_cut_dot(fd, {s.id, t.id, r.value, rep.source_side, rep.sink_side, rep.cut});
        }
      },
      [&](const std::string& outfile) { write_flow_text(outfile, g, r.arcs, temporaries.output); });
  rep.write_seconds = seconds_since(write_start);
  if (kept != nullptr) *kept = std::move(network);
}

// --- DIMACS ---------------------------------------------------------------------------------

// The node of the network that an endpoint names, 0-based; which is the role ("source" or
// "sink") and from its n line in the file.
std::uint32_t dimacs_node(endpoint e, const std::optional<std::uint32_t>& in_file,
                          std::uint32_t nodes, std::string_view role) {
  if (e.from_file) {
    if (!in_file) {
      const char kind = role == "source" ? 's' : 't';
      throw Gfile::Failure("no " + std::string(role) + " line (n ID " + kind +
                           ") in the file for the " + std::string(role) + " -");
    }
    return *in_file;
  }
  if (e.id < 1 || e.id > static_cast<Graph::node_id>(nodes)) {
    // As the solver words it, with the file's node numbers.
    throw Flow::Flow_error(std::string(role == "source" ? "Source " : "Sink ") +
                           std::to_string(e.id) + " is not a node of the network " +
                           (nodes == 0 ? std::string("(it has no nodes).")
                                       : "(nodes 1 to " + std::to_string(nodes) + ")."));
  }
  return static_cast<std::uint32_t>(e.id - 1);
}

void run_dimacs(const invocation& inv, input& in, endpoint s, endpoint t,
                const observers& temporaries, progress& shown, report& rep) {
  const clock::time_point read_start = clock::now();
  dimacs_network net =
      read_dimacs(in, std::size_t{1} << 20, [&] { shown.bytes(in.bytes_read(), in.size()); });
  const std::uint32_t named_source = dimacs_node(s, net.source, net.nodes, "source");
  const std::uint32_t named_sink = dimacs_node(t, net.sink, net.nodes, "sink");
  if (named_source == named_sink) {
    throw Flow::Flow_error("Node " + std::to_string(named_source + std::uint64_t{1}) +
                           " is both the source and the sink.");
  }
  const std::vector<std::uint32_t> ends = renumber_named_nodes(net, {named_source, named_sink});
  const std::uint32_t source = ends[0];
  const std::uint32_t sink = ends[1];
  const std::optional<warm_flow> start =
      inv.warm ? std::optional(read_warm_solution(*inv.warm)) : std::nullopt;
  rep.read_seconds = seconds_since(read_start);
  if (inv.changes) {
    run_changes(changes_of(inv, temporaries, rep.read_seconds), net, source, sink,
                start ? &*start : nullptr, shown);
    return;
  }

  // A picture of the whole network needs the flow; a larger one shows the cut only.
  const bool whole = inv.dot_all || drawn_whole(net.nodes, net.arcs.size());
  Flow::options solver = inv.solver;
  solver.flows = solver.flows || (inv.dot && whole);
  solver.report = shown.solver();
  {
    Flow::amount most = 0;
    for (const Flow::input_arc& a : net.arcs) {
      if (a.tail == source && a.head != source) most += a.capacity;
    }
    shown.bound(saturated(most));
  }
  shown.enter(progress::phase::solving);
  const clock::time_point solve_start = clock::now();
  const Flow::solution sol = start ? warm_solve(net, source, sink, solver, *start)
                                   : Flow::solve(net.nodes, net.arcs, source, sink, solver);
  rep.solve_seconds = seconds_since(solve_start);
  rep.work = sol.work;
  if (inv.check) report_check(Flow::check(net.nodes, net.arcs, source, sink, sol));

  const merged_arcs merged(net, sol);
  rep.source = static_cast<Graph::node_id>(net.number(source));
  rep.sink = static_cast<Graph::node_id>(net.number(sink));
  rep.value = sol.value;
  rep.method = sol.method;
  std::vector<std::uint8_t> side(sol.source_side.begin(), sol.source_side.begin() + net.nodes);
  if (inv.cut == cut_side::sink) {
    for (std::uint32_t v = 0; v < net.nodes; ++v) side[v] = sol.sink_side[v] == 0 ? 1 : 0;
  }
  rep.cut = cut_arcs(merged, side);
  rep.source_side = static_cast<std::uint64_t>(std::count(side.begin(), side.end(), 1));
  rep.sink_side = net.nodes - rep.source_side;
  if (inv.dot && !whole) rep.cut_picture_only.emplace(net.nodes, net.arcs.size());

  shown.enter(progress::phase::writing);
  const clock::time_point write_start = clock::now();
  write_outputs(
      inv.dot, inv.outfile(), temporaries.picture,
      [&](int fd) {
        if (whole) {
          write_dot(fd, net, merged, source, sink, sol, side);
        } else {
          write_cut_dot(fd,
                        {rep.source, rep.sink, sol.value, rep.source_side, rep.sink_side, rep.cut});
        }
      },
      [&](const std::string& outfile) {
        if (is_standard_output(outfile)) {
          write_solution(STDOUT_FILENO, merged, sol.value);
        } else {
          Gfile::replace_file(
              outfile, [&](int fd) { write_solution(fd, merged, sol.value); }, temporaries.output);
        }
      });
  rep.write_seconds = seconds_since(write_start);
}

void print_usage_error(std::string_view program, const std::string& why) {
  std::string text(program);
  text.append(": ");
  text.append(why);
  text.push_back('\n');
  text.append(usage(program));
  Gfile::write_all(STDERR_FILENO, text);
}

}  // namespace

format detect_format(const std::string& path) {
  input in(path);
  return in.detect();
}

std::string usage(std::string_view program) {
  std::string text = "Usage: ";
  text.append(program);
  text.append(
      " [OPTIONS] infile source sink [outfile]\n"
      "\n"
      "Computes a maximum flow and a minimum cut from source to sink in the network of infile,\n"
      "prints the flow value and writes the flow to outfile. Without outfile no flow is\n"
      "computed, only the value and the cut.\n"
      "\n"
      "  infile   a graph text file whose labels are capacities, or a DIMACS max-flow file;\n"
      "           - for standard input\n"
      "  source   the source node; for a DIMACS file a node number, or - for its n ID s node\n"
      "  sink     the sink node; for a DIMACS file a node number, or - for its n ID t node\n"
      "  outfile  the flow: graph text with FLOW/CAPACITY labels, or a DIMACS solution;\n"
      "           - for standard output (the value then goes to standard error)\n"
      "\n"
      "Options:\n"
      "  --algorithm=NAME  ");
  text.append(Flow::algorithm_names());
  text.append(
      "\n"
      "                    (default automatic: boykov-kolmogorov on grid-like networks,\n"
      "                    push-relabel on long one-way level graphs, pseudoflow on others)\n"
      "  --format=FORMAT   text or dimacs (default: from the first line that is neither blank\n"
      "                    nor a % comment: DIMACS when it starts with c or p)\n"
      "  --cut[=SIDE]      also print a minimum cut, one line per arc: source (the default)\n"
      "                    the smallest source side, sink the largest\n"
      "  --dot=FILE        also write a Graphviz picture of the flow and the cut to FILE; of a\n"
      "                    network of more than 80 nodes or 240 arcs, of the cut alone\n"
      "  --dot-all         with --dot, draw every node and arc however many\n"
      "  --warm=FILE       start from the flow in FILE, an outfile of an earlier run on the\n"
      "                    same arcs; the result is the same\n"
      "  --changes=FILE    solve, then solve again after each batch of lines U V CAPACITY in\n"
      "                    FILE (batches separated by empty lines), one value line each\n"
      "  --json            print one JSON object instead of the lines: the value, the cut,\n"
      "                    the statistics\n"
      "  --check           check the flow and the cut; report on standard error\n"
      "  --stats           print the times and the algorithm's counters on standard error\n"
      "  --min-cost        a minimum-cost flow instead: of graph text with CAPACITY@COST\n"
      "                    labels, the cheapest maximum flow from source to sink; of a\n"
      "                    DIMACS p min file, the cheapest flow for its supplies (source and\n"
      "                    sink -); prints the cost too, and exits with 1 when the supplies\n"
      "                    cannot be met. --algorithm then names one of\n"
      "                    ");
  text.append(Flow::cost_algorithm_names());
  text.append(
      "\n"
      "  --quiet           no progress display (shown on a terminal during long runs)\n"
      "  --help            print this text and exit\n"
      "  --version         print the version and exit\n");
  return text;
}

void run(std::span<const char* const> args, const observers& temporaries, Gfile::graph* kept) {
  if (args.empty()) throw Gfile::Invalid_argument("index out of bounds");
  invocation inv = parse(args);
  if (inv.help) {
    Gfile::write_all(STDOUT_FILENO, usage(args[0]));
    return;
  }
  if (inv.version) {
    Gfile::write_all(STDOUT_FILENO, "fflow " FFLOW_VERSION "\n");
    return;
  }
  if (inv.arguments.size() != 3 && inv.arguments.size() != 4) {
    throw Usage_error("expected 3 or 4 arguments (infile source sink [outfile]), got " +
                      std::to_string(inv.arguments.size()));
  }
  if (inv.dot_all && !inv.dot) throw Usage_error("option --dot-all needs --dot=FILE");
  if (inv.min_cost && inv.cut != cut_side::none) {
    throw Usage_error("option --cut is for maximum flows; --min-cost prints no cut");
  }
  if (inv.changes && (inv.cut != cut_side::none || inv.dot)) {
    throw Usage_error(std::string("option --changes does not go with ") +
                      (inv.dot ? "--dot" : "--cut"));
  }
  if (inv.min_cost && (inv.warm || inv.changes)) {
    throw Usage_error(std::string("option ") + (inv.warm ? "--warm" : "--changes") +
                      " is for maximum flows; --min-cost solves from nothing");
  }
  // Each output would undo the other; devices such as /dev/null may take both.
  const std::optional<std::string> outfile = inv.outfile();
  if (outfile && inv.dot &&
      (is_standard_output(*outfile) ? is_standard_output(*inv.dot)
                                    : Gfile::same_place(*inv.dot, *outfile))) {
    throw Usage_error("the picture (--dot) and outfile are the same file");
  }
  // Without an output file no flow is needed, only the value and the cut: the solver stops
  // once it knows them (push-relabel after its first phase). The check and a picture of the
  // whole network still need the flow.
  inv.solver.flows = outfile || inv.check;
  const endpoint source = parse_endpoint(inv.arguments[1], "source");
  const endpoint sink = parse_endpoint(inv.arguments[2], "sink");
  if (inv.forced == format::text) refuse_dashes(source, sink);
  input in(inv.arguments[0]);
  // Erased, when it was drawn, before anything else is written on standard error, a failure's
  // report included.
  progress shown(STDERR_FILENO, !inv.quiet && ::isatty(STDERR_FILENO) == 1, args[0]);
  const format f = inv.forced ? *inv.forced : in.detect();
  if (inv.min_cost) {
    const min_cost_request request{.solver = inv.cost_solver,
                                   .check = inv.check,
                                   .stats = inv.stats,
                                   .json = inv.json,
                                   .dot = inv.dot,
                                   .dot_all = inv.dot_all,
                                   .outfile = outfile};
    if (f == format::text) {
      refuse_dashes(source, sink);
      run_min_cost_text(request, in, source.id, sink.id, temporaries, shown, kept);
    } else {
      refuse_numbers(source, sink);
      run_min_cost_dimacs(request, in, temporaries, shown);
    }
    return;
  }
  report rep;
  if (f == format::text) {
    run_text(inv, in, source, sink, temporaries, shown, rep, kept);
  } else {
    run_dimacs(inv, in, source, sink, temporaries, shown, rep);
  }
  shown.done();
  if (inv.changes) return;  // its lines are printed as it goes
  // The flow on standard output stays clean: what would be printed there goes with the
  // statistics.
  const int results = outfile && is_standard_output(*outfile) ? STDERR_FILENO : STDOUT_FILENO;
  if (rep.cut_picture_only) {
    Gfile::write_all(
        STDERR_FILENO,
        std::string(args[0]) + ": the picture shows the minimum cut alone: " +
            std::to_string(rep.cut_picture_only->first) + " nodes and " +
            std::to_string(rep.cut_picture_only->second) +
            " arcs are more than dot lays out in seconds (--dot-all draws them all)\n");
  }
  if (inv.json) {
    Gfile::write_all(results, result_json(rep, inv.cut, inv.stats));
  } else {
    Gfile::write_all(results, result_lines(rep, inv.cut));
    if (inv.stats) Gfile::write_all(STDERR_FILENO, stats_lines(rep));
  }
}

namespace {

// As Gfile::describe, and the Flow module's failures under their own name.
std::string describe(const std::exception& failure) {
  if (const auto* e = dynamic_cast<const Flow::Flow_error*>(&failure)) {
    return std::string(Flow::Flow_error::printed_name) + "(" + Gfile::quote(e->message()) + ")";
  }
  return Gfile::describe(failure);
}

}  // namespace

int main(std::span<const char* const> args, const observers& temporaries,
         Gfile::graph* kept) noexcept {
  try {
    run(args, temporaries, kept);
    return 0;
  } catch (const Usage_error& e) {
    try {
      print_usage_error(args[0], e.what());
    } catch (...) {
      // Nowhere left to report to; the status still tells.
    }
    return 2;
  } catch (const Bad_endpoint& e) {
    const int status = Cli::fatal_error(e, describe);
    try {
      Gfile::write_all(STDERR_FILENO, std::string(args[0]) + ": " + e.sentence() + "\n");
    } catch (...) {
      // As for the report.
    }
    return status;
  } catch (const Infeasible&) {
    return 1;
  } catch (const std::exception& failure) {
    return Cli::fatal_error(failure, describe);
  }
}

}  // namespace Fflow
