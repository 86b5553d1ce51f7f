#include "fflow/input.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

namespace Fflow {

bool is_standard_input(std::string_view path) noexcept {
  return path == "-" || path == "/dev/stdin";
}

bool is_standard_output(std::string_view path) noexcept {
  return path == "-" || path == "/dev/stdout";
}

namespace {

// The size of the file open at fd when it is a regular file, else 0.
std::uint64_t regular_size(int fd) noexcept {
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    return static_cast<std::uint64_t>(st.st_size);
  }
  return 0;
}

}  // namespace

input::input(int fd) noexcept : fd_(fd), owned_(false), size_(regular_size(fd)) {}

input::input(const std::string& path) {
  if (is_standard_input(path)) {
    fd_ = STDIN_FILENO;
    owned_ = false;
  } else {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw Gfile::open_error(errno, path);
  }
  size_ = regular_size(fd_);
}

input::~input() {
  if (owned_ && fd_ >= 0) ::close(fd_);
}

void input::close() {
  if (!owned_ || fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) throw Gfile::sys_error(errno);
}

std::size_t input::fill(char* block, std::size_t capacity) {
  if (kept_at_ < kept_.size()) {
    const std::size_t n = std::min(capacity, kept_.size() - kept_at_);
    std::memcpy(block, kept_.data() + kept_at_, n);
    kept_at_ += n;
    if (kept_at_ == kept_.size()) {
      kept_.clear();
      kept_.shrink_to_fit();
      kept_at_ = 0;
    }
    return n;
  }
  for (;;) {
    const ssize_t n = ::read(fd_, block, capacity);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Gfile::sys_error(errno);
    }
    bytes_read_ += static_cast<std::uint64_t>(n);
    return static_cast<std::size_t>(n);
  }
}

format input::detect() {
  char block[4096];
  // Until the first significant line, every byte is either one that trimming drops from a
  // line's start or part of a comment line.
  bool in_comment = false;
  for (std::size_t checked = 0;; ++checked) {
    if (checked == kept_.size()) {
      ssize_t n;
      do {
        n = ::read(fd_, block, sizeof block);
      } while (n < 0 && errno == EINTR);
      if (n < 0) throw Gfile::sys_error(errno);
      if (n == 0) return format::text;
      bytes_read_ += static_cast<std::uint64_t>(n);
      kept_.append(block, static_cast<std::size_t>(n));
    }
    const char c = kept_[checked];
    if (c == '\n') {
      in_comment = false;
    } else if (in_comment || c == ' ' || c == '\t' || c == '\r' || c == '\f') {
      continue;
    } else if (c == '%') {
      in_comment = true;
    } else {
      return c == 'c' || c == 'p' ? format::dimacs : format::text;
    }
  }
}

}  // namespace Fflow
