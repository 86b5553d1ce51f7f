// Fuzz target: the DIMACS reader on the bytes of a whole file, read in blocks of a size the first
// byte chooses, against a reference reader written here from the rules of the format.
//
// For every input: the reader and the reference agree on whether the file is accepted; a
// rejected file gives exactly the reference's message, on one line; an accepted file gives the
// reference's network, which written back as a DIMACS file reads back the same (the arc list
// round-trips), and whose parallel arcs are found as a search over all pairs finds them.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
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

// --- The reference reader -----------------------------------------------------------------------

struct Reading {
  std::uint32_t nodes = 0;
  std::vector<std::tuple<std::uint32_t, std::uint32_t, std::int64_t>> arcs;  // 0-based
  std::optional<std::uint32_t> source, sink;
  std::string rejection;  // the Failure's text, or "" when accepted
};

Reading reference_read(std::string_view bytes) {
  Reading r;
  Fuzz::Reference_lines lines(false);
  const bool read = lines.read(
      bytes, "expected n ID s or n ID t", {"s", "t"}, "expected a TAIL HEAD CAPACITY", 3,
      [&](char kind, const std::vector<std::string>& f, std::string_view line) {
        if (kind == 'n') {
          const auto id = lines.node(f[0], line);
          if (!id) return false;
          auto& end = f[1] == "s" ? r.source : r.sink;
          if (end) {
            lines.reject(f[1] == "s" ? "a second source line" : "a second sink line", line);
            return false;
          }
          end = static_cast<std::uint32_t>(*id - 1);
          return true;
        }
        const auto u = lines.node(f[0], line);
        if (!u) return false;
        const auto v = lines.node(f[1], line);
        if (!v) return false;
        const auto c = lines.field(f[2], 0, 0, 4611686018427387903, "capacity", line);
        if (!c) return false;
        r.arcs.emplace_back(static_cast<std::uint32_t>(*u - 1), static_cast<std::uint32_t>(*v - 1),
                            *c);
        return true;
      });
  r.nodes = static_cast<std::uint32_t>(lines.nodes);
  r.rejection = read ? "" : lines.rejection;
  return r;
}

// --- Running the reader -------------------------------------------------------------------------

std::vector<std::tuple<std::uint32_t, std::uint32_t, std::int64_t>> arcs_of(
    const Fflow::dimacs_network& net) {
  std::vector<std::tuple<std::uint32_t, std::uint32_t, std::int64_t>> out;
  for (const auto& a : net.arcs) out.emplace_back(a.tail, a.head, a.capacity);
  return out;
}

// The network as a DIMACS file of its own.
std::string written(const Fflow::dimacs_network& net) {
  std::string s =
      "p max " + std::to_string(net.nodes) + " " + std::to_string(net.arcs.size()) + "\n";
  if (net.source) s += "n " + std::to_string(*net.source + 1) + " s\n";
  if (net.sink) s += "n " + std::to_string(*net.sink + 1) + " t\n";
  for (const auto& a : net.arcs) {
    s += "a " + std::to_string(a.tail + 1) + " " + std::to_string(a.head + 1) + " " +
         std::to_string(a.capacity) + "\n";
  }
  return s;
}

// Of an accepted file: the network read from bytes, and the same read back from the network
// written.
void check_network(const Reading& want, const Fflow::dimacs_network& net, std::string_view bytes,
                   const std::function<Fflow::dimacs_network(std::string_view)>& read_back) {
  expect(net.nodes == want.nodes && net.source == want.source && net.sink == want.sink &&
             arcs_of(net) == want.arcs,
         "the network of the reference");

  const Fflow::dimacs_network again = read_back(written(net));
  expect(again.nodes == net.nodes && again.source == net.source && again.sink == net.sink &&
             arcs_of(again) == arcs_of(net),
         "the arc list round-trips");

  if (net.nodes <= 1u << 16) {
    std::vector<std::uint32_t> first(net.arcs.size());
    bool any = false;
    for (std::size_t i = 0; i < net.arcs.size(); ++i) {
      first[i] = static_cast<std::uint32_t>(i);
      for (std::size_t j = 0; j < i; ++j) {
        if (net.arcs[j].tail == net.arcs[i].tail && net.arcs[j].head == net.arcs[i].head) {
          first[i] = static_cast<std::uint32_t>(j);
          any = true;
          break;
        }
      }
    }
    if (!any) first.clear();
    expect(Fflow::first_of_same_ends(net.nodes, net.arcs) == first,
           "parallel arcs as all pairs find them");
  }

  // Renumbered, the network keeps its arcs by their DIMACS numbers, its nodes ascending, and
  // drops exactly the nodes nothing names.
  Fflow::dimacs_network kept = net;
  const auto extra =
      net.nodes == 0 ? 0u : static_cast<std::uint32_t>((bytes.size() * 7919) % net.nodes);
  const std::vector<std::uint32_t> named =
      net.nodes == 0 ? std::vector<std::uint32_t>{} : Fflow::renumber_named_nodes(kept, {extra});
  if (net.nodes > 0) {
    std::vector<std::uint64_t> numbers;
    for (std::uint32_t v = 0; v < kept.nodes; ++v) numbers.push_back(kept.number(v));
    expect(std::is_sorted(numbers.begin(), numbers.end()) &&
               std::adjacent_find(numbers.begin(), numbers.end()) == numbers.end(),
           "renumbered nodes ascending");
    bool same = named.size() == 1 && kept.number(named[0]) == extra + std::uint64_t{1} &&
                kept.arcs.size() == net.arcs.size();
    for (std::size_t i = 0; same && i < net.arcs.size(); ++i) {
      same = kept.number(kept.arcs[i].tail) == net.arcs[i].tail + std::uint64_t{1} &&
             kept.number(kept.arcs[i].head) == net.arcs[i].head + std::uint64_t{1} &&
             kept.arcs[i].capacity == net.arcs[i].capacity;
    }
    expect(same, "renumbered arcs keep their ends");
    std::uint64_t expected = 0;
    if (net.nodes <= 1u << 16) {
      std::vector<bool> seen(net.nodes, false);
      const auto mark = [&](std::uint32_t v) {
        if (!seen[v]) ++expected;
        seen[v] = true;
      };
      for (const auto& a : net.arcs) {
        mark(a.tail);
        mark(a.head);
      }
      if (net.source) mark(*net.source);
      if (net.sink) mark(*net.sink);
      mark(extra);
      expect(kept.nodes == expected, "exactly the named nodes kept");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Fuzz::against_reference(
      data, size, reference_read,
      [](int fd, std::size_t block) { return Fflow::read_dimacs(fd, block); }, check_network);
  return 0;
}
