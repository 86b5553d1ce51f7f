// gen_flow: writes a deterministic maximum-flow instance, as a graph text file and as a DIMACS
// maximum-flow file holding the same arcs.
//
//   gen_flow FAMILY ARCS SEED OUT.graph OUT.max
//
// ARCS is the size aimed at; each family rounds its own shape parameters, so the real count
// differs by a few per cent. FAMILY is one of
//   rmf-long, rmf-wide  Goldfarb and Grigoriadis: b frames of a x a grids, grid arcs of capacity
//                       c2 a^2 both ways, a random permutation joining each frame to the next
//                       with capacities uniform in [c1, c2] (c1 = 1, c2 = 10^4); the source is
//                       the first node of the first frame, the sink the last of the last. Long:
//                       b = a^2; wide: a = b^2.
//   wash-long, wash-wide Washington random level graphs: levels of one width, every node joined
//                       to 3 distinct random nodes of the next level with capacities uniform in
//                       [1, 10^4], the source joined to the whole first level and the whole last
//                       level to the sink with capacity 3 * 10^4. Long: width 64; wide: 64 levels.
//   grid                a segmentation-like W x W 4-connected grid: neighbour arcs both ways
//                       with capacity 1 + 10 exp(-d^2 / 200) for a grey-level difference d, and
//                       one terminal arc per pixel, from the source or to the sink, of capacity
//                       |grey - 128| / 4, from a smooth random image (value noise plus speckle).
//   matching            bipartite matching: k left and k right nodes, each left node joined to
//                       1 .. 9 distinct random right nodes; the source joined to every left
//                       node, every right node to the sink; all capacities 1.
//   random              n nodes and about 4n arcs between random distinct nodes, the source
//                       joined to n/10 random nodes and n/10 random nodes to the sink; every
//                       capacity uniform in [1, 10^4].
//   segment             a plain segmentation grid: W x W 4-connected pixels, neighbour arcs both
//                       ways with capacities uniform in [20, 120]; the image v, in [-1, 1], is a
//                       sum of 12 Gaussian blobs of random centres, widths and signed amplitudes;
//                       each pixel is joined from the source with 1000 max(0, v) and to the sink
//                       with 1000 max(0, -v), each plus a noise uniform in [-8, 8] and left out
//                       when not positive (so a pixel has one terminal arc or both).
//   chain-fan           the nodes 0 .. N-1 of a line, neighbours joined both ways with capacities
//                       uniform in [100 F, 200 F]; the source (node N) joined to each of the
//                       first F = N/2 + 1 nodes of the line with a capacity uniform in [1, 100],
//                       the last node of the line to the sink (N + 1) with 10^9. The line holds
//                       all that the source arcs bring, so the value is their sum and every source
//                       arc is an augmenting path of its own, N/2 .. N arcs long, on a network
//                       that looks like a vision grid by its counts (half the nodes on a terminal
//                       arc, all other arcs paired).
//   chain-parallel      the same line, but the N/2 + 1 source arcs are parallel arcs into its first
//                       node: many terminal arcs at one node of a long paired path. DIMACS only
//                       (see below).
//   grid-paired         a W x W 4-connected grid where 97 % of the neighbour pairs are joined both
//                       ways and 3 % one way only (a random direction), capacities uniform in
//                       [1, 100]; 90 % of the pixels have one terminal arc, from the source or to
//                       the sink at random, of a capacity uniform in [1, 100].
//   random-undirected   n nodes and 4.7 n random edges, each an arc pair both ways of one capacity
//                       uniform in [1, 10^4]; 60 % of the nodes, at random, joined from the source
//                       or to the sink (half and half) with a capacity uniform in [1, 10^4].
//
// The graph text file has a comment line naming the instance with its source and sink, node
// lines for nodes 0 .. N-1, then one arc line "e U V CAPACITY" per arc. The DIMACS file numbers
// the same nodes 1 .. N and has the same arcs in the same order. No arc is a loop, and no two
// arcs join the same ordered pair of nodes (the generator checks both), since setting an arc
// again in a graph text file replaces it where DIMACS would add a parallel arc. The one
// exception is chain-parallel, whose point is its parallel arcs: it is written as DIMACS only,
// and OUT.graph is removed rather than left holding some other network.
//
// Standard output gets one line: "nodes N arcs M source S sink T text yes|no" (S and T counted
// from 0; "text no" when no graph text file was written). The same arguments always give the
// same bytes.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "../gen_util.hpp"

namespace {

class Random : public Bench::Splitmix {
 public:
  using Splitmix::Splitmix;
  // In [0, n), n > 0; the bias of the remainder is far below what matters here.
  std::uint32_t below(std::uint64_t n) { return static_cast<std::uint32_t>(next() % n); }
  std::int64_t between(std::int64_t low, std::int64_t high) {
    return low + static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(high - low + 1));
  }
  double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }
};

struct arc {
  std::uint32_t tail;
  std::uint32_t head;
  std::int64_t capacity;
};

struct network {
  std::uint32_t nodes = 0;
  std::uint32_t source = 0;
  std::uint32_t sink = 0;
  std::vector<arc> arcs;
};

// Fisher-Yates over 0 .. n-1.
std::vector<std::uint32_t> permutation(std::uint32_t n, Random& rng) {
  std::vector<std::uint32_t> p(n);
  std::iota(p.begin(), p.end(), 0U);
  for (std::uint32_t i = n; i > 1; --i) std::swap(p[i - 1], p[rng.below(i)]);
  return p;
}

// `count` distinct values in [0, n), count <= n; a short linear check, for small counts.
void distinct_sample(std::uint32_t n, std::uint32_t count, Random& rng,
                     std::vector<std::uint32_t>& out) {
  out.clear();
  while (out.size() < count) {
    const std::uint32_t v = rng.below(n);
    if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
  }
}

// A set of ordered node pairs, open addressing; for the families whose arcs are drawn at random.
class Pair_set {
 public:
  explicit Pair_set(std::size_t expected) {
    std::size_t size = 16;
    while (size < 2 * expected) size *= 2;
    slots_.assign(size, empty);
  }
  // Inserts (tail, head); false when it was there already.
  bool insert(std::uint32_t tail, std::uint32_t head) {
    const std::uint64_t key = (std::uint64_t{tail} << 32) | head;
    std::size_t i = hash(key) & (slots_.size() - 1);
    while (slots_[i] != empty) {
      if (slots_[i] == key) return false;
      i = (i + 1) & (slots_.size() - 1);
    }
    slots_[i] = key;
    return true;
  }

 private:
  static constexpr std::uint64_t empty = ~std::uint64_t{0};
  static std::size_t hash(std::uint64_t key) {
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdU;
    key ^= key >> 33;
    return static_cast<std::size_t>(key);
  }
  std::vector<std::uint64_t> slots_;
};

network rmf(std::uint64_t arcs, bool wide, Random& rng) {
  // About 5 a^2 b arcs: 4 a (a - 1) grid arcs per frame and a^2 between frames.
  std::uint32_t a = 0;
  std::uint32_t b = 0;
  if (wide) {
    b = std::max(2U, static_cast<std::uint32_t>(
                         std::lround(std::pow(static_cast<double>(arcs) / 5.0, 0.2))));
    a = b * b;
  } else {
    a = std::max(2U, static_cast<std::uint32_t>(
                         std::lround(std::pow(static_cast<double>(arcs) / 5.0, 0.25))));
    b = a * a;
  }
  const std::int64_t c1 = 1;
  const std::int64_t c2 = 10000;
  const std::int64_t grid_capacity = c2 * a * a;
  const std::uint32_t frame = a * a;
  network net;
  net.nodes = frame * b;
  net.source = 0;
  net.sink = net.nodes - 1;
  net.arcs.reserve(std::size_t{b} * (4U * a * (a - 1) + frame));
  for (std::uint32_t k = 0; k < b; ++k) {
    const std::uint32_t base = k * frame;
    for (std::uint32_t y = 0; y < a; ++y) {
      for (std::uint32_t x = 0; x < a; ++x) {
        const std::uint32_t v = base + y * a + x;
        if (x + 1 < a) {
          net.arcs.push_back({v, v + 1, grid_capacity});
          net.arcs.push_back({v + 1, v, grid_capacity});
        }
        if (y + 1 < a) {
          net.arcs.push_back({v, v + a, grid_capacity});
          net.arcs.push_back({v + a, v, grid_capacity});
        }
      }
    }
    if (k + 1 < b) {
      const std::vector<std::uint32_t> p = permutation(frame, rng);
      for (std::uint32_t i = 0; i < frame; ++i) {
        net.arcs.push_back({base + i, base + frame + p[i], rng.between(c1, c2)});
      }
    }
  }
  return net;
}

network washington(std::uint64_t arcs, bool wide, Random& rng) {
  // About 3 w l arcs between the levels, plus 2 w to and from the terminals.
  const std::uint64_t level_nodes = std::max<std::uint64_t>(arcs / 3, std::uint64_t{256});
  const std::uint32_t fixed = 64;
  const auto other = static_cast<std::uint32_t>((level_nodes + fixed / 2) / fixed);
  const std::uint32_t width = wide ? other : fixed;
  const std::uint32_t levels = wide ? fixed : other;
  const std::int64_t terminal_capacity = 30000;
  network net;
  net.nodes = width * levels + 2;
  net.source = 0;
  net.sink = net.nodes - 1;
  net.arcs.reserve(std::size_t{3} * width * levels + std::size_t{2} * width);
  const auto node = [width](std::uint32_t level, std::uint32_t i) { return 1 + level * width + i; };
  for (std::uint32_t i = 0; i < width; ++i) {
    net.arcs.push_back({net.source, node(0, i), terminal_capacity});
  }
  std::vector<std::uint32_t> heads;
  for (std::uint32_t level = 0; level + 1 < levels; ++level) {
    for (std::uint32_t i = 0; i < width; ++i) {
      distinct_sample(width, std::min(3U, width), rng, heads);
      for (const std::uint32_t h : heads) {
        net.arcs.push_back({node(level, i), node(level + 1, h), rng.between(1, 10000)});
      }
    }
  }
  for (std::uint32_t i = 0; i < width; ++i) {
    net.arcs.push_back({node(levels - 1, i), net.sink, terminal_capacity});
  }
  return net;
}

network grid(std::uint64_t arcs, Random& rng) {
  // About 5 W^2 arcs: 4 neighbour arcs and one terminal arc per pixel.
  const auto w = std::max(
      4U, static_cast<std::uint32_t>(std::lround(std::sqrt(static_cast<double>(arcs) / 5.0))));
  const std::uint32_t pixels = w * w;
  // Value noise: random grey levels on coarse lattices, smoothly interpolated, plus speckle.
  struct octave {
    std::uint32_t spacing;
    double amplitude;
  };
  const octave octaves[] = {{64, 160.0}, {16, 60.0}, {4, 20.0}};
  std::vector<double> image(pixels, 0.0);
  for (const octave& o : octaves) {
    const std::uint32_t cells = w / o.spacing + 2;
    std::vector<double> lattice(std::size_t{cells} * cells);
    for (double& v : lattice) v = rng.unit() - 0.5;
    const auto smooth = [](double t) { return t * t * (3.0 - 2.0 * t); };
    for (std::uint32_t y = 0; y < w; ++y) {
      const std::uint32_t cy = y / o.spacing;
      const double ty = smooth(static_cast<double>(y % o.spacing) / o.spacing);
      for (std::uint32_t x = 0; x < w; ++x) {
        const std::uint32_t cx = x / o.spacing;
        const double tx = smooth(static_cast<double>(x % o.spacing) / o.spacing);
        const auto at = [&](std::uint32_t i, std::uint32_t j) {
          return lattice[std::size_t{j} * cells + i];
        };
        const double top = at(cx, cy) + (at(cx + 1, cy) - at(cx, cy)) * tx;
        const double bottom = at(cx, cy + 1) + (at(cx + 1, cy + 1) - at(cx, cy + 1)) * tx;
        image[std::size_t{y} * w + x] += o.amplitude * (top + (bottom - top) * ty);
      }
    }
  }
  for (double& v : image) v = std::clamp(128.0 + v + 24.0 * (rng.unit() - 0.5), 0.0, 255.0);

  network net;
  net.nodes = pixels + 2;
  net.source = pixels;
  net.sink = pixels + 1;
  net.arcs.reserve(std::size_t{5} * pixels);
  const auto weight = [&image](std::uint32_t p, std::uint32_t q) {
    const double d = image[p] - image[q];
    return 1 + static_cast<std::int64_t>(10.0 * std::exp(-d * d / 200.0));
  };
  for (std::uint32_t y = 0; y < w; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint32_t p = y * w + x;
      if (x + 1 < w) {
        const std::int64_t c = weight(p, p + 1);
        net.arcs.push_back({p, p + 1, c});
        net.arcs.push_back({p + 1, p, c});
      }
      if (y + 1 < w) {
        const std::int64_t c = weight(p, p + w);
        net.arcs.push_back({p, p + w, c});
        net.arcs.push_back({p + w, p, c});
      }
      const auto t = static_cast<std::int64_t>(std::lround((image[p] - 128.0) / 4.0));
      if (t > 0) net.arcs.push_back({net.source, p, t});
      if (t < 0) net.arcs.push_back({p, net.sink, -t});
    }
  }
  return net;
}

network matching(std::uint64_t arcs, Random& rng) {
  // About 7 k arcs: k from the source, k to the sink, 5 k on average between the sides.
  const auto k = static_cast<std::uint32_t>(std::max<std::uint64_t>(arcs / 7, 4));
  network net;
  net.nodes = 2 * k + 2;
  net.source = 0;
  net.sink = net.nodes - 1;
  net.arcs.reserve(std::size_t{7} * k);
  std::vector<std::uint32_t> heads;
  for (std::uint32_t i = 0; i < k; ++i) net.arcs.push_back({net.source, 1 + i, 1});
  for (std::uint32_t i = 0; i < k; ++i) {
    distinct_sample(k, std::min(k, static_cast<std::uint32_t>(rng.between(1, 9))), rng, heads);
    for (const std::uint32_t h : heads) net.arcs.push_back({1 + i, 1 + k + h, 1});
  }
  for (std::uint32_t i = 0; i < k; ++i) net.arcs.push_back({1 + k + i, net.sink, 1});
  return net;
}

network random_sparse(std::uint64_t arcs, Random& rng) {
  // About 4.2 n arcs: 4 n between the nodes, n / 10 from the source and n / 10 to the sink.
  const auto n = static_cast<std::uint32_t>(std::max<std::uint64_t>(arcs * 10 / 42, 20));
  const std::uint32_t terminals = n / 10;
  network net;
  net.nodes = n + 2;
  net.source = n;
  net.sink = n + 1;
  const std::uint64_t inner = 4 * std::uint64_t{n};
  net.arcs.reserve(inner + std::uint64_t{2} * terminals);
  Pair_set seen(inner);
  while (net.arcs.size() < inner) {
    const std::uint32_t u = rng.below(n);
    const std::uint32_t v = rng.below(n);
    if (u != v && seen.insert(u, v)) net.arcs.push_back({u, v, rng.between(1, 10000)});
  }
  const std::vector<std::uint32_t> from = permutation(n, rng);
  const std::vector<std::uint32_t> to = permutation(n, rng);
  for (std::uint32_t i = 0; i < terminals; ++i) {
    net.arcs.push_back({net.source, from[i], rng.between(1, 10000)});
    net.arcs.push_back({to[i], net.sink, rng.between(1, 10000)});
  }
  return net;
}

network segment(std::uint64_t arcs, Random& rng) {
  // About 5.5 W^2 arcs: 4 neighbour arcs per pixel and, with the noise, 1.5 terminal arcs.
  const auto w = std::max(
      8U, static_cast<std::uint32_t>(std::lround(std::sqrt(static_cast<double>(arcs) / 5.5))));
  const double side = w;
  struct blob {
    double x;
    double y;
    double spread;  // 1 / (2 sigma^2)
    double amplitude;
  };
  std::vector<blob> blobs(12);
  for (blob& b : blobs) {
    b.x = side * rng.unit();
    b.y = side * rng.unit();
    const double sigma = side * (0.05 + 0.15 * rng.unit());
    b.spread = 1.0 / (2.0 * sigma * sigma);
    b.amplitude = 2.0 * rng.unit() - 1.0;
  }
  network net;
  const std::uint32_t pixels = w * w;
  net.nodes = pixels + 2;
  net.source = pixels;
  net.sink = pixels + 1;
  net.arcs.reserve(std::size_t{6} * pixels);
  for (std::uint32_t y = 0; y < w; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint32_t p = y * w + x;
      if (x + 1 < w) {
        net.arcs.push_back({p, p + 1, rng.between(20, 120)});
        net.arcs.push_back({p + 1, p, rng.between(20, 120)});
      }
      if (y + 1 < w) {
        net.arcs.push_back({p, p + w, rng.between(20, 120)});
        net.arcs.push_back({p + w, p, rng.between(20, 120)});
      }
      double v = 0;
      for (const blob& b : blobs) {
        const double dx = x - b.x;
        const double dy = y - b.y;
        v += b.amplitude * std::exp(-(dx * dx + dy * dy) * b.spread);
      }
      v = std::clamp(v, -1.0, 1.0);
      const std::int64_t from_source = std::lround(1000.0 * std::max(0.0, v)) + rng.between(-8, 8);
      const std::int64_t to_sink = std::lround(1000.0 * std::max(0.0, -v)) + rng.between(-8, 8);
      if (from_source > 0) net.arcs.push_back({net.source, p, from_source});
      if (to_sink > 0) net.arcs.push_back({p, net.sink, to_sink});
    }
  }
  return net;
}

// chain-fan and chain-parallel: see the top of the file.
network chain(std::uint64_t arcs, bool parallel, Random& rng) {
  // About 2.5 N arcs: 2 (N - 1) on the line, N / 2 + 1 from the source, 1 to the sink.
  const auto n = static_cast<std::uint32_t>(std::max<std::uint64_t>(arcs * 2 / 5, 16));
  const std::uint32_t fan = n / 2 + 1;
  network net;
  net.nodes = n + 2;
  net.source = n;
  net.sink = n + 1;
  net.arcs.reserve(std::size_t{2} * n + fan + 1);
  const std::int64_t low = 100 * std::int64_t{fan};
  for (std::uint32_t i = 0; i + 1 < n; ++i) {
    net.arcs.push_back({i, i + 1, rng.between(low, 2 * low)});
    net.arcs.push_back({i + 1, i, rng.between(low, 2 * low)});
  }
  for (std::uint32_t i = 0; i < fan; ++i) {
    net.arcs.push_back({net.source, parallel ? 0 : i, rng.between(1, 100)});
  }
  net.arcs.push_back({n - 1, net.sink, 1'000'000'000});
  return net;
}

network grid_paired(std::uint64_t arcs, Random& rng) {
  // About 4.85 W^2 arcs: 3.94 neighbour arcs and 0.9 terminal arcs per pixel.
  const auto w = std::max(
      4U, static_cast<std::uint32_t>(std::lround(std::sqrt(static_cast<double>(arcs) / 4.85))));
  const std::uint32_t pixels = w * w;
  network net;
  net.nodes = pixels + 2;
  net.source = pixels;
  net.sink = pixels + 1;
  net.arcs.reserve(std::size_t{5} * pixels);
  const auto join = [&](std::uint32_t p, std::uint32_t q) {
    if (rng.below(100) < 97) {
      net.arcs.push_back({p, q, rng.between(1, 100)});
      net.arcs.push_back({q, p, rng.between(1, 100)});
    } else if (rng.below(2) == 0) {
      net.arcs.push_back({p, q, rng.between(1, 100)});
    } else {
      net.arcs.push_back({q, p, rng.between(1, 100)});
    }
  };
  for (std::uint32_t y = 0; y < w; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint32_t p = y * w + x;
      if (x + 1 < w) join(p, p + 1);
      if (y + 1 < w) join(p, p + w);
      if (rng.below(10) < 9) {
        if (rng.below(2) == 0) {
          net.arcs.push_back({net.source, p, rng.between(1, 100)});
        } else {
          net.arcs.push_back({p, net.sink, rng.between(1, 100)});
        }
      }
    }
  }
  return net;
}

network random_undirected(std::uint64_t arcs, Random& rng) {
  // About 10 n arcs: 4.7 n edges of two arcs each, 0.6 n terminal arcs.
  const auto n = static_cast<std::uint32_t>(std::max<std::uint64_t>(arcs / 10, 20));
  const auto edges = static_cast<std::uint32_t>(std::uint64_t{n} * 47 / 10);
  network net;
  net.nodes = n + 2;
  net.source = n;
  net.sink = n + 1;
  const std::uint32_t tied = n / 10 * 6;
  net.arcs.reserve(std::size_t{2} * edges + tied);
  Pair_set seen(edges);
  while (net.arcs.size() < std::size_t{2} * edges) {
    const std::uint32_t u = rng.below(n);
    const std::uint32_t v = rng.below(n);
    if (u == v || !seen.insert(std::min(u, v), std::max(u, v))) continue;
    const std::int64_t c = rng.between(1, 10000);
    net.arcs.push_back({u, v, c});
    net.arcs.push_back({v, u, c});
  }
  const std::vector<std::uint32_t> order = permutation(n, rng);
  for (std::uint32_t i = 0; i < tied; ++i) {
    const std::int64_t c = rng.between(1, 10000);
    if (rng.below(2) == 0) {
      net.arcs.push_back({net.source, order[i], c});
    } else {
      net.arcs.push_back({order[i], net.sink, c});
    }
  }
  return net;
}

// Every arc joins two distinct nodes of the network and, unless parallel arcs are allowed, no
// ordered pair twice.
bool simple(const network& net, bool parallel_allowed) {
  std::vector<std::uint64_t> keys;
  keys.reserve(net.arcs.size());
  for (const arc& a : net.arcs) {
    if (a.tail == a.head || a.tail >= net.nodes || a.head >= net.nodes) return false;
    keys.push_back((std::uint64_t{a.tail} << 32) | a.head);
  }
  if (parallel_allowed) return true;
  std::sort(keys.begin(), keys.end());
  return std::adjacent_find(keys.begin(), keys.end()) == keys.end();
}

using Bench::Output;

void write_text(const network& net, const std::string& title, const char* path) {
  Output out(path);
  out.put("% max-flow instance " + title + ": source " + std::to_string(net.source) + " sink " +
          std::to_string(net.sink) + "\n");
  for (std::uint32_t v = 0; v < net.nodes; ++v) out.put("n 0 0\n");
  for (const arc& a : net.arcs) {
    out.put("e ");
    out.put(a.tail);
    out.put(" ");
    out.put(a.head);
    out.put(" ");
    out.put(a.capacity);
    out.put("\n");
  }
}

void write_dimacs(const network& net, const std::string& title, const char* path) {
  Output out(path);
  out.put("c max-flow instance " + title + "\n");
  out.put("p max ");
  out.put(net.nodes);
  out.put(" ");
  out.put(static_cast<std::int64_t>(net.arcs.size()));
  out.put("\nn ");
  out.put(std::int64_t{net.source} + 1);
  out.put(" s\nn ");
  out.put(std::int64_t{net.sink} + 1);
  out.put(" t\n");
  for (const arc& a : net.arcs) {
    out.put("a ");
    out.put(std::int64_t{a.tail} + 1);
    out.put(" ");
    out.put(std::int64_t{a.head} + 1);
    out.put(" ");
    out.put(a.capacity);
    out.put("\n");
  }
}

[[noreturn]] void usage() {
  std::fputs(
      "usage: gen_flow rmf-long|rmf-wide|wash-long|wash-wide|grid|matching|random|segment|"
      "chain-fan|chain-parallel|grid-paired|random-undirected ARCS SEED OUT.graph OUT.max\n",
      stderr);
  std::exit(2);
}

std::uint64_t number(const char* text) {
  std::uint64_t v = 0;
  const auto r = std::from_chars(text, text + std::strlen(text), v);
  if (r.ec != std::errc() || *r.ptr != '\0') usage();
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) usage();
  const std::string family = argv[1];
  const std::uint64_t arcs = number(argv[2]);
  const std::uint64_t seed = number(argv[3]);
  if (arcs > 1'000'000'000) usage();
  Random rng(seed);
  network net;
  if (family == "rmf-long" || family == "rmf-wide") {
    net = rmf(arcs, family == "rmf-wide", rng);
  } else if (family == "wash-long" || family == "wash-wide") {
    net = washington(arcs, family == "wash-wide", rng);
  } else if (family == "grid") {
    net = grid(arcs, rng);
  } else if (family == "matching") {
    net = matching(arcs, rng);
  } else if (family == "random") {
    net = random_sparse(arcs, rng);
  } else if (family == "segment") {
    net = segment(arcs, rng);
  } else if (family == "chain-fan" || family == "chain-parallel") {
    net = chain(arcs, family == "chain-parallel", rng);
  } else if (family == "grid-paired") {
    net = grid_paired(arcs, rng);
  } else if (family == "random-undirected") {
    net = random_undirected(arcs, rng);
  } else {
    usage();
  }
  // Parallel arcs cannot be said in the graph text format: such a family is DIMACS only.
  const bool dimacs_only = family == "chain-parallel";
  if (!simple(net, dimacs_only)) {
    std::fputs("gen_flow: internal error: a loop or two arcs on one pair of nodes\n", stderr);
    return 1;
  }
  const std::string title = family + " " + std::to_string(arcs) + " seed " + std::to_string(seed);
  if (dimacs_only) {
    if (std::remove(argv[4]) != 0 && errno != ENOENT) {
      std::perror(argv[4]);
      return 1;
    }
  } else {
    write_text(net, title, argv[4]);
  }
  write_dimacs(net, title, argv[5]);
  std::printf("nodes %u arcs %zu source %u sink %u text %s\n", net.nodes, net.arcs.size(),
              net.source, net.sink, dimacs_only ? "no" : "yes");
  return 0;
}
