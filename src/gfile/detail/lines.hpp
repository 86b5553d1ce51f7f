// Internal to this project's readers (graph files, DIMACS files), not part of the gfile library's
// interface: a file split into lines, read in large blocks.
#pragma once

#include <unistd.h>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gfile/failure.hpp"
#include "gfile/scan.hpp"

namespace Gfile::detail {

// Calls f(line, lasting, number) for every line of the bytes that fill(block, capacity) gives
// (the number of bytes put in the block, 0 at the end), without its line feed, numbered from
// first_number, and done() after the lines of each block of block_size bytes and at the end. A
// line that lies within one block is lasting: it stays readable until the next done(). A line
// that spans two blocks is copied and lasts only for the call. A last line without a line feed
// is a line too.
//
// Of a line that spans blocks only what can matter is copied: the bytes that trimming drops
// from its start are left out, and once its first other byte c shows a comment (comment(c)),
// the rest of it is skipped and f is not called for it. So however long a comment or blank
// line, it costs no memory.
template <class R, class C, class F, class D>
void for_each_line_of(R&& fill, std::uint64_t first_number, std::size_t block_size, C&& comment,
                      F&& f, D&& done) {
  std::vector<char> block(block_size > 0 ? block_size : 1);
  std::string carry;
  bool in_comment = false;  // skipping the rest of a comment line that spans blocks
  std::uint64_t number = first_number;
  for (;;) {
    const std::size_t n = fill(block.data(), block.size());
    if (n == 0) break;
    const char* p = block.data();
    const char* const end = p + n;
    while (p < end) {
      const auto* lf =
          static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      if (lf == nullptr) {
        if (carry.empty() && !in_comment) {
          while (p < end && is_trimmed(*p)) ++p;
          in_comment = p < end && comment(*p);
        }
        if (!in_comment) carry.append(p, end);
        break;
      }
      if (in_comment) {
        in_comment = false;
      } else if (carry.empty()) {
        f(std::string_view(p, static_cast<std::size_t>(lf - p)), true, number);
      } else {
        carry.append(p, lf);
        f(std::string_view(carry), false, number);
        carry.clear();
      }
      ++number;
      p = lf + 1;
    }
    done();
  }
  if (!carry.empty()) f(std::string_view(carry), false, number);
  done();
}

// The same for the lines of the file open at fd, read from its current offset and numbered
// from 1.
template <class C, class F, class D>
void for_each_line(int fd, std::size_t block_size, C&& comment, F&& f, D&& done) {
  const auto fill = [fd](char* block, std::size_t capacity) {
    for (;;) {
      const ssize_t n = ::read(fd, block, capacity);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) throw sys_error(errno);
    }
  };
  for_each_line_of(fill, 1, block_size, std::forward<C>(comment), std::forward<F>(f),
                   std::forward<D>(done));
}

}  // namespace Gfile::detail
