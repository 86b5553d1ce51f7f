// Canonical writing: the lines of a graph's canonical form, formatted into a buffer and written
// out in large pieces.
#include "gfile/detail/canonical.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "gfile/failure.hpp"
#include "gfile/io.hpp"
#include "gfile/scan.hpp"

namespace Gfile::detail {

namespace {

// Buffered output to a file descriptor.
class Output {
 public:
  explicit Output(int fd) noexcept : fd_(fd) {}

  void put(std::string_view s) {
    if (s.size() > buffer_.size() - used_) {
      flush();
      if (s.size() >= buffer_.size()) {
        write_all(fd_, s);
        return;
      }
    }
    std::memcpy(buffer_.data() + used_, s.data(), s.size());
    used_ += s.size();
  }

  // Room for n bytes, n <= capacity, at the end of the buffer, which is written out first if
  // they do not fit; advance() then takes what was put there.
  [[nodiscard]] char* room(std::size_t n) {
    if (n > buffer_.size() - used_) flush();
    return buffer_.data() + used_;
  }
  void advance(const char* end) noexcept { used_ = static_cast<std::size_t>(end - buffer_.data()); }

  static constexpr std::size_t capacity = 65536;

  void flush() {
    write_all(fd_, std::string_view(buffer_.data(), used_));
    used_ = 0;
  }

 private:
  int fd_;
  std::size_t used_ = 0;
  std::array<char, capacity> buffer_{};
};

constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The two digits of x < 100 as they lie in memory, read as a native 16-bit word.
std::uint64_t pair_word(std::uint32_t x) noexcept {
  std::uint16_t w;
  std::memcpy(&w, digit_pairs + std::size_t{2} * x, 2);
  return w;
}

// The eight digits of x < 10^8 as they lie in memory, read as a native 64-bit word. Built in a
// register: storing the pairs and loading them back as one word would stall.
std::uint64_t eight_word(std::uint32_t x) noexcept {
  const std::uint32_t high = x / 10000;
  const std::uint32_t low = x % 10000;
  const std::uint64_t a = pair_word(high / 100);
  const std::uint64_t b = pair_word(high % 100);
  const std::uint64_t c = pair_word(low / 100);
  const std::uint64_t d = pair_word(low % 100);
  if constexpr (std::endian::native == std::endian::little) {
    return a | b << 16 | c << 32 | d << 48;
  } else {
    return a << 48 | b << 32 | c << 16 | d;
  }
}

// Exactly eight digits of x < 10^8 at p; returns the end.
char* put_eight(char* p, std::uint32_t x) noexcept {
  const std::uint64_t word = eight_word(x);
  std::memcpy(p, &word, 8);
  return p + 8;
}

// The digits of x < 10^8, without leading zeros, at p, which has room for 8 bytes.
char* put_up_to_eight(char* p, std::uint32_t x) noexcept {
  const int n = 1 + (x >= 10) + (x >= 100) + (x >= 1000) + (x >= 10000) + (x >= 100000) +
                (x >= 1000000) + (x >= 10000000);
  std::uint64_t word = eight_word(x);
  // The leading zeros come first in memory: shifted out, then 8 bytes stored, of which the
  // first n count.
  if constexpr (std::endian::native == std::endian::little) {
    word >>= 8 * (8 - n);
  } else {
    word <<= 8 * (8 - n);
  }
  std::memcpy(p, &word, 8);
  return p + n;
}

// Decimal digits of the integer at p, which has room for 21 bytes; returns the end.
char* put_integer(char* p, Graph::node_id v) noexcept {
  auto u = static_cast<std::uint64_t>(v);
  if (v < 0) {
    *p++ = '-';
    u = 0 - u;
  }
  constexpr std::uint64_t e8 = 100000000;
  if (u < e8) return put_up_to_eight(p, static_cast<std::uint32_t>(u));
  const std::uint64_t high = u / e8;
  const auto low = static_cast<std::uint32_t>(u % e8);
  if (high < e8) {
    p = put_up_to_eight(p, static_cast<std::uint32_t>(high));
  } else {
    p = put_up_to_eight(p, static_cast<std::uint32_t>(high / e8));
    p = put_eight(p, static_cast<std::uint32_t>(high % e8));
  }
  return put_eight(p, low);
}

// The identifier, within min_id ... max_id, as the nearest double, in fixed point with one
// decimal. A double of this magnitude is an integer, so the text is its exact integer value and
// ".0": the identifier itself within 2^53, the identifier rounded to the nearest double beyond
// (ties to even, as the conversion rounds), at most 2^62 in magnitude and so a node_id again.
char* put_coordinate(char* p, Graph::node_id id) noexcept {
  constexpr Graph::node_id exact = Graph::node_id{1} << 53;
  if (id < -exact || id > exact) {
    p = put_integer(p, static_cast<Graph::node_id>(static_cast<double>(id)));
  } else {
    p = put_integer(p, id);
  }
  *p++ = '.';
  *p++ = '0';
  return p;
}

[[noreturn]] void raise_outside(Graph::node_id id) {
  throw Invalid_argument("node " + std::to_string(id) +
                         " is outside the identifiers a graph file can hold (" +
                         std::to_string(min_id) + " ... " + std::to_string(max_id) + ")");
}

// Raises Invalid_argument when id lies outside min_id ... max_id, that is when its two top bits
// differ.
void refuse_outside(Graph::node_id id) {
  const auto bits = static_cast<std::uint64_t>(id);
  if (((bits ^ (bits << 1)) >> 63) != 0) [[unlikely]] {
    raise_outside(id);
  }
}

}  // namespace

void check_identifiers(const graph& g) {
  Graph::n_iter_sorted(g, refuse_outside);
  Graph::e_iter(g, [](Graph::node_id, Graph::node_id destination, const label&) {
    refuse_outside(destination);
  });
}

void write_canonical(int fd, const graph& g, const relabel_function* relabel) {
  auto out = std::make_unique<Output>(fd);
  out->put(header_line);
  out->put("\n\n");
  Graph::n_iter_sorted(g, [&](Graph::node_id id) {
    refuse_outside(id);
    char* p = out->room(64);
    *p++ = 'n';
    *p++ = ' ';
    p = put_coordinate(p, id);
    out->advance(std::copy_n(" 1.0\n", 5, p));
  });
  out->put("\n");
  Graph::e_iter(g, [&](Graph::node_id source, Graph::node_id destination, const label& stored) {
    // The source is an entry, checked on its node line.
    refuse_outside(destination);
    const std::string_view l =
        relabel != nullptr ? (*relabel)(source, destination, stored) : stored.view();
    constexpr std::size_t numbers = 48;  // "e ", two integers, two spaces
    // The whole line goes into the buffer at once, unless the label alone nearly fills it.
    const bool whole = l.size() + numbers + 1 <= Output::capacity;
    char* p = out->room(whole ? numbers + l.size() + 1 : numbers);
    *p++ = 'e';
    *p++ = ' ';
    p = put_integer(p, source);
    *p++ = ' ';
    p = put_integer(p, destination);
    *p++ = ' ';
    if (whole) {
      std::memcpy(p, l.data(), l.size());
      p += l.size();
      *p++ = '\n';
      out->advance(p);
    } else {
      out->advance(p);
      out->put(l);
      out->put("\n");
    }
  });
  out->put("\n");
  out->put(trailer_line);
  out->put("\n");
  out->flush();
}

}  // namespace Gfile::detail
