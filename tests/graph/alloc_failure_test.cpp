// Allocation failures in the store's updates: every operation is run with its first allocation
// failing, then its second, and so on until it succeeds, on graphs of the shapes where the
// store changes form (no arcs, a small flat block, a block of exactly 32 arcs that the next arc
// turns into trees, trees; a node in front or not; shared with another version or not) and with
// labels long enough that copying one allocates. After each failure the graph given, and any
// version sharing with it, must still look exactly like its model and pass the store's own
// checks; the builder must keep what it documents. This executable replaces the global
// operator new, so it holds nothing else.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "graph/observe.hpp"

namespace {

// The allocation that fails, counted from 1 once armed; 0: none. The tests run on one thread.
long allocations_until_failure = 0;

void* allocate(std::size_t size, std::size_t alignment) {
  if (allocations_until_failure > 0 && --allocations_until_failure == 0) throw std::bad_alloc();
  if (size == 0) size = 1;
  void* p = alignment <= alignof(std::max_align_t)
                ? std::malloc(size)
                : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void* allocate_or_null(std::size_t size, std::size_t alignment) noexcept {
  try {
    return allocate(size, alignment);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

void* operator new(std::size_t size) {
  return allocate(size, 0);
}
void* operator new[](std::size_t size) {
  return allocate(size, 0);
}
void* operator new(std::size_t size, std::align_val_t a) {
  return allocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
  return allocate(size, static_cast<std::size_t>(a));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate_or_null(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate_or_null(size, 0);
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocate_or_null(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocate_or_null(size, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}

namespace {

using Graph::node_id;
using Testing::observe;
using L = std::string;

// Runs prepare() and then op() with the k-th allocation of op failing, for k = 1, 2, ... until
// op succeeds, and calls checked() after each failure. Returns the number of failures.
template <class Prepare, class Op, class Check>
int fail_each_allocation(Prepare&& prepare, Op&& op, Check&& checked) {
  for (long k = 1;; ++k) {
    prepare();
    allocations_until_failure = k;
    try {
      op();
    } catch (const std::bad_alloc&) {
      allocations_until_failure = 0;
      SCOPED_TRACE(testing::Message() << "allocation " << k << " failed");
      checked();
      if (testing::Test::HasFatalFailure()) return static_cast<int>(k);
      continue;
    }
    allocations_until_failure = 0;
    return static_cast<int>(k - 1);
  }
}

TEST(FailureInjection, TheCounterFailsTheAllocationAskedFor) {
  std::vector<std::string> made;
  const int failures = fail_each_allocation(
      [] {},
      [&] {
        std::vector<std::string> v;
        // Three strings, and a vector growing: no reserve.
        for (int i = 0; i < 3; ++i) {
          v.emplace_back(40, 'x');  // NOLINT(performance-inefficient-vector-operation)
        }
        made = std::move(v);
      },
      [] {});
  EXPECT_GE(failures, 4);
  EXPECT_EQ(made.size(), 3u);
}

struct Version {
  Graph::graph<L> fast;
  Model::graph<L> model;
};

void check(const Version& v, const char* what) {
  ASSERT_TRUE(Graph::detail::access::valid(v.fast)) << what;
  ASSERT_EQ(observe(v.fast), observe(v.model)) << what;
}

L long_label(node_id k) {
  return "label of more than fifteen bytes " + std::to_string(k);
}

struct Shape {
  const char* name;
  node_id nodes;  // 0 .. nodes-1; the node concerned is `target`
  node_id target;
  node_id arcs;   // of the node concerned, to destinations 1000, 1001, ...
  bool in_front;  // the node concerned changed last
};

// Built through the rvalue operations, so that nothing in it is shared.
Version build(const Shape& s) {
  Version v;
  auto node = [&](node_id id) {
    v.fast = Graph::new_node(std::move(v.fast), id);
    v.model = Model::new_node(std::move(v.model), id);
  };
  auto arc = [&](node_id a, node_id b) {
    v.fast = Graph::new_arc(std::move(v.fast), a, b, long_label(b));
    v.model = Model::new_arc(std::move(v.model), a, b, long_label(b));
  };
  for (node_id id = 0; id < s.nodes; ++id) node(id);
  auto target_arcs = [&] {
    for (node_id k = 0; k < s.arcs; ++k) arc(s.target, 1000 + k);
  };
  if (!s.in_front) target_arcs();
  for (node_id id = 0; id < s.nodes; ++id) {
    if (id != s.target) arc(id, id + 1);
  }
  if (s.in_front) target_arcs();
  return v;
}

// Sizes around the limits of the trees' nodes (32 entries) and of a flat block (32 arcs).
const Shape shapes[] = {
    {"OneNodeNoArcs", 1, 0, 0, true},           {"SmallBlockInFront", 5, 2, 3, true},
    {"SmallBlockBehind", 5, 2, 3, false},       {"BlockOf31", 5, 2, 31, true},
    {"BlockOf32InFront", 5, 2, 32, true},       {"BlockOf32Behind", 5, 2, 32, false},
    {"BlockOf32InAFullTree", 32, 31, 32, true}, {"TreesInFront", 5, 2, 100, true},
    {"TreesBehind", 5, 2, 100, false},          {"ManyNodesBehind", 600, 317, 40, false},
    {"ManyNodesInFront", 600, 317, 3, true},
};

struct Operation {
  const char* name;
  bool node;   // new_node, else new_arc from the shape's target
  node_id id;  // the new node, or the arc's destination (relative to 1000 for an existing arc)
};

const Operation operations[] = {
    {"NewNode", true, 5000},
    {"NewNodeBeforeAll", true, -5000},
    {"NewArc", false, 7000},
    {"ArcReplacingTheOldest", false, 1000},
    {"ArcReplacingTheNewest", false, -1},  // 1000 + arcs - 1
};

TEST(FailureInjection, UpdatesLeaveTheirArgumentAsItWas) {
  std::vector<Shape> all(std::begin(shapes), std::end(shapes));
  all.insert(all.begin(), Shape{"Empty", 0, 0, 0, true});
  for (const Shape& s : all) {
    for (const Operation& o : operations) {
      if (s.nodes == 0 && !o.node) continue;  // nothing to set an arc from
      node_id id = o.id;
      if (!o.node && id == 1000 && s.arcs == 0) continue;
      if (!o.node && id == -1) {
        if (s.arcs == 0) continue;
        id = 1000 + s.arcs - 1;
      }
      for (const bool by_rvalue : {false, true}) {
        for (const bool shared : {false, true}) {
          SCOPED_TRACE(testing::Message()
                       << s.name << ", " << o.name << ", " << (by_rvalue ? "rvalue" : "const&")
                       << ", " << (shared ? "shared" : "unshared"));
          const L label = long_label(id);
          Version given;
          std::optional<Version> other;
          Graph::graph<L> result;
          auto run = [&] {
            if (by_rvalue) {
              result = o.node ? Graph::new_node(std::move(given.fast), id)
                              : Graph::new_arc(std::move(given.fast), s.target, id, label);
            } else {
              const Graph::graph<L>& g = given.fast;
              result = o.node ? Graph::new_node(g, id) : Graph::new_arc(g, s.target, id, label);
            }
          };
          // A fresh graph for each attempt: preparing may reshape the trees of the one given.
          const int failures = fail_each_allocation(
              [&] {
                given = build(s);
                if (shared) other = given;
              },
              run,
              [&] {
                check(given, "the graph given");
                if (other) check(*other, "the version sharing with it");
              });
          if (HasFatalFailure()) return;
          const Model::graph<L> expected = o.node
                                               ? Model::new_node(given.model, id)
                                               : Model::new_arc(given.model, s.target, id, label);
          check(Version{result, expected}, "the result");
          if (!by_rvalue) check(given, "the graph given, after success");
          if (other) check(*other, "the version sharing with it, after success");
          if (shared || !by_rvalue) {
            EXPECT_GT(failures, 0) << "copies nothing";
          }
          if (HasFatalFailure()) return;
        }
      }
    }
  }
}

// The builder: an operation that fails for want of memory leaves what the steps of it before
// the failure recorded (for ensure_arc, the nodes it ensured), else nothing the graph shows;
// build() leaves the builder empty, also when it fails. Tiny internal sizes, so that recording
// an arc absorbs a bucket now and then.
const Graph::detail::builder_tuning tiny{2, 4, 1};

struct Recorded {
  Graph::builder<L> builder{tiny};
  Model::graph<L> model;

  void node(node_id id) {
    builder.new_node(id);
    model = Model::new_node(std::move(model), id);
  }
  void arc(node_id a, node_id b, const L& label) {
    builder.new_arc(a, b, label);
    model = Model::new_arc(std::move(model), a, b, label);
  }
};

// Nodes 0 .. n-1 in order, a few others, a node with more than 32 arcs, arcs set twice.
void record_some(Recorded& r, node_id n) {
  for (node_id id = 0; id < n; ++id) r.node(id);
  r.node(-5);
  r.node(1 << 20);
  for (node_id d = 0; d < 40; ++d) r.arc(3, d * 3, long_label(d));
  for (node_id id = 0; id < n; ++id) r.arc(id, -5, long_label(id));
  r.arc(-5, 7, "short");
  r.arc(3, 6, "again");
}

Model::graph<L> ensured(Model::graph<L> g, node_id id) {
  return Model::node_exists(g, id) ? g : Model::new_node(std::move(g), id);
}

TEST(FailureInjection, BuilderKeepsWhatItDocuments) {
  enum class Kind { node, arc, ensure, ensure_arc };
  // The next identifier in order, n for a builder holding nodes 0 .. n-1, and the one after.
  constexpr node_id next = -1000, after_next = -1001;
  struct Step {
    const char* name;
    Kind kind;
    node_id a, b;
  };
  const Step steps[] = {
      {"NewNodeInOrder", Kind::node, next, 0},
      {"NewNodeOther", Kind::node, -77, 0},
      {"NewArc", Kind::arc, 3, 999},
      {"NewArcReplacing", Kind::arc, 3, 0},
      {"NewArcToANewIdentifier", Kind::arc, -5, 123456},
      {"EnsureInOrder", Kind::ensure, next, 0},
      {"EnsureOther", Kind::ensure, 4242, 0},
      {"EnsureArcNewEnds", Kind::ensure_arc, 4343, 4444},
      {"EnsureArcInOrder", Kind::ensure_arc, next, after_next},
  };
  // Around the points where the builder's tables and buckets grow.
  for (const node_id n : {12, 15, 16, 17, 31, 32, 33, 64}) {
    for (const Step& given : steps) {
      SCOPED_TRACE(testing::Message() << given.name << ", " << n << " nodes in order");
      Step step = given;
      for (node_id* id : {&step.a, &step.b}) {
        if (*id == next) *id = n;
        if (*id == after_next) *id = n + 1;
      }
      const L label = long_label(step.b);
      Recorded r;
      auto after = [&](const Model::graph<L>& g) {
        switch (step.kind) {
          case Kind::node:
            return Model::new_node(g, step.a);
          case Kind::arc:
            return Model::new_arc(g, step.a, step.b, label);
          case Kind::ensure:
            return ensured(g, step.a);
          case Kind::ensure_arc:
            break;
        }
        return Model::new_arc(ensured(ensured(g, step.a), step.b), step.a, step.b, label);
      };
      auto built_is = [&](const Model::graph<L>& expected) {
        const Graph::graph<L> g = std::move(r.builder).build();
        ASSERT_TRUE(Graph::detail::access::valid(g));
        ASSERT_EQ(observe(g), observe(expected));
      };
      const int failures = fail_each_allocation(
          [&] {
            r = Recorded{};
            record_some(r, n);
          },
          [&] {
            switch (step.kind) {
              case Kind::node:
                r.builder.new_node(step.a);
                break;
              case Kind::arc:
                r.builder.new_arc(step.a, step.b, label);
                break;
              case Kind::ensure:
                r.builder.ensure(step.a);
                break;
              case Kind::ensure_arc:
                r.builder.ensure_arc(step.a, step.b, label);
                break;
            }
          },
          [&] {
            Model::graph<L> expected = r.model;
            if (step.kind == Kind::ensure_arc) {
              // The ends are ensured one after the other: the second only if the first was.
              if (r.builder.node_exists(step.a)) expected = ensured(std::move(expected), step.a);
              if (r.builder.node_exists(step.b)) {
                ASSERT_TRUE(Model::node_exists(expected, step.a));
                expected = ensured(std::move(expected), step.b);
              }
            }
            built_is(expected);
          });
      if (HasFatalFailure()) return;
      if (step.kind == Kind::ensure_arc || step.kind == Kind::arc) {
        EXPECT_GT(failures, 0);
      }
      built_is(after(r.model));
    }
  }
}

// A run of operations with one allocation failing somewhere in it: the builder holds every
// operation before the failed one. Long enough that buckets are absorbed and tables grow.
TEST(FailureInjection, BuilderKeepsEveryOperationBeforeTheFailedOne) {
  constexpr int ops = 120;
  for (const node_id n : {12, 16, 33}) {
    SCOPED_TRACE(testing::Message() << n << " nodes in order");
    Recorded r;
    int done = 0;
    // The model of the first `count` operations, made with no allocation failing.
    auto model_of = [&](int count) {
      Recorded replay;
      record_some(replay, n);
      for (int k = 0; k < count; ++k) {
        if (k % 5 == 4) {
          replay.node(2000000 + k);
        } else {
          replay.arc(node_id{k} * 7 % n, 3000 + k % 11, long_label(k));
        }
      }
      return replay.model;
    };
    auto built_is = [&](const Model::graph<L>& expected) {
      const Graph::graph<L> g = std::move(r.builder).build();
      ASSERT_TRUE(Graph::detail::access::valid(g));
      ASSERT_EQ(observe(g), observe(expected)) << done << " operations done";
    };
    const int failures = fail_each_allocation(
        [&] {
          r = Recorded{};
          record_some(r, n);
          done = 0;
        },
        [&] {
          for (; done < ops; ++done) {
            if (done % 5 == 4) {
              r.builder.new_node(2000000 + done);
            } else {
              r.builder.new_arc(node_id{done} * 7 % n, 3000 + done % 11, long_label(done));
            }
          }
        },
        [&] { built_is(model_of(done)); });
    EXPECT_GT(failures, 10);
    built_is(model_of(ops));
  }
}

TEST(FailureInjection, FailedBuildLeavesTheBuilderEmpty) {
  Recorded r;
  Graph::graph<L> g;
  const int failures = fail_each_allocation(
      [&] {
        r = Recorded{};
        record_some(r, 12);
      },
      [&] { g = std::move(r.builder).build(); },
      [&] {
        for (node_id id : {node_id{0}, node_id{11}, node_id{-5}, node_id{1 << 20}}) {
          ASSERT_FALSE(r.builder.node_exists(id)) << id;
        }
        const Graph::graph<L> empty = std::move(r.builder).build();
        ASSERT_TRUE(Graph::detail::access::valid(empty));
        ASSERT_EQ(observe(empty), observe(Model::graph<L>()));
      });
  EXPECT_GT(failures, 0);
  ASSERT_TRUE(Graph::detail::access::valid(g));
  EXPECT_EQ(observe(g), observe(r.model));
}

}  // namespace
