// Long graphs: many nodes, a long chain of arcs, a node with many arcs, many versions. Dropping
// them must not recurse once per node or arc, as a naive linked representation would: the test
// runs on a thread whose stack such a recursion would overflow.
#include <gtest/gtest.h>

#include <pthread.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "graph/graph.hpp"

namespace {

using Graph::node_id;

// Runs f to its end on a thread with a 256 KiB stack.
template <class F>
void on_small_stack(F f) {
  pthread_attr_t attr;
  ASSERT_EQ(::pthread_attr_init(&attr), 0);
  ASSERT_EQ(::pthread_attr_setstacksize(&attr, std::size_t{256} << 10), 0);
  pthread_t thread;
  auto body = [](void* arg) -> void* {
    (*static_cast<F*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(::pthread_create(&thread, &attr, body, &f), 0);
  ASSERT_EQ(::pthread_join(thread, nullptr), 0);
  ::pthread_attr_destroy(&attr);
}

TEST(Deep, LongGraphsAndTheirVersionsAreDroppedWithoutDeepRecursion) {
  on_small_stack([] {
    constexpr node_id n = 10'000;
    std::vector<Graph::graph<std::string>> versions;
    auto g = Graph::empty_graph<std::string>();
    for (node_id i = 0; i < n; ++i) g = Graph::new_node(std::move(g), i);
    versions.push_back(g);
    for (node_id i = 0; i + 1 < n; ++i) {
      g = Graph::new_arc(std::move(g), i, i + 1, "next");
      if (i % 1000 == 0) versions.push_back(g);
    }
    auto star = g;
    for (node_id i = 0; i < n; ++i) star = Graph::new_arc(std::move(star), 0, i, "star");

    std::size_t chain = 0;
    Graph::e_iter(g, [&](node_id s, node_id d, const std::string&) { chain += d == s + 1; });
    EXPECT_EQ(chain, static_cast<std::size_t>(n - 1));
    EXPECT_EQ(Graph::out_arcs(star, 0).size(), static_cast<std::size_t>(n));
    EXPECT_EQ(Graph::find_arc(g, 0, 1), "next");
    EXPECT_EQ(Graph::find_arc(versions.front(), 0, 1), std::nullopt);
    // The newest versions go first, so each drop ends at a long shared tail.
    star = {};
    g = {};
    while (!versions.empty()) versions.pop_back();
  });
}

}  // namespace
