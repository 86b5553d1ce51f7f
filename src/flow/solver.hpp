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
// Warm start. push_relabel and automatic (which here always means push_relabel) start from the
// last solve's preflow. A capacity raised, or lowered to no less than the arc's flow, only
// changes residual capacities. One lowered below its flow cuts the flow to the new capacity,
// which leaves an excess at the tail and a deficit at the head; moving a terminal leaves the old
// source with a deficit and the old sink with an excess. Deficits are repaired by cancelling
// flow forwards along arcs that carry it, to the sink, the source or a node with excess; then
// push-relabel runs from the resulting preflow (a global relabelling first, the source's arcs
// saturated towards the nodes that reach the sink). When the repair would cost more than a pass
// over the network, the solve starts from no flow instead. The other algorithms start cold: each
// solve compiles and solves the network as it then is.
//
// Costs. The constructor validates and compiles the network, O(nodes + arcs). set_capacity and
// set_terminals are O(1) (a capacity above 2^30 - 1 in a network compiled with 32-bit residual
// capacities recompiles it at the next solve, which then starts cold). A warm solve is
// O(nodes + arcs) for the global relabelling and the cuts, plus the repair and the pushes the
// changes need; the flows (options.flows) cost one more pass and the return of the excess.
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
