// The dense layer: validation, compilation into the residual network, the solvers' dispatch, and
// the certificate check.
#include "flow/network.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <numeric>
#include <span>
#include <utility>
#include <vector>

#include "flow/detail/compile.hpp"
#include "flow/detail/messages.hpp"
#include "flow/detail/residual.hpp"

namespace Flow {

__extension__ typedef unsigned __int128 unsigned_amount;  // NOLINT(modernize-use-using)

std::string to_string(amount value) {
  const bool negative = value < 0;
  auto magnitude =
      negative ? -static_cast<unsigned_amount>(value) : static_cast<unsigned_amount>(value);
  char digits[48];
  char* p = digits + sizeof digits;
  do {
    *--p = static_cast<char>('0' + static_cast<int>(magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) *--p = '-';
  return {p, digits + sizeof digits};
}

namespace {
constexpr std::string_view names[] = {
    "push-relabel",      "dinic",           "edmonds-karp", "ford-fulkerson",
    "boykov-kolmogorov", "incremental-bfs", "pseudoflow",   "automatic"};

std::string range_of(std::uint32_t nodes) {
  if (nodes == 0) return "(it has no nodes)";
  return "(nodes 0 to " + std::to_string(nodes - 1) + ")";
}

}  // namespace

namespace detail {

std::int64_t validate(std::uint32_t nodes, std::span<const input_arc> arcs, std::uint32_t source,
                      std::uint32_t sink) {
  if (nodes == std::numeric_limits<std::uint32_t>::max()) detail::too_many_nodes(nodes);
  if (source >= nodes) {
    throw Flow_error("Source " + std::to_string(source) + " is not a node of the network " +
                     range_of(nodes) + ".");
  }
  if (sink >= nodes) {
    throw Flow_error("Sink " + std::to_string(sink) + " is not a node of the network " +
                     range_of(nodes) + ".");
  }
  if (source == sink) detail::same_terminals(source);
  if (arcs.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    detail::too_many_arcs(arcs.size());
  }
  std::int64_t largest = 0;
  for (std::size_t k = 0; k < arcs.size(); ++k) {
    const input_arc& a = arcs[k];
    largest = std::max(largest, a.capacity);
    if (a.tail >= nodes || a.head >= nodes) {
      throw Flow_error("Arc " + std::to_string(k) + " (" + std::to_string(a.tail) + " -> " +
                       std::to_string(a.head) + ") has an end that is not a node of the network " +
                       range_of(nodes) + ".");
    }
    if (a.capacity < 0) detail::negative_capacity(a.tail, a.head, std::to_string(a.capacity));
    if (a.capacity > max_capacity) {
      detail::large_capacity(a.tail, a.head, std::to_string(a.capacity));
    }
  }
  return largest;
}

}  // namespace detail

std::string_view name(algorithm method) noexcept {
  return names[static_cast<int>(method)];
}

std::string algorithm_names() {
  std::string list;
  for (const algorithm a : named_algorithms) {
    if (!list.empty()) list.append(", ");
    list.append(name(a));
  }
  return list;
}

std::optional<algorithm> algorithm_named(std::string_view text) noexcept {
  for (const algorithm a : named_algorithms) {
    if (name(a) == text) return a;
  }
  return std::nullopt;
}

namespace detail {
namespace {

// The order of each node's residual arcs: a fixed pseudo-random permutation per node, the same
// for every compilation of a network. Push-relabel pushes along a node's arcs in their order;
// in the order a numbering gives (neighbours sorted by number) the excess leaves every node of a
// grid-like frame the same way, and on RMF networks that takes eight times the pushes and
// relabels of a shuffled order, whatever the numbering. Small degrees draw one of a few shuffles
// made at compile time; larger ones a rotation and a stride.
constexpr std::uint32_t small_degree = 32;
constexpr std::uint32_t shuffles_per_degree = 16;

struct shuffle_table {
  // For degree d, shuffles_per_degree permutations of 0 .. d-1 from offset(d) on.
  std::array<std::uint8_t, shuffles_per_degree * small_degree*(small_degree + 1) / 2> entries{};

  static constexpr std::size_t offset(std::uint32_t degree) noexcept {
    return std::size_t{shuffles_per_degree} * degree * (degree - 1) / 2;
  }
};

constexpr std::uint64_t mix(std::uint64_t z) noexcept {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

constexpr shuffle_table make_shuffle_table() {
  shuffle_table t;
  std::uint64_t state = 0;
  for (std::uint32_t d = 1; d <= small_degree; ++d) {
    for (std::uint32_t k = 0; k < shuffles_per_degree; ++k) {
      std::uint8_t* p = t.entries.data() + shuffle_table::offset(d) + std::size_t{k} * d;
      for (std::uint32_t i = 0; i < d; ++i) p[i] = static_cast<std::uint8_t>(i);
      for (std::uint32_t i = d; i > 1; --i) {
        state += 0x9E3779B97F4A7C15ull;
        std::swap(p[i - 1], p[mix(state) % i]);
      }
    }
  }
  return t;
}

constexpr shuffle_table shuffles = make_shuffle_table();

// The slot, 0 .. degree-1, of the i-th residual arc placed at node u.
std::uint32_t slot(std::uint32_t u, std::uint32_t i, std::uint32_t degree) noexcept {
  const std::uint64_t h = mix(u);
  if (degree <= small_degree) {
    return shuffles.entries[shuffle_table::offset(degree) +
                            std::size_t{degree} * (h % shuffles_per_degree) + i];
  }
  // 4294967291 is a prime above every degree, so the stride is a bijection.
  return static_cast<std::uint32_t>((std::uint64_t{i} * 4294967291u + h) % degree);
}

// Sorts a node's keys (pairs of head and index, in order of their indices) by head, keeping
// that order among equal heads, as a sort of the pairs would: least significant digit first,
// digits of 11 bits over the heads' `bits` bits, back and forth between the pairs and buffer (a
// key each, head << 32 | index), so that it needs no more room than a comparison sort's copy.
// O(keys) a digit, against a comparison sort's O(keys log keys): the source of a vision grid
// has 10^5 arcs and more.
void sort_by_head(std::span<std::uint32_t> pairs, std::span<std::uint64_t> buffer, unsigned bits) {
  constexpr unsigned digit = 11;
  std::array<std::uint32_t, std::size_t{1} << digit> place{};
  const std::size_t n = buffer.size();
  bool in_buffer = false;  // where the keys are
  for (unsigned shift = 0; shift < bits; shift += digit) {
    const auto digit_of = [&](std::uint32_t head) { return (head >> shift) & (place.size() - 1); };
    place.fill(0);
    if (in_buffer) {
      for (const std::uint64_t x : buffer) ++place[digit_of(static_cast<std::uint32_t>(x >> 32))];
    } else {
      for (std::size_t i = 0; i < n; ++i) ++place[digit_of(pairs[2 * i])];
    }
    std::uint32_t sum = 0;
    for (std::uint32_t& p : place) sum += std::exchange(p, sum);
    if (in_buffer) {
      for (const std::uint64_t x : buffer) {
        const std::size_t p = place[digit_of(static_cast<std::uint32_t>(x >> 32))]++;
        pairs[2 * p] = static_cast<std::uint32_t>(x >> 32);
        pairs[2 * p + 1] = static_cast<std::uint32_t>(x);
      }
    } else {
      for (std::size_t i = 0; i < n; ++i) {
        buffer[place[digit_of(pairs[2 * i])]++] =
            std::uint64_t{pairs[2 * i]} << 32 | pairs[2 * i + 1];
      }
    }
    in_buffer = !in_buffer;
  }
  if (!in_buffer) return;
  for (std::size_t i = 0; i < n; ++i) {
    pairs[2 * i] = static_cast<std::uint32_t>(buffer[i] >> 32);
    pairs[2 * i + 1] = static_cast<std::uint32_t>(buffer[i]);
  }
}

}  // namespace

// The algorithm that automatic stands for on this network: boykov_kolmogorov for networks
// shaped like vision grids, where most nodes have a terminal arc and neighbours are joined both
// ways and lie near each other, as pixels or voxels do: at least 1000 nodes; at least half of
// the nodes other than the terminals joined to the source or the sink (each node counted once,
// however many arcs join it); and of the arcs that touch neither terminal, at least half paired
// with an arc the other way and at least half between nodes whose numbers differ by at most a
// sixteenth of the node count (a row of an image, a slice of a volume; the neighbours in a
// random graph are mostly further apart, and the search trees grow deep there), by `number`
// when the network's own numbering does not keep neighbours together (a breadth-first one, see
// number_by_search; empty: the network's own; `numbering` gives it, called only for this last
// test, which few networks reach). Else push_relabel for long layered networks,
// reached through few nodes and with arcs one way only (at most one node in a thousand joined to
// a terminal, fewer than a tenth of the other arcs paired), where pseudoflow's trees grow deep;
// else pseudoflow, which is the faster on every other family of bench/flow (RMF, wide level
// graphs, matchings, random graphs, chains).
template <class Numbering>
algorithm choose(std::uint32_t nodes, std::span<const input_arc> arcs,
                 const array<std::uint32_t>& partner, std::uint32_t s, std::uint32_t t,
                 std::uint64_t paired, Numbering numbering) {
  if (nodes < 1000) return algorithm::push_relabel;
  const auto terminal = [&](std::uint32_t v) { return v == s || v == t; };
  array<std::uint8_t> tied(nodes, 0);
  std::uint64_t terminal_nodes = 0;
  std::uint64_t others = 0;  // arcs that touch neither terminal
  for (const input_arc& a : arcs) {
    if (a.tail == a.head) continue;
    if (terminal(a.tail) == terminal(a.head)) {
      if (!terminal(a.tail)) ++others;
      continue;
    }
    const std::uint32_t v = terminal(a.tail) ? a.head : a.tail;
    if (tied[v] == 0) {
      tied[v] = 1;
      ++terminal_nodes;
    }
  }
  const algorithm otherwise = 1000 * terminal_nodes <= nodes && 10 * paired < others
                                  ? algorithm::push_relabel
                                  : algorithm::pseudoflow;
  if (2 * terminal_nodes < nodes - 2 || 2 * paired < others) return otherwise;
  // Residual arcs between other nodes: each arc of the network and its reverse (an arc's
  // partner stands for its reverse), so that the share is that of the arcs.
  const std::uint32_t near = nodes / 16;
  const array<std::uint32_t>& number = numbering();
  const auto id = [&](std::uint32_t v) { return number.size() == 0 ? v : number[v]; };
  std::uint64_t between_others = 0;
  std::uint64_t close = 0;
  for (std::size_t k = 0; k < arcs.size(); ++k) {
    const input_arc& a = arcs[k];
    if (a.tail == a.head || terminal(a.tail) || terminal(a.head)) continue;
    const std::uint64_t residual_arcs = partner[k] == no_arc ? 2 : 1;
    between_others += residual_arcs;
    const std::uint32_t u = id(a.tail);
    const std::uint32_t v = id(a.head);
    if ((u < v ? v - u : u - v) <= near) close += residual_arcs;
  }
  return 2 * close >= between_others ? algorithm::boykov_kolmogorov : otherwise;
}

// Whether the numbering already keeps neighbours near each other: at least half of the arcs
// that touch neither terminal join nodes whose numbers differ by at most a sixteenth of the node
// count (frames of a grid, levels of a layered network, rows of an image). Counted arc by arc in
// compile's first pass over the arcs, which reads them anyway.
class locality {
 public:
  locality(std::uint32_t nodes, std::uint32_t s, std::uint32_t t) noexcept
      : near_(nodes / 16), s_(s), t_(t) {}
  // a is not a loop.
  void count(const input_arc& a) noexcept {
    const bool other = a.tail != s_ && a.tail != t_ && a.head != s_ && a.head != t_;
    const std::uint32_t apart = a.tail < a.head ? a.head - a.tail : a.tail - a.head;
    between_others_ += other ? 1 : 0;
    close_ += other && apart <= near_ ? 1 : 0;
  }
  [[nodiscard]] bool local() const noexcept { return 2 * close_ >= between_others_; }

 private:
  std::uint32_t near_;
  std::uint32_t s_;
  std::uint32_t t_;
  std::uint64_t between_others_ = 0;
  std::uint64_t close_ = 0;
};

constexpr std::uint32_t shallow_levels = 32;

constexpr std::uint32_t unnumbered = no_arc;

// Breadth-first from root, numbering each node it reaches from `size` on (the next number to
// give) in the order reached; neighbours(v, reach) calls reach(w) for each w that v leads to,
// and nodes already numbered are not entered. Returns the levels of the search.
template <class Neighbours>
std::uint32_t number_breadth_first(array<std::uint32_t>& number, array<std::uint32_t>& queue,
                                   std::uint32_t& size, std::uint32_t root, Neighbours neighbours) {
  const auto reach = [&](std::uint32_t w) {
    if (number[w] == unnumbered) {
      number[w] = size;
      queue[size++] = w;
    }
  };
  reach(root);
  std::uint32_t levels = 0;
  for (std::uint32_t i = size - 1, level_end = i; i < size; ++i) {
    if (i == level_end) {
      ++levels;
      level_end = size;
    }
    neighbours(queue[i], reach);
  }
  return levels;
}

// The nodes no search reached, numbered from `size` on in their own order; returns the next
// number.
std::uint32_t number_the_rest(array<std::uint32_t>& number, std::uint32_t size) {
  for (std::uint32_t& n : number) {
    if (n == unnumbered) n = size++;
  }
  return size;
}

// A numbering that puts the nodes push-relabel works on together near each other in memory:
// breadth-first from the sink, backwards along arcs with capacity (the order of its global
// relabelling), then the nodes that cannot reach the sink in their own order; or none (empty)
// when that search has fewer than shallow_levels levels.
array<std::uint32_t> number_from_sink(std::uint32_t nodes, std::span<const input_arc> arcs,
                                      std::uint32_t t) {
  array<std::uint32_t> number(nodes, unnumbered);
  // The tails of the arcs with capacity that are not loops, by head, each head's in the arcs'
  // order: tails[into[v] .. into[v + 1]). The search then reads no arc again.
  array<std::uint32_t> into(std::size_t{nodes} + 1, 0);
  std::uint32_t entering = 0;
  for (const input_arc& a : arcs) {
    if (a.tail != a.head && a.capacity > 0) {
      ++into[a.head + 1];
      ++entering;
    }
  }
  std::partial_sum(into.begin(), into.end(), into.begin());
  array<std::uint32_t> tails(entering);
  {
    array<std::uint32_t> next(into.size());
    std::copy(into.begin(), into.end(), next.begin());
    for (const input_arc& a : arcs) {
      if (a.tail != a.head && a.capacity > 0) tails[next[a.head]++] = a.tail;
    }
  }
  array<std::uint32_t> queue(nodes);
  std::uint32_t size = 0;
  // The nodes are visited at random: as in number_by_search, the offsets, the tails and the
  // tails' numbers of the nodes 8, 4 and 2 places ahead in the queue are loaded early.
  std::uint32_t visit = 0;
  const std::uint32_t levels =
      number_breadth_first(number, queue, size, t, [&](std::uint32_t v, const auto& reach) {
        const std::uint32_t i = visit++;
        if (i + 8 < size) __builtin_prefetch(&into[queue[i + 8]]);
        if (i + 4 < size) __builtin_prefetch(&tails[into[queue[i + 4]]]);
        if (i + 2 < size) {
          const std::uint32_t w = queue[i + 2];
          for (std::uint32_t j = into[w]; j < into[w + 1]; ++j) {
            __builtin_prefetch(&number[tails[j]]);
          }
        }
        for (std::uint32_t j = into[v]; j < into[v + 1]; ++j) reach(tails[j]);
      });
  // Few levels: the network is an expander (random graphs, matchings), where no numbering keeps
  // neighbours together.
  if (levels < shallow_levels) return {};
  (void)number_the_rest(number, size);
  return number;
}

// A numbering that keeps neighbours near each other whatever the network's own: breadth-first
// along the arcs between other nodes than the terminals, from the first such node with arcs,
// then from the next unnumbered one while any is left; the terminals last. Neighbours along an
// arc then lie at most one level apart: near, unless the levels are wide. None (empty) when the
// first search has fewer than shallow_levels levels: an expander (random graphs, matchings),
// where no numbering keeps neighbours together. Each node's arcs are out[u] .. out[u + 1] in
// `key`, the i-th arc's head at key[2i].
array<std::uint32_t> number_by_search(std::uint32_t nodes, const array<std::uint32_t>& out,
                                      const array<std::uint32_t>& key, std::uint32_t s,
                                      std::uint32_t t) {
  array<std::uint32_t> number(nodes, unnumbered);
  array<std::uint32_t> queue(nodes);
  number[s] = 0;  // placeholders: never entered, numbered last
  number[t] = 0;
  std::uint32_t size = 0;
  // The nodes are visited at random: the offsets of the node 8 places ahead in the queue are
  // loaded early, the arcs of the node 4 places ahead, and the numbers of the heads of the node
  // 2 places ahead, so that the misses overlap. `visit` is the place of the node visited next.
  std::uint32_t visit = 0;
  const auto along_arcs = [&](std::uint32_t v, const auto& reach) {
    const std::uint32_t i = visit++;
    if (i + 8 < size) __builtin_prefetch(&out[queue[i + 8]]);
    if (i + 4 < size) __builtin_prefetch(&key[2 * std::size_t{out[queue[i + 4]]}]);
    if (i + 2 < size) {
      const std::uint32_t w = queue[i + 2];
      for (std::uint32_t j = out[w]; j < out[w + 1]; ++j) {
        __builtin_prefetch(&number[key[2 * std::size_t{j}]]);
      }
    }
    for (std::uint32_t j = out[v]; j < out[v + 1]; ++j) reach(key[2 * std::size_t{j}]);
  };
  for (std::uint32_t root = 0; root < nodes; ++root) {
    if (number[root] != unnumbered || out[root] == out[root + 1]) continue;
    const bool first = size == 0;
    visit = size;  // the root's place
    const std::uint32_t levels = number_breadth_first(number, queue, size, root, along_arcs);
    if (first && levels < shallow_levels) return {};
  }
  size = number_the_rest(number, size);
  number[s] = size++;
  if (t != s) number[t] = size;
  return number;
}

// The residual network of the arcs, no flow yet, for the solver `method` (automatic: the one
// choose() picks); the arcs are valid and every capacity fits C twice over. Push-relabel gets
// each node's arcs in shuffled order (see slot()), the others in order of their heads, which
// keeps the search trees of Boykov-Kolmogorov near in memory on grids. O(nodes + arcs), but for
// the sort of the arcs of each node of 17 to 4095 (O(d log d) for degree d; more are sorted
// by digits, O(d) for up to 2^22 nodes).
template <class C>
compiled<C> compile(std::uint32_t nodes, std::span<const input_arc> arcs, std::uint32_t s,
                    std::uint32_t t, algorithm method, bool pushes, bool flows) {
  const auto m = static_cast<std::uint32_t>(arcs.size());
  compiled<C> result{residual<C>(), method, array<std::uint32_t>()};
  residual<C>& r = result.network;
  r.nodes = nodes;
  // Set to no_arc in the first pass over the arcs below.
  r.where = array<std::uint32_t>(m);

  // The arcs that are not loops, by (tail, head, index): a counting sort by tail, each tail's
  // arcs as keys (head, index), which a sort of each tail's few keys puts in order. The keys
  // carry the heads, so that the passes below read the arcs in their order only.
  array<std::uint32_t> count(std::size_t{nodes} + 1, 0);
  std::uint32_t proper = 0;
  locality numbering(nodes, s, t);
  for (std::uint32_t k = 0; k < m; ++k) {
    const input_arc& a = arcs[k];
    r.where[k] = no_arc;
    if (a.tail != a.head) {
      ++count[a.tail + 1];
      ++proper;
      numbering.count(a);
    }
  }
  std::partial_sum(count.begin(), count.end(), count.begin());
  array<std::uint32_t> out(count.size());  // out[u] .. out[u + 1]: u's arcs in `sorted`
  std::copy(count.begin(), count.end(), out.begin());
  // The i-th arc's head at 2i, its index at 2i + 1.
  array<std::uint32_t> key(std::size_t{proper} * 2);
  for (std::uint32_t k = 0; k < m; ++k) {
    const input_arc& a = arcs[k];
    if (a.tail == a.head) continue;
    const std::size_t i = count[a.tail]++;
    key[2 * i] = a.head;
    key[2 * i + 1] = k;
  }
  const auto head_of = [&](std::size_t i) { return key[2 * i]; };
  const auto arc_of = [&](std::size_t i) { return key[2 * i + 1]; };
  const auto key_of = [&](std::size_t i) {
    return std::uint64_t{key[2 * i]} << 32 | key[2 * i + 1];
  };
  const auto set = [&](std::size_t i, std::uint64_t x) {
    key[2 * i] = static_cast<std::uint32_t>(x >> 32);
    key[2 * i + 1] = static_cast<std::uint32_t>(x);
  };
  std::vector<std::uint64_t> many;  // the keys of a node of high degree, to sort
  const auto head_bits = static_cast<unsigned>(std::bit_width(nodes - 1));
  for (std::uint32_t u = 0; u < nodes; ++u) {
    const std::size_t begin = out[u];
    const std::size_t end = out[u + 1];
    if (end - begin >= 4096) {
      many.resize(end - begin);
      sort_by_head({key.begin() + 2 * begin, 2 * (end - begin)}, many, head_bits);
      continue;
    }
    if (end - begin > 16) {
      many.resize(end - begin);
      for (std::size_t i = begin; i < end; ++i) many[i - begin] = key_of(i);
      std::sort(many.begin(), many.end());
      for (std::size_t i = begin; i < end; ++i) set(i, many[i - begin]);
      continue;
    }
    for (std::size_t p = begin + 1; p < end; ++p) {
      const std::uint64_t x = key_of(p);
      std::size_t q = p;
      for (; q > begin && key_of(q - 1) > x; --q) set(q, key_of(q - 1));
      set(q, x);
    }
  }
  many = std::vector<std::uint64_t>();

  // Partners: for u ascending and each arc u -> v with v > u, the next unused arc v -> u, found
  // by a cursor per node that only moves forward (v's arcs are sorted by head, and u grows).
  // Until the residual arcs are made, r.where holds each arc's partner, and the later arc of a
  // pair (by index), whose edge its partner makes, is marked in the keys.
  constexpr std::uint32_t later = std::uint32_t{1} << 31;  // arc indices are below 2^31
  array<std::uint32_t>& partner = r.where;
  // The counts are free until the residual degrees: they hold the cursors.
  array<std::uint32_t>& cursor = count;
  std::copy(out.begin(), out.end(), cursor.begin());
  constexpr std::uint32_t ahead = 16;  // arcs between a prefetch and the load it serves
  std::uint32_t edges = proper;
  std::uint64_t paired = 0;  // arcs between other nodes than the terminals that have a partner
  for (std::uint32_t u = 0; u < nodes; ++u) {
    for (std::uint32_t i = out[u]; i < out[u + 1]; ++i) {
      // The heads' cursors and keys are read at random where the heads are: their loads start
      // a few arcs ahead (a cursor read early may still move, which only wastes the hint).
      if (i + ahead < proper) {
        const std::uint32_t w = head_of(i + ahead);
        __builtin_prefetch(&cursor[w]);
        __builtin_prefetch(&out[w + 1]);
        __builtin_prefetch(&key[2 * std::size_t{cursor[head_of(i + ahead / 2)]}]);
      }
      const std::uint32_t v = head_of(i);
      if (v < u) continue;
      std::uint32_t& c = cursor[v];
      while (c < out[v + 1] && head_of(c) < u) ++c;
      if (c < out[v + 1] && head_of(c) == u) {
        const std::uint32_t k = arc_of(i);
        const std::uint32_t j = arc_of(c);
        partner[k] = j;
        partner[j] = k;
        key[2 * (j < k ? i : c) + 1] |= later;
        ++c;
        --edges;
        if (u != s && u != t && v != s && v != t) paired += 2;
      }
    }
  }
  // A numbering that keeps neighbours near each other in memory where the network's own does
  // not: for push-relabel, the order of its global relabelling (see number_from_sink); for the
  // others, breadth-first (see number_by_search), which automatic's choice reads too, so that
  // neither the choice nor the speed depends much on how the nodes were numbered. Each is
  // computed only when it is kept (or the choice reads it): one search, not two.
  const bool local = nodes < 1000 || numbering.local();
  bool searched = local;
  const auto by_search = [&]() -> const array<std::uint32_t>& {
    if (!searched) result.number = number_by_search(nodes, out, key, s, t);
    searched = true;
    return result.number;
  };
  if (method == algorithm::automatic) {
    result.method = choose(nodes, arcs, partner, s, t, paired, by_search);
  }
  const bool shuffled = result.method == algorithm::push_relabel ||
                        (pushes && result.method != algorithm::boykov_kolmogorov);
  // The solver object's warm search trees name the nodes by the network's own numbering.
  if (shuffled || (pushes && result.method == algorithm::boykov_kolmogorov)) {
    result.number = {};
  } else {
    (void)by_search();
  }
  // The arcs in that order, in the first half of the keys (each index moves down), the rest given
  // back.
  for (std::size_t i = 0; i < proper; ++i) key[i] = arc_of(i);
  key.shrink(proper);
  const array<std::uint32_t> sorted = std::move(key);
  if (!local && shuffled) result.number = number_from_sink(nodes, arcs, t);
  const array<std::uint32_t>& number = result.number;
  const auto id = [&](std::uint32_t v) { return number.size() == 0 ? v : number[v]; };

  // Residual degrees: one arc at the tail of every arc, one at the head of every arc without a
  // partner (a partner brings its own). Counted in the arcs' own order, which reads them in
  // memory order (the sorted order reads each arc at random where the input is not by tail).
  count.fill(0);
  for (std::uint32_t k = 0; k < m; ++k) {
    const input_arc& a = arcs[k];
    if (a.tail == a.head) continue;
    ++count[id(a.tail) + 1];
    if (partner[k] == no_arc) ++count[id(a.head) + 1];
  }
  std::partial_sum(count.begin(), count.end(), count.begin());
  // The counts become the first arcs; the next free place of each node is kept where the input
  // arcs of each node began, which is no longer read.
  array<std::uint32_t>& next = out;
  std::copy(count.begin(), count.end(), next.begin());
  r.first = std::move(count);
  const std::size_t size = std::size_t{edges} * 2;
  r.head = array<std::uint32_t>(size);
  r.pair = array<std::uint32_t>(size);
  r.cap = array<C>(size);
  // The arcs are read in sorted order, at random where the input is not by tail, and each
  // writes its reverse at random where its head's arcs are. What an arc reads is loaded in
  // three steps ahead of it, each from what the one before brought into the cache: the arc and
  // its partner's index, then the partner's arc and the ends' new numbers, then the ends' next
  // (and, for shuffled slots, first) places; so that the misses overlap (a place read early may
  // still move, which only wastes the hint).
  for (std::size_t i = 0; i < proper; ++i) {
    if (i + 3 * ahead / 2 < proper) {
      const std::uint32_t k = sorted[i + 3 * ahead / 2] & ~later;
      __builtin_prefetch(&arcs[k]);
      __builtin_prefetch(&partner[k]);
    }
    if (i + ahead < proper) {
      const std::uint32_t k = sorted[i + ahead];
      if ((k & later) == 0) {
        const std::uint32_t p = partner[k];
        if (p != no_arc) __builtin_prefetch(&arcs[p]);
        if (number.size() != 0) {
          __builtin_prefetch(&number[arcs[k].tail]);
          __builtin_prefetch(&number[arcs[k].head]);
        }
      }
    }
    if (i + ahead / 2 < proper) {
      const std::uint32_t k = sorted[i + ahead / 2];
      if ((k & later) == 0) {
        const std::uint32_t u = id(arcs[k].tail);
        const std::uint32_t v = id(arcs[k].head);
        __builtin_prefetch(&next[u]);
        __builtin_prefetch(&next[v]);
        if (shuffled) {  // the slots read the ends' first places and degrees
          __builtin_prefetch(&r.first[u]);
          __builtin_prefetch(&r.first[v]);
        }
      }
    }
    const std::uint32_t k = sorted[i];
    if ((k & later) != 0) continue;      // the edge is made with its partner
    const std::uint32_t p = partner[k];  // only this edge writes over it
    const std::uint32_t u = id(arcs[k].tail);
    const std::uint32_t v = id(arcs[k].head);
    std::uint32_t a = next[u]++;
    std::uint32_t b = next[v]++;
    if (shuffled) {
      a = r.first[u] + slot(u, a - r.first[u], r.first[u + 1] - r.first[u]);
      b = r.first[v] + slot(v, b - r.first[v], r.first[v + 1] - r.first[v]);
    }
    r.head[a] = v;
    r.head[b] = u;
    r.pair[a] = b;
    r.pair[b] = a;
    r.cap[a] = static_cast<C>(arcs[k].capacity);
    r.cap[b] = p == no_arc ? 0 : static_cast<C>(arcs[p].capacity);
    if (flows) {
      r.where[k] = a;
      if (p != no_arc) r.where[p] = b;
    }
  }
  if (!flows) r.where = {};
  return result;
}

template compiled<std::int32_t> compile(std::uint32_t, std::span<const input_arc>, std::uint32_t,
                                        std::uint32_t, algorithm, bool, bool);
template compiled<std::int64_t> compile(std::uint32_t, std::span<const input_arc>, std::uint32_t,
                                        std::uint32_t, algorithm, bool, bool);

}  // namespace detail

namespace detail {

template <bool forwards, class C>
void search_side(const residual<C>& r, std::span<const std::uint32_t> from,
                 std::span<std::uint32_t> queue, std::vector<std::uint8_t>& side) {
  side.assign(r.nodes, 0);
  std::size_t size = 0;
  for (const std::uint32_t u : from) {
    if (side[u] != 0) continue;
    queue[size++] = u;
    side[u] = 1;
  }
  for (std::size_t i = 0; i < size; ++i) {
    load_ahead<forwards>(r, queue.data(), i, size);
    const std::uint32_t u = queue[i];
    for (std::uint32_t a = r.first[u]; a < r.first[u + 1]; ++a) {
      const std::uint32_t v = r.head[a];
      if (r.cap[forwards ? a : r.pair[a]] > 0 && side[v] == 0) {
        side[v] = 1;
        queue[size++] = v;
      }
    }
  }
}

void sides_in_network_order(solution& s, const array<std::uint32_t>& number) {
  if (number.size() == 0) return;
  for (std::vector<std::uint8_t>* side : {&s.source_side, &s.sink_side}) {
    std::vector<std::uint8_t> in_order(number.size());
    for (std::size_t v = 0; v < number.size(); ++v) in_order[v] = (*side)[number[v]];
    *side = std::move(in_order);
  }
}

// The flow of `arc`, whose residual arc in r is a (no_arc for a loop, which carries none): what
// its capacity lost, and none where its reverse's flow cancelled its own (the two share an edge).
template <class C>
std::int64_t arc_flow(const input_arc& arc, const residual<C>& r, std::uint32_t a) noexcept {
  return a == no_arc ? 0 : std::max<std::int64_t>(0, arc.capacity - r.cap[a]);
}

template <class C>
void flows_from(solution& s, std::span<const input_arc> arcs, const residual<C>& r) {
  s.flow.resize(arcs.size());
  for (std::size_t k = 0; k < arcs.size(); ++k) s.flow[k] = arc_flow(arcs[k], r, r.where[k]);
}

template void flows_from(solution&, std::span<const input_arc>, const residual<std::int32_t>&);
template void flows_from(solution&, std::span<const input_arc>, const residual<std::int64_t>&);
template void search_side<true>(const residual<std::int32_t>&, std::span<const std::uint32_t>,
                                std::span<std::uint32_t>, std::vector<std::uint8_t>&);
template void search_side<false>(const residual<std::int32_t>&, std::span<const std::uint32_t>,
                                 std::span<std::uint32_t>, std::vector<std::uint8_t>&);
template void search_side<true>(const residual<std::int64_t>&, std::span<const std::uint32_t>,
                                std::span<std::uint32_t>, std::vector<std::uint8_t>&);
template void search_side<false>(const residual<std::int64_t>&, std::span<const std::uint32_t>,
                                 std::span<std::uint32_t>, std::vector<std::uint8_t>&);

namespace {

// Each input arc's residual arc in about a byte per arc instead of four, for a solve that reads
// them only for the flows, after the solver's run, whose working memory they would add to: the
// arc's place among its tail's residual arcs where it is below `listed`, else (the arcs of a few
// nodes of high degree, the terminals of most networks, and loops, whose residual arc is none)
// a mark and the residual arc itself, in a list in arc order. Left empty, and `where` kept, where
// that would take more room than `where`.
class residual_arc_places {
 public:
  residual_arc_places() = default;
  // Takes r.where, unless it is kept; number is the compiled network's numbering (empty: none).
  template <class C>
  residual_arc_places(std::span<const input_arc> arcs, residual<C>& r,
                      const array<std::uint32_t>& number)
      : place_(arcs.size()) {
    const std::size_t m = arcs.size();
    std::size_t far = 0;
    for (std::size_t k = 0; k < m; ++k) {
      const std::uint32_t place = r.where[k] - r.first[tail(arcs[k], number)];
      place_[k] = place < listed ? static_cast<std::uint8_t>(place) : listed;
      far += place < listed ? 0 : 1;
    }
    if (far >= m / 4 * 3) {
      place_ = {};
      return;
    }
    listed_ = array<std::uint32_t>(far);
    for (std::size_t k = 0, i = 0; i < far; ++k) {
      if (place_[k] == listed) listed_[i++] = r.where[k];
    }
    r.where = {};
  }

  // Calls f(k, a) for every input arc k in order, a its residual arc (no_arc for a loop); arcs,
  // r (r.first still there) and number as given to the constructor.
  template <class C, class F>
  void each(std::span<const input_arc> arcs, const residual<C>& r,
            const array<std::uint32_t>& number, F f) const {
    if (place_.size() == 0) {
      for (std::size_t k = 0; k < arcs.size(); ++k) f(k, r.where[k]);
      return;
    }
    for (std::size_t k = 0, i = 0; k < arcs.size(); ++k) {
      const std::uint8_t place = place_[k];
      f(k, place == listed ? listed_[i++] : r.first[tail(arcs[k], number)] + place);
    }
  }

 private:
  static constexpr std::uint8_t listed = 255;

  static std::uint32_t tail(const input_arc& a, const array<std::uint32_t>& number) noexcept {
    return number.size() == 0 ? a.tail : number[a.tail];
  }

  array<std::uint8_t> place_;
  array<std::uint32_t> listed_;
};

}  // namespace

template <class C>
solution solve(std::uint32_t nodes, std::span<const input_arc> arcs, std::uint32_t source,
               std::uint32_t sink, const options& o) {
  compiled<C> c = compile<C>(nodes, arcs, source, sink, o.method, false, o.flows);
  residual<C>& r = c.network;
  const residual_arc_places places =
      o.flows ? residual_arc_places(arcs, r, c.number) : residual_arc_places();
  const bool renumbered = c.number.size() != 0;
  source = renumbered ? c.number[source] : source;
  sink = renumbered ? c.number[sink] : sink;
  solution s;
  // Without flows, push-relabel and pseudoflow stop at a maximum preflow and name the nodes
  // holding excess.
  std::vector<std::uint32_t> holding;
  std::vector<std::uint32_t>* const preflow = o.flows ? nullptr : &holding;
  s.method = c.method;
  // Boykov-Kolmogorov's final search trees are the sides: no search for them.
  bool sides_known = false;
  cut_sides trees_sides{s.source_side, s.sink_side, o.flows};
  switch (s.method) {
    case algorithm::push_relabel:
      s.value = push_relabel(r, source, sink, s.work, preflow);
      break;
    case algorithm::dinic:
      s.value = dinic(r, source, sink, s.work, o.report);
      break;
    case algorithm::edmonds_karp:
      s.value = edmonds_karp(r, source, sink, s.work, o.report);
      break;
    case algorithm::ford_fulkerson:
      s.value = ford_fulkerson(r, source, sink, s.work, o.report);
      break;
    case algorithm::pseudoflow:
      s.value = pseudoflow(r, source, sink, s.work, preflow);
      break;
    case algorithm::incremental_bfs:
      s.value = incremental_bfs(r, source, sink, s.work);
      break;
    case algorithm::boykov_kolmogorov:
    case algorithm::automatic:
      // Asked for by name, it runs to the end. Chosen by shape, which is a guess: on a network
      // where the search trees do badly, the budget ends them and push-relabel finishes from
      // their flow, so that the run costs at most the budget more than push-relabel alone.
      const bk_budget budget = o.method == algorithm::boykov_kolmogorov
                                   ? bk_budget{}
                                   : automatic_bk_budget(r.nodes, r.arcs());
      const bk_outcome bk =
          boykov_kolmogorov(r, source, sink, s.work, budget, o.report, &trees_sides);
      s.value = bk.value;
      sides_known = bk.finished;
      if (!bk.finished) {
        counters rest;
        s.value += push_relabel(r, source, sink, rest, preflow);
        s.work.insert(s.work.end(), rest.begin(), rest.end());
        s.method = algorithm::push_relabel;
      }
      break;
  }

  // The cuts: forwards from the source (and the nodes holding excess, since a preflow's excess
  // lies on the source side of every minimum cut) and backwards from the sink.
  if (!sides_known) {
    array<std::uint32_t> queue(nodes);
    holding.push_back(source);
    search_side<true>(r, holding, {queue.begin(), nodes}, s.source_side);
    holding = std::vector<std::uint32_t>();
    search_side<false>(r, std::span(&sink, 1), {queue.begin(), nodes}, s.sink_side);
  }
  sides_in_network_order(s, c.number);
  if (!o.flows) return s;

  // The flows need only the residual capacities and the places of the arcs: the rest goes first.
  r.head = array<std::uint32_t>();
  r.pair = array<std::uint32_t>();
  s.flow.resize(arcs.size());
  places.each(arcs, r, c.number,
              [&](std::size_t k, std::uint32_t a) { s.flow[k] = arc_flow(arcs[k], r, a); });
  return s;
}

}  // namespace detail

solution solve(std::uint32_t nodes, std::span<const input_arc> arcs, std::uint32_t source,
               std::uint32_t sink, const options& o) {
  // Narrow residual capacities when an arc and its reverse always fit in 31 bits: less memory
  // to go through.
  const std::int64_t largest = detail::validate(nodes, arcs, source, sink);
  if (largest <= std::numeric_limits<std::int32_t>::max() / 2) {
    return detail::solve<std::int32_t>(nodes, arcs, source, sink, o);
  }
  return detail::solve<std::int64_t>(nodes, arcs, source, sink, o);
}

namespace detail {

std::string flow_fault(std::uint32_t nodes, std::span<const input_arc> arcs,
                       std::span<const std::int64_t> flow, std::uint32_t source, std::uint32_t sink,
                       std::vector<amount>& in, std::vector<amount>& out) {
  in.assign(nodes, 0);
  out.assign(nodes, 0);
  for (std::size_t k = 0; k < arcs.size(); ++k) {
    const input_arc& a = arcs[k];
    const auto arc = [&] {
      return "Arc " + std::to_string(k) + " (" + std::to_string(a.tail) + " -> " +
             std::to_string(a.head) + ")";
    };
    if (a.tail >= nodes || a.head >= nodes) return arc() + " has an end that is not a node.";
    const std::int64_t f = flow[k];
    if (f < 0) return arc() + " carries flow " + std::to_string(f) + "; flows must be 0 or more.";
    if (f > a.capacity) {
      return arc() + " carries flow " + std::to_string(f) + ", above its capacity " +
             std::to_string(a.capacity) + ".";
    }
    out[a.tail] += f;
    in[a.head] += f;
  }
  for (std::uint32_t u = 0; u < nodes; ++u) {
    if (u != source && u != sink && in[u] != out[u]) {
      return "Node " + std::to_string(u) + " receives " + to_string(in[u]) + " and sends " +
             to_string(out[u]) + ": flow is not conserved.";
    }
  }
  return "";
}

}  // namespace detail

std::string check(std::uint32_t nodes, std::span<const input_arc> arcs, std::uint32_t source,
                  std::uint32_t sink, const solution& s) {
  if (s.flow.size() != arcs.size()) {
    return "The solution has " + std::to_string(s.flow.size()) + " flows; the network has " +
           std::to_string(arcs.size()) + " arcs.";
  }
  if (s.source_side.size() != nodes) {
    return "The source side has " + std::to_string(s.source_side.size()) +
           " entries; the network has " + std::to_string(nodes) + " nodes.";
  }
  if (source >= nodes || sink >= nodes) return "The source or the sink is not a node.";
  std::vector<amount> in;
  std::vector<amount> out;
  if (std::string why = detail::flow_fault(nodes, arcs, s.flow, source, sink, in, out);
      !why.empty()) {
    return why;
  }
  amount cut = 0;
  for (const input_arc& a : arcs) {
    if (s.source_side[a.tail] != 0 && s.source_side[a.head] == 0) cut += a.capacity;
  }
  if (s.value != out[source] - in[source]) {
    return "The value is " + to_string(s.value) + "; the net outflow of the source is " +
           to_string(out[source] - in[source]) + ".";
  }
  if (s.source_side[source] == 0) {
    return "The source side does not contain the source " + std::to_string(source) + ".";
  }
  if (s.source_side[sink] != 0) {
    return "The source side contains the sink " + std::to_string(sink) + ".";
  }
  if (cut != s.value) {
    return "The cut has capacity " + to_string(cut) + "; the value is " + to_string(s.value) + ".";
  }
  return "";
}

}  // namespace Flow
