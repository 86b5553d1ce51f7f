// solve_bench FILE.max [--algorithm=NAME] [--runs=N] [--cut-only] [--shuffle=SEED] [--compile]
//
// Times Flow::solve in one process on a DIMACS max-flow file read once: N runs (default 3), each
// line "run K: S s (ALGORITHM)" with the seconds of that run, then the last run's counters, one
// "NAME COUNT" line each, then "min S median S value V". --cut-only
// solves without flows (the value and the cuts). --shuffle=SEED first renumbers the nodes by a
// random permutation and shuffles the arc order (the same network in another order), to measure
// how much a solver depends on the order it gets its arcs in. --compile times the compilation
// into the residual network alone (automatic's choice included; narrow capacities where the
// solve would use them) and prints, instead of the counters, the solver picked and a hash of
// the compiled network (offsets, heads, pairs, capacities, residual arc per input arc,
// numbering): the same hash, the same network. Exits 1 with a message on bad input.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "fflow/dimacs.hpp"
#include "flow/detail/compile.hpp"
#include "flow/network.hpp"

namespace {

void shuffle(Fflow::dimacs_network& net, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<std::uint32_t> to(net.nodes);
  std::iota(to.begin(), to.end(), 0u);
  std::shuffle(to.begin(), to.end(), rng);
  for (Flow::input_arc& a : net.arcs) {
    a.tail = to[a.tail];
    a.head = to[a.head];
  }
  std::shuffle(net.arcs.begin(), net.arcs.end(), rng);
  net.source = to[*net.source];
  net.sink = to[*net.sink];
}

// FNV-1a over the words of each array, with its size.
template <class T>
void hash_into(std::uint64_t& h, const T& a) {
  const auto add = [&](std::uint64_t x) {
    h ^= x;
    h *= 0x100000001B3ull;
  };
  add(a.size());
  for (const auto& x : a) add(static_cast<std::uint64_t>(x));
}

// Compiles `runs` times; prints each run's seconds, then the method and the hash of the last.
template <class C>
void time_compile(const Fflow::dimacs_network& net, const Flow::options& o, int runs) {
  std::vector<double> seconds;
  std::uint64_t h = 0xCBF29CE484222325ull;
  Flow::algorithm method = o.method;
  for (int k = 0; k < runs; ++k) {
    const auto start = std::chrono::steady_clock::now();
    const Flow::detail::compiled<C> c = Flow::detail::compile<C>(
        net.nodes, net.arcs, *net.source, *net.sink, o.method, false, o.flows);
    const std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
    seconds.push_back(d.count());
    method = c.method;
    std::printf("run %d: %.3f s (%s)\n", k + 1, d.count(), std::string(Flow::name(method)).c_str());
    if (k + 1 == runs) {
      hash_into(h, c.network.first);
      hash_into(h, c.network.head);
      hash_into(h, c.network.pair);
      hash_into(h, c.network.cap);
      hash_into(h, c.network.where);
      hash_into(h, c.number);
    }
  }
  std::sort(seconds.begin(), seconds.end());
  std::printf("min %.3f median %.3f method %s hash %016llx\n", seconds.front(),
              seconds[seconds.size() / 2], std::string(Flow::name(method)).c_str(),
              static_cast<unsigned long long>(h));
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::string path;
    Flow::options o;
    int runs = 3;
    std::uint64_t seed = 0;
    bool compile_only = false;
    for (int i = 1; i < argc; ++i) {
      const std::string_view arg = argv[i];
      if (arg.starts_with("--algorithm=")) {
        const auto a = Flow::algorithm_named(arg.substr(12));
        if (!a) throw std::runtime_error("unknown algorithm " + std::string(arg.substr(12)));
        o.method = *a;
      } else if (arg.starts_with("--runs=")) {
        runs = std::max(1, std::stoi(std::string(arg.substr(7))));
      } else if (arg == "--cut-only") {
        o.flows = false;
      } else if (arg == "--compile") {
        compile_only = true;
      } else if (arg.starts_with("--shuffle=")) {
        seed = std::stoull(std::string(arg.substr(10)));
      } else {
        path = arg;
      }
    }
    Fflow::dimacs_network net = Fflow::read_dimacs(path);
    if (!net.source || !net.sink) throw std::runtime_error("no source or sink in " + path);
    if (seed != 0) shuffle(net, seed);
    if (compile_only) {
      const std::int64_t largest =
          Flow::detail::validate(net.nodes, net.arcs, *net.source, *net.sink);
      if (largest <= std::numeric_limits<std::int32_t>::max() / 2) {
        time_compile<std::int32_t>(net, o, runs);
      } else {
        time_compile<std::int64_t>(net, o, runs);
      }
      return 0;
    }
    std::vector<double> seconds;
    Flow::amount value = 0;
    Flow::counters work;
    for (int k = 0; k < runs; ++k) {
      const auto start = std::chrono::steady_clock::now();
      const Flow::solution s = Flow::solve(net.nodes, net.arcs, *net.source, *net.sink, o);
      const std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
      seconds.push_back(d.count());
      value = s.value;
      work = s.work;
      std::printf("run %d: %.3f s (%s)\n", k + 1, d.count(),
                  std::string(Flow::name(s.method)).c_str());
    }
    for (const auto& [name, count] : work) {
      std::printf("%s %llu\n", name.c_str(), static_cast<unsigned long long>(count));
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("min %.3f median %.3f value %s\n", seconds.front(), seconds[seconds.size() / 2],
                Flow::to_string(value).c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "solve_bench: %s\n", e.what());
    return 1;
  }
}
