// Internal to the gfile library, not part of its interface: an owned file descriptor.
#pragma once

#include <unistd.h>

namespace Gfile::detail {

// Owns a file descriptor; close() reports, the destructor does not.
class File {
 public:
  explicit File(int fd) noexcept : fd_(fd) {}
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() {
    if (fd_ >= 0) ::close(fd_);
  }

  [[nodiscard]] int fd() const noexcept { return fd_; }

  // Closes the descriptor; raises Sys_error("message") when closing fails (an interrupted close
  // has closed the descriptor too, and is no failure).
  void close();

 private:
  int fd_;
};

}  // namespace Gfile::detail
