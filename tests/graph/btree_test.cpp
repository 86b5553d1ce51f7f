// The persistent B+tree under the store, against std::map: random insertions, erasures,
// appends, rekeying and in-place changes, on the latest version and on older ones kept
// alive, with the tree's invariants checked after every step; trees built from sorted entries;
// and values whose copies fail, to show that a failed update leaves the tree as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "graph/detail/btree.hpp"

namespace {

// A value whose copy raises when the countdown reaches zero.
struct Fragile {
  // Counts the copies that still succeed. With 2, the first two copies lower it to 1 and 0, the
  // third throws and leaves -1, so one setting causes at most one failure.
  static inline int countdown = -1;  // negative: never
  std::int64_t v = 0;
  explicit Fragile(std::int64_t x) noexcept : v(x) {}
  // The throw comes from the body of a constructor, so the half-made copy has no destructor run
  // and the node being filled must not count it as an element.
  Fragile(const Fragile& o) : v(o.v) {
    if (countdown >= 0 && countdown-- == 0) throw std::runtime_error("copy failed");
  }
  // Moves cannot fail, so handing a Fragile into or out of the tree is not a point of failure;
  // copying is.
  Fragile(Fragile&&) noexcept = default;
  // Without assignment, a value can be put in a slot only by constructing it there, after the old
  // one is destroyed.
  Fragile& operator=(const Fragile&) = delete;
  Fragile& operator=(Fragile&&) = delete;
  ~Fragile() = default;
};

using Tree = Graph::detail::btree<std::int64_t, Fragile>;
using Map = std::map<std::int64_t, std::int64_t>;

std::vector<std::pair<std::int64_t, std::int64_t>> forward(const Tree& t) {
  std::vector<std::pair<std::int64_t, std::int64_t>> v;
  t.for_each([&](std::int64_t k, const Fragile& x) { v.emplace_back(k, x.v); });
  return v;
}

std::vector<std::pair<std::int64_t, std::int64_t>> backward(const Tree& t) {
  std::vector<std::pair<std::int64_t, std::int64_t>> v;
  t.for_each_reverse([&](std::int64_t k, const Fragile& x) { v.emplace_back(k, x.v); });
  return v;
}

// The cursor starts at the largest key and goes down, and what is collected is the values alone,
// without their keys.
std::vector<std::int64_t> by_cursor(const Tree& t) {
  std::vector<std::int64_t> v;
  for (Tree::reverse_cursor c(t); !c.done(); c.next()) v.push_back(c.value().v);
  return v;
}

::testing::AssertionResult same(const Tree& t, const Map& m) {
  // The invariants are checked first, since the walks and lookups below rely on a well-formed
  // tree.
  if (!t.valid()) return ::testing::AssertionFailure() << "invariants broken";
  if (t.size() != m.size()) return ::testing::AssertionFailure() << "size " << t.size();
  const std::vector<std::pair<std::int64_t, std::int64_t>> expected(m.begin(), m.end());
  if (forward(t) != expected) return ::testing::AssertionFailure() << "ascending walk";
  auto reversed = expected;
  std::reverse(reversed.begin(), reversed.end());
  if (backward(t) != reversed) return ::testing::AssertionFailure() << "descending walk";
  std::vector<std::int64_t> values;
  for (const auto& [k, v] : reversed) values.push_back(v);
  if (by_cursor(t) != values) return ::testing::AssertionFailure() << "cursor";
  for (const auto& [k, v] : m) {
    const Fragile* f = t.find(k);
    if (f == nullptr || f->v != v) return ::testing::AssertionFailure() << "find " << k;
  }
  // An empty tree has no last key, so it is asked for only when the map holds something.
  if (!m.empty() && t.last_key() != m.rbegin()->first)
    return ::testing::AssertionFailure() << "last";
  return ::testing::AssertionSuccess();
}

// Copying a Version shares the tree but duplicates the map, so the map stays an independent record
// of what that version must hold.
struct Version {
  Tree tree;
  Map map;
};

// One random update of v; returns false when it was skipped.
bool update(Version& v, std::mt19937_64& rng, std::int64_t range, std::int64_t& next_value) {
  Tree& t = v.tree;
  Map& m = v.map;
  // Taken even when the update is then skipped, so no two updates write the same new value and a
  // stale one shows up in same().
  const std::int64_t value = next_value++;
  switch (rng() % 6) {
    case 0: {  // insert anywhere
      const auto k = static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(range));
      // Keys given to the tree's insertion are always absent from it; a duplicate is skipped here,
      // before anything is prepared.
      if (m.count(k) != 0) return false;
      t.prepare_insert(k);
      t.insert_prepared(k, Fragile(value));
      m[k] = value;
      return true;
    }
    case 1:
    case 2: {  // erase
      if (m.empty()) return false;
      auto it = m.begin();
      std::advance(it, static_cast<std::ptrdiff_t>(rng() % m.size()));
      const std::int64_t k = it->first;
      // Every change comes in two parts, a prepare call and then a call on the prepared path, with
      // the same key in both and no other change between them.
      t.prepare_erase(k);
      EXPECT_EQ(t.erase_prepared(k).v, it->second);
      m.erase(it);
      return true;
    }
    case 3: {  // erase one, append another: what happens to a node touched again
      if (m.empty()) return false;
      auto it = m.begin();
      std::advance(it, static_cast<std::ptrdiff_t>(rng() % m.size()));
      const std::int64_t k = it->first;
      // Lands 1 to 3 above the last key: with last key 10 and a draw of 2, top is 13. It is thus
      // always a new key that belongs at the end.
      const std::int64_t top = m.rbegin()->first + 1 + static_cast<std::int64_t>(rng() % 3);
      // When the entry to erase is itself the last one, moving it to top keeps the order, so its
      // key is changed where it stands.
      if (k == m.rbegin()->first) {
        t.prepare_path(k);
        t.rekey_last_prepared(top);
      } else {
        // Both preparations come before either change, so a copy that fails in the second one
        // finds the entry k still in the tree.
        t.prepare_push_back();
        t.prepare_erase(k);
        t.insert_prepared(top, t.erase_prepared(k));
      }
      // Inserting into a std::map leaves its iterators valid, so it still refers to the entry k;
      // that entry must be read before the erase below.
      m[top] = it->second;
      m.erase(k);
      return true;
    }
    case 4: {  // append
      const std::int64_t top = m.empty() ? 0 : m.rbegin()->first + 1;
      t.prepare_push_back();
      t.insert_prepared(top, Fragile(value));
      m[top] = value;
      return true;
    }
    default: {  // change a value in place
      if (m.empty()) return false;
      auto it = m.begin();
      std::advance(it, static_cast<std::ptrdiff_t>(rng() % m.size()));
      t.prepare_path(it->first);
      Fragile* f = t.find_prepared(it->first);
      // The path was prepared first, so this slot belongs to this version alone. Between the two
      // calls it holds no object, which is acceptable because the construction moves from a
      // temporary and cannot throw.
      std::destroy_at(f);
      std::construct_at(f, Fragile(value));
      it->second = value;
      return true;
    }
  }
}

TEST(Btree, AgainstStdMapWithVersions) {
  for (std::uint64_t seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937_64 rng(seed);
    std::int64_t next_value = 0;
    // Odd seeds spread the inserted keys over 5000 values; even seeds crowd them into 300, where
    // many insertions meet a key already present and are skipped.
    const std::int64_t range = seed % 2 == 0 ? 300 : 5000;
    std::vector<Version> pool(1);
    for (int step = 0; step < 6000; ++step) {
      // At least half the steps go to the newest version; the others may pick an older one, so
      // that versions branch instead of forming one chain.
      const std::size_t i = rng() % 2 == 0 ? pool.size() - 1 : rng() % pool.size();
      if (rng() % 3 == 0) {
        pool.push_back(pool[i]);  // shares everything with pool[i]
        if (pool.size() > 6) pool.erase(pool.begin());
        continue;
      }
      // Growing phases then shrinking phases, to go up and down in height.
      const bool grow = (step / 1500) % 2 == 0;
      for (int k = 0; k < 3; ++k) {
        Version& v = pool[i];
        // In a shrinking phase about two turns in three erase the smallest key, which drains the
        // tree from its left edge, until 10 entries are left.
        if (!grow && v.map.size() > 10 && rng() % 3 != 0) {
          const std::int64_t k0 = v.map.begin()->first;
          v.tree.prepare_erase(k0);
          (void)v.tree.erase_prepared(k0);
          v.map.erase(k0);
        } else {
          (void)update(v, rng, range, next_value);
        }
        ASSERT_TRUE(same(v.tree, v.map)) << "step " << step;
      }
      if (step % 200 == 0) {
        for (const Version& v : pool) ASSERT_TRUE(same(v.tree, v.map)) << "step " << step;
      }
    }
  }
}

TEST(Btree, FromSortedFillsEvenlyAndStaysUpdatable) {
  std::mt19937_64 rng(7);
  // The sizes include none, one, and both sides of 32 and of 1024, which is 32 times 32.
  for (std::size_t n : {0u, 1u, 2u, 31u, 32u, 33u, 64u, 65u, 1000u, 1024u, 1025u, 40000u}) {
    SCOPED_TRACE(n);
    // The callback gives the entry for index i, key 3 * i with value i. Keys ascend as required,
    // and the gaps leave room for later insertions.
    Version v{Tree::from_sorted(n,
                                [](std::size_t i) {
                                  return std::pair<std::int64_t, Fragile>(
                                      static_cast<std::int64_t>(3 * i),
                                      Fragile(static_cast<std::int64_t>(i)));
                                }),
              {}};
    for (std::size_t i = 0; i < n; ++i)
      v.map[static_cast<std::int64_t>(3 * i)] = static_cast<std::int64_t>(i);
    ASSERT_TRUE(same(v.tree, v.map));
    std::int64_t next_value = 0;
    // Shares the whole tree with v, so the updates below must copy what they change; the last
    // check of this size would show any that leaked through.
    const Version before = v;
    for (int k = 0; k < 300; ++k) {
      (void)update(v, rng, static_cast<std::int64_t>(3 * n + 10), next_value);
      // A check walks the whole tree several times, so at 40000 entries it runs for k = 0, 50, ...
      // 250 only.
      if (n < 5000 || k % 50 == 0) {
        ASSERT_TRUE(same(v.tree, v.map));
      }
    }
    ASSERT_TRUE(same(v.tree, v.map));
    ASSERT_TRUE(same(before.tree, before.map));
  }
}

TEST(Btree, FailedUpdateOfASharedTreeLeavesItAsItWas) {
  std::mt19937_64 rng(11);
  std::int64_t next_value = 0;
  Version v;
  for (int k = 0; k < 3000; ++k) (void)update(v, rng, 4000, next_value);
  int failures = 0;
  for (int k = 0; k < 2000; ++k) {
    Version copy = v;  // shared: every update copies its path, which copies values
    const Version saved = v;
    // Lets 0 to 39 copies through before one fails, so the failure falls at varying depths of the
    // path; an update that needs fewer copies succeeds.
    Fragile::countdown = static_cast<int>(rng() % 40);
    bool failed = false;
    try {
      (void)update(copy, rng, 4000, next_value);
    } catch (const std::runtime_error&) {
      failed = true;
    }
    // An update that succeeded may leave the countdown armed, and it would then go off in some
    // later copy.
    Fragile::countdown = -1;
    if (failed) {
      ++failures;
      // The tree changed in place at most by reshaping: it holds what it held.
      copy.map = saved.map;
      ASSERT_TRUE(same(copy.tree, copy.map));
    } else {
      ASSERT_TRUE(same(copy.tree, copy.map));
    }
    ASSERT_TRUE(same(v.tree, v.map));
    // Taking over some of the successful results makes later rounds start from different trees.
    if (rng() % 2 == 0 && !failed) v = std::move(copy);
  }
  // Guards against the test passing without having exercised failure: over 100 of the 2000 updates
  // must have thrown.
  EXPECT_GT(failures, 100);
}

}  // namespace
