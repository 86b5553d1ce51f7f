// Graph::builder against the literal model threaded through the same single operations:
// random sequences of new_node, new_arc, ensure and ensure_arc, failing ones included, must
// fail alike at the same operation, and build() must give a graph that looks the same through
// every traversal and then behaves as any other graph value under further operations. Run with
// the builder's own sizes and with tiny ones, so that its buckets fill, split into many groups
// and get absorbed many times within one build.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "graph/observe.hpp"

namespace {

using Graph::node_id;
using Testing::observe;
using L = std::string;

// Selects how id() draws identifiers; reader also changes which operations step() performs.
enum class Ids { reader, small, sparse, hubs };

struct Profile {
  const char* name;
  Ids ids;
  // Exclusive upper bound on the length of a run: the test draws a length from 0 to ops - 1.
  unsigned ops;
};

struct Tuning {
  const char* name;
  Graph::detail::builder_tuning tuning;
};

// Applies each operation to the model and to the builder and compares the errors at once; the
// graphs themselves are compared in finish(). Call step() any number of times, then finish() once,
// since it consumes the builder.
class Round {
 public:
  Round(const Profile& p, const Graph::detail::builder_tuning& t, std::uint64_t seed)
      : p_(p), rng_(seed), b_(t) {
    for (int i = 0; i < 300; ++i) {
      pool_.push_back(static_cast<node_id>(rng_()));  // anywhere in the 64-bit range
    }
    // The two extremes join the 300 random identifiers, so comparisons that overflow at the ends
    // of the range would be met.
    pool_.push_back(std::numeric_limits<node_id>::min());
    pool_.push_back(std::numeric_limits<node_id>::max());
  }

  void step() {
    const auto kind = rng_() % 10;
    // One letter repeated 0 to 3 times, so empty labels occur too.
    L label(rng_() % 4, static_cast<char>('a' + rng_() % 26));
    if (p_.ids == Ids::reader) {
      // A file: node lines declare 0, 1, 2, ... in order; arc lines ensure both ends.
      if (kind < 3) {
        // An earlier arc line may already have created this identifier, in which case both sides
        // must refuse it with the same error.
        node(next_++);
      } else {
        const node_id s = near();
        const node_id d = near();
        ensure_arc(s, d, label);
      }
      return;
    }
    // Both are drawn whatever the kind, though the first two kinds use only a.
    const node_id a = id();
    const node_id b = id();
    switch (kind) {
      case 0:
        node(a);
        break;
      case 1:
        ensure(a);
        break;
      case 2:
      case 3:
      case 4:
        arc(a, b, label);
        break;
      default:
        ensure_arc(a, b, label);
    }
    // Asks about a node in the middle of the sequence, when the builder has not yet been turned
    // into a graph.
    if (rng_() % 8 == 0) {
      ASSERT_EQ(b_.node_exists(a), Model::node_exists(model_, a)) << a;
    }
  }

  void finish() {
    Graph::graph<L> g = std::move(b_).build();
    ASSERT_TRUE(Graph::detail::access::valid(g));
    ASSERT_EQ(observe(g), observe(model_));
    // The built graph is an ordinary value: further operations, in place and on copies.
    for (int k = 0; k < 40; ++k) {
      // Every third source comes from id() and may not exist; the others are taken from the nodes
      // present. The destination need not be a node at all.
      const node_id s = k % 3 == 0 ? id() : any_node();
      const node_id d = id();
      const L label(static_cast<std::size_t>(k % 5), 'z');
      // Keeps the previous value alive during the update, so even the update by rvalue works on a
      // graph that has another holder.
      const Graph::graph<L> before = g;
      const Model::graph<L> model_before = model_;
      const bool exists = Model::node_exists(model_, s);
      // Even k updates by rvalue, odd k by const reference; the latter must leave the earlier
      // graph unchanged. An odd k with a missing source changes nothing.
      if (k % 2 == 0) {
        if (exists) {
          g = Graph::new_arc(std::move(g), s, d, label);
          model_ = Model::new_arc(model_, s, d, label);
        } else {
          ASSERT_TRUE(Testing::graph_error_of([&] { g = Graph::new_node(std::move(g), s); }) ==
                      std::nullopt);
          model_ = Model::new_node(model_, s);
        }
      } else if (exists) {
        g = Graph::new_arc(g, s, d, label);
        model_ = Model::new_arc(model_, s, d, label);
        ASSERT_EQ(observe(before), observe(model_before));
      }
      ASSERT_TRUE(Graph::detail::access::valid(g));
      ASSERT_EQ(observe(g), observe(model_)) << k;
    }
  }

 private:
  node_id near() {
    if (rng_() % 16 == 0) return pool_[rng_() % pool_.size()];
    // The range runs past the nodes declared so far: with next_ at 5 it is -3 to 17, so arcs also
    // name negative nodes and ones whose line comes later.
    return std::uniform_int_distribution<node_id>(-3, next_ + 12)(rng_);
  }

  node_id id() {
    switch (p_.ids) {
      case Ids::small:
        return std::uniform_int_distribution<node_id>(-10, 40)(rng_);
      case Ids::sparse:
        return pool_[rng_() % pool_.size()];
      case Ids::hubs:
        // Half the draws fall on 0, 1 or 2, which therefore gather many arcs, and many repeated
        // ones.
        if (rng_() % 2 == 0) return static_cast<node_id>(rng_() % 3);
        return std::uniform_int_distribution<node_id>(-200, 200)(rng_);
      case Ids::reader:
        break;
    }
    return near();
  }

  node_id any_node() {
    std::vector<node_id> ids;
    Model::n_iter(model_, [&](node_id i) { ids.push_back(i); });
    // With no nodes there is nothing to index; 0 is returned, and finish() then finds that it does
    // not exist.
    return ids.empty() ? 0 : ids[rng_() % ids.size()];
  }

  void node(node_id a) {
    // The model goes first and its outcome, an error message or nullopt, is what the builder must
    // reproduce.
    const auto expected =
        Testing::graph_error_of([&] { model_ = Model::new_node(std::move(model_), a); });
    ASSERT_EQ(Testing::graph_error_of([&] { b_.new_node(a); }), expected) << "new_node " << a;
  }

  void arc(node_id a, node_id b, const L& label) {
    const auto expected =
        Testing::graph_error_of([&] { model_ = Model::new_arc(std::move(model_), a, b, label); });
    ASSERT_EQ(Testing::graph_error_of([&] { b_.new_arc(a, b, label); }), expected)
        << "new_arc " << a << ' ' << b;
  }

  // On the model this is spelled out as a test and an insertion, so an existing node is left alone
  // and no error can arise.
  void ensure(node_id a) {
    if (!Model::node_exists(model_, a)) model_ = Model::new_node(std::move(model_), a);
    b_.ensure(a);
  }

  void ensure_arc(node_id a, node_id b, const L& label) {
    // Creates a on both sides. The model then gets b by hand, while the builder is left to create
    // b within its own ensure_arc. When a equals b, the second test finds it already there.
    ensure(a);
    if (!Model::node_exists(model_, b)) model_ = Model::new_node(std::move(model_), b);
    model_ = Model::new_arc(std::move(model_), a, b, label);
    ASSERT_EQ(Testing::graph_error_of([&] { b_.ensure_arc(a, b, label); }), std::nullopt);
  }

  Profile p_;
  std::mt19937_64 rng_;
  Graph::builder<L> b_;
  Model::graph<L> model_;
  std::vector<node_id> pool_;
  node_id next_ = 0;
};

TEST(Builder, BuildsWhatTheSingleOperationsBuild) {
  const std::vector<Profile> profiles = {
      {"lines of a file", Ids::reader, 3000},
      {"few identifiers, many failures", Ids::small, 2000},
      {"identifiers anywhere", Ids::sparse, 2000},
      {"hubs with many arcs set again", Ids::hubs, 3000},
  };
  const std::vector<Tuning> tunings = {
      {"own sizes", {}},
      {"tiny groups and chunks", {1, 2, 1}},
      {"small groups", {3, 5, 2}},
  };
  for (const Profile& p : profiles) {
    for (const Tuning& t : tunings) {
      for (std::uint64_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(testing::Message() << p.name << ", " << t.name << ", seed " << seed);
        // A separate generator with the same seed, so that for one profile and seed the length is
        // the same under every tuning, as are the operations drawn.
        std::mt19937_64 lengths(seed);
        Round r(p, t.tuning, seed);
        const unsigned ops = static_cast<unsigned>(lengths() % p.ops);
        for (unsigned k = 0; k < ops; ++k) {
          r.step();
          // A failed ASSERT returns only from the member function it is in, so the loop has to
          // look for it and stop.
          if (testing::Test::HasFatalFailure()) return;
        }
        r.finish();
        if (testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

TEST(Builder, EmptyAndMovedFrom) {
  Graph::builder<L> b;
  EXPECT_EQ(observe(std::move(b).build()), observe(Model::empty_graph<L>()));
  // The builder that has just been built from is used again and must act as an empty one,
  // accepting node 4.
  b.new_node(4);
  b.ensure_arc(4, 4, "loop");
  Graph::builder<L> c = std::move(b);
  const Graph::graph<L> g = std::move(c).build();
  Model::graph<L> m = Model::new_arc(Model::new_node(Model::empty_graph<L>(), 4), 4, 4, "loop");
  EXPECT_EQ(observe(g), observe(m));
  // Building took everything out of c, so node 4 is gone and the arc fails on its source.
  EXPECT_EQ(Testing::graph_error_of([&] { c.new_arc(4, 1, "x"); }),
            "Node 4 does not exist in this graph.");
}

}  // namespace
