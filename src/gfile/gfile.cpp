#include "gfile/gfile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <bit>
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

// Report of a line the reader cannot use, headed by the report's first line, then the failure
// that ends the read: printed and Failure("from_file"), or, quietly, Line_failure.
[[noreturn]] void report(std::string head, std::string_view line, bool quiet) {
  if (quiet) throw Line_failure(std::move(head), std::string(line));
  head.push_back('\n');
  head.append(line);
  head.push_back('\n');
  write_all(STDOUT_FILENO, head);
  throw Failure("from_file");
}

[[noreturn]] void reject(std::string_view what, const std::exception& why, std::string_view line,
                         bool quiet) {
  std::string head = "Cannot read ";
  head.append(what);
  head.append(" in line - ");
  head.append(describe(why));
  head.push_back(':');
  report(std::move(head), line, quiet);
}

// Runs f for the line; a scanning failure or a Graph_error that f raises becomes the failure of
// the line, after before_report().
template <class F, class B = void (*)()>
auto as_line(
    std::string_view what, std::string_view line, bool quiet, F&& f, B&& before_report = [] {})
    -> decltype(f()) {
  try {
    return f();
  } catch (const Error& e) {
    before_report();
    reject(what, e, line, quiet);
  } catch (const Graph::Graph_error& e) {
    before_report();
    reject(what, e, line, quiet);
  }
}

// A comment, or else the report of an unknown line.
void check_comment(std::string_view line, bool quiet) {
  if (!line.empty() && line.front() == '%') return;
  report("Unknown line:", line, quiet);
}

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

  // Room for n bytes, n <= capacity, at the end of the buffer, which is written out first if
  // they do not fit; advance() then takes what was put there.
  [[nodiscard]] char* room(std::size_t n) {
    if (n > buffer_.size() - used_) flush();
    return buffer_.data() + used_;
  }
  void advance(const char* end) noexcept { used_ = static_cast<std::size_t>(end - buffer_.data()); }

  static constexpr std::size_t capacity = 65536;

  void flush() {
    write_all(fd_, std::string_view(buffer_.data(), used_));
    used_ = 0;
  }

 private:
  int fd_;
  std::size_t used_ = 0;
  std::array<char, capacity> buffer_{};
};

constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The two digits of x < 100 as they lie in memory, read as a native 16-bit word.
std::uint64_t pair_word(std::uint32_t x) noexcept {
  std::uint16_t w;
  std::memcpy(&w, digit_pairs + std::size_t{2} * x, 2);
  return w;
}

// The eight digits of x < 10^8 as they lie in memory, read as a native 64-bit word. Built in a
// register: storing the pairs and loading them back as one word would stall.
std::uint64_t eight_word(std::uint32_t x) noexcept {
  const std::uint32_t high = x / 10000;
  const std::uint32_t low = x % 10000;
  const std::uint64_t a = pair_word(high / 100);
  const std::uint64_t b = pair_word(high % 100);
  const std::uint64_t c = pair_word(low / 100);
  const std::uint64_t d = pair_word(low % 100);
  if constexpr (std::endian::native == std::endian::little) {
    return a | b << 16 | c << 32 | d << 48;
  } else {
    return a << 48 | b << 32 | c << 16 | d;
  }
}

// Exactly eight digits of x < 10^8 at p; returns the end.
char* put_eight(char* p, std::uint32_t x) noexcept {
  const std::uint64_t word = eight_word(x);
  std::memcpy(p, &word, 8);
  return p + 8;
}

// The digits of x < 10^8, without leading zeros, at p, which has room for 8 bytes.
char* put_up_to_eight(char* p, std::uint32_t x) noexcept {
  const int n = 1 + (x >= 10) + (x >= 100) + (x >= 1000) + (x >= 10000) + (x >= 100000) +
                (x >= 1000000) + (x >= 10000000);
  std::uint64_t word = eight_word(x);
  // The leading zeros come first in memory: shifted out, then 8 bytes stored, of which the
  // first n count.
  if constexpr (std::endian::native == std::endian::little) {
    word >>= 8 * (8 - n);
  } else {
    word <<= 8 * (8 - n);
  }
  std::memcpy(p, &word, 8);
  return p + n;
}

// Decimal digits of the integer at p, which has room for 21 bytes; returns the end.
char* put_integer(char* p, Graph::node_id v) noexcept {
  auto u = static_cast<std::uint64_t>(v);
  if (v < 0) {
    *p++ = '-';
    u = 0 - u;
  }
  constexpr std::uint64_t e8 = 100000000;
  if (u < e8) return put_up_to_eight(p, static_cast<std::uint32_t>(u));
  const std::uint64_t high = u / e8;
  const auto low = static_cast<std::uint32_t>(u % e8);
  if (high < e8) {
    p = put_up_to_eight(p, static_cast<std::uint32_t>(high));
  } else {
    p = put_up_to_eight(p, static_cast<std::uint32_t>(high / e8));
    p = put_eight(p, static_cast<std::uint32_t>(high % e8));
  }
  return put_eight(p, low);
}

// The identifier as the nearest double, in fixed point with one decimal. A double of this
// magnitude is an integer, so the text is its exact integer value and ".0": the identifier
// itself within 2^53, the identifier rounded to the nearest double beyond (ties to even, as
// the conversion rounds), and 2^63 for identifiers that round up past the largest one.
char* put_coordinate(char* p, Graph::node_id id) noexcept {
  constexpr Graph::node_id exact = Graph::node_id{1} << 53;
  if (id < -exact || id > exact) {
    const auto rounded = static_cast<double>(id);
    if (rounded >= 9223372036854775808.0) {
      p = std::copy_n("9223372036854775808", 19, p);
    } else {
      p = put_integer(p, static_cast<Graph::node_id>(rounded));
    }
  } else {
    p = put_integer(p, id);
  }
  *p++ = '.';
  *p++ = '0';
  return p;
}

void write_canonical(int fd, const graph& g) {
  auto out = std::make_unique<Output>(fd);
  out->put(header_line);
  out->put("\n\n");
  Graph::n_iter_sorted(g, [&](Graph::node_id id) {
    char* p = out->room(64);
    *p++ = 'n';
    *p++ = ' ';
    p = put_coordinate(p, id);
    out->advance(std::copy_n(" 1.0\n", 5, p));
  });
  out->put("\n");
  Graph::e_iter(g, [&](Graph::node_id source, Graph::node_id destination, const label& l) {
    constexpr std::size_t numbers = 48;  // "e ", two integers, two spaces
    // The whole line goes into the buffer at once, unless the label alone nearly fills it.
    const bool whole = l.size() + numbers + 1 <= Output::capacity;
    char* p = out->room(whole ? numbers + l.size() + 1 : numbers);
    *p++ = 'e';
    *p++ = ' ';
    p = put_integer(p, source);
    *p++ = ' ';
    p = put_integer(p, destination);
    *p++ = ' ';
    if (whole) {
      std::memcpy(p, l.data(), l.size());
      p += l.size();
      *p++ = '\n';
      out->advance(p);
    } else {
      out->advance(p);
      out->put(l);
      out->put("\n");
    }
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
  return as_line("node", line, false, [&] {
    scan_node_line(line);
    return Graph::new_node(std::move(g), id);
  });
}

graph read_arc(graph g, std::string_view line) {
  const arc_fields arc = as_line("arc", line, false, [&] { return scan_arc_line(line); });
  g = ensure(std::move(g), arc.source);
  g = ensure(std::move(g), arc.destination);
  return Graph::new_arc(std::move(g), arc.source, arc.destination, label(arc.label));
}

graph read_comment(graph g, std::string_view line) {
  check_comment(line, false);
  return g;
}

graph ensure(graph g, Graph::node_id id) {
  if (Graph::node_exists(g, id)) return g;
  return Graph::new_node(std::move(g), id);
}

namespace {

// The file is read through a builder rather than by threading a graph through single
// operations: it records every line in order and builds, at the end, the graph that
// read_node, read_arc and read_comment would have built, in a few sequential passes. It checks
// a node line at once, so the line that fails is still the one reported.
//
// Arc lines wait in a short queue before they reach the builder, while the memory that their
// identifiers need is fetched. A node line, and any line that fails, first lets the queue
// through, so the builder sees every line in the order of the file.
graph read_file(const std::string& path, bool quiet) {
  File file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.fd() < 0) throw open_error(errno, path);
  Graph::builder<label> b;
  Graph::node_id next_node = 0;
  struct queued {
    Graph::node_id source;
    Graph::node_id destination;
    std::string_view label;  // within the current block
  };
  constexpr std::size_t depth = 8;
  std::array<queued, depth> queue{};
  std::size_t first = 0;
  std::size_t waiting = 0;
  auto feed_first = [&] {
    const queued& q = queue[first];
    b.ensure_arc(q.source, q.destination, label(q.label));
    first = (first + 1) % depth;
    --waiting;
  };
  auto drain = [&] {
    while (waiting > 0) feed_first();
  };
  for_each_line(
      file.fd(),
      [&](std::string_view raw, bool lasting) {
        const std::string_view line = trim(raw);
        if (line.empty()) return;
        switch (line.front()) {
          case 'n':
            drain();
            as_line("node", line, quiet, [&] {
              scan_node_line(line);
              b.new_node(next_node);
            });
            ++next_node;
            break;
          case 'e': {
            const arc_fields arc = as_line(
                "arc", line, quiet, [&] { return scan_arc_line(line); }, drain);
            b.prefetch(arc.source);
            b.prefetch(arc.destination);
            if (waiting == depth) feed_first();
            queue[(first + waiting) % depth] = queued{arc.source, arc.destination, arc.label};
            ++waiting;
            if (!lasting) drain();  // the line, and so its label, lasts only for this call
            break;
          }
          case '%':
            break;
          default:
            drain();
            check_comment(line, quiet);
        }
      },
      drain);
  file.close();
  return std::move(b).build();
}

}  // namespace

graph from_file(const std::string& path) {
  return read_file(path, false);
}

graph from_file_quiet(const std::string& path) {
  return read_file(path, true);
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
