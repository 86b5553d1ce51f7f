// Maximum flows and minimum cuts on dense networks: nodes 0 .. nodes-1 and a sequence of arcs
// (tail, head, capacity), parallel arcs and loops allowed. This is the layer for inputs that are
// not Graph values (DIMACS files); flow.hpp puts the Graph layer on top of it.
//
// The solvers work on flat arrays compiled once from the arcs: compressed adjacency with every
// arc paired with its reverse, residual capacities in one contiguous array, 32-bit indices. They
// allocate nothing per push or per path and recurse nowhere.
//
// Exactness. Capacities are 0 .. max_capacity (2^62 - 1), so that an arc and its reverse hold at
// most 2^63 - 2 of residual capacity between them, which fits std::int64_t. Excesses and the
// value, which may exceed 64 bits (a thousand arcs of max_capacity out of the source), are
// exact: they are kept as `amount`, 128 bits, where the capacities could add up past 2^63.
//
// Failures are Flow_error, whose messages are whole sentences:
//   "Source 12 is not a node of the network (nodes 0 to 9)."
//   "Sink 12 is not a node of the network (nodes 0 to 9)."
//   "Source 0 is not a node of the network (it has no nodes)."   (and so for the sink)
//   "Node 3 is both the source and the sink."
//   "Arc 4 (3 -> 12) has an end that is not a node of the network (nodes 0 to 9)."
//   "Arc 3 -> 7 has capacity -2; capacities must be 0 or more."
//   "Arc 3 -> 7 has capacity 4611686018427387904; capacities must be at most 4611686018427387903."
//   "The network has 4294967296 arcs; at most 2147483647 are supported."
//   "The network has 4294967295 nodes; at most 4294967294 are supported."
// They are checked in this order: the number of nodes, the source, the sink, their difference,
// the number of arcs, then each arc in input order, its ends before its capacity; the first
// failure is raised. Nodes and arcs are named by their numbers as given to solve (0-based; arcs
// by their position in the sequence).
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Flow {

// Exact flow values: any number of arcs of capacity up to max_capacity add up without overflow.
__extension__ typedef __int128 amount;  // NOLINT(modernize-use-using): no using for __int128

// Decimal, with "-" before negative values.
[[nodiscard]] std::string to_string(amount value);

// The largest capacity an arc may have.
inline constexpr std::int64_t max_capacity = (std::int64_t{1} << 62) - 1;

// The module's failure kind: bad source or sink, bad capacities. Printed name "Flow.Flow_error".
class Flow_error : public std::runtime_error {
 public:
  static constexpr std::string_view printed_name = "Flow.Flow_error";
  explicit Flow_error(const std::string& message) : std::runtime_error(message) {}
  [[nodiscard]] std::string_view message() const noexcept { return what(); }
};

// The solvers. All of them return the same value and a valid flow and cut (the same source
// side, which is the same for every maximum flow); the flows themselves may differ.
//   push_relabel    highest-label preflow push with buckets, current arcs, global relabelling
//                   (a backward breadth-first search from the sink every O(m) work) and the gap
//                   heuristic; phase one finds the value and the cut, phase two turns the
//                   preflow into a flow.
//   dinic           breadth-first levels, then blocking flows along current arcs.
//   edmonds_karp    shortest augmenting paths, one breadth-first search per path.
//   ford_fulkerson  depth-first augmenting paths: the classical method, slow, for teaching and as
//                   a reference.
//   boykov_kolmogorov  augmenting paths found by two search trees, grown from the source and into
//                   the sink and kept from one path to the next (adoption of orphans): fast on
//                   the short wide paths of vision grids, slow on long paths.
//   incremental_bfs  the same two trees kept as breadth-first trees (Goldberg, Hed, Kaplan,
//                   Tarjan and Werneck's incremental breadth-first search): grown a level at a
//                   time, orphans adopted by their labels instead of walks to the root.
//   pseudoflow      Hochbaum's pseudoflow algorithm: the arcs out of the source and into the
//                   sink saturated at the start, trees of nodes with excess merged into trees of
//                   nodes with deficits along arcs one label down, highest label first, with the
//                   gap heuristic; then the deficits go back to the sink and the excess back to the
//                   source (not without flows: the cut is known before).
//   automatic       the default: boykov_kolmogorov for networks shaped like vision grids (at
//                   least 1000 nodes; at least half of the nodes other than the source and the
//                   sink joined to one of them by an arc, each node counted once however many
//                   arcs join it; and of the arcs that touch neither terminal, at least half
//                   paired with an arc the other way and at least half between nodes whose
//                   numbers differ by at most a sixteenth of the node count, as neighbours in an
//                   image or a volume do); else push_relabel for long layered networks reached
//                   through few nodes with arcs one way (at most one node in a thousand joined
//                   to a terminal, fewer than a tenth of the other arcs paired); else
//                   pseudoflow, the fastest here on every other kind measured. Networks below
//                   1000 nodes get push_relabel. The grid shape is only a guess, so there the
//                   search trees
//                   get a budget: 16 arcs looked at per node and per residual arc in all, and 16
//                   steps along chains of parents (augmenting paths, the checks of adoption) per
//                   augmenting path and orphan beyond an allowance of one per eight nodes (long
//                   paths and deep trees; vision grids take at most 6 and 8). When they spend
//                   either, push_relabel finishes from the flow they found, so that a run costs
//                   little more than push_relabel alone. The result names the algorithm that
//                   finished (push_relabel after a spent budget, with the counters of both).
enum class algorithm {
  push_relabel,
  dinic,
  edmonds_karp,
  ford_fulkerson,
  boykov_kolmogorov,
  incremental_bfs,
  pseudoflow,
  automatic
};

// Every algorithm that solves, in the order above (automatic only chooses among them).
inline constexpr algorithm all_algorithms[] = {
    algorithm::push_relabel,      algorithm::dinic,
    algorithm::edmonds_karp,      algorithm::ford_fulkerson,
    algorithm::boykov_kolmogorov, algorithm::incremental_bfs,
    algorithm::pseudoflow};

// Every algorithm a name selects: automatic first, then the solvers. For lists shown to users.
inline constexpr algorithm named_algorithms[] = {
    algorithm::automatic,       algorithm::push_relabel,   algorithm::dinic,
    algorithm::edmonds_karp,    algorithm::ford_fulkerson, algorithm::boykov_kolmogorov,
    algorithm::incremental_bfs, algorithm::pseudoflow};

// "push-relabel", "dinic", "edmonds-karp", "ford-fulkerson", "boykov-kolmogorov",
// "incremental-bfs", "pseudoflow", "automatic".
[[nodiscard]] std::string_view name(algorithm method) noexcept;

// The names of named_algorithms, in that order, joined by ", ": for messages and help texts.
[[nodiscard]] std::string algorithm_names();

// The algorithm of that name (as name() gives it, automatic included), or nullopt.
[[nodiscard]] std::optional<algorithm> algorithm_named(std::string_view text) noexcept;

// A solver's progress, for a display on another thread: the value sent to the sink so far,
// published by the augmenting-path methods (dinic, edmonds_karp, ford_fulkerson and
// boykov_kolmogorov) after each augmentation, saturating at the largest std::uint64_t; the other
// solvers leave it alone.
struct progress {
  std::atomic<std::uint64_t> value{0};
};

struct options {
  algorithm method = algorithm::automatic;
  // false: the value and the cuts only, for runs that need no flow. solution.flow is then left
  // empty, push_relabel stops after its first phase (the preflow it has then is no flow), and
  // pseudoflow before the excess goes back to the source.
  bool flows = true;
  progress* report = nullptr;  // when given, kept up to date as above
};

// Work done, as name/value pairs, only the counters the algorithm has: push_relabel "pushes",
// "relabels", "global_relabels", "gaps"; the augmenting-path methods "augmenting_paths", dinic
// also "phases" (first), boykov_kolmogorov also "orphans", "arc_scans" (arcs looked at by
// growth and adoption, and parent steps) and "parent_steps" (steps along chains of parents, in
// augmenting paths and in adoption's checks): what automatic's budget counts; incremental_bfs
// also "orphans", "relabels" (orphans given a higher label), "passes" (levels grown) and
// "arc_scans"; pseudoflow
// "mergers", "splits" (arcs split off a merger's path), "pushes" (along mergers' paths),
// "relabels", "gaps" (the times trees were found cut off from every deficit),
// "recovery_pushes" and "recovery_relabels" (returning the excess to the source).
using counters = std::vector<std::pair<std::string, std::uint64_t>>;

// One arc of a dense network.
struct input_arc {
  std::uint32_t tail;
  std::uint32_t head;
  std::int64_t capacity;
};

// A maximum flow on a dense network.
struct solution {
  amount value = 0;
  std::vector<std::int64_t> flow;              // per input arc, in input order
  std::vector<std::uint8_t> source_side;       // per node: 1 when reachable from the source in the
                                               // final residual network
  std::vector<std::uint8_t> sink_side;         // per node: 1 when it reaches the sink in the final
                                               // residual network; the other nodes are the largest
                                               // source side of a minimum cut
  algorithm method = algorithm::push_relabel;  // the algorithm that ran, never automatic
  counters work;
};

// A maximum flow from source to sink and its minimum cuts. Nodes are 0 .. nodes-1; parallel arcs
// and loops are allowed and kept apart (each gets its own flow; a loop carries none). Raises
// Flow_error as described at the top. O(m) memory besides the solution.
[[nodiscard]] solution solve(std::uint32_t nodes, std::span<const input_arc> arcs,
                             std::uint32_t source, std::uint32_t sink, const options& = {});

// The certificate check, recomputed from the arcs alone: every flow within 0 .. capacity,
// conservation at every node but source and sink, the value equal to the source's net outflow,
// the source side holding the source and not the sink, and the capacity of the arcs leaving the
// source side equal to the value. Returns "" when all hold, else one sentence naming the first
// violation, in this order:
//   "The solution has 5 flows; the network has 6 arcs."
//   "The source side has 2 entries; the network has 3 nodes."
//   "The source or the sink is not a node."
//   "Arc 4 (2 -> 9) has an end that is not a node."
//   "Arc 4 (2 -> 1) carries flow -1; flows must be 0 or more."
//   "Arc 2 (1 -> 1) carries flow 10, above its capacity 9."
//   "Node 1 receives 4 and sends 3: flow is not conserved."
//   "The value is 3; the net outflow of the source is 4."
//   "The source side does not contain the source 0."
//   "The source side contains the sink 2."
//   "The cut has capacity 5; the value is 4."
[[nodiscard]] std::string check(std::uint32_t nodes, std::span<const input_arc> arcs,
                                std::uint32_t source, std::uint32_t sink, const solution& s);

}  // namespace Flow
