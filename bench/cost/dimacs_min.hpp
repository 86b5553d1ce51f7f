// The small DIMACS minimum-cost reader the benchmark's drivers share (not the project's reader):
// "p min N M", "n ID SUPPLY", "a TAIL HEAD LOW CAP COST", comments; nodes 1-based in the file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

struct min_arc {
  std::uint32_t tail, head;
  std::int64_t lower, capacity, cost;
};

struct min_instance {
  std::vector<std::int64_t> supply;
  std::vector<min_arc> arcs;
};

inline min_instance read_min(const char* path) {
  std::FILE* in = std::fopen(path, "r");
  if (in == nullptr) throw std::runtime_error(std::string("cannot open ") + path);
  min_instance g;
  char line[512];
  while (std::fgets(line, sizeof line, in) != nullptr) {
    char* p = line;
    const char kind = *p;
    if (kind == 'p') {
      unsigned long long n = 0, m = 0;
      if (std::sscanf(line, "p min %llu %llu", &n, &m) != 2) throw std::runtime_error("bad p line");
      g.supply.assign(n, 0);
      g.arcs.reserve(m);
    } else if (kind == 'n') {
      ++p;
      const auto id = std::strtoull(p, &p, 10);
      g.supply.at(id - 1) = std::strtoll(p, &p, 10);
    } else if (kind == 'a') {
      ++p;
      min_arc a{};
      a.tail = static_cast<std::uint32_t>(std::strtoul(p, &p, 10) - 1);
      a.head = static_cast<std::uint32_t>(std::strtoul(p, &p, 10) - 1);
      a.lower = std::strtoll(p, &p, 10);
      a.capacity = std::strtoll(p, &p, 10);
      a.cost = std::strtoll(p, &p, 10);
      g.arcs.push_back(a);
    }
  }
  std::fclose(in);
  return g;
}

}  // namespace bench
