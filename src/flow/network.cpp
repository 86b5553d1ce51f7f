// The dense layer: validation, compilation into the residual network, the solvers' dispatch.
#include "flow/network.hpp"

#include <stdexcept>

namespace Flow {

__extension__ typedef unsigned __int128 unsigned_amount;

std::string to_string(amount value) {
  const bool negative = value < 0;
  auto magnitude =
      negative ? -static_cast<unsigned_amount>(value) : static_cast<unsigned_amount>(value);
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  } while (magnitude != 0);
  return negative ? '-' + digits : digits;
}

namespace {
constexpr std::string_view names[] = {"push-relabel", "dinic", "edmonds-karp", "ford-fulkerson"};
}

std::string_view name(algorithm method) noexcept {
  return names[static_cast<int>(method)];
}

std::optional<algorithm> algorithm_named(std::string_view text) noexcept {
  for (const algorithm a : all_algorithms) {
    if (name(a) == text) return a;
  }
  return std::nullopt;
}

solution solve(std::uint32_t, std::span<const input_arc>, std::uint32_t, std::uint32_t,
               const options&) {
  throw std::logic_error("not yet");
}

std::string check(std::uint32_t, std::span<const input_arc>, std::uint32_t, std::uint32_t,
                  const solution&) {
  throw std::logic_error("not yet");
}

}  // namespace Flow
