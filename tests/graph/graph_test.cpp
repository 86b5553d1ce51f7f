// The graph store: construction, queries, traversal order, failures, and that every graph is a
// value that later operations never change.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "graph/graph.hpp"

namespace {

using Graph::Graph_error;
using Graph::node_id;
using G = Graph::graph<std::string>;

// A graph as the store orders it: entries front to back, each with its arcs front to back.
template <class L>
using Shape = std::vector<std::pair<node_id, std::vector<std::pair<node_id, L>>>>;

// Reads a graph along two levels: n_iter gives the nodes front to back, and out_arcs gives each
// node's arcs in their own order. Order is part of the value, so two graphs with the same nodes
// and arcs but another history compare unequal. Labels are copied, so a Shape stays as it was
// whatever later happens to the graph.
template <class L>
Shape<L> shape(const Graph::graph<L>& g) {
  Shape<L> s;
  Graph::n_iter(g, [&](node_id id) {
    std::vector<std::pair<node_id, L>> arcs;
    // out_arcs raises for an identifier without an entry, which cannot happen here because n_iter
    // passes on only nodes that have one.
    for (const auto& a : Graph::out_arcs(g, id)) arcs.emplace_back(a.destination, a.label);
    s.emplace_back(id, std::move(arcs));
  });
  return s;
}

using Arcs = std::vector<std::tuple<node_id, node_id, std::string>>;

// Flattens the graph through e_iter, a separate path from the out_arcs calls in shape, so a test
// that checks both also checks that the two traversals agree on order.
Arcs arcs_of(const G& g) {
  Arcs visited;
  Graph::e_iter(g,
                [&](node_id s, node_id d, const std::string& l) { visited.emplace_back(s, d, l); });
  return visited;
}

std::vector<node_id> nodes_of(const G& g) {
  std::vector<node_id> visited;
  Graph::n_iter(g, [&](node_id id) { visited.push_back(id); });
  return visited;
}

std::vector<node_id> sorted_nodes_of(const G& g) {
  std::vector<node_id> visited;
  Graph::n_iter_sorted(g, [&](node_id id) { visited.push_back(id); });
  return visited;
}

// Adds the identifiers one by one through the const reference form of new_node. Each goes to the
// front, so the last one listed ends up first: {0, 1, 2} gives the order 2, 1, 0. A repeated
// identifier would raise Graph_error.
G with_nodes(std::initializer_list<node_id> ids) {
  G g = Graph::empty_graph<std::string>();
  for (node_id id : ids) g = Graph::new_node(g, id);
  return g;
}

// The message of the Graph_error that f raises; fails the test when f raises nothing.
std::string graph_error_of(const std::function<void()>& f) {
  // Only Graph_error is caught; an exception of another type passes through to the test framework,
  // which reports the test as failed.
  try {
    f();
  } catch (const Graph_error& e) {
    return e.what();
  }
  // A non-fatal failure is used because the fatal assertions of GoogleTest return without a value
  // and so cannot stand in a function that returns a string.
  ADD_FAILURE() << "no Graph_error raised";
  return {};
}

// Traces both orders at once. The nodes start as 2, 1, 0; the arc from 0 makes them 0, 2, 1, the
// arc from 2 makes them 2, 0, 1, and the second arc from 0 gives 0, 2, 1 again. Within node 0 the
// newer arc to 2 stands before the older one to 1.
TEST(GraphStore, WorkedOrderExample) {
  G g = with_nodes({0, 1, 2});
  g = Graph::new_arc(g, 0, 1, "a");
  g = Graph::new_arc(g, 2, 0, "b");
  g = Graph::new_arc(g, 0, 2, "c");

  EXPECT_EQ(shape(g), (Shape<std::string>{{0, {{2, "c"}, {1, "a"}}}, {2, {{0, "b"}}}, {1, {}}}));
  EXPECT_EQ(arcs_of(g), (Arcs{{0, 2, "c"}, {0, 1, "a"}, {2, 0, "b"}}));
  EXPECT_EQ(nodes_of(g), (std::vector<node_id>{0, 2, 1}));
  EXPECT_EQ(sorted_nodes_of(g), (std::vector<node_id>{0, 1, 2}));

  // Relabelling the arc to 1 moves it ahead of the arc to 2 in h, while g, passed by const
  // reference, must keep the old label and the old order.
  G h = Graph::new_arc(g, 0, 1, "d");
  EXPECT_EQ(shape(h), (Shape<std::string>{{0, {{1, "d"}, {2, "c"}}}, {2, {{0, "b"}}}, {1, {}}}));
  EXPECT_EQ(shape(g), (Shape<std::string>{{0, {{2, "c"}, {1, "a"}}}, {2, {{0, "b"}}}, {1, {}}}));
}

TEST(GraphStore, NewNodeGoesToTheFront) {
  EXPECT_EQ(shape(with_nodes({3, -1, 8})), (Shape<std::string>{{8, {}}, {-1, {}}, {3, {}}}));
}

TEST(GraphStore, NewArcMovesTheSourceToTheFrontEvenWhenNothingElseChanges) {
  G g = Graph::new_arc(with_nodes({0, 1, 2}), 0, 1, "x");
  // Node 3 takes the front from node 0, so that the repeated arc below has a visible effect:
  // without the move to the front its result would equal its argument.
  g = Graph::new_node(g, 3);
  EXPECT_EQ(nodes_of(g), (std::vector<node_id>{3, 0, 2, 1}));
  g = Graph::new_arc(g, 0, 1, "x");  // the same arc with the same label
  EXPECT_EQ(shape(g), (Shape<std::string>{{0, {{1, "x"}}}, {3, {}}, {2, {}}, {1, {}}}));
}

// The arcs stand as 3, 2, 1 before the last call. Setting the one to 2 again takes it out of the
// middle and puts it in front, giving 2, 3, 1 with no second entry for that destination.
TEST(GraphStore, SettingAnArcAgainRelabelsItAndPutsItFirst) {
  G g = with_nodes({0});
  g = Graph::new_arc(g, 0, 1, "one");
  g = Graph::new_arc(g, 0, 2, "two");
  g = Graph::new_arc(g, 0, 3, "three");
  g = Graph::new_arc(g, 0, 2, "deux");
  EXPECT_EQ(arcs_of(g), (Arcs{{0, 2, "deux"}, {0, 3, "three"}, {0, 1, "one"}}));
  EXPECT_EQ(Graph::find_arc(g, 0, 2), "deux");
}

TEST(GraphStore, LoopIsAnOrdinaryArc) {
  G g = Graph::new_arc(with_nodes({4}), 4, 4, "self");
  EXPECT_EQ(arcs_of(g), (Arcs{{4, 4, "self"}}));
  EXPECT_EQ(Graph::find_arc(g, 4, 4), "self");
  EXPECT_EQ(nodes_of(g), (std::vector<node_id>{4}));
}

// Only the source of an arc must be a node. The destination 9 can be found as the end of an arc,
// yet it appears in no node traversal, and asking for its own arcs raises.
TEST(GraphStore, DestinationNeedsNoEntryAndGetsNone) {
  G g = Graph::new_arc(with_nodes({0}), 0, 9, "x");
  EXPECT_FALSE(Graph::node_exists(g, 9));
  EXPECT_TRUE(Graph::node_exists(g, 0));
  EXPECT_EQ(nodes_of(g), (std::vector<node_id>{0}));
  EXPECT_EQ(sorted_nodes_of(g), (std::vector<node_id>{0}));
  EXPECT_EQ(arcs_of(g), (Arcs{{0, 9, "x"}}));
  EXPECT_EQ(Graph::find_arc(g, 0, 9), "x");
  EXPECT_EQ(graph_error_of([&] { (void)Graph::out_arcs(g, 9); }),
            "Node 9 does not exist in this graph.");
}

// None means that the source exists but has no such arc. A missing source is a different case and
// raises, as the find_arc entries of the failure table below show.
TEST(GraphStore, FindArcWithoutSuchArcGivesNone) {
  G g = Graph::new_arc(with_nodes({0, 1}), 0, 1, "x");
  EXPECT_EQ(Graph::find_arc(g, 0, 0), std::nullopt);
  EXPECT_EQ(Graph::find_arc(g, 1, 0), std::nullopt);
  EXPECT_EQ(Graph::find_arc(g, 0, 42), std::nullopt);  // 42 is not a node at all
}

TEST(GraphStore, FailuresCarryTheirWholeMessage) {
  // The limits are the ends of the signed 63-bit range, -4611686018427387904 and
  // 4611686018427387903. They check that messages print large and negative identifiers in full.
  const node_id lowest = -(node_id{1} << 62);
  const node_id highest = (node_id{1} << 62) - 1;
  // Node 6 is only a destination here, so the cases that use it as a source must fail just like
  // those with an identifier that occurs nowhere.
  const G g = Graph::new_arc(with_nodes({5, -7, 0, lowest, highest}), 5, 6, "x");
  struct Case {
    const char* what;
    std::function<void()> op;
    std::string message;
  };
  // The operations capture g by reference and run only in the loop below, so the table must not
  // outlive g. Highest and lowest are present as nodes, while lowest + 1 is their nearest absent
  // neighbour.
  const std::vector<Case> cases = {
      {"new_node 5", [&] { (void)Graph::new_node(g, 5); }, "Node 5 already exists in the graph."},
      {"new_node -7", [&] { (void)Graph::new_node(g, -7); },
       "Node -7 already exists in the graph."},
      {"new_node 0", [&] { (void)Graph::new_node(g, 0); }, "Node 0 already exists in the graph."},
      {"new_node lowest", [&] { (void)Graph::new_node(g, lowest); },
       "Node -4611686018427387904 already exists in the graph."},
      {"new_node highest", [&] { (void)Graph::new_node(g, highest); },
       "Node 4611686018427387903 already exists in the graph."},
      {"out_arcs -3", [&] { (void)Graph::out_arcs(g, -3); },
       "Node -3 does not exist in this graph."},
      {"out_arcs 6", [&] { (void)Graph::out_arcs(g, 6); }, "Node 6 does not exist in this graph."},
      {"find_arc -3", [&] { (void)Graph::find_arc(g, -3, 5); },
       "Node -3 does not exist in this graph."},
      {"find_arc 12", [&] { (void)Graph::find_arc(g, 12, 12); },
       "Node 12 does not exist in this graph."},
      {"new_arc -3", [&] { (void)Graph::new_arc(g, -3, 5, "y"); },
       "Node -3 does not exist in this graph."},
      {"new_arc lowest+1", [&] { (void)Graph::new_arc(g, lowest + 1, 5, "y"); },
       "Node -4611686018427387903 does not exist in this graph."},
      {"new_arc from a destination", [&] { (void)Graph::new_arc(g, 6, 5, "y"); },
       "Node 6 does not exist in this graph."},
  };
  const auto before = shape(g);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(graph_error_of(c.op), c.message);
    // Checked after each case rather than once at the end, so that a failed operation that altered
    // the graph is reported under its own name.
    EXPECT_EQ(shape(g), before);
  }
}

TEST(GraphStore, GraphErrorHasItsPrintedName) {
  EXPECT_EQ(Graph_error::printed_name, "Graph.Graph_error");
  EXPECT_EQ(std::string(Graph_error("m").message()), "m");
}

// std::move is only a cast, so g keeps its value unless the operation takes it over. An operation
// must therefore find its error before it consumes or changes the argument; otherwise the caller
// would lose the graph along with the result.
TEST(GraphStore, RvalueOperationsThatRaiseLeaveTheirArgumentIntact) {
  G g = Graph::new_arc(with_nodes({0, 1}), 0, 1, "x");
  const auto before = shape(g);
  EXPECT_EQ(graph_error_of([&] { (void)Graph::new_node(std::move(g), 1); }),
            "Node 1 already exists in the graph.");
  EXPECT_EQ(shape(g), before);
  EXPECT_EQ(graph_error_of([&] { (void)Graph::new_arc(std::move(g), 2, 0, "y"); }),
            "Node 2 does not exist in this graph.");
  EXPECT_EQ(shape(g), before);
  // Still usable.
  g = Graph::new_arc(std::move(g), 1, 0, "y");
  // Node 1 is now the source set last, so its arc comes before the one from node 0.
  EXPECT_EQ(arcs_of(g), (Arcs{{1, 0, "y"}, {0, 1, "x"}}));
}

TEST(GraphStore, EarlierVersionsNeverChange) {
  const G g0 = Graph::empty_graph<std::string>();
  const G g1 = Graph::new_node(g0, 0);
  const G g2 = Graph::new_node(g1, 1);
  const G g3 = Graph::new_arc(g2, 1, 0, "a");
  const G g4 = Graph::new_arc(g3, 1, 2, "b");  // second arc of the same list
  const G g5 = Graph::new_arc(g4, 1, 0, "c");  // relabel
  const G g6 = Graph::new_arc(g5, 0, 0, "d");  // other source to the front
  // Pointers are kept rather than copies, so the loop at the end reads the very objects the later
  // operations were given.
  const std::vector<const G*> versions = {&g0, &g1, &g2, &g3, &g4, &g5, &g6};
  std::vector<Shape<std::string>> shapes;
  // The shapes are recorded once g6 exists, so comparing them covers the branches and failures
  // that follow. The written-out shape of g4 near the end also covers the making of g5 and g6.
  for (const G* v : versions) shapes.push_back(shape(*v));

  // Branches from the middle, by copy and by rvalue from copies that share storage.
  const G b1 = Graph::new_arc(g4, 1, 3, "e");
  const G b2 = Graph::new_node(g4, 7);
  // The named copies share storage with versions still in use. An rvalue operation may work in
  // place only on storage nobody else holds, so here it has to leave g3, g4 and g5 as they were.
  G copy3 = g3;
  const G b3 = Graph::new_arc(std::move(copy3), 1, 0, "f");
  G copy4 = g4;
  const G b4 = Graph::new_node(std::move(copy4), 8);
  G copy5 = g5;
  // The inner result is a temporary and goes straight into the outer call as an rvalue. Node 0
  // comes to the front first and node 1 then passes it, with the new arc to 4 before the older
  // arcs to 0 and 2.
  const G b5 = Graph::new_arc(Graph::new_arc(std::move(copy5), 0, 1, "g"), 1, 4, "h");
  // Failed operations on old versions.
  EXPECT_THROW((void)Graph::new_node(g2, 1), Graph_error);
  EXPECT_THROW((void)Graph::new_arc(g3, 2, 1, "i"), Graph_error);

  for (std::size_t i = 0; i < versions.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(shape(*versions[i]), shapes[i]);
  }
  EXPECT_EQ(shape(g4), (Shape<std::string>{{1, {{2, "b"}, {0, "a"}}}, {0, {}}}));
  EXPECT_EQ(shape(b1), (Shape<std::string>{{1, {{3, "e"}, {2, "b"}, {0, "a"}}}, {0, {}}}));
  EXPECT_EQ(shape(b2), (Shape<std::string>{{7, {}}, {1, {{2, "b"}, {0, "a"}}}, {0, {}}}));
  EXPECT_EQ(shape(b3), (Shape<std::string>{{1, {{0, "f"}}}, {0, {}}}));
  EXPECT_EQ(shape(b4), (Shape<std::string>{{8, {}}, {1, {{2, "b"}, {0, "a"}}}, {0, {}}}));
  EXPECT_EQ(shape(b5), (Shape<std::string>{{1, {{4, "h"}, {0, "c"}, {2, "b"}}}, {0, {{1, "g"}}}}));
}

// The list is taken before g is threaded through two rvalue calls, which could otherwise reuse the
// storage it reads from. It must still show the single arc labelled a, although g by then holds a
// relabelled arc to 1 in front of one to 2.
TEST(GraphStore, ArcListTakenEarlierIsNotChangedByLaterArcs) {
  G g = Graph::new_arc(with_nodes({0}), 0, 1, "a");
  const auto list = Graph::out_arcs(g, 0);
  g = Graph::new_arc(std::move(g), 0, 2, "b");
  g = Graph::new_arc(std::move(g), 0, 1, "c");
  std::vector<std::pair<node_id, std::string>> seen;
  for (const auto& a : list) seen.emplace_back(a.destination, a.label);
  EXPECT_EQ(seen, (std::vector<std::pair<node_id, std::string>>{{1, "a"}}));
  EXPECT_EQ(arcs_of(g), (Arcs{{0, 1, "c"}, {0, 2, "b"}}));
}

// The comparison has to be signed: ordered as unsigned bit patterns, -2 would come after 7. The
// same graph read by n_iter gives 0, -2, 7, the reverse of insertion.
TEST(GraphStore, SortedNodeTraversalIsAscendingWithNegatives) {
  EXPECT_EQ(sorted_nodes_of(with_nodes({7, -2, 0})), (std::vector<node_id>{-2, 0, 7}));
  EXPECT_EQ(nodes_of(with_nodes({7, -2, 0})), (std::vector<node_id>{0, -2, 7}));
  const node_id lowest = -(node_id{1} << 62);
  const node_id highest = (node_id{1} << 62) - 1;
  EXPECT_EQ(sorted_nodes_of(with_nodes({highest, 3, -1, lowest, 2, -100})),
            (std::vector<node_id>{lowest, -100, -1, 2, 3, highest}));
}

TEST(GraphStore, TraversalsOfTheEmptyGraphCallNothing) {
  const G g = Graph::empty_graph<std::string>();
  int calls = 0;
  Graph::n_iter(g, [&](node_id) { ++calls; });
  Graph::n_iter_sorted(g, [&](node_id) { ++calls; });
  Graph::e_iter(g, [&](node_id, node_id, const std::string&) { ++calls; });
  EXPECT_EQ(calls, 0);
  // With nothing to visit, a fold returns its initial value unchanged; 42 and -5 are picked so
  // that a result of zero would show up as wrong.
  EXPECT_EQ(Graph::n_fold(
                g, [](int acc, node_id) { return acc + 1; }, 42),
            42);
  EXPECT_EQ(Graph::e_fold(
                g, [](int acc, node_id, node_id, const std::string&) { return acc + 1; }, -5),
            -5);
  EXPECT_FALSE(Graph::node_exists(g, 0));
}

// Appending to a string depends on order, unlike counting or adding, so the result shows both that
// each step receives the previous accumulator and that the folds go front to back.
TEST(GraphStore, FoldsThreadTheAccumulatorInTraversalOrder) {
  G g = with_nodes({0, 1, 2});
  g = Graph::new_arc(g, 0, 1, "a");
  g = Graph::new_arc(g, 2, 0, "b");
  g = Graph::new_arc(g, 0, 2, "c");
  const auto nodes = Graph::n_fold(
      g, [](std::string acc, node_id id) { return std::move(acc) + std::to_string(id) + ","; },
      std::string("n:"));
  EXPECT_EQ(nodes, "n:0,2,1,");
  const auto arcs = Graph::e_fold(
      g,
      [](std::string acc, node_id s, node_id d, const std::string& l) {
        return std::move(acc) + std::to_string(s) + ">" + std::to_string(d) + l + ",";
      },
      std::string("e:"));
  EXPECT_EQ(arcs, "e:0>2c,0>1a,2>0b,");
  // Arcs to nodes without an entry are folded over; nodes without an entry are not.
  const G h = Graph::new_arc(with_nodes({5}), 5, 6, "z");
  EXPECT_EQ(Graph::n_fold(
                h, [](int acc, node_id) { return acc + 1; }, 0),
            1);
  EXPECT_EQ(Graph::e_fold(
                h, [](int acc, node_id, node_id, const std::string&) { return acc + 1; }, 0),
            1);
}

// The exception has its own local type, unrelated to Graph_error, so it must pass through the
// store untouched. The graph has three nodes and three arcs, so a traversal that carried on after
// the second call would leave the count at 3.
TEST(GraphStore, WhatAnActionRaisesEndsTheTraversal) {
  struct Stop {};
  G g = with_nodes({0, 1, 2});
  g = Graph::new_arc(g, 0, 1, "a");
  g = Graph::new_arc(g, 0, 2, "b");
  g = Graph::new_arc(g, 1, 2, "c");
  int calls = 0;
  // Taking any arguments lets one action serve both the node traversals, which pass one, and
  // e_iter, which passes three. The counter is shared, so it is reset before each traversal.
  auto stop_at_second = [&](auto&&...) {
    if (++calls == 2) throw Stop{};
  };
  EXPECT_THROW(Graph::n_iter(g, stop_at_second), Stop);
  EXPECT_EQ(calls, 2);
  calls = 0;
  EXPECT_THROW(Graph::n_iter_sorted(g, stop_at_second), Stop);
  EXPECT_EQ(calls, 2);
  calls = 0;
  EXPECT_THROW(Graph::e_iter(g, stop_at_second), Stop);
  EXPECT_EQ(calls, 2);
  calls = 0;
  EXPECT_THROW((void)Graph::n_fold(
                   g,
                   [&](int acc, node_id) {
                     if (++calls == 2) throw Stop{};
                     return acc;
                   },
                   0),
               Stop);
  EXPECT_EQ(calls, 2);
}

TEST(GraphStore, LabelsOfAnotherType) {
  using IG = Graph::graph<int>;
  IG g = Graph::empty_graph<int>();
  g = Graph::new_node(g, -1);
  g = Graph::new_node(g, 1);
  g = Graph::new_arc(g, -1, 1, 10);
  g = Graph::new_arc(g, 1, -1, 20);
  // This copy shares its contents with g. The relabelling that follows moves node -1 to the front
  // and changes 10 to 30 in g alone, so the copy still starts with node 1.
  const IG before = g;
  g = Graph::new_arc(g, -1, 1, 30);
  EXPECT_EQ(shape(g), (Shape<int>{{-1, {{1, 30}}}, {1, {{-1, 20}}}}));
  EXPECT_EQ(shape(before), (Shape<int>{{1, {{-1, 20}}}, {-1, {{1, 10}}}}));
  EXPECT_EQ(Graph::find_arc(g, 1, -1), std::optional<int>(20));
  EXPECT_EQ(Graph::find_arc(g, 1, 1), std::nullopt);
  // The sum is 30 + 20 = 50; a leftover arc with the old label 10 would make it 60.
  EXPECT_EQ(Graph::e_fold(
                g, [](int acc, node_id, node_id, int l) { return acc + l; }, 0),
            50);
}

}  // namespace
