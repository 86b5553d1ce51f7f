// The machinery of Graph::builder: recording node additions and arc settings in bulk and
// resolving them into a graph in a few sequential passes.
//
// Nodes get dense references as they appear. Identifiers 0, 1, 2, ... added in that order (what
// a file's node lines declare) are their own reference and need no lookup; any other
// identifier goes through a hash table once per mention. Every operation that changes a node
// stamps it with the next tick of a clock, as the single operations do, so the order of the
// nodes is known at every moment without a list to reorder.
//
// Arc settings are appended, as (source, destination, label) records, to the bucket of the
// source's group of nodes: groups are small enough that one group's arc lists fit in the
// cache. Absorbing a bucket moves its records into the flat arc blocks of their sources and
// drops each arc set again later; a bucket is absorbed when it holds more records than its
// group has arcs (plus some slack), so memory grows with the graph, not with the number of
// operations, and at the end. Building sorts the nodes by stamp (radix sort) and by identifier
// and builds the store's trees bottom-up.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "graph/detail/arcs.hpp"
#include "graph/detail/btree.hpp"

namespace Graph::detail {

// Sorts (key, value) pairs by key, stably, in passes of 11 bits; passes in which every key has
// the same digit are skipped. O(n) time and one buffer of n pairs.
struct keyed {
  std::uint64_t key;
  std::uint32_t value;
};

inline void radix_sort(std::vector<keyed>& items) {
  constexpr unsigned bits = 11;
  constexpr unsigned passes = (64 + bits - 1) / bits;
  constexpr std::size_t radix = std::size_t{1} << bits;
  const std::size_t n = items.size();
  if (n < 2) return;
  std::vector<std::array<std::size_t, radix>> counts(passes);
  for (auto& c : counts) c.fill(0);
  for (const keyed& k : items) {
    for (unsigned p = 0; p < passes; ++p) ++counts[p][(k.key >> (p * bits)) & (radix - 1)];
  }
  std::vector<keyed> other(n);
  for (unsigned p = 0; p < passes; ++p) {
    auto& c = counts[p];
    if (std::find(c.begin(), c.end(), n) != c.end()) continue;  // one digit for all
    std::size_t sum = 0;
    for (auto& x : c) sum += std::exchange(x, sum);
    for (const keyed& k : items) other[c[(k.key >> (p * bits)) & (radix - 1)]++] = k;
    items.swap(other);
  }
}

// A map from identifier to a 32-bit index: open addressing with linear probing, at most half
// full, keyed through a seeded mixer so that no fixed set of identifiers collides.
class id_table {
 public:
  static constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();

  [[nodiscard]] std::uint32_t find(std::int64_t id) const noexcept {
    if (used_ == 0) return none;
    for (std::size_t i = home(id);; i = (i + 1) & mask_) {
      const slot& s = slots_[i];
      if (s.index == none) return none;
      if (s.id == id) return s.index;
    }
  }

  // Room for one more insertion.
  void reserve_one() {
    if ((used_ + 1) * 2 <= slots_.size()) return;
    std::vector<slot> old(std::max<std::size_t>(64, slots_.size() * 2));
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(slots_.size()));
    for (const slot& s : old) {
      if (s.index != none) place(s.id, s.index);
    }
  }

  // Inserts an identifier that is not in the table; reserve_one must have run.
  void insert_reserved(std::int64_t id, std::uint32_t index) noexcept {
    place(id, index);
    ++used_;
  }

 private:
  struct slot {
    std::int64_t id = 0;
    std::uint32_t index = none;
  };

  [[nodiscard]] std::size_t home(std::int64_t id) const noexcept {
    std::uint64_t x = static_cast<std::uint64_t>(id) ^ seed_;
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9u;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebu;
    x ^= x >> 31;
    return static_cast<std::size_t>(x >> shift_);
  }

  void place(std::int64_t id, std::uint32_t index) noexcept {
    std::size_t i = home(id);
    while (slots_[i].index != none) i = (i + 1) & mask_;
    slots_[i] = slot{id, index};
  }

  std::vector<slot> slots_;
  std::size_t used_ = 0;
  std::size_t mask_ = 0;
  unsigned shift_ = 64;
  // Differs from run to run with the address space layout.
  std::uint64_t seed_ = reinterpret_cast<std::uintptr_t>(&seed_) * 0x9e3779b97f4a7c15u;
};

// Sizes that tests may shrink to exercise the bucket logic on small graphs.
struct builder_tuning {
  unsigned group_bits = 14;  // nodes per group: 2^group_bits
  std::uint32_t chunk_records = 4096;
  std::size_t slack_per_node = 16;  // pending records allowed per node of a group, beyond its arcs
};

template <class Arc>
class graph_builder {
 public:
  using label_type = decltype(Arc::label);
  using small = small_arcs<Arc>;
  using large = large_arcs<Arc>;

  using node_rec = detail::node_rec<Arc>;

  // What build() hands over: the store's two trees and its clock.
  struct result {
    btree<std::int64_t, std::uint64_t> by_id;
    btree<std::uint64_t, node_rec> by_stamp;
    std::uint64_t clock;
  };

  explicit graph_builder(builder_tuning tuning = {}) noexcept : tuning_(tuning) {}
  graph_builder(const graph_builder&) = delete;
  graph_builder& operator=(const graph_builder&) = delete;
  graph_builder(graph_builder&& other) noexcept { swap(other); }
  graph_builder& operator=(graph_builder&& other) noexcept {
    graph_builder moved(std::move(other));
    swap(moved);
    return *this;
  }
  ~graph_builder() { clear(); }

  [[nodiscard]] bool node_exists(std::int64_t id) const noexcept {
    if (static_cast<std::uint64_t>(id) < prefix_) return true;
    const std::uint32_t j = others_.find(id);
    return j != id_table::none && other_stamp_[j] != 0;
  }

  // False when the identifier already was a node: nothing is recorded then.
  bool new_node(std::int64_t id) {
    if (static_cast<std::uint64_t>(id) < prefix_) return false;
    const std::uint32_t j = others_.find(id);
    if (j != id_table::none) {
      if (other_stamp_[j] != 0) return false;
      other_stamp_[j] = clock_++;
      return true;
    }
    if (static_cast<std::uint64_t>(id) == prefix_ && prefix_ < other_bit) {
      add_prefix();
    } else {
      (void)add_other(id, true);
    }
    return true;
  }

  // False when the source is not a node: nothing is recorded then.
  bool new_arc(std::int64_t source, std::int64_t destination, label_type&& label) {
    std::uint32_t s;
    if (static_cast<std::uint64_t>(source) < prefix_) {
      s = static_cast<std::uint32_t>(source);
    } else {
      const std::uint32_t j = others_.find(source);
      if (j == id_table::none || other_stamp_[j] == 0) return false;
      s = other_bit | j;
    }
    std::uint32_t d;
    if (static_cast<std::uint64_t>(destination) < prefix_) {
      d = static_cast<std::uint32_t>(destination);
    } else {
      const std::uint32_t j = others_.find(destination);
      d = other_bit | (j != id_table::none ? j : add_other(destination, false));
    }
    add_record(s, d, std::move(label));
    return true;
  }

  void ensure(std::int64_t id) { (void)ensure_ref(id); }

  void ensure_arc(std::int64_t source, std::int64_t destination, label_type&& label) {
    const std::uint32_t s = ensure_ref(source);
    const std::uint32_t d = ensure_ref(destination);
    add_record(s, d, std::move(label));
  }

  // Resolves everything recorded into the store's trees and leaves the builder empty.
  [[nodiscard]] result build() {
    for (std::size_t g = 0; g < prefix_groups_.size(); ++g) {
      if (prefix_groups_[g].pending > 0) absorb(false, g);
    }
    for (std::size_t g = 0; g < other_groups_.size(); ++g) {
      if (other_groups_[g].pending > 0) absorb(true, g);
    }
    prefix_arcs_.resize(prefix_, nullptr);
    other_arcs_.resize(other_id_.size(), nullptr);

    // Front to back is descending stamp order.
    std::vector<keyed> by_stamp;
    by_stamp.reserve(prefix_ + other_id_.size());
    for (std::uint32_t k = 0; k < prefix_; ++k) by_stamp.push_back({prefix_stamp_[k], k});
    for (std::uint32_t j = 0; j < other_id_.size(); ++j) {
      if (other_stamp_[j] != 0) by_stamp.push_back({other_stamp_[j], other_bit | j});
    }
    radix_sort(by_stamp);

    // Ascending identifiers: the other nodes below 0, the prefix, the other nodes above it.
    std::vector<keyed> others;
    others.reserve(by_stamp.size() - prefix_);
    for (std::uint32_t j = 0; j < other_id_.size(); ++j) {
      if (other_stamp_[j] != 0) {
        others.push_back({static_cast<std::uint64_t>(other_id_[j]) ^ sign_bit, j});
      }
    }
    radix_sort(others);
    const std::size_t below = static_cast<std::size_t>(
        std::partition_point(others.begin(), others.end(),
                             [](const keyed& k) { return k.key < sign_bit; }) -
        others.begin());

    result r;
    r.by_id = btree<std::int64_t, std::uint64_t>::from_sorted(
        by_stamp.size(), [&](std::size_t i) -> std::pair<std::int64_t, std::uint64_t> {
          std::uint32_t j;
          if (i < below) {
            j = others[i].value;
          } else if (i < below + prefix_) {
            const auto k = static_cast<std::uint32_t>(i - below);
            return {static_cast<std::int64_t>(k), prefix_stamp_[k]};
          } else {
            j = others[i - prefix_].value;
          }
          return {other_id_[j], other_stamp_[j]};
        });
    r.by_stamp = btree<std::uint64_t, node_rec>::from_sorted(
        by_stamp.size(), [&](std::size_t i) -> std::pair<std::uint64_t, node_rec> {
          const std::uint32_t ref = by_stamp[i].value;
          return {by_stamp[i].key, node_rec{id_of(ref), finish_arcs(ref)}};
        });
    r.clock = clock_;
    clear();
    return r;
  }

 private:
  static constexpr std::uint32_t other_bit = std::uint32_t{1} << 31;
  static constexpr std::uint64_t sign_bit = std::uint64_t{1} << 63;

  struct record {
    std::uint32_t source;
    std::uint32_t destination;
    label_type label;
  };

  // The pending records of one group of sources, in the order they were made.
  struct bucket {
    std::vector<record*> chunks;
    std::uint32_t tail = 0;   // records in the last chunk
    std::size_t pending = 0;  // records in all chunks
    std::size_t settled = 0;  // arcs in the blocks of the group's nodes
  };

  void swap(graph_builder& o) noexcept {
    std::swap(tuning_, o.tuning_);
    std::swap(prefix_, o.prefix_);
    prefix_stamp_.swap(o.prefix_stamp_);
    other_id_.swap(o.other_id_);
    other_stamp_.swap(o.other_stamp_);
    std::swap(others_, o.others_);
    std::swap(clock_, o.clock_);
    prefix_groups_.swap(o.prefix_groups_);
    other_groups_.swap(o.other_groups_);
    prefix_arcs_.swap(o.prefix_arcs_);
    other_arcs_.swap(o.other_arcs_);
    prefix_seen_.swap(o.prefix_seen_);
    other_seen_.swap(o.other_seen_);
    std::swap(mark_, o.mark_);
  }

  void clear() noexcept {
    for (auto* groups : {&prefix_groups_, &other_groups_}) {
      for (bucket& b : *groups) free_records(b);
      groups->clear();
    }
    for (auto* blocks : {&prefix_arcs_, &other_arcs_}) {
      for (small* s : *blocks) {
        if (s != nullptr) small::destroy(s);
      }
      blocks->clear();
    }
    prefix_ = 0;
    prefix_stamp_.clear();
    other_id_.clear();
    other_stamp_.clear();
    others_ = id_table();
    clock_ = 1;
    prefix_seen_.clear();
    other_seen_.clear();
    mark_ = 0;
  }

  void free_records(bucket& b) noexcept {
    for (std::size_t c = 0; c < b.chunks.size(); ++c) {
      const std::uint32_t n = c + 1 == b.chunks.size() ? b.tail : tuning_.chunk_records;
      std::destroy_n(b.chunks[c], n);
      ::operator delete(b.chunks[c]);
    }
    b.chunks.clear();
    b.tail = 0;
    b.pending = 0;
  }

  [[nodiscard]] std::int64_t id_of(std::uint32_t ref) const noexcept {
    return (ref & other_bit) != 0 ? other_id_[ref & ~other_bit] : static_cast<std::int64_t>(ref);
  }

  std::uint64_t& stamp_of(std::uint32_t ref) noexcept {
    return (ref & other_bit) != 0 ? other_stamp_[ref & ~other_bit] : prefix_stamp_[ref];
  }

  std::uint32_t ensure_ref(std::int64_t id) {
    if (static_cast<std::uint64_t>(id) < prefix_) return static_cast<std::uint32_t>(id);
    const std::uint32_t j = others_.find(id);
    if (j != id_table::none) {
      if (other_stamp_[j] == 0) other_stamp_[j] = clock_++;
      return other_bit | j;
    }
    if (static_cast<std::uint64_t>(id) == prefix_ && prefix_ < other_bit) {
      add_prefix();
      return static_cast<std::uint32_t>(id);
    }
    return other_bit | add_other(id, true);
  }

  void add_prefix() {
    if ((prefix_ >> tuning_.group_bits) >= prefix_groups_.size()) prefix_groups_.emplace_back();
    prefix_stamp_.push_back(clock_++);
    ++prefix_;
  }

  // The index of a new other identifier; a node, or only a destination.
  std::uint32_t add_other(std::int64_t id, bool is_node) {
    const std::size_t j = other_id_.size();
    if (j >= other_bit) throw std::length_error("Graph::builder: too many identifiers");
    if ((j >> tuning_.group_bits) >= other_groups_.size()) other_groups_.emplace_back();
    others_.reserve_one();
    room_for_one(other_id_);
    room_for_one(other_stamp_);
    other_id_.push_back(id);
    other_stamp_.push_back(is_node ? clock_++ : 0);
    const auto index = static_cast<std::uint32_t>(j);
    others_.insert_reserved(id, index);
    return index;
  }

  bucket& bucket_of(std::uint32_t ref) noexcept {
    return (ref & other_bit) != 0 ? other_groups_[(ref & ~other_bit) >> tuning_.group_bits]
                                  : prefix_groups_[ref >> tuning_.group_bits];
  }

  template <class T>
  static void room_for_one(std::vector<T>& v) {
    if (v.size() == v.capacity()) v.reserve(std::max<std::size_t>(16, 2 * v.capacity()));
  }

  void add_record(std::uint32_t s, std::uint32_t d, label_type&& label) {
    bucket& b = bucket_of(s);
    const std::size_t slack = tuning_.slack_per_node << tuning_.group_bits;
    if (b.pending >= b.settled + slack) {
      absorb((s & other_bit) != 0, (s & ~other_bit) >> tuning_.group_bits);
    }
    if (b.chunks.empty() || b.tail == tuning_.chunk_records) {
      room_for_one(b.chunks);
      b.chunks.push_back(
          static_cast<record*>(::operator new(sizeof(record) * tuning_.chunk_records)));
      b.tail = 0;
    }
    std::construct_at(&b.chunks.back()[b.tail], record{s, d, std::move(label)});
    ++b.tail;
    ++b.pending;
    stamp_of(s) = clock_++;
  }

  // Moves the pending records of a group into the arc blocks of their sources and drops the
  // arcs set again later. Allocates everything first: on failure nothing has changed.
  void absorb(bool other, std::size_t g) {
    bucket& b = (other ? other_groups_ : prefix_groups_)[g];
    std::vector<small*>& blocks = other ? other_arcs_ : prefix_arcs_;
    const std::size_t nodes = other ? other_id_.size() : prefix_;
    const std::size_t base = g << tuning_.group_bits;
    const std::size_t local = std::min(std::size_t{1} << tuning_.group_bits, nodes - base);

    blocks.resize(nodes, nullptr);
    prefix_seen_.resize(prefix_, 0);
    other_seen_.resize(other_id_.size(), 0);
    std::vector<std::uint32_t> count(local, 0);
    for_each_record(b, [&](const record& r) { ++count[(r.source & ~other_bit) - base]; });
    std::vector<small*> fresh(local, nullptr);
    try {
      for (std::size_t i = 0; i < local; ++i) {
        if (count[i] == 0) continue;
        const small* old = blocks[base + i];
        const std::size_t need = std::size_t{count[i]} + (old != nullptr ? old->size : 0);
        if (need > std::numeric_limits<std::uint32_t>::max()) {
          throw std::length_error("Graph::builder: too many arcs from one node");
        }
        fresh[i] = small::make(static_cast<std::uint32_t>(need));
      }
    } catch (...) {
      for (small* s : fresh) {
        if (s != nullptr) small::destroy(s);
      }
      throw;
    }

    // From here on nothing raises.
    std::size_t before = 0;
    for (std::size_t i = 0; i < local; ++i) {
      if (fresh[i] == nullptr) continue;
      small* old = blocks[base + i];
      if (old != nullptr) {
        before += old->size;
        Arc* from = old->items();
        Arc* into = fresh[i]->items();
        for (std::uint32_t k = 0; k < old->size; ++k) {
          std::construct_at(&into[k], std::move(from[k]));
          std::destroy_at(&from[k]);
        }
        fresh[i]->size = old->size;
        old->size = 0;
        small::destroy(old);
      }
      blocks[base + i] = fresh[i];
    }
    for (std::size_t c = 0; c < b.chunks.size(); ++c) {
      record* chunk = b.chunks[c];
      const std::uint32_t n = c + 1 == b.chunks.size() ? b.tail : tuning_.chunk_records;
      for (std::uint32_t k = 0; k < n; ++k) {
        record& r = chunk[k];
        small* s = blocks[r.source & ~other_bit];
        std::construct_at(&s->items()[s->size],
                          Arc{static_cast<std::int64_t>(r.destination), std::move(r.label)});
        ++s->size;
        std::destroy_at(&r);
      }
      ::operator delete(chunk);
    }
    b.chunks.clear();
    b.tail = 0;
    b.pending = 0;
    std::size_t after = 0;
    for (std::size_t i = 0; i < local; ++i) {
      if (fresh[i] != nullptr) after += drop_replaced(fresh[i]);
    }
    b.settled = b.settled - before + after;
  }

  template <class F>
  void for_each_record(const bucket& b, F&& f) const {
    for (std::size_t c = 0; c < b.chunks.size(); ++c) {
      const std::uint32_t n = c + 1 == b.chunks.size() ? b.tail : tuning_.chunk_records;
      for (std::uint32_t k = 0; k < n; ++k) f(b.chunks[c][k]);
    }
  }

  // Keeps the latest arc to each destination, in order; returns how many are left.
  std::uint32_t drop_replaced(small* s) noexcept {
    const std::uint32_t mark = next_mark();
    Arc* a = s->items();
    const std::uint32_t n = s->size;
    std::uint32_t w = n;
    for (std::uint32_t i = n; i-- > 0;) {
      const auto ref = static_cast<std::uint32_t>(a[i].destination);
      std::uint32_t& seen =
          (ref & other_bit) != 0 ? other_seen_[ref & ~other_bit] : prefix_seen_[ref];
      if (seen == mark) {
        std::destroy_at(&a[i]);
        continue;
      }
      seen = mark;
      if (--w != i) {
        std::construct_at(&a[w], std::move(a[i]));
        std::destroy_at(&a[i]);
      }
    }
    if (w > 0) {
      for (std::uint32_t i = w; i < n; ++i) {
        std::construct_at(&a[i - w], std::move(a[i]));
        std::destroy_at(&a[i]);
      }
    }
    s->size = n - w;
    return s->size;
  }

  std::uint32_t next_mark() noexcept {
    if (++mark_ == 0) {
      std::fill(prefix_seen_.begin(), prefix_seen_.end(), 0);
      std::fill(other_seen_.begin(), other_seen_.end(), 0);
      mark_ = 1;
    }
    return mark_;
  }

  // The arcs of a node for the finished graph: destinations as identifiers, trees above
  // small_max, no more room than a quarter spare.
  arcs_ptr<Arc> finish_arcs(std::uint32_t ref) {
    small*& slot = (ref & other_bit) != 0 ? other_arcs_[ref & ~other_bit] : prefix_arcs_[ref];
    small* s = slot;
    if (s == nullptr) return {};
    Arc* a = s->items();
    for (std::uint32_t i = 0; i < s->size; ++i) {
      a[i].destination = id_of(static_cast<std::uint32_t>(a[i].destination));
    }
    if (s->size > small_max) {
      large* l = arcs_ptr<Arc>::to_large_moving(*s);
      small::destroy(s);
      slot = nullptr;
      return arcs_ptr<Arc>(l);
    }
    if (s->capacity - s->size > s->size / 4) {
      small* shrunk = s->moved_to(s->size);
      small::destroy(s);
      s = shrunk;
    }
    slot = nullptr;
    return arcs_ptr<Arc>(s);
  }

  builder_tuning tuning_;
  std::uint32_t prefix_ = 0;                 // identifiers 0 .. prefix_-1 are nodes
  std::vector<std::uint64_t> prefix_stamp_;  // their last change
  std::vector<std::int64_t> other_id_;       // other identifiers, by index
  std::vector<std::uint64_t> other_stamp_;   // their last change; 0: not a node
  id_table others_;                          // other identifier -> index
  std::uint64_t clock_ = 1;                  // the next stamp; 0 means no node
  std::vector<bucket> prefix_groups_, other_groups_;
  std::vector<small*> prefix_arcs_, other_arcs_;         // absorbed arcs, destinations as refs
  std::vector<std::uint32_t> prefix_seen_, other_seen_;  // marks for drop_replaced
  std::uint32_t mark_ = 0;
};

}  // namespace Graph::detail
