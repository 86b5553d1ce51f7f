#include "gfile/gfile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <utility>
#include <vector>

#include "gfile/failure.hpp"
#include "gfile/scan.hpp"

namespace Gfile {

namespace {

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

  void close() {
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0 && errno != EINTR) throw sys_error(errno);
  }

 private:
  int fd_;
};

// Report of a line the reader cannot use, then the failure that ends the read.
[[noreturn]] void reject(std::string_view what, const std::exception& why, std::string_view line) {
  std::string message = "Cannot read ";
  message.append(what);
  message.append(" in line - ");
  message.append(describe(why));
  message.append(":\n");
  message.append(line);
  message.push_back('\n');
  write_all(STDOUT_FILENO, message);
  throw Failure("from_file");
}

// Calls f(line) for every line of the file, without its line feed. A last line without a line
// feed is a line too. Only the line that spans two blocks is copied.
template <class F>
void for_each_line(int fd, F&& f) {
  std::vector<char> block(std::size_t{1} << 20);
  std::string carry;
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
        carry.append(p, end);
        break;
      }
      if (carry.empty()) {
        f(std::string_view(p, static_cast<std::size_t>(lf - p)));
      } else {
        carry.append(p, lf);
        f(std::string_view(carry));
        carry.clear();
      }
      p = lf + 1;
    }
  }
  if (!carry.empty()) f(std::string_view(carry));
}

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

  void put(Graph::node_id id) {
    std::array<char, 24> text{};
    auto r = std::to_chars(text.data(), text.data() + text.size(), id);
    put(std::string_view(text.data(), static_cast<std::size_t>(r.ptr - text.data())));
  }

  // The identifier as the nearest double, in fixed point with one decimal.
  void put_coordinate(Graph::node_id id) {
    std::array<char, 40> text{};
    auto r = std::to_chars(text.data(), text.data() + text.size(), static_cast<double>(id),
                           std::chars_format::fixed, 1);
    put(std::string_view(text.data(), static_cast<std::size_t>(r.ptr - text.data())));
  }

  void flush() {
    write_all(fd_, std::string_view(buffer_.data(), used_));
    used_ = 0;
  }

 private:
  int fd_;
  std::size_t used_ = 0;
  std::array<char, 65536> buffer_{};
};

void write_canonical(int fd, const graph& g) {
  auto out = std::make_unique<Output>(fd);
  out->put(header_line);
  out->put("\n\n");
  Graph::n_iter_sorted(g, [&](Graph::node_id id) {
    out->put("n ");
    out->put_coordinate(id);
    out->put(" 1.0\n");
  });
  out->put("\n");
  Graph::e_iter(g, [&](Graph::node_id source, Graph::node_id destination, const label& l) {
    out->put("e ");
    out->put(source);
    out->put(" ");
    out->put(destination);
    out->put(" ");
    out->put(l);
    out->put("\n");
  });
  out->put("\n");
  out->put(trailer_line);
  out->put("\n");
  out->flush();
}

// Opens, truncates and writes the target in place.
void write_direct(const std::string& path, const graph& g) {
  File file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (file.fd() < 0) throw open_error(errno, path);
  write_canonical(file.fd(), g);
  file.close();
}

// The file a path finally names once symbolic links are followed; the path itself when it is no
// link. Empty when the chain cannot be followed; the caller then opens the path itself.
std::string follow_links(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? path : std::string();
    if (!S_ISLNK(st.st_mode)) return path;
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return {};
    target.resize(static_cast<std::size_t>(n));
    if (!target.empty() && target.front() != '/') {
      // A relative link is resolved from the directory that holds it.
      const auto slash = path.rfind('/');
      target.insert(0, slash == std::string::npos ? std::string() : path.substr(0, slash + 1));
    }
    path = std::move(target);
  }
  return {};
}

mode_t creation_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

graph read_node(Graph::node_id id, graph g, std::string_view line) {
  try {
    scan_node_line(line);
    return Graph::new_node(std::move(g), id);
  } catch (const Error& e) {
    reject("node", e, line);
  } catch (const Graph::Graph_error& e) {
    reject("node", e, line);
  }
}

graph read_arc(graph g, std::string_view line) {
  arc_fields arc{};
  try {
    arc = scan_arc_line(line);
  } catch (const Error& e) {
    reject("arc", e, line);
  }
  g = ensure(std::move(g), arc.source);
  g = ensure(std::move(g), arc.destination);
  return Graph::new_arc(std::move(g), arc.source, arc.destination, label(arc.label));
}

graph read_comment(graph g, std::string_view line) {
  if (!line.empty() && line.front() == '%') return g;
  std::string message = "Unknown line:\n";
  message.append(line);
  message.push_back('\n');
  write_all(STDOUT_FILENO, message);
  throw Failure("from_file");
}

graph ensure(graph g, Graph::node_id id) {
  if (Graph::node_exists(g, id)) return g;
  return Graph::new_node(std::move(g), id);
}

graph from_file(const std::string& path) {
  File file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.fd() < 0) throw open_error(errno, path);
  graph g = Graph::empty_graph<label>();
  Graph::node_id next_node = 0;
  for_each_line(file.fd(), [&](std::string_view raw) {
    const std::string_view line = trim(raw);
    if (line.empty()) return;
    switch (line.front()) {
      case 'n':
        g = read_node(next_node, std::move(g), line);
        ++next_node;
        break;
      case 'e':
        g = read_arc(std::move(g), line);
        break;
      default:
        g = read_comment(std::move(g), line);
    }
  });
  file.close();
  return g;
}

// A regular file, or a path that names nothing yet, is written to a fresh temporary file beside
// it, which is renamed over it once complete: a failed write never leaves a truncated or partial
// graph where the old one was, even when the graph was read from that same file. Other targets
// (devices, FIFOs) are written in place.
void write_file(const std::string& path, const graph& g) {
  const std::string target = follow_links(path);
  const auto slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string base = target.substr(dir.size());
  struct stat st {};
  const bool exists = !target.empty() && ::stat(target.c_str(), &st) == 0;
  if (target.empty() || base.empty() || base == "." || base == ".." ||
      (exists && !S_ISREG(st.st_mode))) {
    write_direct(path, g);
    return;
  }
  if (exists) {
    // Refuse exactly what opening the target for writing would refuse.
    File probe(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    if (probe.fd() < 0) throw open_error(errno, path);
  }
  std::string temp = dir + "." + base + ".XXXXXX";
  File file(::mkostemp(temp.data(), O_CLOEXEC));
  if (file.fd() < 0) {
    write_direct(path, g);
    return;
  }
  try {
    if (exists) {
      struct stat mine {};
      if (::fstat(file.fd(), &mine) == 0 &&
          (mine.st_uid != st.st_uid || mine.st_gid != st.st_gid)) {
        // Only a privileged user can hand the file back to its owner; others keep it as theirs.
        [[maybe_unused]] const int ignored = ::fchown(file.fd(), st.st_uid, st.st_gid);
      }
    }
    if (::fchmod(file.fd(), exists ? static_cast<mode_t>(st.st_mode & 07777) : creation_mode()) !=
        0) {
      throw sys_error(errno);
    }
    write_canonical(file.fd(), g);
    file.close();
    if (::rename(temp.c_str(), target.c_str()) != 0) throw sys_error(errno);
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
}

}  // namespace Gfile
