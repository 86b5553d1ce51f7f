// Descriptor I/O: whole writes and checked closes.
#include "gfile/io.hpp"

#include <unistd.h>
#include <cerrno>
#include <cstddef>
#include <utility>

#include "gfile/detail/file.hpp"
#include "gfile/failure.hpp"

namespace Gfile {

void write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw sys_error(errno);
    }
    // A short write, say 4 of 10 bytes, leaves 6 for the next turn.
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

void detail::File::close() {
  // Cleared first, so that fd_ no longer names the descriptor when a failed close raises.
  const int fd = std::exchange(fd_, -1);
  // Linux releases the descriptor even on EINTR, so a retry could close a reused number.
  if (::close(fd) != 0 && errno != EINTR) throw sys_error(errno);
}

}  // namespace Gfile
