// Versions that share structure, used from several threads at once. Each round starts from a few
// graphs built afresh; every thread copies them and then copies, updates (by const reference
// and by rvalue), traverses and drops its versions, so that every tree node and arc set is
// shared across threads and freed on whichever thread lets go of it last. Hubs hold far more
// than 32 arcs, so their arcs are trees shared node by node, and one node sits at exactly 32.
// Each thread keeps the model of every version it makes and of every traversal it does; once
// all have joined, each one is checked against its model. Built with ThreadSanitizer
// (FTEST_TSAN), a node that an update reads after its version let go of it is reported as a
// race or a use after free.
#include <gtest/gtest.h>

#include <barrier>
#include <cstddef>
#include <cstdint>
#include <latch>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "graph/observe.hpp"

namespace {

using Graph::node_id;
using Testing::observe;
using L = std::string;

struct Version {
  Graph::graph<L> fast;
  Model::graph<L> model;
};

constexpr node_id hubs = 4;         // nodes 0 .. 3: tree form
constexpr node_id boundary = hubs;  // exactly 32 arcs: flat, the next new arc makes a tree
constexpr node_id nodes = 24;       // the others: a few arcs, flat
constexpr node_id destinations = 160;

L label_of(std::mt19937_64& rng) {
  // Now and then longer than any small-string buffer, so that copying a label allocates.
  return rng() % 4 == 0 ? L(20, static_cast<char>('a' + rng() % 26)) : std::to_string(rng() % 100);
}

// The graphs a round starts from: a base and a few versions one step away from it.
std::vector<Version> starting_versions(std::mt19937_64& rng) {
  Version base;
  for (node_id id = nodes; id-- > 0;) {
    base.fast = Graph::new_node(std::move(base.fast), id);
    base.model = Model::new_node(std::move(base.model), id);
  }
  auto set = [&](Version& v, node_id s, node_id d) {
    const L label = label_of(rng);
    v.fast = Graph::new_arc(std::move(v.fast), s, d, label);
    v.model = Model::new_arc(std::move(v.model), s, d, label);
  };
  for (node_id h = 0; h < hubs; ++h) {
    for (node_id d = 0; d < 60 + 20 * h; ++d) set(base, h, d * 7 % destinations);
  }
  for (node_id d = 0; d < 32; ++d) set(base, boundary, d);
  for (node_id s = boundary + 1; s < nodes; ++s) {
    for (node_id d = 0; d < s % 5; ++d) set(base, s, d);
  }
  std::vector<Version> start{base};
  for (int k = 0; k < 3; ++k) {
    Version v = base;
    set(v, static_cast<node_id>(rng() % nodes), static_cast<node_id>(rng() % destinations));
    start.push_back(std::move(v));
  }
  return start;
}

struct Seen_later {
  Model::graph<L> model;
  Testing::Seen<L> seen;
};

struct Found_later {
  Model::graph<L> model;
  node_id source, destination;
  std::optional<L> label;
};

// One thread's work: its versions, and what it saw of them along the way.
class Worker {
 public:
  // The store's versions are shared with the other workers; the models are this worker's own,
  // since the model is not meant to be shared between threads.
  Worker(std::uint64_t seed, const std::vector<Version>& shared, std::vector<Version> own)
      : seed_(seed), rng_(seed) {
    for (std::size_t i = 0; i < shared.size(); ++i) {
      slots_.push_back(Version{shared[i].fast, std::move(own[i].model)});
    }
  }

  void run(unsigned steps) {
    for (unsigned s = 0; s < steps; ++s) step();
  }

  void check() const {
    SCOPED_TRACE(testing::Message() << "thread seed " << seed_);
    for (const Version& v : slots_) {
      ASSERT_TRUE(Graph::detail::access::valid(v.fast));
      ASSERT_EQ(observe(v.fast), observe(v.model));
    }
    for (const Seen_later& t : seen_) ASSERT_EQ(t.seen, observe(t.model));
    for (const Found_later& f : found_) {
      ASSERT_EQ(f.label, Model::find_arc(f.model, f.source, f.destination));
    }
  }

 private:
  void step() {
    const std::size_t i = rng_() % slots_.size();
    const std::size_t j = rng_() % slots_.size();
    const auto kind = rng_() % 16;
    if (kind < 7) {  // an arc of a hub, mostly one it has
      const auto h = static_cast<node_id>(rng_() % hubs);
      update(i, j, h, static_cast<node_id>(rng_() % (destinations + 20)));
    } else if (kind < 9) {  // across the boundary, or one of the flat nodes
      const node_id s = rng_() % 2 == 0 ? boundary : static_cast<node_id>(rng_() % nodes);
      update(i, j, s, static_cast<node_id>(rng_() % 40));
    } else if (kind < 10) {
      const auto id = static_cast<node_id>(nodes + rng_() % 1000);
      if (Model::node_exists(slots_[i].model, id)) return;
      if (rng_() % 2 == 0) {
        slots_[j] =
            Version{Graph::new_node(slots_[i].fast, id), Model::new_node(slots_[i].model, id)};
      } else {
        slots_[i].fast = Graph::new_node(std::move(slots_[i].fast), id);
        slots_[i].model = Model::new_node(std::move(slots_[i].model), id);
      }
    } else if (kind < 12) {
      slots_[j] = slots_[i];
    } else if (kind < 14) {
      // Dropped, and taken up again from another version.
      slots_[j] = Version{};
      slots_[j] = slots_[(j + 1) % slots_.size()];
    } else if (kind < 15) {
      seen_.push_back(Seen_later{slots_[i].model, observe(slots_[i].fast)});
    } else {
      const auto h = static_cast<node_id>(rng_() % hubs);
      const auto d = static_cast<node_id>(rng_() % destinations);
      found_.push_back({slots_[i].model, h, d, Graph::find_arc(slots_[i].fast, h, d)});
    }
  }

  // The arc set on version i: into slot j by const reference, or in place by rvalue.
  void update(std::size_t i, std::size_t j, node_id s, node_id d) {
    if (!Model::node_exists(slots_[i].model, s)) return;
    const L label = label_of(rng_);
    if (rng_() % 2 == 0) {
      slots_[j] = Version{Graph::new_arc(slots_[i].fast, s, d, label),
                          Model::new_arc(slots_[i].model, s, d, label)};
    } else {
      slots_[i].fast = Graph::new_arc(std::move(slots_[i].fast), s, d, label);
      slots_[i].model = Model::new_arc(std::move(slots_[i].model), s, d, label);
    }
  }

  std::uint64_t seed_;
  std::mt19937_64 rng_;
  std::vector<Version> slots_;
  std::vector<Seen_later> seen_;
  std::vector<Found_later> found_;
};

TEST(Concurrency, ThreadsCopyUpdateTraverseAndDropSharedVersions) {
  constexpr unsigned threads = 4;
  constexpr unsigned rounds = 12;
  constexpr unsigned steps = 300;
  for (unsigned round = 0; round < rounds; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    auto start = [round] {
      std::mt19937_64 rng(round);
      return starting_versions(rng);
    };
    std::vector<Worker> workers;
    {
      const std::vector<Version> shared = start();
      for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back(round * threads + t, shared, start());
    }
    // From here on the workers hold the only references; they start together.
    std::latch go(threads);
    std::vector<std::thread> running;
    running.reserve(threads);
    for (Worker& w : workers) {
      running.emplace_back([&go, &w] {
        go.arrive_and_wait();
        w.run(steps);
      });
    }
    for (std::thread& r : running) r.join();
    for (const Worker& w : workers) {
      w.check();
      if (testing::Test::HasFatalFailure()) return;
    }
  }
}

// The narrowest case, many rounds over: a relabelling on one thread and, on another, a drop or
// a relabelling of the same arc in another version that shares with the first the leaf of the
// hub's destination tree holding it, and nothing else the two updates touch. Whichever of the
// two lets go of that leaf first leaves it to the other to change in place or to free; any
// read of it after letting go races with that. The hub's arcs are set in a scattered order, so
// that a leaf of destinations and a leaf of stamps have few arcs in common, and the other
// version is first made to own the stamp leaf of the arc by relabelling arcs beside it in
// stamp order but far from it in destination order.
TEST(Concurrency, UpdateRacesUpdateOrDropOfAnotherVersion) {
  constexpr int rounds = 400;
  constexpr node_id hub = 0;
  constexpr node_id arcs = 100;
  constexpr node_id stride = 37;  // coprime with arcs: the i-th arc set goes to i * stride % arcs
  Graph::graph<L> mine, theirs;
  bool drop = false;
  node_id target = 0;
  std::barrier sync(2);
  std::thread other([&] {
    for (int r = 0; r < rounds; ++r) {
      sync.arrive_and_wait();
      if (drop) {
        theirs = Graph::graph<L>();
      } else {
        theirs = Graph::new_arc(std::move(theirs), hub, target, "theirs");
      }
      sync.arrive_and_wait();
    }
  });
  std::mt19937_64 rng(7);
  for (int r = 0; r < rounds; ++r) {
    drop = rng() % 2 == 0;
    const auto i = static_cast<node_id>(rng() % arcs);
    target = i * stride % arcs;
    {
      // Built afresh, so that the two versions are the only ones holding its nodes.
      Graph::graph<L> fresh = Graph::new_node(Graph::graph<L>(), hub);
      for (node_id k = 0; k < arcs; ++k) {
        fresh = Graph::new_arc(std::move(fresh), hub, k * stride % arcs, "x");
      }
      theirs = fresh;
      for (node_id k = i - 3; k <= i + 3; ++k) {
        const node_id d = (k + arcs) % arcs * stride % arcs;
        if (d < target - 30 || d > target + 30)
          theirs = Graph::new_arc(std::move(theirs), hub, d, "y");
      }
      mine = std::move(fresh);
    }
    sync.arrive_and_wait();
    mine = Graph::new_arc(std::move(mine), hub, target, "mine");
    sync.arrive_and_wait();
    ASSERT_EQ(Graph::find_arc(mine, hub, target), std::optional<L>("mine")) << "round " << r;
    ASSERT_TRUE(Graph::detail::access::valid(mine));
    ASSERT_EQ(Graph::out_arcs(mine, hub).size(), static_cast<std::size_t>(arcs));
    if (!drop) {
      ASSERT_EQ(Graph::find_arc(theirs, hub, target), std::optional<L>("theirs"));
      ASSERT_TRUE(Graph::detail::access::valid(theirs));
    }
  }
  other.join();
}

}  // namespace
