#include "cli/cli.hpp"

#include <unistd.h>
#include <cstdint>

#include "gfile/io.hpp"

namespace Cli {

namespace {

// The value of c as a digit of the base, or -1.
int digit_value(char c, unsigned base) noexcept {
  int value = -1;
  if (c >= '0' && c <= '9') {
    value = c - '0';
  } else if (c >= 'a' && c <= 'f') {
    value = c - 'a' + 10;
  } else if (c >= 'A' && c <= 'F') {
    value = c - 'A' + 10;
  }
  return value >= 0 && static_cast<unsigned>(value) < base ? value : -1;
}

}  // namespace

std::optional<Graph::node_id> int_of_string(std::string_view text) noexcept {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  unsigned base = 10;
  bool prefixed = false;
  if (i + 1 < text.size() && text[i] == '0') {
    prefixed = true;
    switch (text[i + 1]) {
      case 'x':
      case 'X':
        base = 16;
        break;
      case 'o':
      case 'O':
        base = 8;
        break;
      case 'b':
      case 'B':
        base = 2;
        break;
      case 'u':
      case 'U':
        base = 10;
        break;
      default:
        prefixed = false;
    }
    if (prefixed) i += 2;
  }
  if (i >= text.size() || digit_value(text[i], base) < 0) return std::nullopt;

  constexpr std::uint64_t two_62 = std::uint64_t{1} << 62;
  constexpr std::uint64_t two_63 = std::uint64_t{1} << 63;
  // Decimal numbers without a prefix are signed 63-bit; prefixed ones are 63-bit patterns.
  const std::uint64_t limit = prefixed ? two_63 - 1 : negative ? two_62 : two_62 - 1;
  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] == '_') continue;
    const int d = digit_value(text[i], base);
    if (d < 0) return std::nullopt;
    // value * base + d <= limit, checked without overflowing however long the digit run.
    if (value > (limit - static_cast<std::uint64_t>(d)) / base) return std::nullopt;
    value = value * base + static_cast<std::uint64_t>(d);
  }
  std::uint64_t bits = value;
  if (negative) bits = (two_63 - value) % two_63;  // negation modulo 2^63
  // Read the 63-bit pattern as two's complement.
  return bits >= two_62
             ? static_cast<Graph::node_id>(bits - two_62) - static_cast<Graph::node_id>(two_62)
             : static_cast<Graph::node_id>(bits);
}

int fatal_error(const std::exception& failure,
                std::string (*describe)(const std::exception&)) noexcept {
  std::string report;
  try {
    report = "Fatal error: exception " + describe(failure) + "\n";
  } catch (...) {
    report = "Fatal error: exception Out_of_memory\n";
  }
  try {
    Gfile::write_all(STDERR_FILENO, report);
  } catch (...) {
    // Nowhere left to report to; the status still tells.
  }
  return 2;
}

}  // namespace Cli
