// The re-solving modes: the warm file and the changes file read, matched against the network,
// and handed to a Flow::solver.
#include "fflow/warm.hpp"

#include <unistd.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "fflow/input.hpp"
#include "fflow/output.hpp"
#include "flow/solver.hpp"
#include "gfile/capacity.hpp"
#include "gfile/detail/canonical.hpp"
#include "gfile/failure.hpp"
#include "gfile/io.hpp"
#include "gfile/replace.hpp"
#include "gfile/scan.hpp"

namespace Fflow {

namespace {

using Flow::amount;
using Graph::node_id;

std::string at_line(const std::string& path, std::uint64_t line) {
  return path + ", line " + std::to_string(line) + ": ";
}

std::string arc_name(node_id tail, node_id head) {
  return std::to_string(tail) + " -> " + std::to_string(head);
}

// Calls f(line, number) for every line of the file at path, trimmed, but for blank lines
// (given as empty ones) and % comments.
template <class F>
void each_line(const std::string& path, F&& f) {
  input in(path);
  in.for_each_line(
      std::size_t{1} << 20, [](char c) { return c == '%'; },
      [&](std::string_view raw, bool, std::uint64_t number) {
        const std::string_view line = Gfile::trim(raw);
        // The empty test has to come first, because front() of an empty view is undefined. Since
        // the line is already trimmed, an indented % comment is dropped as well, while a line of
        // only blanks reaches f as an empty one.
        if (line.empty() || line.front() != '%') f(line, number);
      },
      [] {});
  in.close();
}

// Puts the first fields of the line (separated by spaces and tabs) into fields; returns how
// many the line has.
template <std::size_t N>
std::size_t split(std::string_view line, std::array<std::string_view, N>& fields) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    // Fields past N are counted but not stored, so a caller can refuse a line with too many: "1 2
    // 3 4" with N = 3 fills three fields and returns 4. The stored views point into line and last
    // only as long as its text does.
    if (count < N) fields[count] = line.substr(i, j - i);
    ++count;
    i = j;
  }
  return count;
}

}  // namespace

// Reads graph text whose arc labels are FLOW/CAPACITY. Node lines are scanned for their syntax and
// then dropped. Arcs are kept in file order with their line numbers, because matched_flow later
// compares them with the network position by position. The first line that does not fit ends the
// reading with a Gfile::Failure.
warm_flow read_warm(const std::string& path) {
  warm_flow w{path, {}};
  each_line(path, [&](std::string_view line, std::uint64_t number) {
    if (line.empty()) return;
    const auto unknown = [&] {
      throw Gfile::Failure(at_line(path, number) +
                           "This is not a node, arc or comment line: " + std::string(line));
    };
    Gfile::arc_fields a{};
    try {
      if (line.front() == 'n') {
        Gfile::scan_node_line(line);
        return;
      }
      // unknown() always throws, so the scan after it sees only lines that begin with e.
      if (line.front() != 'e') unknown();
      a = Gfile::scan_arc_line(line);
    } catch (const Gfile::Scan_failure&) {
      // The scanner's own exceptions do not leave this function. Both kinds become the one message
      // that names the file, the line number and the text.
      unknown();
    } catch (const Gfile::End_of_file&) {
      unknown();
    }
    const auto arc = [&] {
      return at_line(path, number) + "Arc " + arc_name(a.source, a.destination);
    };
    // The label is cut at its first slash: "3/12" gives flow 3 and capacity 12. A plain "12" has
    // no slash and so no flow, which leaves capacity empty too.
    const std::size_t slash = a.label.find('/');
    const std::optional<node_id> flow = slash == std::string_view::npos
                                            ? std::nullopt
                                            : Gfile::scan_integer(a.label.substr(0, slash));
    const std::optional<std::int64_t> capacity =
        flow ? Gfile::capacity(a.label.substr(slash + 1)) : std::nullopt;
    // The capacity is read only when the flow was, so this one test covers a missing slash, an
    // unreadable flow and an unreadable capacity. After it both optionals can be dereferenced.
    if (!capacity) {
      throw Gfile::Failure(
          arc() +
          (a.label.empty() ? " has an empty label" : " has the label " + std::string(a.label)) +
          ", not FLOW/CAPACITY.");
    }
    if (*flow < 0) {
      throw Gfile::Failure(arc() + " carries flow " + std::to_string(*flow) +
                           "; flows must be 0 or more.");
    }
    // Together with the test for negative flows this ensures 0 <= flow <= capacity for each arc
    // that is kept, so the solver can later be built with the file's capacities and this flow.
    if (*flow > *capacity) {
      throw Gfile::Failure(arc() + " carries flow " + std::to_string(*flow) +
                           ", above its capacity " + std::to_string(*capacity) + ".");
    }
    w.arcs.push_back(warm_arc{a.source, a.destination, *flow, *capacity, number});
  });
  return w;
}

namespace {

// Marks the end of a list of parallel arcs in dimacs_solver. Arc indices there are 32-bit and stay
// below the number of arcs, so the largest value is free to mean "none".
constexpr std::uint32_t no_next = std::numeric_limits<std::uint32_t>::max();

// Raises the warm file's failure for a flow with these amounts into and out of each node that
// is not conserved at a node but the terminals, or runs into the source; name(v) is node v's
// identifier in the files.
template <class N>
void check_balance(const std::string& path, const std::vector<amount>& received,
                   const std::vector<amount>& sent, std::uint32_t source, std::uint32_t sink,
                   N&& name) {
  const auto balance = [&](std::uint32_t v) {
    return std::to_string(name(v)) + " receives " + Flow::to_string(received[v]) + " and sends " +
           Flow::to_string(sent[v]);
  };
  // The terminals are left out because they may send and receive different amounts. The first
  // unbalanced node in index order is the one reported.
  for (std::uint32_t v = 0; v < received.size(); ++v) {
    if (v != source && v != sink && received[v] != sent[v]) {
      throw Gfile::Failure(path + ": Node " + balance(v) + ": the flow is not conserved.");
    }
  }
  // A source that receives 2 and sends 5 is accepted, as its net outflow is 3. The sink needs no
  // test of its own: each arc adds its flow once to either side, so when the other nodes balance,
  // the sink gains exactly what the source gives.
  if (received[source] > sent[source]) {
    throw Gfile::Failure(path + ": The source " + balance(source) +
                         ": the flow runs into the source.");
  }
}

// The flow of the warm file for the gathered network, whose arcs' capacities become those the
// flow was found for: checked as warm.hpp says.
std::vector<std::int64_t> matched_flow(const Flow::detail::gathered& net, const warm_flow& start,
                                       std::vector<Flow::input_arc>& then) {
  const std::size_t common = std::min(net.arcs.size(), start.arcs.size());
  const auto network_arc = [&](std::size_t k) {
    return arc_name(net.ids[net.arcs[k].tail], net.ids[net.arcs[k].head]);
  };
  // Arcs are matched by position alone, so a file with the same arcs in another order is refused.
  // The shared positions are compared before the lengths, so a misplaced arc is reported in
  // preference to a wrong count.
  for (std::size_t k = 0; k < common; ++k) {
    const warm_arc& w = start.arcs[k];
    const Flow::input_arc& a = net.arcs[k];
    if (w.source != net.ids[a.tail] || w.destination != net.ids[a.head]) {
      throw Gfile::Failure(at_line(start.path, w.line) + "Arc " +
                           arc_name(w.source, w.destination) + " is not the network's arc " +
                           std::to_string(k + 1) + ", " + network_arc(k) +
                           " (in the order fflow writes them).");
    }
  }
  // Here common equals the network's number of arcs, so arcs[common] is the first surplus one:
  // with 3 arcs in the network and 4 in the file it is the file's fourth.
  if (start.arcs.size() > net.arcs.size()) {
    const warm_arc& w = start.arcs[common];
    throw Gfile::Failure(at_line(start.path, w.line) + "Arc " + arc_name(w.source, w.destination) +
                         " is one more than the network's " + std::to_string(net.arcs.size()) +
                         " arcs.");
  }
  if (start.arcs.size() < net.arcs.size()) {
    throw Gfile::Failure(start.path + ": The file has " + std::to_string(common) +
                         " arcs; the network's arc " + std::to_string(common + 1) + " is " +
                         network_arc(common) + ".");
  }
  // Only the copy takes the file's capacities. net keeps the current ones, which warm_solver needs
  // afterwards to see what has changed.
  then = net.arcs;
  std::vector<std::int64_t> flow(net.arcs.size());
  std::vector<amount> received(net.ids.size(), 0);
  std::vector<amount> sent(net.ids.size(), 0);
  for (std::size_t k = 0; k < net.arcs.size(); ++k) {
    then[k].capacity = start.arcs[k].capacity;
    flow[k] = start.arcs[k].flow;
    sent[net.arcs[k].tail] += flow[k];
    received[net.arcs[k].head] += flow[k];
  }
  check_balance(start.path, received, sent, net.source, net.sink,
                [&](std::uint32_t v) { return net.ids[v]; });
  return flow;
}

Flow::detail::gathered gather_text(const Gfile::graph& network, node_id source, node_id sink,
                                   const capacity_function& capacity_of) {
  return Flow::detail::gather(network, source, sink,
                              [&](node_id u, node_id v, const Gfile::label& label) {
                                return Flow::detail::checked_capacity(u, v, capacity_of(label));
                              });
}

// A solver of the gathered network, from the warm flow when there is one.
Flow::solver warm_solver(const Flow::detail::gathered& net, const warm_flow* start,
                         const Flow::options& o) {
  const auto nodes = static_cast<std::uint32_t>(net.ids.size());
  if (start == nullptr) return {nodes, net.arcs, net.source, net.sink, o};
  std::vector<Flow::input_arc> then;
  const std::vector<std::int64_t> flow = matched_flow(net, *start, then);
  // The solver starts with the capacities the flow was found for, since the flow may not fit the
  // current ones. If the file says 3/12 and the network now allows 2, the solver is built with
  // capacity 12 and flow 3, and set_capacity then brings it down to 2. Index k means the same arc
  // in then, net.arcs and the solver.
  Flow::solver solver(nodes, then, net.source, net.sink, flow, o);
  for (std::size_t k = 0; k < then.size(); ++k) {
    if (then[k].capacity != net.arcs[k].capacity) solver.set_capacity(k, net.arcs[k].capacity);
  }
  return solver;
}

}  // namespace

// The network is gathered before the warm flow is matched, so a bad label in the network is
// reported ahead of a mismatch in the warm file. net must outlive the solve, because make_result
// uses it to turn the solution into a result.
Flow::result warm_max_flow(const Gfile::graph& network, node_id source, node_id sink,
                           const capacity_function& capacity_of, const Flow::options& o,
                           const warm_flow& start) {
  Flow::detail::gathered net = gather_text(network, source, sink, capacity_of);
  Flow::solver solver = warm_solver(net, &start, o);
  return Flow::detail::make_result(net, solver.solve());
}

// Reads a solution made of s, f and c lines, with the arcs again in file order. Conservation and
// the match with the network are left to dimacs_solver.
warm_flow read_warm_solution(const std::string& path) {
  warm_flow w{path, {}};
  each_line(path, [&](std::string_view line, std::uint64_t number) {
    if (line.empty() || line.front() == 'c') return;
    const auto bad = [&](std::string_view sentence) {
      throw Gfile::Failure(at_line(path, number) + std::string(sentence) + std::string(line));
    };
    std::array<std::string_view, 4> fields{};
    const std::size_t count = split(line, fields);
    if (line.front() == 's') {
      // The value is only checked to be an integer. It is neither kept nor compared with the
      // flows, so the f lines alone decide the starting flow.
      if (count != 2 || fields[0] != "s" || !Gfile::scan_integer(fields[1])) {
        bad("The value line is s VALUE: ");
      }
      return;
    }
    if (line.front() != 'f') bad("This is not an s, f or comment line: ");
    // Each number is read only if the one before it was, so a single test of flow covers a wrong
    // field count, a first field other than f and any unreadable number.
    const std::optional<node_id> tail =
        count == 4 && fields[0] == "f" ? Gfile::scan_integer(fields[1]) : std::nullopt;
    const std::optional<node_id> head = tail ? Gfile::scan_integer(fields[2]) : std::nullopt;
    const std::optional<node_id> flow = head ? Gfile::scan_integer(fields[3]) : std::nullopt;
    if (!flow) bad("A flow line is f TAIL HEAD FLOW: ");
    if (*flow < 0) {
      throw Gfile::Failure(at_line(path, number) + "Arc " + arc_name(*tail, *head) +
                           " carries flow " + std::to_string(*flow) + "; flows must be 0 or more.");
    }
    // An f line has no capacity, so 0 fills the field. dimacs_solver does not read it and takes
    // the capacities from the network instead.
    w.arcs.push_back(warm_arc{*tail, *head, *flow, 0, number});
  });
  return w;
}

namespace {

// A solver of the DIMACS network, from the warm solution when there is one.
Flow::solver dimacs_solver(const dimacs_network& net, std::uint32_t source, std::uint32_t sink,
                           const Flow::options& o, const warm_flow* warm) {
  if (warm == nullptr) return {net.nodes, net.arcs, source, sink, o};
  const warm_flow& start = *warm;
  // The arcs as the solution shows them: parallel arcs as one, at the place of the first.
  const std::vector<std::uint32_t> first = first_of_same_ends(net.nodes, net.arcs);
  std::vector<std::uint32_t> shown;  // the first arc of each, in file order
  std::vector<std::uint32_t> next(net.arcs.size(), no_next);  // the next parallel arc
  // Holds, under the index of a first arc, the latest parallel arc found so far. It is empty when
  // first is, which is why the update at the end of the loop is guarded.
  std::vector<std::uint32_t> last(first.empty() ? 0 : net.arcs.size(), no_next);
  for (std::uint32_t k = 0; k < net.arcs.size(); ++k) {
    const std::uint32_t f = first.empty() ? k : first[k];
    if (f == k) {
      shown.push_back(k);
    } else {
      // Appends k to the list of its first arc, in file order. With arcs 0, 2 and 3 from 1 to 2
      // and arc 1 from 1 to 3, shown becomes 0, 1 while next[0] = 2 and next[2] = 3.
      next[last[f] == no_next ? f : last[f]] = k;
    }
    if (!first.empty()) last[f] = k;
  }
  const auto number = [&](std::uint32_t v) { return static_cast<node_id>(net.number(v)); };
  const auto network_arc = [&](std::size_t i) {
    return arc_name(number(net.arcs[shown[i]].tail), number(net.arcs[shown[i]].head));
  };
  const std::size_t common = std::min(shown.size(), start.arcs.size());
  // The comparison is with shown and not with net.arcs: the solution must have one f line for each
  // pair of ends, placed where the first of the parallel arcs stands.
  for (std::size_t i = 0; i < common; ++i) {
    const warm_arc& w = start.arcs[i];
    const Flow::input_arc& a = net.arcs[shown[i]];
    if (w.source != number(a.tail) || w.destination != number(a.head)) {
      throw Gfile::Failure(at_line(start.path, w.line) + "Arc " +
                           arc_name(w.source, w.destination) + " is not the network's arc " +
                           std::to_string(i + 1) + ", " + network_arc(i) +
                           " (in the order fflow writes them).");
    }
  }
  if (start.arcs.size() > shown.size()) {
    const warm_arc& w = start.arcs[common];
    throw Gfile::Failure(at_line(start.path, w.line) + "Arc " + arc_name(w.source, w.destination) +
                         " is one more than the network's " + std::to_string(shown.size()) +
                         " arcs.");
  }
  if (start.arcs.size() < shown.size()) {
    throw Gfile::Failure(start.path + ": The file has " + std::to_string(common) +
                         " arcs; the network's arc " + std::to_string(common + 1) + " is " +
                         network_arc(common) + ".");
  }
  // Each arc's share of the flow of its merged arc: up to its capacity, in file order, and
  // what is left on the first, whose capacity then is that much as the flow was found.
  std::vector<Flow::input_arc> then = net.arcs;
  std::vector<std::int64_t> flow(net.arcs.size(), 0);
  std::vector<amount> received(net.nodes, 0);
  std::vector<amount> sent(net.nodes, 0);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    // With parallel capacities 3 and 4, a flow of 5 is split into 3 and 2 and nothing is left. A
    // flow of 9 gives 3 and 4 with 2 left over, so the first arc carries 5 and its capacity is
    // raised to 5 until the solver exists.
    std::int64_t left = start.arcs[i].flow;
    // Stops as soon as the flow is used up; the arcs further down the list keep the 0 they were
    // initialised with.
    for (std::uint32_t k = shown[i]; k != no_next && left > 0; k = next[k]) {
      flow[k] = std::min(left, net.arcs[k].capacity);
      left -= flow[k];
    }
    flow[shown[i]] += left;
    then[shown[i]].capacity = std::max(flow[shown[i]], net.arcs[shown[i]].capacity);
    // The merged flow is added once for the whole group. Its arcs share both ends, so the split
    // does not alter what a node sends or receives.
    sent[net.arcs[shown[i]].tail] += start.arcs[i].flow;
    received[net.arcs[shown[i]].head] += start.arcs[i].flow;
  }
  check_balance(start.path, received, sent, source, sink, number);
  Flow::solver solver(net.nodes, then, source, sink, flow, o);
  // Only first arcs can differ here, namely those whose capacity was raised to hold the leftover
  // flow. Setting them back gives the solver the network's real capacities before it solves.
  for (std::size_t k = 0; k < then.size(); ++k) {
    if (then[k].capacity != net.arcs[k].capacity) solver.set_capacity(k, net.arcs[k].capacity);
  }
  return solver;
}

}  // namespace

Flow::solution warm_solve(const dimacs_network& net, std::uint32_t source, std::uint32_t sink,
                          const Flow::options& o, const warm_flow& start) {
  return dimacs_solver(net, source, sink, o, &start).solve();
}

// Reads U V CAPACITY lines into batches. Changes keep their file order and line numbers, so match
// can name the line of an arc that the network does not have.
std::vector<std::vector<change>> read_changes(const std::string& path) {
  std::vector<std::vector<change>> batches;
  bool apart = true;  // the next change starts a batch
  each_line(path, [&](std::string_view line, std::uint64_t number) {
    if (line.empty()) {
      apart = true;
      return;
    }
    std::array<std::string_view, 3> fields{};
    const std::size_t count = split(line, fields);
    const std::optional<node_id> tail = count == 3 ? Gfile::scan_integer(fields[0]) : std::nullopt;
    const std::optional<node_id> head = tail ? Gfile::scan_integer(fields[1]) : std::nullopt;
    if (!head) {
      throw Gfile::Failure(at_line(path, number) +
                           "A change is U V CAPACITY: " + std::string(line));
    }
    // The capacity is read after the ends have been accepted, so a bad one gets a message that
    // names its arc instead of the general one about the form of the line.
    const std::optional<std::int64_t> capacity = Gfile::capacity(fields[2]);
    if (!capacity) {
      throw Gfile::Failure(at_line(path, number) +
                           Gfile::bad_capacity_message(*tail, *head, fields[2]));
    }
    // A batch is opened by its first change and not by the blank line, so leading, trailing or
    // repeated blank lines make no empty batches. A % comment does not reach this function and
    // therefore does not split a batch.
    if (apart) batches.emplace_back();
    apart = false;
    batches.back().push_back(change{*tail, *head, *capacity, number});
  });
  return batches;
}

namespace {

using clock = std::chrono::steady_clock;

struct pair_hash {
  std::size_t operator()(const std::pair<node_id, node_id>& p) const noexcept {
    const auto tail = static_cast<std::uint64_t>(p.first);
    const auto head = static_cast<std::uint64_t>(p.second);
    // Multiplying one side makes the hash depend on direction; a plain exclusive or would give 1
    // -> 2 and 2 -> 1 the same value. The casts to unsigned let negative identifiers through and
    // make the product wrap instead of overflowing.
    return static_cast<std::size_t>((tail * 0x9E3779B97F4A7C15ull) ^ head);
  }
};

// Per change, the arcs it sets (the first of them to its capacity, the others to 0), found in
// one pass over the network's arcs; name(v) is the identifier the changes file uses for node v.
template <class N>
std::vector<std::vector<std::vector<std::uint32_t>>> match(
    const std::string& path, const std::vector<std::vector<change>>& batches,
    const std::vector<Flow::input_arc>& arcs, N&& name) {
  std::unordered_map<std::pair<node_id, node_id>, std::vector<std::uint32_t>, pair_hash> named;
  for (const auto& batch : batches) {
    // Indexing inserts an empty list for each pair the changes name. The map thus grows with the
    // changes file and not with the network.
    for (const change& c : batch) named[{c.tail, c.head}];
  }
  if (!named.empty()) {
    for (std::size_t k = 0; k < arcs.size(); ++k) {
      // find is used here because indexing would add an entry for each arc of the network. Arcs
      // are visited in ascending order, so the front of each list is the first parallel arc.
      const auto found = named.find({name(arcs[k].tail), name(arcs[k].head)});
      if (found != named.end()) found->second.push_back(static_cast<std::uint32_t>(k));
    }
  }
  // sets[b][i] belongs to batches[b][i], and solve_batches relies on the two having the same
  // shape. A pair named in several changes gets its own copy of the list each time.
  std::vector<std::vector<std::vector<std::uint32_t>>> sets(batches.size());
  for (std::size_t b = 0; b < batches.size(); ++b) {
    for (const change& c : batches[b]) {
      const std::vector<std::uint32_t>& set = named[{c.tail, c.head}];
      // An empty list means that no arc had these ends. As matching is finished before the first
      // solve, such a change in the last batch still stops the run before any result is written.
      if (set.empty()) {
        throw Gfile::Failure(at_line(path, c.line) + "The network has no arc " +
                             arc_name(c.tail, c.head) + ".");
      }
      sets[b].push_back(set);
    }
  }
  return sets;
}

// The solves: the network as it is in the solver, then after each batch. Returns the last
// solution; the solver's arcs have the last capacities. The first solve's time includes
// compile_seconds, the building of the solver, as a run without changes counts it.
template <class N>
Flow::solution solve_batches(const changes_run& run, Flow::solver& solver,
                             const std::vector<std::vector<change>>& batches,
                             const std::vector<std::vector<std::vector<std::uint32_t>>>& sets,
                             double read_seconds, double compile_seconds, N&& name) {
  const std::string ends = "max flow from " + std::to_string(name(solver.source())) + " to " +
                           std::to_string(name(solver.sink())) + ": ";
  if (run.stats && !run.json) {
    Gfile::write_all(STDERR_FILENO, "read_seconds " + seconds_text(read_seconds) + "\n");
  }
  Flow::solution sol;
  // Round 0 solves the network as it stands and round b applies batches[b - 1] first, so two
  // batches make three solves. Capacities stay in the solver from round to round, so the changes
  // add up.
  for (std::size_t b = 0; b <= batches.size(); ++b) {
    // The clock starts before the capacities are set, so a batch's solve time includes applying
    // its changes.
    const clock::time_point start = clock::now();
    if (b > 0) {
      for (std::size_t i = 0; i < batches[b - 1].size(); ++i) {
        const std::vector<std::uint32_t>& set = sets[b - 1][i];
        solver.set_capacity(set[0], batches[b - 1][i].capacity);
        // The first arc takes the whole new capacity and its parallels drop to 0, so the pair's
        // total is what the change says: capacities 3 and 4 with the change "1 2 5" become 5 and
        // 0.
        for (std::size_t j = 1; j < set.size(); ++j) solver.set_capacity(set[j], 0);
      }
    }
    sol = solver.solve();
    const double seconds = seconds_since(start) + (b == 0 ? compile_seconds : 0);
    const std::string batch = std::to_string(b);
    if (run.check) {
      const std::string why =
          Flow::check(solver.nodes(), solver.arcs(), solver.source(), solver.sink(), sol);
      // An empty text means the solution passed. A failure is thrown before this batch's result is
      // written, while the results of earlier batches are already out.
      if (!why.empty()) {
        std::string text = "check failed: batch ";
        text.append(batch).append(": ").append(why);
        throw Gfile::Failure(text);
      }
      Gfile::write_all(STDERR_FILENO, "check: passed\n");
    }
    if (run.json) {
      std::string text = "{\"batch\": " + batch +
                         ", \"source\": " + std::to_string(name(solver.source())) +
                         ", \"sink\": " + std::to_string(name(solver.sink())) +
                         ", \"value\": " + Flow::to_string(sol.value) + R"(, "algorithm": ")" +
                         std::string(Flow::name(sol.method)) + "\"";
      if (run.stats) {
        text += R"(, "stats": {)";
        // The reading is done once for all batches, so only the object of batch 0 reports its
        // time.
        if (b == 0) text += "\"read_seconds\": " + seconds_text(read_seconds) + ", ";
        text += "\"solve_seconds\": " + seconds_text(seconds) + ", \"counters\": {";
        for (std::size_t i = 0; i < sol.work.size(); ++i) {
          if (i > 0) text += ", ";
          text += "\"" + sol.work[i].first + "\": " + std::to_string(sol.work[i].second);
        }
        text += "}}";
      }
      Gfile::write_all(run.results, text + "}\n");
    } else {
      // The first result has the same form as in a run without changes, for example "max flow from
      // 1 to 4: 7"; later ones are prefixed, as in "batch 1: max flow from 1 to 4: 9".
      std::string line = b == 0 ? "" : "batch " + batch + ": ";
      line.append(ends).append(Flow::to_string(sol.value)).append("\n");
      Gfile::write_all(run.results, line);
      if (run.stats) {
        std::string text = "batch " + batch + " solve_seconds " + seconds_text(seconds) + "\n";
        for (const auto& [counter, value] : sol.work) {
          text.append("batch ").append(batch).append(" ").append(counter).append(" ");
          text.append(std::to_string(value)).append("\n");
        }
        Gfile::write_all(STDERR_FILENO, text);
      }
    }
  }
  return sol;
}

// Flows are asked for only when something will use them, the output file or the check; otherwise
// the value of each solve is enough.
Flow::options solver_options(const changes_run& run) {
  Flow::options o = run.solver;
  o.flows = run.outfile.has_value() || run.check;
  o.report = nullptr;
  return o;
}

void write_seconds(const changes_run& run, clock::time_point start) {
  if (run.stats && !run.json) {
    Gfile::write_all(STDERR_FILENO, "write_seconds " + seconds_text(seconds_since(start)) + "\n");
  }
}

}  // namespace

void run_changes(const changes_run& run, const Gfile::graph& network, node_id source, node_id sink,
                 const capacity_function& capacity_of, const warm_flow* start, progress& shown) {
  // The network's failures come first, as in a run without changes.
  const clock::time_point gather_start = clock::now();
  Flow::detail::gathered net = gather_text(network, source, sink, capacity_of);
  // Building the solver is timed in two parts, the gathering here and warm_solver below, because
  // the changes file is read in between and that time belongs to read_seconds.
  double compile_seconds = seconds_since(gather_start);
  const clock::time_point read_start = clock::now();
  const std::vector<std::vector<change>> batches = read_changes(run.path);
  const double read_seconds = run.read_seconds + seconds_since(read_start);
  const auto name = [&](std::uint32_t v) { return net.ids[v]; };
  const auto sets = match(run.path, batches, net.arcs, name);
  // Called once everything has been read and matched, and before solve_batches writes its first
  // result.
  shown.done();
  const clock::time_point compile_start = clock::now();
  Flow::solver solver = warm_solver(net, start, solver_options(run));
  compile_seconds += seconds_since(compile_start);
  Flow::solution sol =
      solve_batches(run, solver, batches, sets, read_seconds, compile_seconds, name);
  if (!run.outfile) return;
  const clock::time_point write_start = clock::now();
  // net still has the capacities from before the changes, whereas the solver has those after the
  // last batch. They must be copied before make_result, or the flows would be paired with outdated
  // capacities.
  std::copy(solver.arcs().begin(), solver.arcs().end(), net.arcs.begin());
  const Flow::result r = Flow::detail::make_result(net, std::move(sol));
  // r.arcs are in the order of Graph::e_iter, which is the order the writer asks in.
  std::size_t k = 0;
  // Room for two numbers of up to 20 characters and a slash, 41 in all; a 64-bit integer with its
  // sign needs no more than 20.
  std::array<char, 48> text{};
  const Gfile::relabel_function flow_label = [&](node_id, node_id, const Gfile::label&) {
    // k moves on with each call and the arguments are ignored, so the labels are right only if the
    // writer asks once per arc and in the order of r.arcs.
    const Flow::arc_flow& a = r.arcs[k++];
    char* p = std::to_chars(text.data(), text.data() + 20, a.flow).ptr;
    *p++ = '/';
    p = std::to_chars(p, p + 20, a.capacity).ptr;
    // For flow 3 and capacity 12 the view reads "3/12". It points into the shared buffer, which
    // the next call overwrites.
    return std::string_view(text.data(), static_cast<std::size_t>(p - text.data()));
  };
  if (is_standard_output(*run.outfile)) {
    Gfile::detail::write_canonical(STDOUT_FILENO, network, &flow_label);
  } else {
    Gfile::write_file(*run.outfile, network, flow_label, run.temporary);
  }
  write_seconds(run, write_start);
}

void run_changes(const changes_run& run, dimacs_network& network, std::uint32_t source,
                 std::uint32_t sink, const warm_flow* start, progress& shown) {
  const clock::time_point read_start = clock::now();
  const std::vector<std::vector<change>> batches = read_changes(run.path);
  const double read_seconds = run.read_seconds + seconds_since(read_start);
  const auto name = [&](std::uint32_t v) { return static_cast<node_id>(network.number(v)); };
  // Matching runs over the separate arcs of the file, parallel ones included, so a change can find
  // several arcs even though the solution shows them as one.
  const auto sets = match(run.path, batches, network.arcs, name);
  shown.done();
  const clock::time_point compile_start = clock::now();
  Flow::solver solver = dimacs_solver(network, source, sink, solver_options(run), start);
  const double compile_seconds = seconds_since(compile_start);
  const Flow::solution sol =
      solve_batches(run, solver, batches, sets, read_seconds, compile_seconds, name);
  if (!run.outfile) return;
  const clock::time_point write_start = clock::now();
  // Overwrites the caller's network with the capacities after the last batch. It has to happen
  // before merged is built, since that takes its arcs from network.
  std::copy(solver.arcs().begin(), solver.arcs().end(), network.arcs.begin());
  const merged_arcs merged(network, sol);
  if (is_standard_output(*run.outfile)) {
    write_solution(STDOUT_FILENO, merged, sol.value);
  } else {
    Gfile::replace_file(
        *run.outfile, [&](int fd) { write_solution(fd, merged, sol.value); }, run.temporary);
  }
  write_seconds(run, write_start);
}

}  // namespace Fflow
