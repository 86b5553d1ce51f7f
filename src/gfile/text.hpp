// Gfile::text: a compact byte string for labels.
//
// Sixteen bytes: up to 15 bytes are kept in the object itself, longer texts in one heap block.
// Labels in graph files are short words, so a label costs half of a std::string and is copied
// and moved without calling memcpy. It converts to and from std::string_view and compares with
// anything that converts to one:
//
//   Gfile::text t = "road";
//   std::string_view v = t;
//   assert(t == "road" && t.str() == std::string("road"));
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

namespace Gfile {

class text {
 public:
  using value_type = char;
  using size_type = std::size_t;
  using const_iterator = const char*;
  static constexpr std::size_t inline_capacity = 15;

  text() noexcept { clear_bytes(); }
  text(std::string_view s) { assign_new(s); }                // NOLINT: converts implicitly
  text(const char* s) : text(std::string_view(s)) {}         // NOLINT
  text(const std::string& s) : text(std::string_view(s)) {}  // NOLINT
  text(const text& other) {
    if (other.is_inline()) {
      std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    } else {
      assign_new(other.view());
    }
  }
  text(text&& other) noexcept {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    other.clear_bytes();
  }
  text& operator=(const text& other) {
    if (this != &other) {
      text copy(other);
      swap(copy);
    }
    return *this;
  }
  text& operator=(text&& other) noexcept {
    text moved(std::move(other));
    swap(moved);
    return *this;
  }
  ~text() {
    if (!is_inline()) delete[] heap_pointer();
  }

  void swap(text& other) noexcept {
    unsigned char t[sizeof bytes_];
    std::memcpy(t, bytes_, sizeof bytes_);
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    std::memcpy(other.bytes_, t, sizeof bytes_);
  }

  [[nodiscard]] std::size_t size() const noexcept {
    return is_inline() ? bytes_[tag] : heap_size();
  }
  [[nodiscard]] bool empty() const noexcept { return size() == 0; }
  [[nodiscard]] const char* data() const noexcept {
    return is_inline() ? reinterpret_cast<const char*>(bytes_) : heap_pointer();
  }
  [[nodiscard]] const char* begin() const noexcept { return data(); }
  [[nodiscard]] const char* end() const noexcept { return data() + size(); }
  [[nodiscard]] std::string_view view() const noexcept { return {data(), size()}; }
  operator std::string_view() const noexcept { return view(); }  // NOLINT: converts implicitly
  [[nodiscard]] std::string str() const { return std::string(view()); }
  explicit operator std::string() const { return str(); }

  friend bool operator==(const text& a, std::string_view b) noexcept { return a.view() == b; }
  friend std::strong_ordering operator<=>(const text& a, std::string_view b) noexcept {
    return a.view() <=> b;
  }
  friend std::ostream& operator<<(std::ostream& os, const text& t) { return os << t.view(); }

 private:
  static constexpr std::size_t tag = 15;  // inline: the size; 0xff: on the heap
  static constexpr unsigned char on_heap = 0xff;

  [[nodiscard]] bool is_inline() const noexcept { return bytes_[tag] != on_heap; }

  void clear_bytes() noexcept { std::memset(bytes_, 0, sizeof bytes_); }

  [[nodiscard]] char* heap_pointer() const noexcept {
    char* p;
    std::memcpy(&p, bytes_, sizeof p);
    return p;
  }
  [[nodiscard]] std::size_t heap_size() const noexcept {
    std::uint64_t n = 0;
    for (std::size_t i = 0; i < 7; ++i) n |= std::uint64_t{bytes_[8 + i]} << (8 * i);
    return static_cast<std::size_t>(n);
  }

  // Copies n <= 15 bytes with fixed-size moves that read nothing outside them.
  void copy_short(const char* from, std::size_t n) noexcept {
    if (n >= 8) {
      std::memcpy(bytes_, from, 8);
      std::memcpy(bytes_ + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
      std::memcpy(bytes_, from, 4);
      std::memcpy(bytes_ + n - 4, from + n - 4, 4);
    } else if (n > 0) {
      bytes_[0] = static_cast<unsigned char>(from[0]);
      bytes_[n / 2] = static_cast<unsigned char>(from[n / 2]);
      bytes_[n - 1] = static_cast<unsigned char>(from[n - 1]);
    }
  }

  void assign_new(std::string_view s) {
    if (s.size() <= inline_capacity) {
      clear_bytes();
      copy_short(s.data(), s.size());
      bytes_[tag] = static_cast<unsigned char>(s.size());
      return;
    }
    char* p = new char[s.size()];
    std::memcpy(p, s.data(), s.size());
    std::memcpy(bytes_, &p, sizeof p);
    const auto n = static_cast<std::uint64_t>(s.size());
    for (std::size_t i = 0; i < 7; ++i) bytes_[8 + i] = static_cast<unsigned char>(n >> (8 * i));
    bytes_[tag] = on_heap;
  }

  unsigned char bytes_[16];  // read and written through memcpy: needs no alignment
};

static_assert(sizeof(text) == 16 && alignof(text) == 1);
static_assert(std::is_nothrow_move_constructible_v<text>);
static_assert(std::is_nothrow_move_assignable_v<text>);

}  // namespace Gfile
