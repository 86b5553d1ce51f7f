// maxflow_bk: the Boykov-Kolmogorov reference code (Debian's libmaxflow-dev, "maxflow" 3.0) on a
// DIMACS maximum-flow file.
//
//   maxflow_bk FILE.max
//
// The library has no reader and its graph is a vision graph: every node has two terminal
// capacities (add_tweights) and every edge joins two nodes both ways (add_edge with a capacity
// and a reverse capacity). So the file is read here: an arc from the source adds to its head's
// source capacity, an arc into the sink to its tail's sink capacity, an arc from the source to
// the sink straight to the value; the other arcs become edges, an arc and its reverse arc (and
// parallel arcs) folded into one edge at the place of the first of them, so the edges keep the
// file's order. Arcs into the source or out of the sink are left out: no maximum flow needs them.
//
// The library's shared object has the graph for int, short, float and double capacities only.
// The int graph is used when no sum can leave int (each edge's two capacities, each node's
// terminal capacities, and the flow, which is at most the capacity out of the source); else the
// double one, exact on these integers (all far below 2^53).
//
// Prints "value V", "read_seconds R", "solve_seconds S" and "capacity_type int|double": the
// solve is the one call of maxflow(), timed on its own clock; building the library's graph
// counts as reading.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <maxflow.h>

namespace {

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct edge {
  std::uint32_t tail;
  std::uint32_t head;
  std::int64_t capacity;  // tail to head
  std::int64_t reverse;   // head to tail
};

struct problem {
  std::uint32_t nodes = 0;
  std::vector<edge> edges;
  std::vector<std::int64_t> from_source;  // per node
  std::vector<std::int64_t> to_sink;      // per node
  std::int64_t direct = 0;                // source to sink arcs
};

[[noreturn]] void fail(const char* path, const std::string& why) {
  std::fprintf(stderr, "maxflow_bk: %s: %s\n", path, why.c_str());
  std::exit(1);
}

// The fields of one line, split at blanks.
std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

template <class T>
bool number(std::string_view text, T& v) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

problem read_dimacs(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    std::perror(path);
    std::exit(1);
  }
  problem p;
  std::uint32_t s = 0;
  std::uint32_t t = 0;
  // Both arcs of a pair find their edge here: the key is the pair of ends, smaller first.
  std::unordered_map<std::uint64_t, std::uint32_t> edge_of;
  char line[4096];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    const std::size_t length = std::strlen(line);
    if (length + 1 == sizeof line && line[length - 1] != '\n') fail(path, "a line too long");
    const std::vector<std::string_view> f = fields_of(
        std::string_view(line, length > 0 && line[length - 1] == '\n' ? length - 1 : length));
    if (f.empty() || f[0] == "c") continue;
    if (f[0] == "p") {
      std::uint64_t arcs = 0;
      if (f.size() != 4 || f[1] != "max" || !number(f[2], p.nodes) || !number(f[3], arcs)) {
        fail(path, "bad problem line");
      }
      p.from_source.assign(p.nodes, 0);
      p.to_sink.assign(p.nodes, 0);
      edge_of.reserve(arcs);
      p.edges.reserve(arcs);
    } else if (f[0] == "n") {
      std::uint32_t id = 0;
      if (f.size() != 3 || !number(f[1], id) || id == 0 || id > p.nodes) {
        fail(path, "bad node line");
      }
      if (f[2] == "s") {
        s = id;
      } else if (f[2] == "t") {
        t = id;
      } else {
        fail(path, "bad node line");
      }
    } else if (f[0] == "a") {
      std::uint32_t u = 0;
      std::uint32_t v = 0;
      std::int64_t c = 0;
      if (f.size() != 4 || !number(f[1], u) || !number(f[2], v) || !number(f[3], c) || u == 0 ||
          v == 0 || u > p.nodes || v > p.nodes || c < 0) {
        fail(path, "bad arc line");
      }
      if (s == 0 || t == 0) fail(path, "an arc before the source and sink lines");
      if (u == v || v == s || u == t) continue;
      if (u == s && v == t) {
        p.direct += c;
      } else if (u == s) {
        p.from_source[v - 1] += c;
      } else if (v == t) {
        p.to_sink[u - 1] += c;
      } else {
        const std::uint32_t low = std::min(u, v) - 1;
        const std::uint32_t high = std::max(u, v) - 1;
        const auto [at, added] = edge_of.try_emplace((std::uint64_t{low} << 32) | high,
                                                     static_cast<std::uint32_t>(p.edges.size()));
        if (added) p.edges.push_back({u - 1, v - 1, 0, 0});
        edge& e = p.edges[at->second];
        (e.tail == u - 1 ? e.capacity : e.reverse) += c;
      }
    } else {
      fail(path, "unknown line " + std::string(f[0]));
    }
  }
  if (std::ferror(file) != 0) fail(path, std::strerror(errno));
  std::fclose(file);
  if (s == 0 || t == 0) fail(path, "no source or no sink");
  return p;
}

// Whether every sum the solve can form fits in int.
bool fits_int(const problem& p) {
  constexpr std::int64_t most = std::numeric_limits<int>::max();
  std::int64_t out_of_source = p.direct;
  for (std::uint32_t v = 0; v < p.nodes; ++v) {
    if (p.from_source[v] > most || p.to_sink[v] > most) return false;
    out_of_source += p.from_source[v];
    if (out_of_source > most) return false;
  }
  for (const edge& e : p.edges) {
    if (e.capacity + e.reverse > most) return false;
  }
  return true;
}

// Builds the library's graph from p, frees p, and solves.
template <class C>
int solve(problem p, const char* type, double read_seconds,
          std::chrono::steady_clock::time_point read_start) {
  using Graph = maxflow::Graph<C, C, C>;
  Graph g(static_cast<int>(p.nodes), static_cast<int>(p.edges.size()));
  g.add_node(static_cast<int>(p.nodes));
  for (std::uint32_t v = 0; v < p.nodes; ++v) {
    if (p.from_source[v] != 0 || p.to_sink[v] != 0) {
      g.add_tweights(static_cast<int>(v), static_cast<C>(p.from_source[v]),
                     static_cast<C>(p.to_sink[v]));
    }
  }
  for (const edge& e : p.edges) {
    g.add_edge(static_cast<int>(e.tail), static_cast<int>(e.head), static_cast<C>(e.capacity),
               static_cast<C>(e.reverse));
  }
  const std::int64_t direct = p.direct;
  p = problem{};
  read_seconds += since(read_start);
  const auto solve_start = std::chrono::steady_clock::now();
  const C flow = g.maxflow();
  const double solve_seconds = since(solve_start);
  std::printf("value %lld\nread_seconds %.6f\nsolve_seconds %.6f\ncapacity_type %s\n",
              static_cast<long long>(flow) + static_cast<long long>(direct), read_seconds,
              solve_seconds, type);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: maxflow_bk FILE.max\n", stderr);
    return 2;
  }
  const auto read_start = std::chrono::steady_clock::now();
  problem p = read_dimacs(argv[1]);
  const auto build_start = std::chrono::steady_clock::now();
  const double read_seconds = std::chrono::duration<double>(build_start - read_start).count();
  if (fits_int(p)) return solve<int>(std::move(p), "int", read_seconds, build_start);
  return solve<double>(std::move(p), "double", read_seconds, build_start);
}
