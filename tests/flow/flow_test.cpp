#include "flow/flow.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Flow, Names) {
  for (const Flow::algorithm a : Flow::all_algorithms) {
    EXPECT_EQ(Flow::algorithm_named(Flow::name(a)), a);
  }
  EXPECT_EQ(Flow::algorithm_named("push_relabel"), std::nullopt);
}

TEST(Flow, Compiles) {
  auto g = Graph::new_node(Graph::empty_graph<std::int64_t>(), 0);
  EXPECT_THROW((void)Flow::max_flow(g, 0, 0), Flow::Flow_error);
}

}  // namespace

namespace {
[[maybe_unused]] void instantiate() {
  const Graph::graph<std::uint64_t> u;
  const Graph::graph<std::string> t;
  const auto r = Flow::max_flow(u, 0, 1);
  (void)Flow::max_flow(t, 0, 1, [](const std::string& s) { return std::stoll(s); });
  (void)Flow::flow_graph(u, r);
  (void)Flow::flow_labels<std::string>(t, r);
  (void)Flow::check(u, 0, 1, r);
  (void)Flow::check(t, 0, 1, r, [](const std::string& s) { return std::stoll(s); });
}
}  // namespace
