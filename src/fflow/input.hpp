// The network file being read: a path opened read-only, or standard input taken as it is, so that
// a pipe works as well as a file. The format is recognised from the first bytes, which are kept
// and read again as the start of the file: nothing is opened twice or read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "gfile/detail/lines.hpp"

namespace Fflow {

// The two input formats.
enum class format { text, dimacs };

// Whether the path names standard input: "-" or "/dev/stdin".
[[nodiscard]] bool is_standard_input(std::string_view path) noexcept;
// Whether the path names standard output: "-" or "/dev/stdout".
[[nodiscard]] bool is_standard_output(std::string_view path) noexcept;

class input {
 public:
  // Standard input for "-" and "/dev/stdin" (not closed at the end), else the file at path,
  // opened read-only. Raises Sys_error("path: message") when it cannot be opened.
  explicit input(const std::string& path);
  // An open descriptor, read from its current offset; it stays open.
  explicit input(int fd) noexcept;
  input(const input&) = delete;
  input& operator=(const input&) = delete;
  ~input();

  // The format, from the first line that is neither blank nor a % comment: DIMACS when it starts
  // with c or p (neither can start a graph text file), else (and for a file of nothing else)
  // text. Reads only up to that line (in blocks) and keeps what it read of it for
  // for_each_line; the lines before it, which both formats skip, are only counted, so that
  // for_each_line numbers the lines as in the file. Raises Sys_error("message") when the file
  // cannot be read.
  [[nodiscard]] format detect();

  // The size of the file when it is a regular file, else 0; and the bytes read so far.
  [[nodiscard]] std::uint64_t size() const noexcept { return size_; }
  [[nodiscard]] std::uint64_t bytes_read() const noexcept { return bytes_read_; }

  // Closes a file that was opened; raises Sys_error("message") when closing fails.
  void close();

  // As Gfile's line splitter: calls f(line, lasting, number) for every line, without its line
  // feed, numbered from 1, and done() after the lines of each block of block_size bytes (at least
  // 1) and at the end. A line within one block is lasting: it stays readable until the next
  // done(); a line across blocks is copied and lasts only for the call. A last line without a
  // line feed is a line too. Of a line across blocks whose first byte that trimming keeps shows a
  // comment (comment(c)), the rest is skipped and f is not called. Raises Sys_error("message")
  // when a read fails.
  template <class C, class F, class D>
  void for_each_line(std::size_t block_size, C&& comment, F&& f, D&& done);

 private:
  // Fills the block with the kept bytes first, then from the descriptor: the number of bytes,
  // 0 at the end.
  std::size_t fill(char* block, std::size_t capacity);

  int fd_ = -1;
  bool owned_ = true;
  std::uint64_t size_ = 0;
  std::uint64_t bytes_read_ = 0;
  std::string kept_;  // read by detect(), not yet handed out
  std::size_t kept_at_ = 0;
  std::uint64_t skipped_lines_ = 0;  // blank and comment lines that detect() dropped
};

template <class C, class F, class D>
void input::for_each_line(std::size_t block_size, C&& comment, F&& f, D&& done) {
  Gfile::detail::for_each_line_of(
      [this](char* block, std::size_t capacity) { return fill(block, capacity); },
      1 + skipped_lines_, block_size, std::forward<C>(comment), std::forward<F>(f),
      std::forward<D>(done));
}

}  // namespace Fflow
