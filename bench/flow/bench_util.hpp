// What the in-process benchmark drivers share: timing, medians, the --fractions= list and the
// random batches of capacity changes.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "flow/network.hpp"

namespace Bench {

// The upper median: of an even count, the larger of the middle two.
inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

inline double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// How long f() takes, in seconds.
template <class F>
double seconds(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return since(start);
}

// "F,F,..." as numbers.
inline std::vector<double> fraction_list(std::string_view text) {
  std::vector<double> fractions;
  const std::string list(text);
  for (std::size_t p = 0; p < list.size();) {
    std::size_t q = list.find(',', p);
    if (q == std::string::npos) q = list.size();
    fractions.push_back(std::stod(list.substr(p, q - p)));
    p = q + 1;
  }
  return fractions;
}

// What the drivers of batches of changes share on their command lines: the file and
// --batches=N (default 20), --seed=S (default 1), --fractions=F,F,... (default 0.0001, 0.001,
// 0.01, 0.1).
struct batch_run {
  std::string path;
  int batches = 20;
  std::uint64_t seed = 1;
  std::vector<double> fractions = {0.0001, 0.001, 0.01, 0.1};

  // One of these options, else the path.
  void take(std::string_view arg) {
    if (arg.starts_with("--batches=")) {
      batches = std::max(1, std::stoi(std::string(arg.substr(10))));
    } else if (arg.starts_with("--seed=")) {
      seed = std::stoull(std::string(arg.substr(7)));
    } else if (arg.starts_with("--fractions=")) {
      fractions = fraction_list(arg.substr(12));
    } else {
      path = arg;
    }
  }
};

// How many arcs a batch changes: the fraction of them, at least one.
inline std::size_t arcs_to_change(double fraction, std::size_t arcs) {
  return std::max<std::size_t>(
      1, static_cast<std::size_t>(std::llround(fraction * static_cast<double>(arcs))));
}

// The i-th change of a batch to the capacity c: at an even i up, by 1 to c + 1, at an odd i
// down, to a random value below c (0 stays 0).
inline void change_capacity(std::int64_t& c, std::size_t i, std::mt19937_64& rng) {
  if (i % 2 == 0) {
    c += 1 + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(c + 1));
  } else {
    c = c == 0 ? 0 : static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(c));
  }
}

// Changes `changed` arcs drawn at random (an arc may be drawn again) by change_capacity; returns
// each change in order, its arc and the difference it made. The same rng state gives the same
// batch in every driver.
inline std::vector<std::pair<std::size_t, std::int64_t>> change_batch(
    std::vector<Flow::input_arc>& arcs, std::size_t changed, std::mt19937_64& rng) {
  std::vector<std::pair<std::size_t, std::int64_t>> batch;
  for (std::size_t i = 0; i < changed; ++i) {
    const std::size_t k = rng() % arcs.size();
    std::int64_t& c = arcs[k].capacity;
    const std::int64_t before = c;
    change_capacity(c, i, rng);
    batch.emplace_back(k, c - before);
  }
  return batch;
}

}  // namespace Bench
