// Fuzz target: the DIMACS minimum-cost reader (p min) on the bytes of a whole file, read in
// blocks of a size the first byte chooses, against a reference reader written here from the
// rules of the format.
//
// For every input: the reader and the reference agree on whether the file is accepted; a
// rejected file gives exactly the reference's message, on one line; an accepted file gives the
// reference's network (the nodes that an arc or an n line names, in the order of their numbers,
// their supplies, the arcs in file order), which written back as a DIMACS file reads back the
// same.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "check.hpp"
#include "dimacs_reference.hpp"
#include "fflow/dimacs.hpp"
#include "gfile/failure.hpp"

namespace {

using Fuzz::expect;

__extension__ typedef unsigned __int128 wide;  // NOLINT(modernize-use-using): no using for it
__extension__ typedef __int128 signed_wide;    // NOLINT(modernize-use-using): no using for it

constexpr std::uint64_t max_capacity = (std::uint64_t{1} << 62) - 1;

struct Reading {
  std::vector<std::int64_t> supply;  // per kept node
  std::vector<std::tuple<std::uint64_t, std::uint64_t, std::int64_t, std::int64_t, std::int64_t>>
      arcs;                            // with the file's node numbers
  std::vector<std::uint64_t> numbers;  // the file's number of each kept node
  std::string rejection;               // the Failure's text, or "" when accepted
};

std::string decimal(signed_wide v) {
  if (v == 0) return "0";
  const bool negative = v < 0;
  wide m = negative ? static_cast<wide>(-(v + 1)) + 1 : static_cast<wide>(v);
  std::string s;
  while (m > 0) {
    s.push_back(static_cast<char>('0' + static_cast<int>(m % 10)));
    m /= 10;
  }
  if (negative) s.push_back('-');
  std::reverse(s.begin(), s.end());
  return s;
}

Reading reference_read(std::string_view bytes) {
  Reading r;
  Fuzz::Reference_lines lines(true);
  std::map<std::uint64_t, std::int64_t> supply;  // by the file's node number
  std::set<std::uint64_t> named;
  wide cost_sum = 0;
  const bool read = lines.read(
      bytes, "expected n ID SUPPLY", {}, "expected a TAIL HEAD LOW CAPACITY COST", 5,
      [&](char kind, const std::vector<std::string>& f, std::string_view line) {
        if (kind == 'n') {
          const auto id = lines.node(f[0], line);
          if (!id) return false;
          const auto s = lines.field(f[1], max_capacity, 0, max_capacity, "supply", line);
          if (!s) return false;
          if (!supply.emplace(*id, *s).second) {
            lines.reject("a second n line for node " + f[0], line);
            return false;
          }
          named.insert(static_cast<std::uint64_t>(*id));
          return true;
        }
        const auto u = lines.node(f[0], line);
        if (!u) return false;
        const auto v = lines.node(f[1], line);
        if (!v) return false;
        const auto low = lines.field(f[2], 0, 0, max_capacity, "lower bound", line);
        if (!low) return false;
        const auto c = lines.field(f[3], 0, 0, max_capacity, "capacity", line);
        if (!c) return false;
        const auto k = lines.field(f[4], std::uint64_t{1} << 62, 0, max_capacity, "cost", line);
        if (!k) return false;
        if (*low > *c) {
          lines.reject("lower bound " + f[2] + " is above the capacity " + f[3], line);
          return false;
        }
        const signed_wide product = static_cast<signed_wide>(*c) * *k;
        cost_sum += static_cast<wide>(product < 0 ? -product : product);
        if (cost_sum > (~static_cast<wide>(0) >> 1)) {
          lines.reject(
              "the capacities times the absolute costs of the arcs up to this one add up to "
              "more than 170141183460469231731687303715884105727, more than a total cost can be "
              "kept in",
              line);
          return false;
        }
        r.arcs.emplace_back(*u, *v, *low, *c, *k);
        named.insert(static_cast<std::uint64_t>(*u));
        named.insert(static_cast<std::uint64_t>(*v));
        return true;
      });
  if (!read) {
    r.rejection = lines.rejection;
    return r;
  }
  signed_wide sum = 0;
  for (const auto& [v, s] : supply) sum += s;
  if (sum != 0) {
    r.rejection = "line " + std::to_string(lines.p_number) + ": the supplies add up to " +
                  decimal(sum) + ", not 0: " + lines.p_line;
    return r;
  }
  for (const std::uint64_t v : named) {
    r.numbers.push_back(v);
    const auto s = supply.find(v);
    r.supply.push_back(s == supply.end() ? 0 : s->second);
  }
  return r;
}

// --- Running the reader -------------------------------------------------------------------------

// The network the reader reads, as the reference gives it.
Reading read_network(int fd, std::size_t block) {
  const Fflow::dimacs_cost_network net = Fflow::read_dimacs_min(fd, block);
  Reading r;
  r.supply = net.supply;
  for (const auto& a : net.arcs) {
    r.arcs.emplace_back(net.number(a.tail), net.number(a.head), a.lower, a.capacity, a.cost);
  }
  for (std::uint32_t v = 0; v < net.nodes; ++v) r.numbers.push_back(net.number(v));
  return r;
}

bool same(const Reading& a, const Reading& b) {
  return a.supply == b.supply && a.arcs == b.arcs && a.numbers == b.numbers;
}

// The network as a DIMACS file of its own, the nodes numbered as in the file read.
std::string written(const Reading& net) {
  const std::uint64_t nodes = net.numbers.empty() ? 0 : net.numbers.back();
  std::string s = "p min " + std::to_string(nodes) + " " + std::to_string(net.arcs.size()) + "\n";
  for (std::size_t v = 0; v < net.numbers.size(); ++v) {
    // Nodes without arcs are kept only by an n line.
    s += "n " + std::to_string(net.numbers[v]) + " " + std::to_string(net.supply[v]) + "\n";
  }
  for (const auto& [u, v, low, c, k] : net.arcs) {
    s += "a " + std::to_string(u) + " " + std::to_string(v) + " " + std::to_string(low) + " " +
         std::to_string(c) + " " + std::to_string(k) + "\n";
  }
  return s;
}

// Of an accepted file: the network read, and the same read back from the network written.
void check_network(const Reading& want, const Reading& got, std::string_view,
                   const std::function<Reading(std::string_view)>& read_back) {
  expect(same(got, want), "the network of the reference");
  expect(same(read_back(written(got)), got), "the network round-trips");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Fuzz::against_reference(data, size, reference_read, read_network, check_network);
  return 0;
}
