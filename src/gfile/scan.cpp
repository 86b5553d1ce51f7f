#include "gfile/scan.hpp"

#include <cstdint>
#include <string>

#include "gfile/failure.hpp"

namespace Gfile {

namespace {

constexpr bool is_trimmed(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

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

class Scanner {
 public:
  explicit Scanner(std::string_view line) : line_(line) {}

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
    for (; pos_ < line_.size(); ++pos_) {
      const char c = line_[pos_];
      if (c == '_') continue;
      if (!is_digit(c)) break;
      if (magnitude > limit / 10) {
        magnitude = limit + 1;  // out of range already: stay there, never wrap
      } else {
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
      }
    }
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
  std::size_t pos_ = 1;  // past the letter that names the line's kind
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

}  // namespace Gfile
