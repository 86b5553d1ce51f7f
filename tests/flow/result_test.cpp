// The Graph layer's result: both extreme minimum cuts, and the result without flows
// (options.flows false): the value and the cuts, no arcs.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "flow/flow.hpp"

namespace {

using Graph::node_id;
using network = Graph::graph<std::int64_t>;

// 0 -> 1 -> 3 and 0 -> 2 -> 3, with an arc 2 -> 1 and a node 5 reached from the sink only.
network sample() {
  network g;
  for (const node_id id : {0, 1, 2, 3}) g = Graph::new_node(std::move(g), id);
  const std::vector<Flow::arc_flow> arcs = {{0, 1, 0, 4}, {0, 2, 0, 6}, {1, 3, 0, 5},
                                            {2, 3, 0, 2}, {2, 1, 0, 3}, {3, 5, 0, 1}};
  for (const auto& a : arcs) g = Graph::new_arc(std::move(g), a.source, a.destination, a.capacity);
  return g;
}

TEST(FlowResult, WithoutFlowsTheCutArcsAreSaturatedAndNoArcIsListed) {
  const network g = sample();
  for (const Flow::algorithm method : Flow::all_algorithms) {
    SCOPED_TRACE(std::string(Flow::name(method)));
    const Flow::result full = Flow::max_flow(g, 0, 3, {method, true});
    const Flow::result cut_only = Flow::max_flow(g, 0, 3, {method, false});
    EXPECT_EQ(cut_only.value, full.value);
    EXPECT_TRUE(cut_only.arcs.empty());
    EXPECT_EQ(cut_only.source_side, full.source_side);
    ASSERT_EQ(cut_only.cut.size(), full.cut.size());
    for (std::size_t i = 0; i < full.cut.size(); ++i) {
      EXPECT_EQ(cut_only.cut[i].source, full.cut[i].source);
      EXPECT_EQ(cut_only.cut[i].destination, full.cut[i].destination);
      EXPECT_EQ(cut_only.cut[i].flow, full.cut[i].flow);
      EXPECT_EQ(cut_only.cut[i].flow, cut_only.cut[i].capacity);
    }
    EXPECT_EQ(Flow::check(g, 0, 3, cut_only), "The result has 0 arcs; the network has 6.");
  }
}

std::vector<std::pair<node_id, node_id>> ends(const std::vector<Flow::arc_flow>& arcs) {
  std::vector<std::pair<node_id, node_id>> v;
  v.reserve(arcs.size());
  for (const auto& a : arcs) v.emplace_back(a.source, a.destination);
  return v;
}

// A chain 0 -> 1 -> 2 -> 3 whose first two arcs are both minimum cuts, and a dead end 3 -> 5 (an
// arc end without an entry), which does not reach the sink and so lies on the largest source
// side.
TEST(FlowResult, BothCutsTheSmallestAndTheLargestSourceSide) {
  network g;
  for (const node_id id : {0, 1, 2, 3}) g = Graph::new_node(std::move(g), id);
  g = Graph::new_arc(std::move(g), 0, 1, std::int64_t{2});
  g = Graph::new_arc(std::move(g), 1, 2, std::int64_t{2});
  g = Graph::new_arc(std::move(g), 2, 3, std::int64_t{5});
  g = Graph::new_arc(std::move(g), 3, 5, std::int64_t{1});
  using ends_list = std::vector<std::pair<node_id, node_id>>;
  for (const Flow::algorithm method : Flow::all_algorithms) {
    for (const bool flows : {true, false}) {
      SCOPED_TRACE(std::string(Flow::name(method)) + (flows ? " with flows" : " without"));
      const Flow::result r = Flow::max_flow(g, 0, 3, {method, flows});
      EXPECT_EQ(r.value, 2);
      EXPECT_EQ(r.nodes, 5u);
      EXPECT_EQ(r.source_side, std::vector<node_id>({0}));
      EXPECT_EQ(ends(r.cut), ends_list({{0, 1}}));
      EXPECT_EQ(r.sink_side, std::vector<node_id>({2, 3}));
      EXPECT_EQ(ends(r.sink_cut), ends_list({{1, 2}}));
      EXPECT_EQ(r.sink_cut[0].flow, 2);
      EXPECT_TRUE(r.on_sink_side(3));
      EXPECT_FALSE(r.on_sink_side(5));
    }
  }
}

}  // namespace
