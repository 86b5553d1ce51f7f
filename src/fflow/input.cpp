#include "fflow/input.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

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
  // Until the first significant line, every line is blank or a % comment, which both readers
  // skip: those lines are dropped as they are read, and only counted, so that memory stays
  // within a block however long they are. The bytes from the start of the significant line on
  // are kept.
  std::vector<char> block(std::size_t{1} << 16);
  bool in_comment = false;
  for (;;) {
    ssize_t n;
    do {
      n = ::read(fd_, block.data(), block.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) throw Gfile::sys_error(errno);
    if (n == 0) return format::text;
    bytes_read_ += static_cast<std::uint64_t>(n);
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
      const char c = block[i];
      if (c == '\n') {
        in_comment = false;
        ++skipped_lines_;
        line_start = i + 1;
      } else if (in_comment || c == ' ' || c == '\t' || c == '\r' || c == '\f') {
        continue;
      } else if (c == '%') {
        in_comment = true;
      } else {
        kept_.assign(block.data() + line_start, static_cast<std::size_t>(n) - line_start);
        return c == 'c' || c == 'p' ? format::dimacs : format::text;
      }
    }
  }
}

}  // namespace Fflow
