// warm_bench FILE.max [--batches=N] [--seed=S] [--cut-only] [--verbose] [--check] [--warm-only]
//            [--no-pr] [--shape] [--fractions=F,F,...]
//
// Warm re-solves against cold solves, in one process, on a DIMACS max-flow file read once. A
// Flow::solver (automatic: Boykov-Kolmogorov's trees on vision grids, push-relabel elsewhere) is
// built and solved once; then, for each fraction of the arcs (default 0.0001, 0.001, 0.01, 0.1),
// N batches (default 20) each change that many arcs' capacities at random, half up (by 1 to the
// capacity plus one) and half down (to a random value below), and after each batch the solver
// is given the changes and re-solves (timed together), and Flow::solve solves the changed
// network cold (automatic, as fflow does; and push-relabel), alternating. Prints a line per
// fraction: "fraction F changed K warm S cold S cold-pr S speedup X speedup-pr Y warm-min S
// cold-min S", the medians in seconds and the ratios of the medians, then the least warm and
// cold times, after checking that every value agrees.
// --warm-only skips the cold solves (for profiles), --no-pr the cold push-relabel ones (shown
// as 0). --cut-only solves without flows; --verbose prints the sizes of the sides and the counters
// of every warm solve on standard error; --check compares every warm result with a cold one
// (value, source side and sink side, and the flows through Flow::check), outside the times;
// --shape prints on standard error, for every batch, how far the answer moved from the last
// solve's, which bounds what a warm solve has to do: the value, the nodes that left or joined
// each side, the changed arcs that cross the last cut (raised and lowered) and, with flows, the
// arcs lowered below the flow they carried. Exits 1 with a message on bad input or a
// disagreement.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench_util.hpp"
#include "fflow/dimacs.hpp"
#include "flow/solver.hpp"

using Bench::median;
using Bench::seconds;

int main(int argc, char** argv) {
  try {
    Bench::batch_run run;
    bool flows = true;
    bool verbose = false;
    bool warm_only = false;
    bool with_pr = true;
    bool check = false;
    bool shape = false;
    for (int i = 1; i < argc; ++i) {
      const std::string_view arg = argv[i];
      if (arg == "--no-pr") {
        with_pr = false;
      } else if (arg == "--warm-only") {
        warm_only = true;
      } else if (arg == "--verbose") {
        verbose = true;
      } else if (arg == "--check") {
        check = true;
      } else if (arg == "--shape") {
        shape = true;
      } else if (arg == "--cut-only") {
        flows = false;
      } else {
        run.take(arg);
      }
    }
    Fflow::dimacs_network net = Fflow::read_dimacs(run.path);
    if (!net.source || !net.sink) throw std::runtime_error("no source or sink in " + run.path);
    const std::uint32_t s = *net.source;
    const std::uint32_t t = *net.sink;
    Flow::options o;
    o.flows = flows;
    Flow::options pr = o;
    pr.method = Flow::algorithm::push_relabel;
    std::mt19937_64 rng(run.seed);
    Flow::solver solver(net.nodes, net.arcs, s, t, o);
    Flow::solution last;  // the last warm solve's, for --shape
    const double first = seconds([&] {
      Flow::solution w = solver.solve();
      if (shape) last = std::move(w);
    });
    std::printf("nodes %u arcs %zu first solve %.3f s\n", net.nodes, net.arcs.size(), first);
    for (const double fraction : run.fractions) {
      const std::size_t changed = Bench::arcs_to_change(fraction, net.arcs.size());
      std::vector<double> warm;
      std::vector<double> cold;
      std::vector<double> cold_pr;
      for (int b = 0; b < run.batches; ++b) {
        const auto batch = Bench::change_batch(net.arcs, changed, rng);
        std::size_t cut_raised = 0;
        std::size_t cut_lowered = 0;
        std::size_t below_flow = 0;
        if (shape) {
          for (const auto& [k, difference] : batch) {
            const Flow::input_arc& arc = net.arcs[k];
            if (last.source_side[arc.tail] != 0 && last.source_side[arc.head] == 0) {
              cut_raised += difference > 0 ? 1U : 0U;
              cut_lowered += difference < 0 ? 1U : 0U;
            }
            if (flows && last.flow[k] > arc.capacity) ++below_flow;
          }
        }
        Flow::amount value = 0;
        Flow::amount other = 0;
        Flow::amount third = 0;
        Flow::solution kept;
        warm.push_back(seconds([&] {
          for (const auto& change : batch) {
            solver.set_capacity(change.first, net.arcs[change.first].capacity);
          }
          Flow::solution w = solver.solve();
          value = w.value;
          if (verbose) {
            std::fprintf(
                stderr, "source_side %zu sink_side %zu ",
                static_cast<std::size_t>(std::count(w.source_side.begin(), w.source_side.end(), 1)),
                static_cast<std::size_t>(std::count(w.sink_side.begin(), w.sink_side.end(), 1)));
            for (const auto& [name, count] : w.work) {
              std::fprintf(stderr, "%s %llu ", name.c_str(),
                           static_cast<unsigned long long>(count));
            }
            std::fprintf(stderr, "\n");
          }
          if (check || shape) kept = std::move(w);
        }));
        if (check) {
          const Flow::solution c = Flow::solve(net.nodes, net.arcs, s, t, o);
          if (kept.value != c.value || kept.source_side != c.source_side ||
              kept.sink_side != c.sink_side) {
            throw std::runtime_error("warm solve " + std::to_string(b) + " at " +
                                     std::to_string(fraction) +
                                     ": value or sides differ from a cold solve's");
          }
          if (flows) {
            const std::string why = Flow::check(net.nodes, net.arcs, s, t, kept);
            if (!why.empty()) throw std::runtime_error("warm flows: " + why);
          }
        }
        if (shape) {
          std::size_t source_moved = 0;
          std::size_t sink_moved = 0;
          for (std::size_t v = 0; v < net.nodes; ++v) {
            source_moved += kept.source_side[v] != last.source_side[v] ? 1U : 0U;
            sink_moved += kept.sink_side[v] != last.sink_side[v] ? 1U : 0U;
          }
          std::fprintf(stderr,
                       "shape value %+lld source_moved %zu sink_moved %zu cut_raised %zu "
                       "cut_lowered %zu",
                       static_cast<long long>(kept.value - last.value), source_moved, sink_moved,
                       cut_raised, cut_lowered);
          if (flows) std::fprintf(stderr, " below_flow %zu", below_flow);
          std::fprintf(stderr, "\n");
          last = std::move(kept);
        }
        if (warm_only) continue;
        cold.push_back(seconds([&] { other = Flow::solve(net.nodes, net.arcs, s, t, o).value; }));
        third = other;
        if (with_pr) {
          cold_pr.push_back(
              seconds([&] { third = Flow::solve(net.nodes, net.arcs, s, t, pr).value; }));
        }
        if (value != other || value != third) {
          throw std::runtime_error("warm value " + Flow::to_string(value) + ", cold " +
                                   Flow::to_string(other) + " and " + Flow::to_string(third));
        }
      }
      const double w = median(warm);
      if (warm_only) {
        std::printf("fraction %g changed %zu warm %.4f\n", fraction, changed, w);
        continue;
      }
      const double c = median(cold);
      const double p = with_pr ? median(cold_pr) : 0.0;
      std::printf(
          "fraction %g changed %zu warm %.4f cold %.4f cold-pr %.4f speedup %.1f "
          "speedup-pr %.1f warm-min %.4f cold-min %.4f\n",
          fraction, changed, w, c, p, c / w, p / w, *std::min_element(warm.begin(), warm.end()),
          *std::min_element(cold.begin(), cold.end()));
      std::fflush(stdout);
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "warm_bench: %s\n", e.what());
    return 1;
  }
}
