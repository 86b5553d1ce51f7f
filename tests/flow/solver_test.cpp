// The solver object against cold solves: random small networks (parallel arcs, arcs both ways,
// loops, zero capacities) under random sequences of changes (capacities up, down, to and from
// zero, past 32 bits, terminals moved), each solve compared with Flow::solve on the network as it
// then is (value, source side, sink side) and its flows checked.
#include "flow/solver.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using Flow::algorithm;

std::int64_t random_capacity(std::mt19937_64& rng) {
  const unsigned kind = std::uniform_int_distribution<unsigned>(0, 99)(rng);
  if (kind < 20) return 0;
  if (kind < 70) return std::uniform_int_distribution<std::int64_t>(1, 10)(rng);
  if (kind < 98) return std::uniform_int_distribution<std::int64_t>(1, 1000)(rng);
  return std::uniform_int_distribution<std::int64_t>(Flow::max_capacity / 2,
                                                     Flow::max_capacity)(rng);
}

struct network {
  std::uint32_t nodes;
  std::vector<Flow::input_arc> arcs;
};

network random_network(std::mt19937_64& rng) {
  network net;
  net.nodes = std::uniform_int_distribution<std::uint32_t>(2, 12)(rng);
  const unsigned m = std::uniform_int_distribution<unsigned>(0, 5 * net.nodes)(rng);
  std::uniform_int_distribution<std::uint32_t> node(0, net.nodes - 1);
  for (unsigned k = 0; k < m; ++k) {
    const std::uint32_t u = node(rng);
    const std::uint32_t v = rng() % 8 == 0 ? u : node(rng);
    // Capacities past 32 bits only now and then, so that most networks compile narrow.
    std::int64_t c = random_capacity(rng);
    if (c > 1000 && rng() % 4 != 0) c = 7;
    net.arcs.push_back({u, v, c});
    if (rng() % 4 == 0) net.arcs.push_back({v, u, random_capacity(rng) % 20});  // a pair
    if (rng() % 8 == 0) net.arcs.push_back({u, v, random_capacity(rng) % 20});  // parallel
  }
  return net;
}

std::string sides(const std::vector<std::uint8_t>& side) {
  std::string text;
  for (const std::uint8_t b : side) text += b != 0 ? '1' : '0';
  return text;
}

// The warm solve's value and both sides are the cold solve's, and with flows its flow passes
// check.
void matches_cold(const network& net, std::uint32_t s, std::uint32_t t, const Flow::solution& warm,
                  const Flow::solution& cold, bool flows, const std::string& where) {
  ASSERT_EQ(Flow::to_string(warm.value), Flow::to_string(cold.value)) << where;
  ASSERT_EQ(sides(warm.source_side), sides(cold.source_side)) << where;
  ASSERT_EQ(sides(warm.sink_side), sides(cold.sink_side)) << where;
  if (flows) {
    ASSERT_EQ(Flow::check(net.nodes, net.arcs, s, t, warm), "") << where;
  }
}

TEST(SolverTest, warm_solves_after_random_changes_match_cold_solves) {
  int solves = 0;
  int cold_solves = 0;
  int tree_solves = 0;  // Boykov-Kolmogorov's, which starts from its last search trees
  int warm_tree_solves = 0;
  int pseudoflow_solves = 0;  // pseudoflow's, from the excesses and deficits the changes left
  int warm_pseudoflow_solves = 0;
  int reversed_solves = 0;  // pseudoflow's on the reversed network, from a large source side
  int turned_solves = 0;    // and those that went on in the other orientation after giving up
  for (const algorithm method :
       {algorithm::automatic, algorithm::push_relabel, algorithm::pseudoflow, algorithm::dinic,
        algorithm::boykov_kolmogorov}) {
    for (const bool flows : {true, false}) {
      std::mt19937_64 rng(20261225u + static_cast<unsigned>(method) * 2u + (flows ? 1u : 0u));
      for (int trial = 0; trial < (method == algorithm::dinic ? 200 : 1500); ++trial) {
        network net = random_network(rng);
        std::uint32_t s = 0;
        std::uint32_t t = net.nodes - 1;
        const Flow::options o{method, flows};
        Flow::solver solver(net.nodes, net.arcs, s, t, o);
        for (int step = 0; step < 8; ++step) {
          const std::string where = "seed trial " + std::to_string(trial) + " step " +
                                    std::to_string(step) + " " + std::string(Flow::name(method)) +
                                    (flows ? "" : " cut only");
          const Flow::solution warm = solver.solve();
          ++solves;
          bool started_cold = false;
          for (const auto& [name, count] : warm.work) started_cold |= name == "cold";
          cold_solves += started_cold ? 1 : 0;
          if (method == algorithm::pseudoflow) {
            ++pseudoflow_solves;
            warm_pseudoflow_solves += started_cold ? 0 : 1;
            for (const auto& [name, count] : warm.work) {
              reversed_solves += name == "reversed" ? 1 : 0;
              turned_solves += name == "turned" ? 1 : 0;
            }
          }
          if (method == algorithm::boykov_kolmogorov) {
            ASSERT_EQ(warm.method, algorithm::boykov_kolmogorov) << where;
            ++tree_solves;
            for (const auto& [name, count] : warm.work)
              warm_tree_solves += name == "changes" ? 1 : 0;
          }
          Flow::options cold_options = o;
          cold_options.method = algorithm::push_relabel;
          const Flow::solution cold = Flow::solve(net.nodes, net.arcs, s, t, cold_options);
          ASSERT_NO_FATAL_FAILURE(matches_cold(net, s, t, warm, cold, flows, where));

          if (rng() % 6 == 0) {
            do {
              s = static_cast<std::uint32_t>(rng() % net.nodes);
              t = static_cast<std::uint32_t>(rng() % net.nodes);
            } while (s == t);
            solver.set_terminals(s, t);
          }
          const unsigned changes = net.arcs.empty() ? 0 : 1 + rng() % 4;
          for (unsigned i = 0; i < changes; ++i) {
            const std::size_t k = rng() % net.arcs.size();
            std::int64_t& c = net.arcs[k].capacity;
            switch (rng() % 4) {
              case 0:
                c = 0;
                break;
              case 1:
                c = c == 0 ? 1 + static_cast<std::int64_t>(rng() % 10) : c / 2;
                break;
              case 2:
                c = c < Flow::max_capacity / 2 ? 2 * c + 1 : c;
                break;
              default:
                c = random_capacity(rng);
            }
            solver.set_capacity(k, c);
          }
        }
      }
    }
  }
  // The first solve of each sequence starts cold, and so may one after many changes; the
  // others must have started warm.
  EXPECT_LT(cold_solves, solves / 4) << cold_solves << " of " << solves << " solves started cold";
  EXPECT_GT(warm_pseudoflow_solves, pseudoflow_solves * 3 / 4)
      << warm_pseudoflow_solves << " of " << pseudoflow_solves << " pseudoflow solves started warm";
  EXPECT_GT(reversed_solves, warm_pseudoflow_solves / 10)
      << reversed_solves << " of " << warm_pseudoflow_solves << " warm pseudoflow solves reversed";
  EXPECT_GT(turned_solves, 0);
  // Boykov-Kolmogorov builds its trees again after the terminals move, one step in six.
  EXPECT_GT(warm_tree_solves, tree_solves * 7 / 10)
      << warm_tree_solves << " of " << tree_solves << " Boykov-Kolmogorov solves started warm";
}

// A vision grid, where automatic picks Boykov-Kolmogorov: every pixel joined to the source or
// the sink (some to both), neighbours both ways.
network vision_grid(std::mt19937_64& rng, std::uint32_t width, std::uint32_t height) {
  network net;
  const std::uint32_t pixels = width * height;
  net.nodes = pixels + 2;
  const std::uint32_t s = pixels;
  const std::uint32_t t = pixels + 1;
  std::uniform_int_distribution<std::int64_t> weight(0, 12);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint32_t v = y * width + x;
      if (x + 1 < width) {
        net.arcs.push_back({v, v + 1, weight(rng)});
        net.arcs.push_back({v + 1, v, weight(rng)});
      }
      if (y + 1 < height) {
        net.arcs.push_back({v, v + width, weight(rng)});
        net.arcs.push_back({v + width, v, weight(rng)});
      }
      const auto kind = static_cast<unsigned>(rng() % 8);
      if (kind < 4) net.arcs.push_back({s, v, 2 * weight(rng)});
      if (kind >= 3) net.arcs.push_back({v, t, 2 * weight(rng)});
    }
  }
  return net;
}

TEST(SolverTest, automatic_re_solves_vision_grids_from_the_last_search_trees) {
  std::mt19937_64 rng(7);
  int solves = 0;
  int warm_solves = 0;
  int cold_solves = 0;
  std::uint64_t returned = 0;  // paths that gave back what the changes left at a node
  for (int trial = 0; trial < 40; ++trial) {
    network net = vision_grid(rng, 40, 30);
    const std::uint32_t s = net.nodes - 2;
    const std::uint32_t t = net.nodes - 1;
    const bool flows = trial % 4 != 3;
    Flow::solver solver(net.nodes, net.arcs, s, t, {algorithm::automatic, flows});
    for (int step = 0; step < 12; ++step) {
      const std::string where = "trial " + std::to_string(trial) + " step " + std::to_string(step);
      const Flow::solution warm = solver.solve();
      ++solves;
      ASSERT_EQ(warm.method, algorithm::boykov_kolmogorov) << where;
      for (const auto& [name, count] : warm.work) {
        warm_solves += name == "changes" ? 1 : 0;
        cold_solves += name == "cold" ? 1 : 0;
        returned += name == "returned_paths" ? count : 0;
      }
      const Flow::solution cold = Flow::solve(net.nodes, net.arcs, s, t, {algorithm::dinic, flows});
      ASSERT_NO_FATAL_FAILURE(matches_cold(net, s, t, warm, cold, flows, where));
      // A few arcs at a time, terminals' arcs among them: to zero, from zero, halved, widened;
      // once a third of them, after which the trees are built again.
      const auto changes = step == 7 ? static_cast<unsigned>(net.arcs.size() / 3)
                                     : 1 + static_cast<unsigned>(rng() % (step % 3 == 2 ? 40 : 6));
      for (unsigned i = 0; i < changes; ++i) {
        const std::size_t k = rng() % net.arcs.size();
        std::int64_t& c = net.arcs[k].capacity;
        switch (rng() % 4) {
          case 0:
            c = 0;
            break;
          case 1:
            c = c == 0 ? 1 + static_cast<std::int64_t>(rng() % 20) : c / 2;
            break;
          case 2:
            c = 3 * c + 1;
            break;
          default:
            c = static_cast<std::int64_t>(rng() % 30);
        }
        solver.set_capacity(k, c);
      }
    }
  }
  // The first solve of each grid, and the one after the large batch.
  EXPECT_EQ(cold_solves, 2 * 40);
  EXPECT_EQ(warm_solves + cold_solves, solves);
  EXPECT_GT(returned, 0u);
}

// Shaped like a vision grid by its counts (every node joined to a terminal, neighbours joined
// both ways), but a chain whose paths all run its length: the search trees grow deep, and
// automatic goes on as push-relabel, as Flow::solve does.
TEST(SolverTest, automatic_leaves_the_search_trees_where_they_grow_deep) {
  const std::uint32_t length = 2000;
  network net;
  net.nodes = length + 2;
  const std::uint32_t s = length;
  const std::uint32_t t = length + 1;
  for (std::uint32_t v = 0; v + 1 < length; ++v) {
    net.arcs.push_back({v, v + 1, 1000000});
    net.arcs.push_back({v + 1, v, 1000000});
  }
  for (std::uint32_t v = 0; v + 1 < length; ++v) net.arcs.push_back({s, v, v < 500 ? 1 : 0});
  net.arcs.push_back({length - 1, t, 1000000});
  Flow::solver solver(net.nodes, net.arcs, s, t);
  std::mt19937_64 rng(3);
  for (int step = 0; step < 6; ++step) {
    const std::string where = "step " + std::to_string(step);
    const Flow::solution warm = solver.solve();
    const Flow::solution cold = Flow::solve(net.nodes, net.arcs, s, t);
    EXPECT_EQ(warm.method, algorithm::push_relabel) << where;
    if (step == 0) {
      EXPECT_EQ(cold.method, algorithm::push_relabel);
    }
    ASSERT_NO_FATAL_FAILURE(matches_cold(net, s, t, warm, cold, true, where));
    for (int i = 0; i < 3; ++i) {
      const std::size_t k = rng() % net.arcs.size();
      net.arcs[k].capacity = static_cast<std::int64_t>(rng() % 3);
      solver.set_capacity(k, net.arcs[k].capacity);
    }
  }
}

// A flow kept from an earlier solve (of the network with other capacities, maybe not a maximum
// one there), given to the solver with those capacities, which are then changed to the
// network's: each solve as a cold solve of the network.
TEST(SolverTest, solves_from_a_given_flow_match_cold_solves) {
  int solves = 0;
  int cold_solves = 0;
  for (const algorithm method :
       {algorithm::automatic, algorithm::push_relabel, algorithm::boykov_kolmogorov,
        algorithm::pseudoflow, algorithm::dinic}) {
    std::mt19937_64 rng(20261226u + static_cast<unsigned>(method));
    for (int trial = 0; trial < (method == algorithm::dinic ? 200 : 2000); ++trial) {
      const network net = random_network(rng);
      const std::uint32_t s = 0;
      const std::uint32_t t = net.nodes - 1;
      // then: the capacities the flow was found for; narrower: below them here and there, so
      // that the flow need not be a maximum one then.
      std::vector<Flow::input_arc> then = net.arcs;
      std::vector<Flow::input_arc> narrower = net.arcs;
      for (std::size_t k = 0; k < then.size(); ++k) {
        if (rng() % 3 == 0) then[k].capacity = random_capacity(rng);
        narrower[k].capacity = rng() % 4 == 0 ? then[k].capacity / 2 : then[k].capacity;
      }
      const std::vector<std::int64_t> flow =
          Flow::solve(net.nodes, narrower, s, t, {algorithm::pseudoflow, true}).flow;
      const bool flows = rng() % 2 == 0;
      Flow::solver solver(net.nodes, then, s, t, flow, {method, flows});
      for (std::size_t k = 0; k < then.size(); ++k) {
        if (then[k].capacity != net.arcs[k].capacity) solver.set_capacity(k, net.arcs[k].capacity);
      }
      const std::string where = "trial " + std::to_string(trial) + " " +
                                std::string(Flow::name(method)) + (flows ? "" : " cut only");
      const Flow::solution warm = solver.solve();
      ++solves;
      for (const auto& [name, count] : warm.work) cold_solves += name == "cold" ? 1 : 0;
      const Flow::solution cold =
          Flow::solve(net.nodes, net.arcs, s, t, {algorithm::push_relabel, flows});
      ASSERT_NO_FATAL_FAILURE(matches_cold(net, s, t, warm, cold, flows, where));
    }
  }
  // Only the solves after more changes than a warm start pays for may start cold.
  EXPECT_LT(cold_solves, solves / 4) << cold_solves << " of " << solves << " solves started cold";
}

TEST(SolverTest, a_given_flow_that_is_not_a_flow_of_the_network_is_refused) {
  const std::vector<Flow::input_arc> arcs = {{0, 1, 5}, {1, 2, 3}, {1, 1, 9}, {2, 0, 4}};
  const std::vector<std::pair<std::vector<std::int64_t>, std::string>> cases = {
      {{3, 3, 0}, "The flow has 3 amounts; the network has 4 arcs."},
      {{3, 3, 0, 0, 1}, "The flow has 5 amounts; the network has 4 arcs."},
      {{3, -1, 0, 0}, "Arc 1 (1 -> 2) carries flow -1; flows must be 0 or more."},
      {{3, 3, 10, 0}, "Arc 2 (1 -> 1) carries flow 10, above its capacity 9."},
      {{3, 2, 0, 0}, "Node 1 receives 3 and sends 2: flow is not conserved."},
      {{3, 3, 0, 4}, "The source 0 receives 4 and sends 3: the flow runs into the source."},
  };
  for (const auto& [flow, message] : cases) {
    std::string raised = "no failure";
    try {
      Flow::solver solver(3, arcs, 0, 2, flow);
    } catch (const Flow::Flow_error& e) {
      raised = e.message();
    }
    EXPECT_EQ(raised, message);
  }
  // A flow with a cycle through the source, and loops, is one.
  Flow::solver solver(3, arcs, 0, 2, std::vector<std::int64_t>{3, 3, 9, 2});
  EXPECT_EQ(Flow::to_string(solver.solve().value), "3");
}

TEST(SolverTest, failures_name_the_arc_or_the_node_and_change_nothing) {
  const std::vector<Flow::input_arc> arcs = {{0, 1, 5}, {1, 2, 3}};
  Flow::solver solver(3, arcs, 0, 2);
  const auto message = [&](auto&& change) {
    try {
      change();
    } catch (const Flow::Flow_error& e) {
      return std::string(e.message());
    }
    return std::string("no failure");
  };
  EXPECT_EQ(message([&] { solver.set_capacity(2, 1); }),
            "Arc 2 is not an arc of the network (arcs 0 to 1).");
  EXPECT_EQ(message([&] { solver.set_capacity(1, -2); }),
            "Arc 1 -> 2 has capacity -2; capacities must be 0 or more.");
  EXPECT_EQ(message([&] { solver.set_capacity(0, Flow::max_capacity + 1); }),
            "Arc 0 -> 1 has capacity 4611686018427387904; capacities must be at most "
            "4611686018427387903.");
  EXPECT_EQ(message([&] { solver.set_terminals(1, 1); }),
            "Node 1 is both the source and the sink.");
  EXPECT_EQ(message([&] { solver.set_terminals(0, 3); }),
            "Sink 3 is not a node of the network (nodes 0 to 2).");
  EXPECT_EQ(Flow::to_string(solver.solve().value), "3");
  EXPECT_EQ(solver.arcs()[1].capacity, 3);
  EXPECT_EQ(solver.sink(), 2u);
}

// Networks of a few hundred nodes, where a warm pseudoflow solve mends the last solve's sides
// (deep enough for a change to cut off nodes found through others) instead of searching them:
// long sequences of a change or two, each solve's sides against a cold solve's.
TEST(SolverTest, pseudoflow_sides_mended_after_few_changes_match_cold_solves) {
  int solves = 0;
  int mended = 0;  // sides mended, of two per solve
  for (const bool flows : {true, false}) {
    std::mt19937_64 rng(20261227u + (flows ? 1u : 0u));
    for (int trial = 0; trial < 12; ++trial) {
      network net;
      net.nodes = std::uniform_int_distribution<std::uint32_t>(100, 300)(rng);
      std::uniform_int_distribution<std::uint32_t> node(1, net.nodes - 2);
      const std::uint32_t s = 0;
      const std::uint32_t t = net.nodes - 1;
      for (std::uint32_t k = 0; k < 4 * net.nodes; ++k) {
        net.arcs.push_back({node(rng), node(rng), 1 + static_cast<std::int64_t>(rng() % 20)});
      }
      for (std::uint32_t k = 0; k < net.nodes / 8; ++k) {
        net.arcs.push_back({s, node(rng), 1 + static_cast<std::int64_t>(rng() % 40)});
        net.arcs.push_back({node(rng), t, 1 + static_cast<std::int64_t>(rng() % 40)});
      }
      Flow::solver solver(net.nodes, net.arcs, s, t, {algorithm::pseudoflow, flows});
      for (int step = 0; step < 40; ++step) {
        const std::string where = "trial " + std::to_string(trial) + " step " +
                                  std::to_string(step) + (flows ? "" : " cut only");
        const Flow::solution warm = solver.solve();
        ++solves;
        for (const auto& [name, count] : warm.work) {
          if (name == "sides_mended") mended += static_cast<int>(count);
        }
        const Flow::solution cold =
            Flow::solve(net.nodes, net.arcs, s, t, {algorithm::push_relabel, flows});
        ASSERT_NO_FATAL_FAILURE(matches_cold(net, s, t, warm, cold, flows, where));
        const auto changes = static_cast<unsigned>(1 + rng() % 2);
        for (unsigned i = 0; i < changes; ++i) {
          const std::size_t k = rng() % net.arcs.size();
          std::int64_t& c = net.arcs[k].capacity;
          c = rng() % 2 == 0 ? c / 2 : 2 * c + 1;
          solver.set_capacity(k, c);
        }
      }
    }
  }
  EXPECT_GT(mended, solves / 2) << mended << " sides mended in " << solves << " solves";
}

}  // namespace
