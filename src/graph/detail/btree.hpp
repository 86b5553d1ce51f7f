// A persistent ordered map: a B+tree whose nodes are shared between versions and reference
// counted.
//
// Copying a tree copies its root pointer. An update first makes the path it changes its own:
// a node that another version shares is copied (path copying), a node only this tree holds is
// changed in place, so a tree nobody shares is updated in place with no copy at all.
//
// Every update is split in two steps so that a caller can change several trees atomically:
// a prepare_* step that may allocate and raise (std::bad_alloc, or whatever copying a value
// raises) but only reshapes the tree without changing what it holds, and a *_prepared step that
// does the change and never raises. A caller runs all the prepare steps it needs, on any
// number of trees, then all the committing steps; a failure in between leaves every tree
// holding exactly what it held before.
//
// Nodes hold at most max_fill entries (leaves) or children (inner nodes) and, except for the
// root, at least min_fill. Updates split full nodes and fix underfull ones on the way down,
// so they never walk back up. Nothing here recurses: walks use explicit stacks whose size is
// bounded by the greatest possible height.
#pragma once

#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace Graph::detail {

// The reference count of a shared node. Counts are atomic, so that versions may be copied and
// dropped from several threads. Taking a reference needs no ordering; letting one go releases
// what this holder did with the node, and whoever then finds the count at 1, to free the node or
// to change it in place, acquires all of that first. The sole holder of a node frees it with no
// read-modify-write.
struct counted {
  mutable std::atomic<std::uint32_t> refs{1};
};

inline void retain(const counted* p) noexcept {
  p->refs.fetch_add(1, std::memory_order_relaxed);
}

// True when the caller held the last reference and must free the node.
inline bool drop(const counted* p) noexcept {
  if (p->refs.load(std::memory_order_acquire) == 1) return true;
  return p->refs.fetch_sub(1, std::memory_order_acq_rel) == 1;
}

inline bool unique(const counted* p) noexcept {
  return p->refs.load(std::memory_order_acquire) == 1;
}

template <class K, class V>
class btree {
  static_assert(std::is_trivially_copyable_v<K>);
  static_assert(std::is_nothrow_move_constructible_v<V> && std::is_nothrow_destructible_v<V>);
  struct node;

 public:
  static constexpr unsigned max_fill = 32;
  static constexpr unsigned min_fill = max_fill / 4;
  // Every non-root node has at least min_fill entries or children, so 24 levels would hold more
  // than 2^64 entries.
  static constexpr unsigned max_depth = 24;

  btree() noexcept = default;
  btree(const btree& other) noexcept : root_(other.root_), size_(other.size_) {
    if (root_ != nullptr) retain(root_);
  }
  btree(btree&& other) noexcept
      : root_(std::exchange(other.root_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  btree& operator=(const btree& other) noexcept {
    if (this != &other) {
      btree copy(other);
      swap(copy);
    }
    return *this;
  }
  btree& operator=(btree&& other) noexcept {
    btree moved(std::move(other));
    swap(moved);
    return *this;
  }
  ~btree() { release(root_); }

  void swap(btree& other) noexcept {
    std::swap(root_, other.root_);
    std::swap(size_, other.size_);
  }

  [[nodiscard]] std::size_t size() const noexcept { return size_; }
  [[nodiscard]] bool empty() const noexcept { return size_ == 0; }

  // The value of the key, or nullptr. O(log n).
  [[nodiscard]] const V* find(const K& key) const noexcept {
    const node* n = root_;
    if (n == nullptr) return nullptr;
    while (!n->leaf) n = as_inner(n)->child[route(n, key)];
    const unsigned i = lower_bound(n, key);
    if (i < n->count && n->keys[i] == key) return &as_leaf(n)->values[i];
    return nullptr;
  }

  // The largest key; the tree must not be empty.
  [[nodiscard]] K last_key() const noexcept {
    const node* n = root_;
    while (!n->leaf) n = as_inner(n)->child[n->count - 1];
    return n->keys[n->count - 1];
  }

  // --- Updates, in two steps ----------------------------------------------------------------

  // Makes the path to the key (present or not) this tree's own. Afterwards find_prepared may
  // change the key's value in place.
  void prepare_path(const K& key) {
    if (root_ == nullptr) return;
    node* n = own(root_);
    while (!n->leaf) {
      inner* in = as_inner(n);
      n = own(in->child[route(n, key)]);
    }
  }

  // The value of the key, to be changed in place; the path must have been prepared.
  [[nodiscard]] V* find_prepared(const K& key) noexcept {
    node* n = root_;
    if (n == nullptr) return nullptr;
    while (!n->leaf) n = as_inner(n)->child[route(n, key)];
    const unsigned i = lower_bound(n, key);
    if (i < n->count && n->keys[i] == key) return &as_leaf(n)->values[i];
    return nullptr;
  }

  // Prepares inserting a key that is not in the tree: the path becomes this tree's own and no
  // node on it is full.
  void prepare_insert(const K& key) {
    if (root_ == nullptr) {
      root_ = new leaf();
      return;
    }
    own(root_);
    if (root_->count == max_fill) grow_root();
    node* n = root_;
    while (!n->leaf) {
      inner* in = as_inner(n);
      unsigned i = route(n, key);
      node* c = own(in->child[i]);
      if (c->count == max_fill) {
        split_child(in, i);
        if (!(key < in->keys[i + 1])) ++i;
        c = in->child[i];
      }
      n = c;
    }
  }

  // Prepares inserting a key greater than every key of the tree.
  void prepare_push_back() {
    if (root_ == nullptr) {
      root_ = new leaf();
      return;
    }
    own(root_);
    if (root_->count == max_fill) grow_root();
    node* n = root_;
    while (!n->leaf) {
      inner* in = as_inner(n);
      unsigned i = in->count - 1;
      node* c = own(in->child[i]);
      if (c->count == max_fill) {
        split_child(in, i);
        c = in->child[i + 1];
      }
      n = c;
    }
  }

  // Inserts a key that is not in the tree; prepare_insert (or prepare_push_back, for a key
  // greater than all) must have run since the tree last changed.
  void insert_prepared(const K& key, V value) noexcept {
    node* n = root_;
    while (!n->leaf) n = as_inner(n)->child[route(n, key)];
    leaf* l = as_leaf(n);
    const unsigned at = lower_bound(n, key);
    assert(l->count < max_fill && unique(l));
    for (unsigned j = l->count; j > at; --j) {
      l->keys[j] = l->keys[j - 1];
      std::construct_at(&l->values[j], std::move(l->values[j - 1]));
      std::destroy_at(&l->values[j - 1]);
    }
    l->keys[at] = key;
    std::construct_at(&l->values[at], std::move(value));
    ++l->count;
    ++size_;
  }

  // Prepares erasing a key that is in the tree: the path becomes this tree's own and every
  // node on it below the root holds more than min_fill, so that erasing needs no fix-up.
  // Running it after prepare_insert or prepare_push_back keeps their guarantee: it never makes
  // a node full.
  void prepare_erase(const K& key) {
    own(root_);
    node* n = root_;
    while (!n->leaf) {
      inner* in = as_inner(n);
      unsigned i = route(n, key);
      node* c = own(in->child[i]);
      if (c->count <= min_fill) {
        fix_underfull(in, i);
        if (in == root_ && in->count == 1) {
          root_ = in->child[0];
          in->count = 0;
          delete in;
          n = root_;
          continue;
        }
        i = route(n, key);
        c = in->child[i];
      }
      n = c;
    }
  }

  // Erases a key that is in the tree and returns its value; prepare_erase must have run since
  // the tree last changed (or prepare_insert / prepare_push_back after prepare_erase).
  V erase_prepared(const K& key) noexcept {
    node* n = root_;
    while (!n->leaf) n = as_inner(n)->child[route(n, key)];
    leaf* l = as_leaf(n);
    const unsigned at = lower_bound(n, key);
    assert(at < l->count && l->keys[at] == key && unique(l));
    V value(std::move(l->values[at]));
    std::destroy_at(&l->values[at]);
    for (unsigned j = at + 1; j < l->count; ++j) {
      l->keys[j - 1] = l->keys[j];
      std::construct_at(&l->values[j - 1], std::move(l->values[j]));
      std::destroy_at(&l->values[j]);
    }
    --l->count;
    --size_;
    if (size_ == 0) {
      release(root_);
      root_ = nullptr;
    }
    return value;
  }

  // Replaces the largest key by a larger one, keeping its value; the path to the largest key
  // must have been prepared.
  void rekey_last_prepared(const K& key) noexcept {
    node* n = root_;
    while (!n->leaf) n = as_inner(n)->child[n->count - 1];
    assert(unique(n) && n->keys[n->count - 1] < key);
    n->keys[n->count - 1] = key;
  }

  // --- Traversals -----------------------------------------------------------------------------

  // Calls f(key, value) for every entry in ascending order of key. O(n), no allocation.
  template <class F>
  void for_each(F&& f) const {
    walk<false>([&](const leaf* l) {
      for (unsigned i = 0; i < l->count; ++i) f(l->keys[i], l->values[i]);
    });
  }

  // Calls f(key, value) for every entry in descending order of key. O(n), no allocation.
  template <class F>
  void for_each_reverse(F&& f) const {
    walk<true>([&](const leaf* l) {
      for (unsigned i = l->count; i-- > 0;) f(l->keys[i], l->values[i]);
    });
  }

  // Calls f(values, count) for every leaf in descending order of key, with the leaf's values
  // in ascending order: for callers that look ahead within a leaf.
  template <class F>
  void for_each_leaf_reverse(F&& f) const {
    walk<true>([&](const leaf* l) { f(static_cast<const V*>(l->values), l->count); });
  }

  // --- Building from sorted entries -----------------------------------------------------------

  // The tree of n entries given in strictly ascending order of key by entry(i), i = 0 .. n-1,
  // which returns a std::pair<K, V>. Nodes are filled evenly. O(n).
  template <class F>
  [[nodiscard]] static btree from_sorted(std::size_t n, F&& entry) {
    btree t;
    if (n == 0) return t;
    std::vector<node*> level;
    std::vector<K> first;
    try {
      const std::size_t leaves = (n + max_fill - 1) / max_fill;
      level.reserve(leaves);
      first.reserve(leaves);
      std::size_t i = 0;
      for (std::size_t k = 0; k < leaves; ++k) {
        const std::size_t take = n / leaves + (k < n % leaves ? 1 : 0);
        level.push_back(new leaf());
        leaf* l = as_leaf(level.back());
        for (std::size_t j = 0; j < take; ++j, ++i) {
          auto [key, value] = entry(i);
          l->keys[l->count] = key;
          std::construct_at(&l->values[l->count], std::move(value));
          ++l->count;
        }
        first.push_back(l->keys[0]);
      }
      t.size_ = n;
      while (level.size() > 1) {
        const std::size_t parents = (level.size() + max_fill - 1) / max_fill;
        std::vector<node*> up;
        std::vector<K> up_first;
        up.reserve(parents);
        up_first.reserve(parents);
        std::size_t c = 0;
        try {
          for (std::size_t k = 0; k < parents; ++k) {
            const std::size_t take = level.size() / parents + (k < level.size() % parents ? 1 : 0);
            auto* in = new inner();
            up.push_back(in);
            up_first.push_back(first[c]);
            for (std::size_t j = 0; j < take; ++j, ++c) {
              in->keys[in->count] = first[c];
              in->child[in->count] = level[c];
              ++in->count;
            }
          }
        } catch (...) {
          // Children already moved up are freed through their new parents.
          for (node* p : up) release(p);
          for (; c < level.size(); ++c) release(level[c]);
          level.clear();
          throw;
        }
        level = std::move(up);
        first = std::move(up_first);
      }
      t.root_ = level.front();
    } catch (...) {
      for (node* p : level) release(p);
      t.root_ = nullptr;
      t.size_ = 0;
      throw;
    }
    return t;
  }

  // --- Comparing two versions ----------------------------------------------------------------

  // What a comparison looked at: nodes whose contents it read, and subtrees it skipped because
  // both trees hold them.
  struct diff_count {
    std::size_t visited = 0;
    std::size_t shared = 0;
  };

  // Calls f(key, in_a, in_b) for the keys whose entries may differ between a and b, in ascending
  // order: in_a (in_b) points to the key's value in a (b), or is null when only the other tree
  // holds the key; both are given for a key that both hold in nodes they do not share, whose
  // values may still be equal. f returns false to end the comparison. Subtrees that the two trees
  // share (the same node, which no one changes while both hold it) are skipped whole, so two
  // versions that differ in k entries cost O(k * max_fill * height), not O(n). No allocation.
  template <class F>
  static void diff(const btree& a, const btree& b, F&& f, diff_count& count) {
    diff_walk x(a.root_, count);
    diff_walk y(b.root_, count);
    while (!x.empty() && !y.empty()) {
      diff_frame& p = x.back();
      diff_frame& q = y.back();
      if (p.n == q.n && p.start == q.start) {
        x.pop();
        y.pop();
        ++count.shared;
        continue;
      }
      const K kp = x.first(p);
      const K kq = y.first(q);
      if (kp < kq || kq < kp) {
        // The side whose next key is the smaller holds it alone.
        diff_walk& w = kp < kq ? x : y;
        diff_frame& r = kp < kq ? p : q;
        if (!r.n->leaf) {
          w.expand();
          continue;
        }
        const V* v = &as_leaf(r.n)->values[r.start];
        if (!(kp < kq ? f(kp, v, nullptr) : f(kq, nullptr, v))) return;
        w.advance();
      } else if (p.height != q.height) {
        (p.height > q.height ? x : y).expand();
      } else if (!p.n->leaf) {
        x.expand();
        y.expand();
      } else {
        if (!f(kp, &as_leaf(p.n)->values[p.start], &as_leaf(q.n)->values[q.start])) return;
        x.advance();
        y.advance();
      }
    }
    for (diff_walk* w : {&x, &y}) {
      while (!w->empty()) {
        diff_frame& r = w->back();
        if (!r.n->leaf) {
          w->expand();
          continue;
        }
        const V* v = &as_leaf(r.n)->values[r.start];
        if (!(w == &x ? f(r.n->keys[r.start], v, nullptr) : f(r.n->keys[r.start], nullptr, v))) {
          return;
        }
        w->advance();
      }
    }
  }

  // --- Checking -------------------------------------------------------------------------------

  // True when the tree keeps its invariants: keys ascending and within their separators, fill
  // bounds, all leaves at one depth, size. O(n); for tests.
  [[nodiscard]] bool valid() const {
    if (root_ == nullptr) return size_ == 0;
    struct frame {
      const node* n;
      unsigned depth;
      bool has_lo, has_hi;
      K lo, hi;
    };
    std::vector<frame> stack{{root_, 0, false, false, K{}, K{}}};
    std::size_t entries = 0;
    unsigned leaf_depth = ~0u;
    while (!stack.empty()) {
      const frame f = stack.back();
      stack.pop_back();
      const node* n = f.n;
      if (n->count == 0 && n != root_) return false;
      if (n->count > max_fill || (n != root_ && n->count < min_fill)) return false;
      if (f.depth >= max_depth) return false;
      if (n->leaf) {
        if (leaf_depth == ~0u) leaf_depth = f.depth;
        if (leaf_depth != f.depth) return false;
        for (unsigned i = 0; i < n->count; ++i) {
          if (i > 0 && !(n->keys[i - 1] < n->keys[i])) return false;
          if (f.has_lo && n->keys[i] < f.lo) return false;
          if (f.has_hi && !(n->keys[i] < f.hi)) return false;
        }
        entries += n->count;
      } else {
        if (n == root_ && n->count < 2) return false;
        for (unsigned i = 0; i < n->count; ++i) {
          if (i > 1 && !(n->keys[i - 1] < n->keys[i])) return false;
          frame c{as_inner(n)->child[i], f.depth + 1, f.has_lo, f.has_hi, f.lo, f.hi};
          if (i > 0) {
            if (f.has_lo && n->keys[i] < f.lo) return false;
            if (f.has_hi && !(n->keys[i] < f.hi)) return false;
            c.has_lo = true;
            c.lo = n->keys[i];
          }
          if (i + 1 < n->count) {
            c.has_hi = true;
            c.hi = n->keys[i + 1];
          }
          stack.push_back(c);
        }
      }
    }
    return entries == size_;
  }

  // --- Cursor ---------------------------------------------------------------------------------

  // A position in a descending walk of the tree, for iterators. Holds no reference: the tree
  // must outlive it.
  class reverse_cursor {
   public:
    reverse_cursor() noexcept = default;
    explicit reverse_cursor(const btree& t) noexcept {
      if (t.size_ == 0) return;
      path_[0] = t.root_;
      depth_ = 0;
      descend_last();
    }
    [[nodiscard]] bool done() const noexcept { return depth_ < 0; }
    [[nodiscard]] const V& value() const noexcept {
      return as_leaf(path_[depth_])->values[index_[depth_]];
    }
    void next() noexcept {
      if (index_[depth_] > 0) {
        --index_[depth_];
        return;
      }
      while (--depth_ >= 0) {
        if (index_[depth_] > 0) {
          --index_[depth_];
          const node* c = as_inner(path_[depth_])->child[index_[depth_]];
          path_[++depth_] = c;
          descend_last();
          return;
        }
      }
    }
    friend bool operator==(const reverse_cursor& a, const reverse_cursor& b) noexcept {
      if (a.done() || b.done()) return a.done() == b.done();
      return a.path_[a.depth_] == b.path_[b.depth_] && a.index_[a.depth_] == b.index_[b.depth_];
    }

   private:
    // From path_[depth_], down to the last entry of the last leaf.
    void descend_last() noexcept {
      for (;;) {
        const node* n = path_[depth_];
        index_[depth_] = n->count - 1;
        if (n->leaf) return;
        path_[depth_ + 1] = as_inner(n)->child[n->count - 1];
        ++depth_;
      }
    }

    const node* path_[max_depth] = {};
    unsigned index_[max_depth] = {};
    int depth_ = -1;
  };

 private:
  struct node : counted {
    explicit node(bool is_leaf) noexcept : leaf(is_leaf) {}
    std::uint32_t count = 0;
    bool leaf;
    K keys[max_fill];
  };

  struct leaf : node {
    leaf() noexcept : node(true) {}
    leaf(const leaf&) = delete;
    leaf& operator=(const leaf&) = delete;
    ~leaf() {
      for (unsigned i = 0; i < this->count; ++i) std::destroy_at(&values[i]);
    }
    union {
      V values[max_fill];
    };
  };

  // In an inner node, keys[i] for i >= 1 separates child i-1 (keys below it) from child i
  // (keys from it on); keys[0] is not looked at.
  struct inner : node {
    inner() noexcept : node(false) {}
    node* child[max_fill];
  };

  static leaf* as_leaf(node* n) noexcept { return static_cast<leaf*>(n); }
  static const leaf* as_leaf(const node* n) noexcept { return static_cast<const leaf*>(n); }
  static inner* as_inner(node* n) noexcept { return static_cast<inner*>(n); }
  static const inner* as_inner(const node* n) noexcept { return static_cast<const inner*>(n); }

  // The child of an inner node whose range holds the key.
  static unsigned route(const node* n, const K& key) noexcept {
    unsigned i = 1;
    while (i < n->count && !(key < n->keys[i])) ++i;
    return i - 1;
  }

  // The first position in a leaf whose key is not below the key.
  static unsigned lower_bound(const node* n, const K& key) noexcept {
    unsigned i = 0;
    while (i < n->count && n->keys[i] < key) ++i;
    return i;
  }

  // Drops one reference to a node; frees it, and what only it held, when that was the last.
  static void release(node* root) noexcept {
    if (root == nullptr) return;
    // Each inner node freed pushes at most max_fill children, so the stack never holds more
    // than (max_fill - 1) * max_depth + 1 nodes.
    node* stack[(max_fill - 1) * max_depth + 1];
    unsigned top = 0;
    stack[top++] = root;
    while (top > 0) {
      node* n = stack[--top];
      if (!drop(n)) continue;
      if (n->leaf) {
        delete as_leaf(n);
      } else {
        inner* in = as_inner(n);
        for (unsigned i = 0; i < in->count; ++i) stack[top++] = in->child[i];
        delete in;
      }
    }
  }

  // A copy of a shared node, holding a reference to each of its children.
  static node* clone(const node* n) {
    if (n->leaf) {
      const leaf* from = as_leaf(n);
      leaf* to = new leaf();
      try {
        for (unsigned i = 0; i < from->count; ++i) {
          std::construct_at(&to->values[i], from->values[i]);
          to->keys[i] = from->keys[i];
          ++to->count;
        }
      } catch (...) {
        delete to;
        throw;
      }
      return to;
    }
    const inner* from = as_inner(n);
    auto* to = new inner();
    to->count = from->count;
    for (unsigned i = 0; i < from->count; ++i) {
      to->keys[i] = from->keys[i];
      to->child[i] = from->child[i];
      retain(to->child[i]);
    }
    return to;
  }

  // The node in the slot, copied first if another version shares it.
  static node* own(node*& slot) {
    if (!unique(slot)) {
      node* copy = clone(slot);
      release(slot);
      slot = copy;
    }
    return slot;
  }

  // A new root above the full one, then split.
  void grow_root() {
    auto* r = new inner();
    r->count = 1;
    r->child[0] = root_;
    try {
      split_child(r, 0);
    } catch (...) {
      r->count = 0;
      delete r;
      throw;
    }
    root_ = r;
  }

  // Splits the full child i of a node that is not full into two halves.
  static void split_child(inner* parent, unsigned i) {
    node* c = parent->child[i];
    constexpr unsigned half = max_fill / 2;
    node* right;
    K separator;
    if (c->leaf) {
      leaf* l = as_leaf(c);
      leaf* r = new leaf();
      for (unsigned j = half; j < max_fill; ++j) {
        r->keys[j - half] = l->keys[j];
        std::construct_at(&r->values[j - half], std::move(l->values[j]));
        std::destroy_at(&l->values[j]);
      }
      r->count = max_fill - half;
      l->count = half;
      separator = r->keys[0];
      right = r;
    } else {
      inner* l = as_inner(c);
      auto* r = new inner();
      for (unsigned j = half; j < max_fill; ++j) {
        r->keys[j - half] = l->keys[j];
        r->child[j - half] = l->child[j];
      }
      r->count = max_fill - half;
      l->count = half;
      separator = l->keys[half];
      right = r;
    }
    for (unsigned j = parent->count; j > i + 1; --j) {
      parent->keys[j] = parent->keys[j - 1];
      parent->child[j] = parent->child[j - 1];
    }
    parent->keys[i + 1] = separator;
    parent->child[i + 1] = right;
    ++parent->count;
  }

  // Brings child i of the node, which holds min_fill or fewer, above min_fill: by taking one
  // from a sibling that can spare it, or else by merging with a sibling. The node itself holds
  // more than min_fill (or is the root), so it can lose a child.
  static void fix_underfull(inner* parent, unsigned i) {
    const bool has_left = i > 0;
    const bool has_right = i + 1 < parent->count;
    if (has_left && parent->child[i - 1]->count > min_fill + 1) {
      own(parent->child[i - 1]);
      take_from_left(parent, i);
    } else if (has_right && parent->child[i + 1]->count > min_fill + 1) {
      own(parent->child[i + 1]);
      take_from_right(parent, i);
    } else if (has_left) {
      own(parent->child[i - 1]);
      merge(parent, i - 1);
    } else {
      own(parent->child[i + 1]);
      merge(parent, i);
    }
  }

  static void take_from_left(inner* parent, unsigned i) noexcept {
    node* l = parent->child[i - 1];
    node* c = parent->child[i];
    const unsigned last = l->count - 1;
    if (c->leaf) {
      leaf* to = as_leaf(c);
      leaf* from = as_leaf(l);
      for (unsigned j = to->count; j > 0; --j) {
        to->keys[j] = to->keys[j - 1];
        std::construct_at(&to->values[j], std::move(to->values[j - 1]));
        std::destroy_at(&to->values[j - 1]);
      }
      to->keys[0] = from->keys[last];
      std::construct_at(&to->values[0], std::move(from->values[last]));
      std::destroy_at(&from->values[last]);
      parent->keys[i] = to->keys[0];
    } else {
      inner* to = as_inner(c);
      inner* from = as_inner(l);
      for (unsigned j = to->count; j > 0; --j) {
        to->keys[j] = to->keys[j - 1];
        to->child[j] = to->child[j - 1];
      }
      to->child[0] = from->child[last];
      to->keys[1] = parent->keys[i];
      parent->keys[i] = from->keys[last];
    }
    --l->count;
    ++c->count;
  }

  static void take_from_right(inner* parent, unsigned i) noexcept {
    node* c = parent->child[i];
    node* r = parent->child[i + 1];
    if (c->leaf) {
      leaf* to = as_leaf(c);
      leaf* from = as_leaf(r);
      to->keys[to->count] = from->keys[0];
      std::construct_at(&to->values[to->count], std::move(from->values[0]));
      std::destroy_at(&from->values[0]);
      for (unsigned j = 1; j < from->count; ++j) {
        from->keys[j - 1] = from->keys[j];
        std::construct_at(&from->values[j - 1], std::move(from->values[j]));
        std::destroy_at(&from->values[j]);
      }
      parent->keys[i + 1] = from->keys[0];
    } else {
      inner* to = as_inner(c);
      inner* from = as_inner(r);
      to->keys[to->count] = parent->keys[i + 1];
      to->child[to->count] = from->child[0];
      parent->keys[i + 1] = from->keys[1];
      for (unsigned j = 1; j < from->count; ++j) {
        from->keys[j - 1] = from->keys[j];
        from->child[j - 1] = from->child[j];
      }
    }
    --r->count;
    ++c->count;
  }

  // Moves everything of child i+1 into child i and removes child i+1.
  static void merge(inner* parent, unsigned i) noexcept {
    node* l = parent->child[i];
    node* r = parent->child[i + 1];
    if (l->leaf) {
      leaf* to = as_leaf(l);
      leaf* from = as_leaf(r);
      for (unsigned j = 0; j < from->count; ++j) {
        to->keys[to->count + j] = from->keys[j];
        std::construct_at(&to->values[to->count + j], std::move(from->values[j]));
        std::destroy_at(&from->values[j]);
      }
      to->count += from->count;
      from->count = 0;
      delete from;
    } else {
      inner* to = as_inner(l);
      inner* from = as_inner(r);
      to->keys[to->count] = parent->keys[i + 1];
      to->child[to->count] = from->child[0];
      for (unsigned j = 1; j < from->count; ++j) {
        to->keys[to->count + j] = from->keys[j];
        to->child[to->count + j] = from->child[j];
      }
      to->count += from->count;
      from->count = 0;
      delete from;
    }
    for (unsigned j = i + 2; j < parent->count; ++j) {
      parent->keys[j - 1] = parent->keys[j];
      parent->child[j - 1] = parent->child[j];
    }
    --parent->count;
  }

  // Calls f(leaf) for every leaf, in ascending or descending order.
  template <bool reverse, class F>
  void walk(F&& f) const {
    if (root_ == nullptr) return;
    const node* path[max_depth];
    unsigned index[max_depth];
    int depth = 0;
    path[0] = root_;
    auto descend = [&]() {
      for (;;) {
        const node* n = path[depth];
        if (n->leaf) return;
        index[depth] = reverse ? n->count - 1 : 0;
        path[depth + 1] = as_inner(n)->child[index[depth]];
        ++depth;
      }
    };
    descend();
    for (;;) {
      f(as_leaf(path[depth]));
      for (;;) {
        if (--depth < 0) return;
        const node* n = path[depth];
        if (reverse ? index[depth] > 0 : index[depth] + 1 < n->count) break;
      }
      index[depth] = reverse ? index[depth] - 1 : index[depth] + 1;
      path[depth + 1] = as_inner(path[depth])->child[index[depth]];
      ++depth;
      descend();
    }
  }

  // One side of diff: the subtrees not compared yet, in ascending order of key, the next on
  // top; a leaf from its entry `start` on.
  struct diff_frame {
    const node* n;
    unsigned height;  // 0 for a leaf
    unsigned start;
    bool known;  // whether `least` holds the subtree's smallest key (inner nodes)
    K least;
  };

  class diff_walk {
   public:
    diff_walk(const node* root, diff_count& count) noexcept : count_(count) {
      if (root == nullptr) return;
      unsigned height = 0;
      for (const node* n = root; !n->leaf; n = as_inner(n)->child[0]) ++height;
      frames_[top_++] = diff_frame{root, height, 0, false, K{}};
    }
    [[nodiscard]] bool empty() const noexcept { return top_ == 0; }
    [[nodiscard]] diff_frame& back() noexcept { return frames_[top_ - 1]; }
    void pop() noexcept { --top_; }

    // The smallest key of the frame's subtree not compared yet. An inner node's first key is
    // not kept up to date, so its leftmost leaf tells.
    K first(diff_frame& f) noexcept {
      if (f.n->leaf) return f.n->keys[f.start];
      if (!f.known) {
        const node* n = f.n;
        while (!n->leaf) {
          n = as_inner(n)->child[0];
          ++count_.visited;
        }
        f.least = n->keys[0];
        f.known = true;
      }
      return f.least;
    }

    // Replaces the inner node on top by its children.
    void expand() noexcept {
      const diff_frame f = frames_[--top_];
      const inner* in = as_inner(f.n);
      ++count_.visited;
      for (unsigned i = in->count; i-- > 0;) {
        frames_[top_++] = diff_frame{in->child[i], f.height - 1, 0, i == 0 && f.known, f.least};
      }
    }

    // Past the entry on top, a leaf's.
    void advance() noexcept {
      diff_frame& f = back();
      if (f.start == 0) ++count_.visited;
      if (++f.start == f.n->count) pop();
    }

   private:
    // Each expansion replaces one frame by at most max_fill, along one path at a time.
    diff_frame frames_[(max_fill - 1) * max_depth + 1];
    unsigned top_ = 0;
    diff_count& count_;
  };

  node* root_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace Graph::detail
