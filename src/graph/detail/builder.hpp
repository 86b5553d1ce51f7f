// The machinery of Graph::builder: recording node additions and arc settings in bulk and
// resolving them into a graph in a few sequential passes.
//
// Nodes get dense references as they appear. Identifiers 0, 1, 2, ... added in that order (what
// a file's node lines declare) are their own reference and need no lookup; any other
// identifier goes through a hash table once per mention. Every operation that changes a node
// stamps it with the next tick of a clock, as the single operations do, so the order of the
// nodes needs no list to reorder: it is the order of their last stamps. An arc setting's stamp
// travels in its record until the record is absorbed.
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

// A map from identifier to a 32-bit index and a flag, whether the identifier is a node: open
// addressing with linear probing, at most half full, keyed through a seeded mixer so that no
// fixed set of identifiers collides. One lookup touches one slot, usually one cache line.
class id_table {
 public:
  struct slot {
    std::int64_t id = 0;
    std::uint32_t index = none;
    std::uint32_t node = 0;  // 1 when the identifier is a node
  };
  static constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();

  [[nodiscard]] slot* find(std::int64_t id) noexcept {
    if (used_ == 0) return nullptr;
    for (std::size_t i = home(id);; i = (i + 1) & mask_) {
      slot& s = slots_[i];
      if (s.index == none) return nullptr;
      if (s.id == id) return &s;
    }
  }
  [[nodiscard]] const slot* find(std::int64_t id) const noexcept {
    return const_cast<id_table*>(this)->find(id);
  }

  // Asks for the identifier's slot to be brought into the cache. Without a branch: GCC drops a
  // prefetch that is all a conditional block does. An empty table asks for address 0, which
  // does nothing.
  void prefetch(std::int64_t id) const noexcept {
    const auto* base = reinterpret_cast<const unsigned char*>(slots_.data());
    prefetch_address(base + (home(id) & mask_) * sizeof(slot));
  }

  // Room for one more insertion.
  void reserve_one() {
    if ((used_ + 1) * 2 <= slots_.size()) return;
    std::vector<slot> old(std::max<std::size_t>(64, slots_.size() * 2));
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(slots_.size()));
    for (const slot& s : old) {
      if (s.index != none) place(s);
    }
  }

  // Inserts an identifier that is not in the table; reserve_one must have run.
  void insert_reserved(std::int64_t id, std::uint32_t index, bool is_node) noexcept {
    place(slot{id, index, is_node ? 1u : 0u});
    ++used_;
  }

 private:
  static void prefetch_address(const void* p) noexcept {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
  }

  [[nodiscard]] std::size_t home(std::int64_t id) const noexcept {
    std::uint64_t x = static_cast<std::uint64_t>(id) ^ seed_;
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9u;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebu;
    x ^= x >> 31;
    return static_cast<std::size_t>(x >> shift_);
  }

  void place(const slot& s) noexcept {
    std::size_t i = home(s.id);
    while (slots_[i].index != none) i = (i + 1) & mask_;
    slots_[i] = s;
  }

  std::vector<slot> slots_;
  std::size_t used_ = 0;
  std::size_t mask_ = 0;  // slots - 1; 0 while there are none
  unsigned shift_ = 63;   // 64 - log2(slots); home() is then 0 or 1, masked to 0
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
    const id_table::slot* j = others_.find(id);
    return j != nullptr && j->node != 0;
  }

  // A hint that the identifier comes soon: its hash slot, in case it needs one, is fetched now.
  void prefetch(std::int64_t id) const noexcept { others_.prefetch(id); }

  // False when the identifier already was a node: nothing is recorded then.
  bool new_node(std::int64_t id) {
    if (static_cast<std::uint64_t>(id) < prefix_) return false;
    if (id_table::slot* j = others_.find(id)) {
      if (j->node != 0) return false;
      j->node = 1;
      other_stamp_[j->index] = clock_++;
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
      const id_table::slot* j = others_.find(source);
      if (j == nullptr || j->node == 0) return false;
      s = other_bit | j->index;
    }
    std::uint32_t d;
    if (static_cast<std::uint64_t>(destination) < prefix_) {
      d = static_cast<std::uint32_t>(destination);
    } else {
      const id_table::slot* j = others_.find(destination);
      d = other_bit | (j != nullptr ? j->index : add_other(destination, false));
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

  // Resolves everything recorded into the store's trees and leaves the builder empty, also when
  // it raises.
  [[nodiscard]] result build() {
    try {
      for (std::size_t g = 0; g < prefix_groups_.size(); ++g) absorb(false, g, true);
      for (std::size_t g = 0; g < other_groups_.size(); ++g) absorb(true, g, true);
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
      const auto below = static_cast<std::size_t>(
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
            arc_set<Arc>*& slot =
                (ref & other_bit) != 0 ? other_arcs_[ref & ~other_bit] : prefix_arcs_[ref];
            return {by_stamp[i].key,
                    node_rec{id_of(ref), arcs_ptr<Arc>(std::exchange(slot, nullptr))}};
          });
      r.clock = clock_;
      clear();
      return r;
    } catch (...) {
      clear();
      throw;
    }
  }

 private:
  static constexpr std::uint32_t other_bit = std::uint32_t{1} << 31;
  static constexpr std::uint64_t sign_bit = std::uint64_t{1} << 63;

  struct record {
    std::uint32_t source;
    std::uint32_t destination;
    std::uint32_t stamp;  // since the stamp of the chunk's first record
    label_type label;
  };

  // The pending records of one group of sources, in the order they were made.
  struct bucket {
    std::vector<record*> chunks;
    std::vector<std::uint64_t> bases;  // the stamp of each chunk's first record
    std::uint32_t tail = 0;            // records in the last chunk
    std::size_t pending = 0;           // records in all chunks
    std::size_t settled = 0;           // arcs in the blocks of the group's nodes
  };

  void swap(graph_builder& o) noexcept {
    std::swap(tuning_, o.tuning_);
    std::swap(prefix_, o.prefix_);
    prefix_stamp_.swap(o.prefix_stamp_);
    prefix_seen_.swap(o.prefix_seen_);
    other_id_.swap(o.other_id_);
    other_stamp_.swap(o.other_stamp_);
    other_seen_.swap(o.other_seen_);
    std::swap(others_, o.others_);
    std::swap(clock_, o.clock_);
    prefix_groups_.swap(o.prefix_groups_);
    other_groups_.swap(o.other_groups_);
    prefix_arcs_.swap(o.prefix_arcs_);
    other_arcs_.swap(o.other_arcs_);
    std::swap(mark_, o.mark_);
  }

  void clear() noexcept {
    for (auto* groups : {&prefix_groups_, &other_groups_}) {
      for (bucket& b : *groups) free_records(b);
      groups->clear();
    }
    for (auto* blocks : {&prefix_arcs_, &other_arcs_}) {
      for (arc_set<Arc>* s : *blocks) arcs_ptr<Arc> dropped(s);
      blocks->clear();
    }
    prefix_ = 0;
    prefix_stamp_.clear();
    prefix_seen_.clear();
    other_id_.clear();
    other_stamp_.clear();
    other_seen_.clear();
    others_ = id_table();
    clock_ = 1;
    mark_ = 0;
  }

  void free_records(bucket& b) noexcept {
    for (std::size_t c = 0; c < b.chunks.size(); ++c) {
      const std::uint32_t n = c + 1 == b.chunks.size() ? b.tail : tuning_.chunk_records;
      std::destroy_n(b.chunks[c], n);
      ::operator delete(b.chunks[c]);
    }
    b.chunks.clear();
    b.bases.clear();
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
    if (id_table::slot* j = others_.find(id)) {
      if (j->node == 0) {
        j->node = 1;
        other_stamp_[j->index] = clock_++;
      }
      return other_bit | j->index;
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
    others_.insert_reserved(id, index, is_node);
    return index;
  }

  template <class T>
  static void room_for_one(std::vector<T>& v) {
    if (v.size() == v.capacity()) v.reserve(std::max<std::size_t>(16, 2 * v.capacity()));
  }

  void add_record(std::uint32_t s, std::uint32_t d, label_type&& label) {
    const bool other = (s & other_bit) != 0;
    const std::size_t g = (s & ~other_bit) >> tuning_.group_bits;
    bucket& b = (other ? other_groups_ : prefix_groups_)[g];
    const std::size_t slack = tuning_.slack_per_node << tuning_.group_bits;
    if (b.pending >= b.settled + slack) absorb(other, g, false);
    if (b.chunks.empty() || b.tail == tuning_.chunk_records ||
        clock_ - b.bases.back() > std::numeric_limits<std::uint32_t>::max()) {
      room_for_one(b.chunks);
      room_for_one(b.bases);
      b.chunks.push_back(
          static_cast<record*>(::operator new(sizeof(record) * tuning_.chunk_records)));
      b.bases.push_back(clock_);
      b.tail = 0;
    }
    // The record carries the source's new stamp; absorb stores it with the node, where the
    // group's stamps are in the cache rather than anywhere among all nodes'.
    const auto offset = static_cast<std::uint32_t>(clock_++ - b.bases.back());
    std::construct_at(&b.chunks.back()[b.tail], record{s, d, offset, std::move(label)});
    ++b.tail;
    ++b.pending;
  }

  // Moves the pending records of a group into the flat arc blocks of their sources and drops
  // the arcs set again later. Allocates first: on failure nothing has changed. The final
  // absorb of a group also turns destinations into identifiers, blocks of more than small_max
  // arcs into trees, and trims blocks with much room to spare, while they are in the cache.
  void absorb(bool other, std::size_t g, bool final) {
    bucket& b = (other ? other_groups_ : prefix_groups_)[g];
    if (b.pending == 0 && !final) return;
    std::vector<arc_set<Arc>*>& blocks = other ? other_arcs_ : prefix_arcs_;
    const std::size_t nodes = other ? other_id_.size() : prefix_;
    const std::size_t base = g << tuning_.group_bits;
    const std::size_t local = std::min(std::size_t{1} << tuning_.group_bits, nodes - base);

    blocks.resize(nodes, nullptr);
    prefix_seen_.resize(prefix_, 0);
    other_seen_.resize(other_id_.size(), 0);
    std::vector<std::size_t> count(local, 0);
    for (std::size_t c = 0; c < b.chunks.size(); ++c) {
      const std::uint32_t n = c + 1 == b.chunks.size() ? b.tail : tuning_.chunk_records;
      for (std::uint32_t k = 0; k < n; ++k) ++count[(b.chunks[c][k].source & ~other_bit) - base];
    }
    std::vector<small*> fresh(local, nullptr);
    try {
      for (std::size_t i = 0; i < local; ++i) {
        if (count[i] == 0) continue;
        const auto* old = static_cast<const small*>(blocks[base + i]);
        const std::size_t need = count[i] + (old != nullptr ? old->size : 0);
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

    // From here on nothing raises, but for turning large blocks into trees at the end.
    std::size_t before = 0;
    for (std::size_t i = 0; i < local; ++i) {
      if (fresh[i] == nullptr) continue;
      if (auto* old = static_cast<small*>(blocks[base + i])) {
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
    // Where each source's next arc goes: kept here, in the cache, rather than read from the
    // blocks, which lie anywhere.
    std::vector<Arc*>& cursor = cursors_;
    cursor.assign(local, nullptr);
    for (std::size_t i = 0; i < local; ++i) {
      if (fresh[i] != nullptr) cursor[i] = fresh[i]->items() + fresh[i]->size;
    }
    for (std::size_t c = 0; c < b.chunks.size(); ++c) {
      record* chunk = b.chunks[c];
      const std::uint64_t stamps = b.bases[c];
      const std::uint32_t n = c + 1 == b.chunks.size() ? b.tail : tuning_.chunk_records;
      for (std::uint32_t k = 0; k < n; ++k) {
        record& r = chunk[k];
        const std::size_t i = (r.source & ~other_bit) - base;
        stamp_of(r.source) = stamps + r.stamp;  // in order: the last one is the latest
        std::construct_at(cursor[i]++,
                          Arc{static_cast<std::int64_t>(r.destination), std::move(r.label)});
        std::destroy_at(&r);
      }
      ::operator delete(chunk);
    }
    for (std::size_t i = 0; i < local; ++i) {
      if (fresh[i] != nullptr) fresh[i]->size += static_cast<std::uint32_t>(count[i]);
    }
    b.chunks.clear();
    b.bases.clear();
    b.tail = 0;
    b.pending = 0;
    std::size_t after = 0;
    for (std::size_t i = 0; i < local; ++i) {
      if (fresh[i] != nullptr) after += drop_replaced(fresh[i]);
    }
    b.settled = b.settled - before + after;
    if (!final) return;
    for (std::size_t i = 0; i < local; ++i) {
      if (blocks[base + i] != nullptr)
        blocks[base + i] = finish(static_cast<small*>(blocks[base + i]));
    }
  }

  // Keeps the latest arc to each destination, in order; returns how many are left.
  std::uint32_t drop_replaced(small* s) noexcept {
    // A few arcs are compared with one another, which touches nothing else; more are marked
    // in a table of all identifiers.
    constexpr std::uint32_t few = 16;
    if (s->size <= few) {
      Arc* a = s->items();
      const std::uint32_t n = s->size;
      std::uint32_t w = n;
      for (std::uint32_t i = n; i-- > 0;) {
        bool later = false;
        for (std::uint32_t j = w; j < n; ++j) later = later || a[j].destination == a[i].destination;
        if (later) {
          std::destroy_at(&a[i]);
          continue;
        }
        if (--w != i) {
          std::construct_at(&a[w], std::move(a[i]));
          std::destroy_at(&a[i]);
        }
      }
      compact(s, w);
      return s->size;
    }
    if (++mark_ == 0) {
      std::fill(prefix_seen_.begin(), prefix_seen_.end(), 0);
      std::fill(other_seen_.begin(), other_seen_.end(), 0);
      mark_ = 1;
    }
    Arc* a = s->items();
    const std::uint32_t n = s->size;
    std::uint32_t w = n;
    for (std::uint32_t i = n; i-- > 0;) {
      const auto ref = static_cast<std::uint32_t>(a[i].destination);
      std::uint32_t& seen =
          (ref & other_bit) != 0 ? other_seen_[ref & ~other_bit] : prefix_seen_[ref];
      if (seen == mark_) {
        std::destroy_at(&a[i]);
        continue;
      }
      seen = mark_;
      if (--w != i) {
        std::construct_at(&a[w], std::move(a[i]));
        std::destroy_at(&a[i]);
      }
    }
    compact(s, w);
    return s->size;
  }

  // Moves the arcs kept at positions w .. size-1 to the front.
  static void compact(small* s, std::uint32_t w) noexcept {
    Arc* a = s->items();
    const std::uint32_t n = s->size;
    if (w > 0) {
      for (std::uint32_t i = w; i < n; ++i) {
        std::construct_at(&a[i - w], std::move(a[i]));
        std::destroy_at(&a[i]);
      }
    }
    s->size = n - w;
  }

  // A block made ready for the finished graph: destinations as identifiers, trees above
  // small_max arcs, no more than a quarter of room to spare.
  arc_set<Arc>* finish(small* s) {
    Arc* a = s->items();
    for (std::uint32_t i = 0; i < s->size; ++i) {
      a[i].destination = id_of(static_cast<std::uint32_t>(a[i].destination));
    }
    if (s->size > small_max) {
      large* l = arcs_ptr<Arc>::to_large_moving(*s);
      small::destroy(s);
      return l;
    }
    if (s->capacity - s->size > s->size / 4) {
      small* trimmed = s->moved_to(s->size);
      small::destroy(s);
      return trimmed;
    }
    return s;
  }

  builder_tuning tuning_;
  std::uint32_t prefix_ = 0;                 // identifiers 0 .. prefix_-1 are nodes
  std::vector<std::uint64_t> prefix_stamp_;  // their last change
  std::vector<std::int64_t> other_id_;       // other identifiers, by index
  std::vector<std::uint64_t> other_stamp_;   // their last change; 0: no node, a destination only
  std::vector<std::uint32_t> prefix_seen_, other_seen_;  // marks of drop_replaced
  std::vector<Arc*> cursors_;                            // scratch of absorb
  id_table others_;                                      // other identifier -> index
  std::uint64_t clock_ = 1;                              // the next stamp; 0 means no node
  std::vector<bucket> prefix_groups_, other_groups_;
  // Absorbed arcs, oldest first; destinations as references until the final absorb.
  std::vector<arc_set<Arc>*> prefix_arcs_, other_arcs_;
  std::uint32_t mark_ = 0;
};

}  // namespace Graph::detail
