// A maximum-flow solver that keeps its network: the dense layer of network.hpp compiled once,
// with the flow of the last solve, for networks that change a little between solves (what-if
// studies, interactive segmentation, outer loops that call max flow many times).
//
//   Flow::solver s(nodes, arcs, source, sink);
//   Flow::solution first = s.solve();
//   s.set_capacity(7, 0);          // arc 7 fails
//   s.set_capacity(12, 40);        // arc 12 is widened
//   Flow::solution second = s.solve();   // from the first one's flow
//
// Each result is that of Flow::solve on the network as it then is: the same value, source side
// and sink side, and flows that pass Flow::check (the flows themselves may differ).
//
// Warm start, Boykov-Kolmogorov. boykov_kolmogorov, and automatic on the networks whose shape
// makes it pick that method (vision grids), keep the search trees and the flow of the last solve
// (Kohli and Torr's dynamic graph cuts); a flow given to the constructor is laid onto trees of no
// flow the same way (one into the source or out of the sink is not taken: the first solve is then
// cold). A capacity change moves residual capacities, and where
// the flow exceeds the new capacity, the excess at the tail and the shortage at the head go onto
// their nodes' terminal residuals (which changes every cut's capacity by the same amount, and no
// minimum cut); tree arcs left without residual capacity orphan their children, nodes whose
// terminal residual changes sign become roots of the other tree, and the search goes on. When
// the flows are wanted, what a node then holds beyond its real arcs to the terminals goes back
// along the flow to nodes with room, within its side of the cut. Moving a terminal, and changes
// to more than max(64, arcs / 8) arcs since the last solve, build the trees again from no flow
// (counter "cold" 1); automatic goes on as push-relabel when a cold run of the trees exceeds
// Flow::solve's budget for them. Counters of a warm solve: Boykov-Kolmogorov's, "changes" (the
// arcs changed since the last solve) and, with flows, "returned_paths".
//
// Warm start, pseudoflow: pseudoflow, and automatic on the networks whose shape makes it pick that
// method (RMF, wide level graphs, matchings, random networks), start from the last solve's flow (or
// a given one) with the changes applied as below, but take the excesses and deficits they leave as
// they are: pseudoflow's strong roots and deficits, with the labels the last warm solve left (after
// a cold one, the exact distances to the sink or a deficit), lowered where the changes need it; the
// source sends at first no more than the bound below. A cut-only solve keeps the excess and the
// deficits no excess reaches for the next solve (the sides are what the source and the nodes with
// excess reach, and what reaches the sink or a deficit); with flows, the deficits go forwards along
// the flow and the excess back (a cold solve when that takes more than a pass over the network).
// When the last solve's source side held more nodes than its sink side, pseudoflow runs on the
// reversed network instead (source and sink swapped, every arc turned round, excess for deficit),
// with labels of its own, so that its strong trees grow from the small side. A start that runs
// out of its budget (see below) goes on from where it stopped in the other orientation when one
// side of the last cut held more than four times the nodes of the other (the minimum cut may have
// moved to the other side of most nodes), within a relabel per node, before the solve goes cold.
// The sides are mended from the last solve's around the nodes whose excess or residual arcs changed
// since, where those are few, instead of searched again.
// Counters: pseudoflow's, "rounds" (of the source's sending), "lowered", "return_arcs",
// "sides_mended" (0 to 2), "reversed" 1 when the last run was reversed and "turned" 1 when it was
// the second; a warm start given up adds its counters to the cold solve's, named with "warm_"
// before (and the second run's with "warm_other_").
//
// Warm start, push-relabel: push_relabel, and automatic on other networks (push-relabel then)
// start from the last solve's flow (or, for the first solve, from a flow given to the
// constructor). A capacity raised, or lowered to no less than the arc's
// flow, only changes residual capacities. One lowered below its flow cuts the flow to the new
// capacity, which leaves an excess at the tail and a deficit at the head; moving a terminal
// leaves the old source with a deficit and the old sink with an excess. Each deficit is first
// filled from nearby excess (or the source) along short residual paths, so that the flow goes
// around the arc; what is left is cancelled forwards along the arcs that carry flow, to the
// sink, the source or a node with excess; excess left at the tails goes around likewise, else
// back to the source. Then push-relabel runs from that preflow, from the labels of the last
// solve lowered where the changes opened arcs, the source sending at first no more than the
// last minimum cut's capacity (as changed) less the value. The excess it cannot place goes back
// to the source along the flow, so that the next solve starts from a flow again (when that
// takes more than a pass over the network and the flows are wanted, a cold solve gives them).
//
// Cold solves. The first solve (unless it has a given flow), a solve after changes to more
// than max(64, arcs / 256) arcs (max(64, arcs / 32) for pseudoflow's warm start), and a warm
// start whose repair, push-relabel or pseudoflow exceeds its budget (about half a pass over the
// network for the repair, a quarter of a cold run's relabelling between two global relabellings
// for the pushes, a relabel per node for pseudoflow, or until a warm start gives up up to half
// the last cold solve's relabels, three quarters when the last cut's sides were within 4x of
// each other) are Flow::solve with the
// solver's algorithm on the network as it is, whose flow the solver then keeps; their counters are
// that algorithm's, with "cold" 1 after them. After a warm start that ran out of its budget the
// next solve is cold at once, after a second failure in a row the next two, and so on up to 16: a
// network on which warm starts fail wastes few of them. The other algorithms always start cold:
// each solve is Flow::solve with that algorithm.
//
// Costs. The constructor validates and compiles the network once, O(nodes + arcs) (but for a sort
// of the arcs of each node of high degree). set_capacity and set_terminals are O(1) (with
// Boykov-Kolmogorov's trees, set_capacity is O(degree) of the arc's ends; a capacity above 2^30 - 1
// in a network compiled with 32-bit residual capacities compiles it again at the next solve, which
// then starts cold). A warm push-relabel solve costs the repair and the pushes the changes need,
// plus O(nodes + arcs) for the cuts (a search from the source and a global relabelling) and the
// flows; a warm pseudoflow solve the lowering of the labels and the processing the changes need,
// O(nodes) to set up its trees (48 bytes per node, kept from one such solve to the next), O(nodes +
// arcs) for the cuts (a search from the source and one back from the sink and the deficits) and the
// flows; a warm Boykov-Kolmogorov solve the search the changes need, O(nodes) for the cuts (its
// trees are the two sides) and O(arcs) for the flows; a cold one that of Flow::solve, while the
// solver's own compiled network is kept (twice the memory of Flow::solve then; Boykov-Kolmogorov's
// cold solves run on the solver's own).
//
// Counters of a warm solve: push-relabel's, "lowered" (labels lowered before it),
// "repair_arcs" (arcs looked at by the repair) and "return_arcs" (by the return of excess).
//
// Failures are Flow_error, as for Flow::solve, raised by the constructor, set_capacity and
// set_terminals, which then change nothing:
//   "Arc 12 is not an arc of the network (arcs 0 to 9)."
// and the sentences of network.hpp for capacities, terminals and the network.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "flow/network.hpp"

namespace Flow {

class solver {
 public:
  // Validates and compiles the network (copying the arcs). Raises Flow_error.
  solver(std::uint32_t nodes, std::span<const input_arc> arcs, std::uint32_t source,
         std::uint32_t sink, const options& = {});
  // The same, the first solve starting from `flow` (one amount per arc, in the order of arcs)
  // as a warm solve starts from the last one's, instead of from no flow: the flow of an earlier
  // solve of this network, kept elsewhere (a file), with the capacities it had then given here
  // and the changes since made with set_capacity and set_terminals. `flow` must be a flow from
  // source to sink: every amount within 0 .. its arc's capacity, conserved at every other node,
  // the source sending at least what it receives. Algorithms that start cold check it and
  // ignore it. Raises Flow_error as the constructor above, and for a flow that is not one:
  //   "The flow has 2 amounts; the network has 3 arcs."
  //   "Arc 4 (2 -> 1) carries flow -1; flows must be 0 or more."
  //   "Arc 2 (1 -> 1) carries flow 10, above its capacity 9."
  //   "Node 1 receives 4 and sends 3: flow is not conserved."
  //   "The source 0 receives 4 and sends 3: the flow runs into the source."
  // O(nodes + arcs) more than the constructor above.
  solver(std::uint32_t nodes, std::span<const input_arc> arcs, std::uint32_t source,
         std::uint32_t sink, std::span<const std::int64_t> flow, const options& = {});
  solver(solver&&) noexcept;
  solver& operator=(solver&&) noexcept;
  solver(const solver&) = delete;
  solver& operator=(const solver&) = delete;
  ~solver();

  // Gives input arc `arc` (its position in the arcs given) a new capacity, 0 .. max_capacity.
  void set_capacity(std::size_t arc, std::int64_t capacity);
  // Moves the terminals; they must be two different nodes.
  void set_terminals(std::uint32_t source, std::uint32_t sink);

  // A maximum flow of the network as it now is, from the last one.
  [[nodiscard]] solution solve();

  [[nodiscard]] std::uint32_t nodes() const noexcept;
  [[nodiscard]] std::span<const input_arc> arcs() const noexcept;  // with their capacities now
  [[nodiscard]] std::uint32_t source() const noexcept;
  [[nodiscard]] std::uint32_t sink() const noexcept;

 private:
  struct state;
  std::unique_ptr<state> state_;
};

}  // namespace Flow
