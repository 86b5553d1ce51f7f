// The arcs leaving one node, shared between versions and reference counted.
//
// A set of up to small_max arcs is one flat block, oldest first, searched linearly: a few
// cache lines, copied whole when a shared version changes. A larger set is two B+trees, one by
// destination (to the arc's stamp) and one by stamp (to the arc itself); stamps count the
// arcs set in that node, so descending stamps give the most recent arc first. Both forms give
// O(log d) updates and lookups for d arcs, the flat one with a small constant.
//
// Arc is a struct with members destination (std::int64_t) and label. Updates come in the two
// steps of btree.hpp: prepare_set may allocate and raise but keeps the set's content,
// set_prepared changes it and never raises.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "graph/detail/btree.hpp"

namespace Graph::detail {

// Sets of more arcs than this are kept as trees.
inline constexpr std::uint32_t small_max = 32;

template <class Arc>
struct arc_set : counted {
  explicit arc_set(bool is_large) noexcept : large(is_large) {}
  bool large;
};

// A flat block of arcs, oldest first. The capacity may exceed small_max while a builder fills
// it; every finished graph holds at most small_max arcs per block.
template <class Arc>
struct small_arcs : arc_set<Arc> {
  std::uint32_t size = 0;
  std::uint32_t capacity = 0;

  static constexpr std::size_t header =
      (sizeof(arc_set<Arc>) + 2 * sizeof(std::uint32_t) + alignof(Arc) - 1) / alignof(Arc) *
      alignof(Arc);

  [[nodiscard]] Arc* items() noexcept {
    return std::launder(reinterpret_cast<Arc*>(reinterpret_cast<unsigned char*>(this) + header));
  }
  [[nodiscard]] const Arc* items() const noexcept {
    return std::launder(
        reinterpret_cast<const Arc*>(reinterpret_cast<const unsigned char*>(this) + header));
  }

  [[nodiscard]] static small_arcs* make(std::uint32_t capacity) {
    void* raw = ::operator new (
        header + std::size_t{capacity} * sizeof(Arc),
        std::align_val_t{alignof(small_arcs) > alignof(Arc) ? alignof(small_arcs) : alignof(Arc)});
    auto* s = ::new (raw) small_arcs();
    s->capacity = capacity;
    return s;
  }

  static void destroy(small_arcs* s) noexcept {
    Arc* a = s->items();
    for (std::uint32_t i = 0; i < s->size; ++i) std::destroy_at(&a[i]);
    s->~small_arcs();
    ::operator delete (s, std::align_val_t{alignof(small_arcs) > alignof(Arc) ? alignof(small_arcs)
                                                                              : alignof(Arc)});
  }

  // The position of the arc to the destination, or size.
  [[nodiscard]] std::uint32_t position(std::int64_t destination) const noexcept {
    const Arc* a = items();
    for (std::uint32_t i = size; i-- > 0;) {
      if (a[i].destination == destination) return i;
    }
    return size;
  }

  // A block of the given capacity holding these arcs, moved.
  [[nodiscard]] small_arcs* moved_to(std::uint32_t new_capacity) {
    small_arcs* to = make(new_capacity);
    Arc* from = items();
    Arc* into = to->items();
    for (std::uint32_t i = 0; i < size; ++i) {
      std::construct_at(&into[i], std::move(from[i]));
      std::destroy_at(&from[i]);
    }
    to->size = size;
    size = 0;
    return to;
  }

 private:
  small_arcs() noexcept : arc_set<Arc>(false) {}
};

template <class Arc>
struct large_arcs : arc_set<Arc> {
  large_arcs() noexcept : arc_set<Arc>(true) {}
  btree<std::int64_t, std::uint64_t> by_destination;  // destination -> stamp
  btree<std::uint64_t, Arc> by_stamp;                 // stamp -> arc
  std::uint64_t clock = 0;                            // the next stamp
};

// A counted reference to an arc set; null for a node without arcs.
template <class Arc>
class arcs_ptr {
 public:
  using small = small_arcs<Arc>;
  using large = large_arcs<Arc>;

  arcs_ptr() noexcept = default;
  explicit arcs_ptr(arc_set<Arc>* p) noexcept : p_(p) {}
  arcs_ptr(const arcs_ptr& other) noexcept : p_(other.p_) {
    if (p_ != nullptr) retain(p_);
  }
  arcs_ptr(arcs_ptr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  arcs_ptr& operator=(arcs_ptr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~arcs_ptr() { reset(); }

  void reset() noexcept {
    if (p_ != nullptr && drop(p_)) {
      if (p_->large) {
        delete static_cast<large*>(p_);
      } else {
        small::destroy(static_cast<small*>(p_));
      }
    }
    p_ = nullptr;
  }

  [[nodiscard]] arc_set<Arc>* get() const noexcept { return p_; }
  [[nodiscard]] bool is_large() const noexcept { return p_ != nullptr && p_->large; }
  [[nodiscard]] small* as_small() const noexcept { return static_cast<small*>(p_); }
  [[nodiscard]] large* as_large() const noexcept { return static_cast<large*>(p_); }

  [[nodiscard]] std::size_t size() const noexcept {
    if (p_ == nullptr) return 0;
    return p_->large ? as_large()->by_destination.size() : as_small()->size;
  }

  // The arc to the destination, or nullptr. O(small_max) or O(log d).
  [[nodiscard]] const Arc* find(std::int64_t destination) const noexcept {
    if (p_ == nullptr) return nullptr;
    if (!p_->large) {
      const small* s = as_small();
      const std::uint32_t i = s->position(destination);
      return i < s->size ? &s->items()[i] : nullptr;
    }
    const large* l = as_large();
    const std::uint64_t* stamp = l->by_destination.find(destination);
    return stamp == nullptr ? nullptr : l->by_stamp.find(*stamp);
  }

  // Calls f(arc) for every arc, most recent first. O(d), no allocation.
  template <class F>
  void for_each(F&& f) const {
    if (p_ == nullptr) return;
    if (!p_->large) {
      const small* s = as_small();
      const Arc* a = s->items();
      for (std::uint32_t i = s->size; i-- > 0;) f(a[i]);
      return;
    }
    as_large()->by_stamp.for_each_reverse([&](std::uint64_t, const Arc& a) { f(a); });
  }

  // Prepares set_prepared for the destination: the set becomes this pointer's own and has
  // room for the arc. Keeps the content, also in form, when it raises: a failure leaves a
  // flat block flat.
  void prepare_set(std::int64_t destination) {
    if (p_ == nullptr) {
      p_ = small::make(1);
      return;
    }
    if (!p_->large) {
      const small* shared = as_small();
      if (shared->size == small_max && shared->position(destination) == shared->size) {
        // The arc after the last one a block holds: the tree form, copied from the block and
        // prepared for the arc, replaces it once nothing can fail any more.
        std::unique_ptr<large> converted(to_large(*shared));
        converted->by_destination.prepare_insert(destination);
        converted->by_stamp.prepare_push_back();
        reset();
        p_ = converted.release();
        return;
      }
      own();
      small* s = as_small();
      if (s->position(destination) < s->size || s->size < s->capacity) return;
      const std::uint32_t grown = std::min(small_max, std::max<std::uint32_t>(4, 2 * s->size));
      small* bigger = s->moved_to(grown);
      small::destroy(s);
      p_ = bigger;
      return;
    }
    own();
    large* l = as_large();
    if (const std::uint64_t* found = l->by_destination.find(destination)) {
      // The value, not the pointer: preparing the path may copy the leaf it points into and let
      // go of the original, which another version may then free or change.
      const std::uint64_t stamp = *found;
      l->by_destination.prepare_path(destination);
      if (stamp == l->by_stamp.last_key()) {
        l->by_stamp.prepare_path(stamp);
      } else {
        l->by_stamp.prepare_push_back();
        l->by_stamp.prepare_erase(stamp);
      }
    } else {
      l->by_destination.prepare_insert(destination);
      l->by_stamp.prepare_push_back();
    }
  }

  // Sets the arc to the destination, making it the most recent; prepare_set must have run.
  void set_prepared(std::int64_t destination, decltype(Arc::label)&& label) noexcept {
    if (!p_->large) {
      small* s = as_small();
      Arc* a = s->items();
      const std::uint32_t at = s->position(destination);
      if (at < s->size) {
        std::destroy_at(&a[at]);
        for (std::uint32_t j = at + 1; j < s->size; ++j) {
          std::construct_at(&a[j - 1], std::move(a[j]));
          std::destroy_at(&a[j]);
        }
        --s->size;
      }
      std::construct_at(&a[s->size], Arc{destination, std::move(label)});
      ++s->size;
      return;
    }
    large* l = as_large();
    const std::uint64_t now = l->clock++;
    if (std::uint64_t* stamp = l->by_destination.find_prepared(destination)) {
      if (*stamp == l->by_stamp.last_key()) {
        l->by_stamp.rekey_last_prepared(now);
        Arc* arc = l->by_stamp.find_prepared(now);
        std::destroy_at(arc);
        std::construct_at(arc, Arc{destination, std::move(label)});
      } else {
        (void)l->by_stamp.erase_prepared(*stamp);
        l->by_stamp.insert_prepared(now, Arc{destination, std::move(label)});
      }
      *stamp = now;
    } else {
      l->by_destination.insert_prepared(destination, now);
      l->by_stamp.insert_prepared(now, Arc{destination, std::move(label)});
    }
  }

  // The tree form of a flat block, which keeps its own arcs. O(d log d).
  [[nodiscard]] static large* to_large(const small& s) {
    return to_large_impl(s, [](const Arc& a) -> const Arc& { return a; });
  }

  // The tree form of a flat block whose arcs are moved out.
  [[nodiscard]] static large* to_large_moving(small& s) {
    return to_large_impl(s, [](Arc& a) -> Arc&& { return std::move(a); });
  }

 private:
  template <class S, class Take>
  static large* to_large_impl(S& s, Take take) {
    auto* a = s.items();
    std::vector<std::pair<std::int64_t, std::uint64_t>> by_destination(s.size);
    for (std::uint32_t i = 0; i < s.size; ++i) by_destination[i] = {a[i].destination, i};
    std::sort(by_destination.begin(), by_destination.end());
    auto l = std::make_unique<large>();
    l->by_destination = btree<std::int64_t, std::uint64_t>::from_sorted(
        by_destination.size(), [&](std::size_t i) { return by_destination[i]; });
    l->by_stamp = btree<std::uint64_t, Arc>::from_sorted(
        s.size, [&](std::size_t i) { return std::pair<std::uint64_t, Arc>(i, Arc(take(a[i]))); });
    l->clock = s.size;
    return l.release();
  }

  // Makes the set this pointer's own, copying it if another version shares it.
  void own() {
    if (unique(p_)) return;
    arc_set<Arc>* copy;
    if (p_->large) {
      auto l = std::make_unique<large>();
      l->by_destination = as_large()->by_destination;
      l->by_stamp = as_large()->by_stamp;
      l->clock = as_large()->clock;
      copy = l.release();
    } else {
      const small* from = as_small();
      small* to = small::make(std::max(from->capacity, std::min(small_max, from->size + 1)));
      try {
        for (std::uint32_t i = 0; i < from->size; ++i) {
          std::construct_at(&to->items()[i], from->items()[i]);
          ++to->size;
        }
      } catch (...) {
        small::destroy(to);
        throw;
      }
      copy = to;
    }
    reset();
    p_ = copy;
  }

  arc_set<Arc>* p_ = nullptr;
};

// The entry of one node in the store: its identifier and its arcs.
template <class Arc>
struct node_rec {
  std::int64_t id;
  arcs_ptr<Arc> arcs;
};

}  // namespace Graph::detail
