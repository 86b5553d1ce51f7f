// gen: writes a deterministic graph file for benchmarks.
//
//   gen NODES ARCS SEED SHAPE OUT.graph [OUT.ncol]
//
// SHAPE is one of
//   random  NODES node lines, then ARCS arc lines between uniformly random nodes;
//   star    NODES node lines, then ARCS arc lines from node 0 to random nodes;
//   chain   NODES node lines, then arcs i -> i+1 in order, again and again with a longer step
//           (i -> i+2, i -> i+3, ...) until ARCS arc lines;
//   dup     NODES node lines, then ARCS arc lines that pick among ARCS/4 arcs, so that each is
//           set about four times, with a new label each time;
//   sparse  no node line; ARCS arc lines between NODES identifiers spread over the whole range
//           -2^62 .. 2^62-1, which the arc lines declare.
// Labels are 1 to 8 lowercase letters. The same arguments always give the same bytes.
//
// With OUT.ncol, the same arcs are also written as a weighted edge list, one "source
// destination weight" line per arc line, the weight a number with as many digits as the label
// has letters, for tools that read labelled edge lists.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "gen_util.hpp"

namespace {

class Random : public Bench::Splitmix {
 public:
  using Splitmix::Splitmix;
  // In [0, n), n > 0; the bias of the remainder is far below what matters here.
  std::uint64_t below(std::uint64_t n) { return next() % n; }
};

using Bench::Output;

[[noreturn]] void usage() {
  std::fputs("usage: gen NODES ARCS SEED random|star|chain|dup|sparse OUT.graph [OUT.ncol]\n",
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
  if (argc != 6 && argc != 7) usage();
  const std::uint64_t nodes = number(argv[1]);
  const std::uint64_t arcs = number(argv[2]);
  const std::uint64_t seed = number(argv[3]);
  const std::string shape = argv[4];
  if (nodes < 2) usage();
  if (shape != "random" && shape != "star" && shape != "chain" && shape != "dup" &&
      shape != "sparse") {
    usage();
  }
  Random rng(seed);
  Output graph(argv[5]);
  Output* ncol = argc == 7 ? new Output(argv[6]) : nullptr;

  if (shape != "sparse") {
    for (std::uint64_t i = 0; i < nodes; ++i) {
      graph.put("n ");
      graph.put(static_cast<std::int64_t>(rng.below(1000)));
      graph.put(".5 ");
      graph.put(static_cast<std::int64_t>(rng.below(1000)));
      graph.put(".0\n");
    }
  }
  std::vector<std::int64_t> ids;
  if (shape == "sparse") {
    ids.resize(nodes);
    for (auto& id : ids) {
      id = static_cast<std::int64_t>(rng.next() >> 1) - (std::int64_t{1} << 62);
    }
  }
  const std::uint64_t pairs = arcs / 4 > 0 ? arcs / 4 : 1;
  for (std::uint64_t k = 0; k < arcs; ++k) {
    std::int64_t s = 0;
    std::int64_t d = 0;
    if (shape == "random") {
      s = static_cast<std::int64_t>(rng.below(nodes));
      d = static_cast<std::int64_t>(rng.below(nodes));
    } else if (shape == "star") {
      d = static_cast<std::int64_t>(rng.below(nodes));
    } else if (shape == "chain") {
      const std::uint64_t round = k / (nodes - 1);
      const std::uint64_t i = k % (nodes - 1);
      s = static_cast<std::int64_t>(i);
      d = static_cast<std::int64_t>((i + 1 + round) % nodes);
    } else if (shape == "dup") {
      Random pair(seed ^ (rng.below(pairs) * 0x2545f4914f6cdd1du));
      s = static_cast<std::int64_t>(pair.below(nodes));
      d = static_cast<std::int64_t>(pair.below(nodes));
    } else {
      s = ids[rng.below(nodes)];
      d = ids[rng.below(nodes)];
    }
    char label[8];
    const std::size_t length = 1 + rng.below(8);
    for (std::size_t i = 0; i < length; ++i) label[i] = static_cast<char>('a' + rng.below(26));
    graph.put("e ");
    graph.put(s);
    graph.put(" ");
    graph.put(d);
    graph.put(" ");
    graph.put(std::string_view(label, length));
    graph.put("\n");
    if (ncol != nullptr) {
      char weight[8];
      for (std::size_t i = 0; i < length; ++i) weight[i] = static_cast<char>('1' + (label[i] % 9));
      ncol->put(s);
      ncol->put(" ");
      ncol->put(d);
      ncol->put(" ");
      ncol->put(std::string_view(weight, length));
      ncol->put("\n");
    }
  }
  delete ncol;
  return 0;
}
