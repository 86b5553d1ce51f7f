// Internal to the gfile library, not part of its interface: a file split into lines, read in
// large blocks.
#pragma once

#include <unistd.h>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "gfile/failure.hpp"
#include "gfile/scan.hpp"

namespace Gfile::detail {

// Calls f(line, lasting) for every line of the file, without its line feed, and done() after
// the lines of each block read and at the end. A line that lies within one block is lasting:
// it stays readable until the next done(). A line that spans two blocks is copied and lasts
// only for the call. A last line without a line feed is a line too.
//
// Of a line that spans blocks only what can matter is copied: the bytes that trimming drops
// from its start are left out, and once its first other byte shows a comment, the rest of it is
// skipped. So however long a comment or blank line, it costs no memory.
template <class F, class D>
void for_each_line(int fd, F&& f, D&& done) {
  std::vector<char> block(std::size_t{1} << 20);
  std::string carry;
  bool in_comment = false;  // skipping the rest of a comment line that spans blocks
  for (;;) {
    const ssize_t n = ::read(fd, block.data(), block.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw sys_error(errno);
    }
    if (n == 0) break;
    const char* p = block.data();
    const char* const end = p + n;
    while (p < end) {
      const auto* lf =
          static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      if (lf == nullptr) {
        if (carry.empty() && !in_comment) {
          while (p < end && is_trimmed(*p)) ++p;
          in_comment = p < end && *p == '%';
        }
        if (!in_comment) carry.append(p, end);
        break;
      }
      if (in_comment) {
        in_comment = false;
      } else if (carry.empty()) {
        f(std::string_view(p, static_cast<std::size_t>(lf - p)), true);
      } else {
        carry.append(p, lf);
        f(std::string_view(carry), false);
        carry.clear();
      }
      p = lf + 1;
    }
    done();
  }
  if (!carry.empty()) f(std::string_view(carry), false);
  done();
}

}  // namespace Gfile::detail
