// The DIMACS maximum-flow format: the reader of problem files, and how parallel arcs are merged
// for the outputs.
//
// A problem file is read line by line. Each line is trimmed of spaces, tabs, carriage returns and
// form feeds at both ends; within it, fields are separated by runs of spaces, tabs and carriage
// returns. By its first character a line is
//
//   (blank), c ..., % ...   ignored (comments)
//   p max NODES ARCS        the problem line: exactly one, before every n and a line
//   n ID s  /  n ID t       the source / the sink, at most one of each
//   a TAIL HEAD CAPACITY    an arc; parallel arcs and loops are allowed
//
// and any other line is rejected. Numbers are an optional sign and decimal digits. Nodes are
// 1 ... NODES, capacities 0 ... 2^62-1, and there must be exactly ARCS arc lines; NODES and ARCS
// are at most what the solver takes (2^32-2 and 2^31-1). The first line that breaks a rule ends
// the read with Failure("line L: REASON: LINE"), L being the 1-based number of the line in the
// file and LINE the line, trimmed:
//
//   unknown line                     the first character is none of c % p n a
//   expected p max NODES ARCS        a p line of another form (fields missing, extra, not max)
//   expected n ID s or n ID t        an n line of another form, or of a kind other than s or t
//   expected a TAIL HEAD CAPACITY    an a line with fields missing or extra
//   bad number X                     a field X that is not a sign and digits
//   node count X is out of range 0 ... 4294967294
//   arc count X is out of range 0 ... 2147483647
//   node X is out of range 1 ... NODES
//   capacity X is out of range 0 ... 4611686018427387903
//   a second p line
//   no p line before this line       an n or a line before the p line
//   a second source line             a second n ID s line (and likewise "sink", n ID t)
//   more than ARCS arc lines         an arc line past the count of the p line
//   the p line declares ARCS arcs, the file has K     (LINE is then the p line)
//
// X is the field as written. A file without a p line raises Failure("no p line in the file").
//
// The DIMACS minimum-cost format is read by the same rules, with other lines:
//
//   p min NODES ARCS                the problem line: exactly one, before every n and a line
//   n ID SUPPLY                     a node's supply (negative: a demand), at most one per node;
//                                   a node without one has supply 0
//   a TAIL HEAD LOW CAPACITY COST   an arc carrying LOW to CAPACITY units at COST per unit
//
// Supplies are -(2^62-1) ... 2^62-1, lower bounds and capacities 0 ... 2^62-1, costs -2^62 ...
// 2^62-1, as the minimum-cost solvers take them (flow/cost.hpp). Besides the failures above,
// with these forms:
//
//   expected p min NODES ARCS              (and "expected p max NODES ARCS" for the other reader)
//   a minimum-cost problem, which fflow --min-cost solves      a p min line, to the p max reader
//   a maximum-flow problem, which fflow solves without --min-cost   a p max line, to this one
//   expected n ID SUPPLY
//   expected a TAIL HEAD LOW CAPACITY COST
//   supply X is out of range -4611686018427387903 ... 4611686018427387903
//   a second n line for node X
//   lower bound X is out of range 0 ... 4611686018427387903
//   cost X is out of range -4611686018427387904 ... 4611686018427387903
//   lower bound X is above the capacity Y
//   the capacities times the absolute costs of the arcs up to this one add up to more than
//     170141183460469231731687303715884105727, more than a total cost can be kept in
//   the supplies add up to S, not 0        (at the end; LINE is then the p line)
//
// (the last but one is the solvers' limit on the sum of capacity times |cost|, which keeps every
// partial sum of a total cost exact).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fflow/input.hpp"
#include "flow/cost.hpp"
#include "flow/network.hpp"

namespace Fflow {

// A problem as read: DIMACS node k is node k-1 here, until renumber_named_nodes.
struct dimacs_network {
  std::uint32_t nodes = 0;
  std::vector<Flow::input_arc> arcs;    // in file order
  std::optional<std::uint32_t> source;  // from the n ID s line, if any
  std::optional<std::uint32_t> sink;    // from the n ID t line, if any
  // After renumber_named_nodes, when it dropped nodes: the DIMACS number of each node, minus
  // one. Empty while node k is DIMACS node k + 1.
  std::vector<std::uint32_t> numbers;

  // The DIMACS number of node v.
  [[nodiscard]] std::uint64_t number(std::uint32_t v) const noexcept {
    return std::uint64_t{numbers.empty() ? v : numbers[v]} + 1;
  }
};

// A minimum-cost problem as read, with only the nodes that an arc or an n line names, numbered in
// the order of their DIMACS numbers (the others have no supply and no arcs, and the count of the
// p line is only a claim).
struct dimacs_cost_network {
  std::uint32_t nodes = 0;
  std::vector<std::int64_t> supply;  // per node
  std::vector<Flow::cost_arc> arcs;  // in file order
  // The DIMACS number of each node, minus one, when nodes were left out; else empty, and node k
  // is DIMACS node k + 1.
  std::vector<std::uint32_t> numbers;

  // The DIMACS number of node v.
  [[nodiscard]] std::uint64_t number(std::uint32_t v) const noexcept {
    return std::uint64_t{numbers.empty() ? v : numbers[v]} + 1;
  }
};

// Keeps only the nodes that an arc, an n line or one of the given nodes (0-based, below
// net.nodes) names, numbered in the order of their DIMACS numbers: the others carry no flow,
// and the count of the p line is only a claim, so that memory follows the file instead. Rewrites
// the arcs' ends and the n lines' nodes, sets nodes and numbers, and returns the given nodes'
// new numbers, in order. O(nodes + arcs) when the p line declares at most twice as many nodes as
// there are arcs and terminals, else O(arcs log arcs) without memory per declared node.
std::vector<std::uint32_t> renumber_named_nodes(dimacs_network& net,
                                                std::initializer_list<std::uint32_t> named);

// Reads the problem from the input to its end, in blocks of block_size bytes, with no
// allocation per line, and closes it; after_block() is called after each block (for a display
// of progress). Raises Sys_error("message") when it cannot be read, and Failure as above for a
// malformed file.
[[nodiscard]] dimacs_network read_dimacs(input& in, std::size_t block_size,
                                         const std::function<void()>& after_block = {});

// Reads the problem file at path (standard input for "-" and "/dev/stdin") to its end, in blocks,
// with no allocation per line. Raises Sys_error("path: message") when it cannot be opened,
// Sys_error("message") when it cannot be read, and Failure as above for a malformed file.
[[nodiscard]] dimacs_network read_dimacs(const std::string& path);

// The same from an open file descriptor, read from its current offset in blocks of block_size
// bytes (at least 1); the descriptor stays open. Small blocks exercise lines across blocks.
[[nodiscard]] dimacs_network read_dimacs(int fd, std::size_t block_size);

// Reads a minimum-cost problem (p min) from the input to its end, as read_dimacs reads a
// maximum-flow problem, and closes it. Raises Sys_error("message") when it cannot be read, and
// Failure as above for a malformed file.
[[nodiscard]] dimacs_cost_network read_dimacs_min(input& in, std::size_t block_size,
                                                  const std::function<void()>& after_block = {});

// The same from an open file descriptor, read from its current offset in blocks of block_size
// bytes (at least 1); the descriptor stays open.
[[nodiscard]] dimacs_cost_network read_dimacs_min(int fd, std::size_t block_size);

// Parallel arcs (the same tail and head) are one arc in the outputs, at the place of the first of
// them, with their flows and capacities added. Returns, per arc, the index of the first arc with
// the same ends (its own index for a first one); or an empty vector when no two arcs have the
// same ends. O(nodes + arcs) time, 12 bytes per node and 12 per arc of extra memory at most.
[[nodiscard]] std::vector<std::uint32_t> first_of_same_ends(
    std::uint32_t nodes, const std::vector<Flow::input_arc>& arcs);

}  // namespace Fflow
