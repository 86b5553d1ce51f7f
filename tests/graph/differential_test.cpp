// Randomised differential test of the graph store against its literal model (model.hpp): long
// random sequences of operations, failing ones included, applied to both, on the latest
// version and on older versions kept alive, by const reference, by rvalue in place and by
// rvalue on a shared copy. After every step the version concerned must look the same through
// every traversal and query, and keep the store's internal invariants; every few steps all
// versions kept are compared again, which shows that no operation changed its argument.
#include <gtest/gtest.h>
#include <pthread.h>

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
using Testing::query;
using L = std::string;

struct Version {
  Graph::graph<L> fast;
  Model::graph<L> model;
};

struct Profile {
  const char* name;
  node_id lo, hi;    // identifiers are mostly drawn from [lo, hi]
  int node_percent;  // share of new_node among the operations
  int hubs;          // identifiers lo .. lo+hubs-1 are the sources of most arcs
  unsigned steps;
  std::size_t versions;  // versions kept alive at most
};

L random_label(std::mt19937_64& rng) {
  static constexpr char alphabet[] = {'a', 'b', 'c', ' ', '\0', '\xff', 'x', '_'};
  // Mostly short, now and then longer than any small-string buffer.
  const auto length = rng() % 10 == 0 ? std::uniform_int_distribution<int>(16, 24)(rng)
                                      : std::uniform_int_distribution<int>(0, 6)(rng);
  L l;
  for (int i = 0; i < length; ++i) l.push_back(alphabet[rng() % sizeof alphabet]);
  return l;
}

std::vector<node_id> nodes_of(const Model::graph<L>& g) {
  std::vector<node_id> ids;
  Model::n_iter(g, [&](node_id id) { ids.push_back(id); });
  return ids;
}

class Sequence {
 public:
  Sequence(const Profile& p, std::uint64_t seed) : p_(p), rng_(seed) { pool_.push_back(Version{}); }

  void step() {
    const std::size_t i = pick_version();
    const std::vector<node_id> nodes = nodes_of(pool_[i].model);
    const int mode = static_cast<int>(rng_() % 3);
    const bool node_op = static_cast<int>(rng_() % 100) < p_.node_percent;
    node_id a = 0;
    node_id b = 0;
    L label;
    if (node_op) {
      a = !nodes.empty() && rng_() % 4 == 0 ? nodes[rng_() % nodes.size()] : any_id();
    } else {
      const auto r = rng_() % 20;
      if (p_.hubs > 0 && r < 12) {
        a = p_.lo + static_cast<node_id>(rng_() % static_cast<std::uint64_t>(p_.hubs));
      } else if (!nodes.empty() && r < 19) {
        a = nodes[rng_() % nodes.size()];
      } else {
        a = any_id();
      }
      b = !nodes.empty() && rng_() % 3 == 0 ? nodes[rng_() % nodes.size()] : any_id();
      label = random_label(rng_);
    }

    auto apply_model = [&](const Model::graph<L>& g) {
      return node_op ? Model::new_node(g, a) : Model::new_arc(g, a, b, label);
    };
    Model::graph<L> expected;
    const auto model_error =
        Testing::graph_error_of([&] { expected = apply_model(pool_[i].model); });

    Graph::graph<L> result;
    std::optional<std::string> fast_error;
    if (mode == 0) {  // const&
      const Graph::graph<L>& g = pool_[i].fast;
      fast_error = Testing::graph_error_of(
          [&] { result = node_op ? Graph::new_node(g, a) : Graph::new_arc(g, a, b, label); });
    } else if (mode == 1) {  // rvalue, in place when nothing else shares it
      Graph::graph<L>& g = pool_[i].fast;
      fast_error = Testing::graph_error_of([&] {
        result =
            node_op ? Graph::new_node(std::move(g), a) : Graph::new_arc(std::move(g), a, b, label);
      });
    } else {  // rvalue on a copy that shares everything
      Graph::graph<L> copy = pool_[i].fast;
      fast_error = Testing::graph_error_of([&] {
        result = node_op ? Graph::new_node(std::move(copy), a)
                         : Graph::new_arc(std::move(copy), a, b, label);
      });
      if (fast_error) check(copy, pool_[i].model, "the copy after a failure");
    }
    ASSERT_EQ(fast_error, model_error) << (node_op ? "new_node " : "new_arc ") << a << ' ' << b;
    // The argument of a failed operation, and now and then that of a successful one.
    if (fast_error || (mode != 1 && rng_() % 8 == 0)) {
      check(pool_[i].fast, pool_[i].model, "the argument");
    }
    if (model_error) return;
    check(result, expected, "the result");
    if (mode == 1) {
      pool_[i] = Version{std::move(result), std::move(expected)};
    } else {
      pool_.push_back(Version{std::move(result), std::move(expected)});
      if (pool_.size() > p_.versions)
        pool_.erase(pool_.begin() + static_cast<std::ptrdiff_t>(rng_() % (pool_.size() - 1)));
    }
  }

  void check_all() {
    for (const Version& v : pool_) check(v.fast, v.model, "a version kept");
  }

 private:
  node_id any_id() {
    switch (rng_() % 16) {
      case 0:
        return std::numeric_limits<node_id>::min();
      case 1:
        return std::numeric_limits<node_id>::max();
      default:
        return std::uniform_int_distribution<node_id>(p_.lo, p_.hi)(rng_);
    }
  }

  std::size_t pick_version() {
    if (rng_() % 2 == 0) return pool_.size() - 1;
    return rng_() % pool_.size();
  }

  void check(const Graph::graph<L>& fast, const Model::graph<L>& model, const char* what) {
    ASSERT_TRUE(Graph::detail::access::valid(fast)) << what;
    const auto expected = observe(model);
    ASSERT_EQ(observe(fast), expected) << what;
    for (int k = 0; k < 4; ++k) {
      const node_id a = any_id();
      const node_id b = any_id();
      ASSERT_EQ(query(fast, a, b), query(model, a, b)) << what << ": " << a << ' ' << b;
    }
    const auto& arcs = expected.arcs;
    if (!arcs.empty()) {
      const auto& [s, d, l] = arcs[rng_() % arcs.size()];
      ASSERT_EQ(Graph::find_arc(fast, s, d), std::optional<L>(l)) << what;
    }
  }

  Profile p_;
  std::mt19937_64 rng_;
  std::vector<Version> pool_;
};

void PrintTo(const Profile& p, std::ostream* os) {
  *os << p.name;
}

class Differential : public testing::TestWithParam<Profile> {};

TEST_P(Differential, StoreAgainstModel) {
  const Profile& p = GetParam();
  for (std::uint64_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(testing::Message() << p.name << ", seed " << seed);
    Sequence run(p, seed);
    for (unsigned s = 0; s < p.steps; ++s) {
      run.step();
      if (testing::Test::HasFatalFailure()) return;
      if (s % 256 == 255) run.check_all();
      if (testing::Test::HasFatalFailure()) return;
    }
    run.check_all();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, Differential,
    testing::Values(Profile{"FewIdentifiersManyFailures", -8, 24, 30, 0, 3000, 6},
                    Profile{"OneVersionThreadedInPlace", -50, 400, 25, 0, 1500, 1},
                    Profile{"WideIdentifiers", std::numeric_limits<node_id>::min() / 2,
                            std::numeric_limits<node_id>::max() / 2, 40, 0, 1500, 5},
                    Profile{"HubsWithManyArcs", 0, 2000, 5, 2, 1500, 3},
                    Profile{"HubsThreadedInPlace", -3, 3000, 3, 3, 1500, 1},
                    Profile{"ManyNodesDeepTrees", 0, 4000, 70, 0, 1500, 2}),
    [](const testing::TestParamInfo<Profile>& p) { return std::string(p.param.name); });

// Nothing in the store recurses: graphs far deeper and wider than the stack allows for
// recursion are built, walked, copied, changed and destroyed on a thread with a small stack.
TEST(Store, LongChainAndBigHubNeedNoDeepStack) {
  struct Work {
    static void* run(void* out) {
      auto* ok = static_cast<bool*>(out);
      constexpr node_id n = 200000;
      Graph::graph<L> g;
      for (node_id i = 0; i < n; ++i) g = Graph::new_node(std::move(g), i);
      for (node_id i = 0; i + 1 < n; ++i) g = Graph::new_arc(std::move(g), i, i + 1, "c");
      for (node_id i = 1; i <= n; ++i) g = Graph::new_arc(std::move(g), 0, -i, "h");
      const Graph::graph<L> old = g;
      g = Graph::new_arc(std::move(g), n - 1, 0, "back");
      std::size_t arcs = 0;
      Graph::e_iter(g, [&](node_id, node_id, const L&) { ++arcs; });
      node_id previous = std::numeric_limits<node_id>::min();
      bool sorted = true;
      Graph::n_iter_sorted(old, [&](node_id id) {
        sorted = sorted && previous < id;
        previous = id;
      });
      Graph::builder<L> b;
      for (node_id i = 0; i < n; ++i) b.ensure_arc(i, i + 1, "c");
      const Graph::graph<L> built = std::move(b).build();
      *ok = arcs == 2 * static_cast<std::size_t>(n) && sorted &&
            Graph::out_arcs(g, 0).size() == static_cast<std::size_t>(n) + 1 &&
            Graph::node_exists(built, n) && Graph::detail::access::valid(built);
      return nullptr;
    }
  };
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 256 * 1024), 0);
  bool ok = false;
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, &Work::run, &ok), 0);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  pthread_attr_destroy(&attr);
  EXPECT_TRUE(ok);
}

}  // namespace
