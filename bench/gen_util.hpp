// What the benchmark generators share: a buffered output file that ends the program on a
// failure, and the random sequence every generator draws from.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace Bench {

// splitmix64: the same sequence everywhere, so that the same arguments give the same bytes.
class Splitmix {
 public:
  explicit Splitmix(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15U);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9U;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebU;
    return z ^ (z >> 31);
  }

 private:
  std::uint64_t state_;
};

// A file written through a 1 MiB buffer; a failure to open, write or close it prints the path
// and the system's reason and exits with status 1.
class Output {
 public:
  explicit Output(const char* path) : path_(path), file_(std::fopen(path, "wb")) {
    if (file_ == nullptr) fail();
    buffer_.reserve(capacity);
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() {
    flush();
    if (std::fclose(file_) != 0) fail();
  }
  void put(std::string_view s) {
    if (buffer_.size() + s.size() > capacity) flush();
    buffer_.append(s);
  }
  void put(std::int64_t v) {
    char text[24];
    const auto r = std::to_chars(text, text + sizeof text, v);
    put(std::string_view(text, static_cast<std::size_t>(r.ptr - text)));
  }

 private:
  static constexpr std::size_t capacity = std::size_t{1} << 20;
  [[noreturn]] void fail() const {
    std::perror(path_);
    std::exit(1);
  }
  void flush() {
    if (!buffer_.empty() &&
        std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
      fail();
    }
    buffer_.clear();
  }
  const char* path_;
  std::FILE* file_;
  std::string buffer_;
};

}  // namespace Bench
