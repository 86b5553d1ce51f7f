// gen_cost FAMILY ARCS SEED OUT.min: one minimum-cost flow instance in DIMACS form (p min), of
// about ARCS arcs, written here from the published descriptions of the classic generators:
//   netgen-sparse  NETGEN-like (Klingman, Napier and Stutz): sqrt(n) sources and sinks, a
//                  skeleton of chains from each source through transshipment nodes to a sink
//                  that carries its supply (so the instance is feasible), the rest random arcs;
//                  m = 8 n, costs 1 .. 10^4, capacities 1 .. 10^3, supply 1000 per source
//   netgen-dense   the same with m = n^1.5
//   gridgen        GRIDGEN-like: a square grid, arcs both ways between neighbours (m = 4 n),
//                  sqrt(n) sources and sinks at random, each source's supply routed along an
//                  L-shaped grid path to a random sink whose capacities are raised by it
//   goto           GOTO-like (Goldberg's grid on torus): a torus of sqrt(n) x sqrt(n) nodes, each
//                  node with two backbone arcs (capacity enough for the whole supply, the
//                  largest cost) and six short arcs to the next row at random offsets (random
//                  capacities and costs); one source and one sink half the torus apart
//   assignment     bipartite, n/2 nodes each side with supply 1 and demand 1, 16 arcs per left
//                  node (one of them to its partner in a random perfect matching), capacity 1,
//                  costs 1 .. 10^4
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

struct arc {
  std::uint32_t tail, head;
  std::int64_t capacity, cost;
};

struct instance {
  std::vector<std::int64_t> supply;
  std::vector<arc> arcs;
};

std::mt19937_64 rng;

std::int64_t pick(std::int64_t lo, std::int64_t hi) {
  return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
}

std::uint32_t node(std::uint32_t n) {
  return static_cast<std::uint32_t>(pick(0, static_cast<std::int64_t>(n) - 1));
}

instance netgen(std::uint32_t n, std::uint64_t m) {
  instance g;
  g.supply.assign(n, 0);
  const auto ends = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::sqrt(n)));
  // Nodes 0 .. ends-1 are sources, ends .. 2 ends - 1 sinks, the rest transshipment nodes.
  std::vector<std::uint32_t> transit;
  for (std::uint32_t u = 2 * ends; u < n; ++u) transit.push_back(u);
  std::shuffle(transit.begin(), transit.end(), rng);
  std::size_t next = 0;
  for (std::uint32_t s = 0; s < ends; ++s) {
    const std::int64_t supply = 1000;
    const std::uint32_t sink = ends + node(ends);
    g.supply[s] += supply;
    g.supply[sink] -= supply;
    const std::size_t length = transit.size() / ends;
    std::uint32_t at = s;
    for (std::size_t i = 0; i < length && next < transit.size(); ++i) {
      const std::uint32_t v = transit[next++];
      g.arcs.push_back(arc{at, v, supply + pick(0, 1000), pick(1, 10000)});
      at = v;
    }
    g.arcs.push_back(arc{at, sink, supply + pick(0, 1000), pick(1, 10000)});
  }
  while (g.arcs.size() < m) {
    const std::uint32_t u = node(n);
    const std::uint32_t v = node(n);
    if (u != v) g.arcs.push_back(arc{u, v, pick(1, 1000), pick(1, 10000)});
  }
  return g;
}

instance gridgen(std::uint64_t m) {
  const auto side = static_cast<std::uint32_t>(std::sqrt(static_cast<double>(m) / 4.0));
  const std::uint32_t n = side * side;
  instance g;
  g.supply.assign(n, 0);
  // Arc index of (u, direction): 0 right, 1 left, 2 down, 3 up; -1 when off the grid.
  std::vector<std::int64_t> index(std::size_t{n} * 4, -1);
  for (std::uint32_t r = 0; r < side; ++r) {
    for (std::uint32_t c = 0; c < side; ++c) {
      const std::uint32_t u = r * side + c;
      const auto add = [&](int dir, std::uint32_t v) {
        index[std::size_t{u} * 4 + static_cast<std::size_t>(dir)] =
            static_cast<std::int64_t>(g.arcs.size());
        g.arcs.push_back(arc{u, v, pick(1, 1000), pick(1, 10000)});
      };
      if (c + 1 < side) add(0, u + 1);
      if (c > 0) add(1, u - 1);
      if (r + 1 < side) add(2, u + side);
      if (r > 0) add(3, u - side);
    }
  }
  const auto ends = std::max<std::uint32_t>(1, side);
  for (std::uint32_t i = 0; i < ends; ++i) {
    const std::uint32_t s = node(n);
    std::uint32_t t = node(n);
    if (t == s) continue;
    const std::int64_t supply = 1000;
    g.supply[s] += supply;
    g.supply[t] -= supply;
    std::uint32_t r = s / side, c = s % side;
    const std::uint32_t tr = t / side, tc = t % side;
    while (c != tc) {
      const int dir = c < tc ? 0 : 1;
      g.arcs[static_cast<std::size_t>(
                 index[std::size_t{r * side + c} * 4 + static_cast<std::size_t>(dir)])]
          .capacity += supply;
      c = c < tc ? c + 1 : c - 1;
    }
    while (r != tr) {
      const int dir = r < tr ? 2 : 3;
      g.arcs[static_cast<std::size_t>(
                 index[std::size_t{r * side + c} * 4 + static_cast<std::size_t>(dir)])]
          .capacity += supply;
      r = r < tr ? r + 1 : r - 1;
    }
  }
  return g;
}

instance torus(std::uint64_t m) {
  const auto side = static_cast<std::uint32_t>(std::sqrt(static_cast<double>(m) / 8.0));
  const std::uint32_t n = side * side;
  instance g;
  g.supply.assign(n, 0);
  const std::int64_t supply = 1000 * static_cast<std::int64_t>(side);
  const auto at = [&](std::uint32_t r, std::uint32_t c) { return (r % side) * side + c % side; };
  for (std::uint32_t r = 0; r < side; ++r) {
    for (std::uint32_t c = 0; c < side; ++c) {
      const std::uint32_t u = at(r, c);
      g.arcs.push_back(arc{u, at(r, c + 1), supply, 10000});
      g.arcs.push_back(arc{u, at(r + 1, c), supply, 10000});
      for (int k = 0; k < 6; ++k) {
        const auto offset = static_cast<std::uint32_t>(pick(0, 2 * 8));
        g.arcs.push_back(arc{u, at(r + 1, c + side - 8 + offset), pick(1, 1000), pick(1, 10000)});
      }
    }
  }
  g.supply[0] = supply;
  g.supply[at(side / 2, side / 2)] = -supply;
  return g;
}

instance assignment(std::uint64_t m) {
  const auto half = static_cast<std::uint32_t>(m / 16);
  instance g;
  g.supply.assign(std::size_t{half} * 2, 0);
  std::vector<std::uint32_t> partner(half);
  for (std::uint32_t i = 0; i < half; ++i) partner[i] = i;
  std::shuffle(partner.begin(), partner.end(), rng);
  for (std::uint32_t i = 0; i < half; ++i) {
    g.supply[i] = 1;
    g.supply[half + i] = -1;
    g.arcs.push_back(arc{i, half + partner[i], 1, pick(1, 10000)});
    for (int k = 1; k < 16; ++k) g.arcs.push_back(arc{i, half + node(half), 1, pick(1, 10000)});
  }
  return g;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: gen_cost FAMILY ARCS SEED OUT.min\n");
    return 2;
  }
  const std::string family = argv[1];
  const std::uint64_t m = std::strtoull(argv[2], nullptr, 10);
  rng.seed(std::strtoull(argv[3], nullptr, 10));
  instance g;
  if (family == "netgen-sparse") {
    g = netgen(static_cast<std::uint32_t>(m / 8), m);
  } else if (family == "netgen-dense") {
    g = netgen(
        static_cast<std::uint32_t>(std::cbrt(static_cast<double>(m) * static_cast<double>(m))), m);
  } else if (family == "gridgen") {
    g = gridgen(m);
  } else if (family == "goto") {
    g = torus(m);
  } else if (family == "assignment") {
    g = assignment(m);
  } else {
    std::fprintf(stderr, "gen_cost: unknown family %s\n", family.c_str());
    return 2;
  }
  std::FILE* out = std::fopen(argv[4], "w");
  if (out == nullptr) {
    std::perror(argv[4]);
    return 1;
  }
  std::fprintf(out, "c %s, seed %s\np min %zu %zu\n", family.c_str(), argv[3], g.supply.size(),
               g.arcs.size());
  for (std::size_t u = 0; u < g.supply.size(); ++u) {
    if (g.supply[u] != 0)
      std::fprintf(out, "n %zu %lld\n", u + 1, static_cast<long long>(g.supply[u]));
  }
  for (const arc& a : g.arcs) {
    std::fprintf(out, "a %u %u 0 %lld %lld\n", a.tail + 1, a.head + 1,
                 static_cast<long long>(a.capacity), static_cast<long long>(a.cost));
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
