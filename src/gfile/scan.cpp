#include "gfile/scan.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "gfile/failure.hpp"

namespace Gfile {

namespace {

// Blanks separate fields inside a line; form feed and vertical tab are not among them.
constexpr bool is_blank(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

constexpr bool is_digit(char c) noexcept {
  return c >= '0' && c <= '9';
}

[[noreturn]] void fail(std::size_t pos, std::string_view reason) {
  std::string text = "bad input at char number ";
  text.append(std::to_string(pos));
  text.append(": ");
  text.append(reason);
  throw Scan_failure(std::move(text));
}

[[noreturn]] void not_a_digit(std::string_view line, std::size_t pos) {
  std::string reason = "character '";
  reason.push_back(line[pos]);
  reason.append("' is not a decimal digit");
  fail(pos, reason);
}

// True when the eight bytes, read as a little-endian word, are all decimal digits.
constexpr bool eight_digits(std::uint64_t chunk) noexcept {
  constexpr std::uint64_t high = 0xF0F0F0F0F0F0F0F0u;
  constexpr std::uint64_t zeros = 0x3030303030303030u;
  return (chunk & high) == zeros && ((chunk + 0x0606060606060606u) & high) == zeros;
}

// The value of eight decimal digits, the first in the lowest byte.
constexpr std::uint64_t value_of(std::uint64_t chunk) noexcept {
  chunk -= 0x3030303030303030u;
  chunk = chunk * 10 + (chunk >> 8);  // pairs of digits in every other byte
  return (((chunk & 0x000000FF000000FFu) * (100 + (1000000ull << 32))) +
          (((chunk >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32)))) >>
         32;
}

// How many of the eight bytes, read as a little-endian word, are decimal digits before the
// first that is not. A byte of 0xfa or more may carry into the next byte's test, but it is no
// digit itself, so the bytes before it are judged right.
constexpr unsigned leading_digits(std::uint64_t chunk) noexcept {
  constexpr std::uint64_t high = 0xF0F0F0F0F0F0F0F0u;
  constexpr std::uint64_t zeros = 0x3030303030303030u;
  const std::uint64_t other =
      ((chunk & high) ^ zeros) | (((chunk + 0x0606060606060606u) & high) ^ zeros);
  return other == 0 ? 8 : static_cast<unsigned>(std::countr_zero(other)) / 8;
}

// The value of the first n (1 .. 8) digits of the word: the others are replaced by leading
// zeros.
constexpr std::uint64_t value_of_leading(std::uint64_t chunk, unsigned n) noexcept {
  if (n == 8) return value_of(chunk);
  return value_of((chunk << (8 * (8 - n))) | (0x3030303030303030u >> (8 * n)));
}

constexpr std::uint64_t power_of_ten[] = {1,      10,      100,      1000,     10000,
                                          100000, 1000000, 10000000, 100000000};

// The largest magnitudes that n more digits keep within the limit of a positive and of a
// negative integer field: limit / 10^n.
constexpr auto bounds(std::uint64_t limit) noexcept {
  std::array<std::uint64_t, 9> b{};
  for (std::size_t n = 0; n < b.size(); ++n) b[n] = limit / power_of_ten[n];
  return b;
}
constexpr auto positive_bound = bounds((std::uint64_t{1} << 62) - 1);
constexpr auto negative_bound = bounds(std::uint64_t{1} << 62);

static_assert(eight_digits(0x3938373635343332u) && !eight_digits(0x3938373635343A32u));
static_assert(value_of(0x3837363534333231u) == 12345678);  // "12345678"
static_assert(leading_digits(0x3837363534333231u) == 8);
static_assert(leading_digits(0x7820203534333231u) == 5);  // "12345  x"
static_assert(leading_digits(0x3837363534333278u) == 0);
static_assert(value_of_leading(0x7820203534333231u, 5) == 12345);
static_assert(value_of_leading(0x3837363534333231u, 1) == 1);

class Scanner {
 public:
  explicit Scanner(std::string_view line, std::size_t start = 1) : line_(line), pos_(start) {}

  [[nodiscard]] std::size_t position() const noexcept { return pos_; }

  void skip_blanks() noexcept {
    while (pos_ < line_.size() && is_blank(line_[pos_])) ++pos_;
  }

  // An optional sign, a digit, then digits and underscores, within min_id ... max_id.
  Graph::node_id integer() {
    if (at_end()) throw End_of_file();
    bool negative = false;
    if (line_[pos_] == '+' || line_[pos_] == '-') {
      negative = line_[pos_] == '-';
      ++pos_;
      if (at_end()) throw End_of_file();
    }
    if (!is_digit(line_[pos_])) not_a_digit(line_, pos_);
    // The magnitude saturates just above the limit, so any run of digits is safe: a value past
    // limit / 10 cannot take another digit without leaving the range.
    const std::uint64_t limit = negative ? std::uint64_t{1} << 62 : (std::uint64_t{1} << 62) - 1;
    std::uint64_t magnitude = 0;
    // Up to eight digits at a time while eight bytes of the line remain and no underscore is
    // near; one character at a time for the rest.
    if constexpr (std::endian::native == std::endian::little) {
      while (pos_ + 8 <= line_.size()) {
        std::uint64_t chunk;
        std::memcpy(&chunk, line_.data() + pos_, 8);
        const unsigned n = leading_digits(chunk);
        if (n < 8 && line_[pos_ + n] == '_') break;
        if (n > 0 && magnitude <= limit) {
          magnitude = magnitude > (negative ? negative_bound : positive_bound)[n]
                          ? limit + 1
                          : magnitude * power_of_ten[n] + value_of_leading(chunk, n);
        }
        pos_ += n;
        if (n < 8) return finish_integer(magnitude, limit, negative);
      }
    }
    for (; pos_ < line_.size(); ++pos_) {
      const char c = line_[pos_];
      if (c == '_') continue;
      if (!is_digit(c)) break;
      // Past limit / 10 one more digit is past the limit: stop there, before the word wraps.
      if (magnitude <= limit) {
        magnitude = magnitude > limit / 10 ? limit + 1
                                           : magnitude * 10 + static_cast<std::uint64_t>(c - '0');
      }
    }
    return finish_integer(magnitude, limit, negative);
  }

  [[nodiscard]] Graph::node_id finish_integer(std::uint64_t magnitude, std::uint64_t limit,
                                              bool negative) const {
    if (magnitude > limit) fail(pos_, "integer out of range");
    return negative ? -static_cast<Graph::node_id>(magnitude - 1) - 1
                    : static_cast<Graph::node_id>(magnitude);
  }

  // A decimal number: sign, integer part, optional fraction, optional exponent, with at least
  // one digit in the integer part or the fraction. Only checked, never converted.
  void number() {
    if (at_end()) throw End_of_file();
    if (line_[pos_] == '+' || line_[pos_] == '-') ++pos_;
    bool has_digit = digit_run();
    if (!at_end() && line_[pos_] == '.') {
      ++pos_;
      if (!at_end() && is_digit(line_[pos_])) {
        digit_run();
        has_digit = true;
      }
    }
    if (!at_end() && (line_[pos_] == 'e' || line_[pos_] == 'E')) {
      ++pos_;
      if (!at_end() && (line_[pos_] == '+' || line_[pos_] == '-')) ++pos_;
      if (at_end()) throw End_of_file();
      if (!is_digit(line_[pos_])) not_a_digit(line_, pos_);
      digit_run();
    }
    if (!has_digit) fail(pos_, "malformed number");
  }

  // The longest run of non-blank characters, possibly empty.
  std::string_view word() noexcept {
    const std::size_t start = pos_;
    while (pos_ < line_.size() && !is_blank(line_[pos_])) ++pos_;
    return line_.substr(start, pos_ - start);
  }

 private:
  [[nodiscard]] bool at_end() const noexcept { return pos_ >= line_.size(); }

  // Skips digits and underscores; true when there was a digit among them.
  bool digit_run() noexcept {
    bool any = false;
    for (; pos_ < line_.size(); ++pos_) {
      const char c = line_[pos_];
      if (is_digit(c)) {
        any = true;
      } else if (c != '_') {
        break;
      }
    }
    return any;
  }

  std::string_view line_;
  std::size_t pos_;  // at first past the letter that names the line's kind
};

}  // namespace

std::string_view trim(std::string_view line) noexcept {
  while (!line.empty() && is_trimmed(line.front())) line.remove_prefix(1);
  while (!line.empty() && is_trimmed(line.back())) line.remove_suffix(1);
  return line;
}

void scan_node_line(std::string_view line) {
  Scanner s(line);
  s.skip_blanks();
  s.number();
  s.skip_blanks();
  s.number();
}

arc_fields scan_arc_line(std::string_view line) {
  Scanner s(line);
  s.skip_blanks();
  const Graph::node_id source = s.integer();
  s.skip_blanks();
  const Graph::node_id destination = s.integer();
  s.skip_blanks();
  return arc_fields{source, destination, s.word()};
}

std::optional<Graph::node_id> scan_integer(std::string_view text) {
  Scanner s(text, 0);
  try {
    const Graph::node_id value = s.integer();
    if (s.position() == text.size()) return value;
  } catch (const End_of_file&) {
  } catch (const Scan_failure&) {
  }
  return std::nullopt;
}

}  // namespace Gfile
