// Atomic file replacement: where a new file's content goes (the canonical form, for write_file),
// and how it takes the place of the target.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <utility>

#include "gfile/detail/canonical.hpp"
#include "gfile/detail/file.hpp"
#include "gfile/failure.hpp"
#include "gfile/gfile.hpp"
#include "gfile/replace.hpp"

namespace Gfile {

namespace {

using detail::File;
using detail::write_canonical;

// Opens, truncates and writes the target in place, after check_first (when given), which raises
// for content that must not be written: the target is then left untouched.
void write_direct(const std::string& path, const std::function<void(int fd)>& write,
                  const std::function<void()>& check_first) {
  if (check_first) check_first();
  File file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (file.fd() < 0) throw open_error(errno, path);
  write(file.fd());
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

// Six letters and digits, fresh for each temporary name. The entropy comes from the system, so
// that no generator state is shared with anything else in the process.
std::string random_suffix() {
  static constexpr char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::array<unsigned char, 6> bytes{};
  if (::getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
    // No entropy to be had: the clock still varies, and a name already taken is tried again.
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    auto x = static_cast<std::uint64_t>(now.tv_nsec) ^ static_cast<std::uint64_t>(now.tv_sec) << 30;
    for (auto& b : bytes) {
      b = static_cast<unsigned char>(x);
      x = x >> 8 | x << 56;
    }
  }
  std::string suffix;
  for (const unsigned char b : bytes) suffix.push_back(alphabet[b % (sizeof alphabet - 1)]);
  return suffix;
}

// The temporary file's name: a dot, as much of the start of base as keeps the whole name within
// the directory's limit on names, a dot and six random characters.
std::string temporary_name(const std::string& dir, const std::string& base) {
  constexpr std::size_t added = 8;  // the two dots and the suffix
  long limit = ::pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
  if (limit <= 0) limit = NAME_MAX;
  const auto room =
      static_cast<std::size_t>(limit) > added ? static_cast<std::size_t>(limit) - added : 0;
  std::string name(1, '.');
  name.append(base, 0, room);
  name.push_back('.');
  name.append(random_suffix());
  return name;
}

// Creates a new file for writing only, under a fresh temporary name in dir, and sets temp to its
// path. The mode asked for is 0666, so the system applies the file-creation mask (or the
// directory's default permissions) as for any new file. Returns the descriptor, or -1 with errno
// set.
int create_temporary(const std::string& dir, const std::string& base, std::string& temp) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = dir + temporary_name(dir, base);
    const int fd = ::open(temp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;  // errno is EEXIST
}

// The errors with which a directory refuses a new file to this process, however much space is
// left: the only failures to create the temporary file after which the target is written in
// place.
bool refuses_new_files(int error_number) {
  return error_number == EACCES || error_number == EPERM || error_number == EROFS;
}

void notify_gone(const temporary_observer& observer) noexcept {
  if (observer.gone) observer.gone();
}

// Where replacing a path puts content: the regular file it replaces, or the directory and the name
// of the file that it creates.
struct place {
  enum { unknown, written_in_place, file } kind = unknown;
  dev_t device = 0;
  ino_t inode = 0;
  std::string name;  // empty for a file that exists

  friend bool operator==(const place&, const place&) = default;
};

place place_of(const std::string& path) {
  const std::string target = follow_links(path);
  if (target.empty()) return {};
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return {place::written_in_place, 0, 0, {}};
    return {place::file, st.st_dev, st.st_ino, {}};
  }
  if (errno != ENOENT) return {};
  const auto slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  std::string base = target.substr(slash == std::string::npos ? 0 : slash + 1);
  if (base.empty() || base == "." || base == ".." || ::stat(dir.c_str(), &st) != 0 ||
      !S_ISDIR(st.st_mode)) {
    return {};
  }
  return {place::file, st.st_dev, st.st_ino, std::move(base)};
}

}  // namespace

// A regular file, or a path that names nothing yet, is written to a fresh temporary file beside
// it, which is renamed over it once complete: a failed write leaves the old file as it was, even
// when the graph was read from that same file. Other targets (devices, FIFOs) are written in
// place, and so is a writable file in a directory that refuses new files; any other failure to
// create the temporary file is a failure of the write, before the target is touched.
replacement::replacement(const std::string& path, std::function<void(int fd)> write,
                         temporary_observer observer, std::function<void()> check_in_place)
    : path_(path),
      target_(follow_links(path)),
      write_(std::move(write)),
      check_in_place_(std::move(check_in_place)),
      observer_(std::move(observer)) {
  const auto slash = target_.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
  const std::string base = target_.substr(dir.size());
  struct stat st {};
  const bool exists = !target_.empty() && ::stat(target_.c_str(), &st) == 0;
  if (target_.empty() || base.empty() || base == "." || base == ".." ||
      (exists && !S_ISREG(st.st_mode))) {
    return;
  }
  if (exists) {
    // Refuse exactly what opening the target for writing would refuse.
    File probe(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    if (probe.fd() < 0) throw open_error(errno, path);
  }
  std::string temp;
  File file(create_temporary(dir, base, temp));
  if (file.fd() < 0) {
    if (!refuses_new_files(errno)) throw open_error(errno, path);
    return;
  }
  try {
    if (observer_.created) observer_.created(temp);
    if (exists) {
      struct stat mine {};
      if (::fstat(file.fd(), &mine) == 0 &&
          (mine.st_uid != st.st_uid || mine.st_gid != st.st_gid)) {
        // Only a privileged user can hand the file back to its owner; others keep it as theirs.
        [[maybe_unused]] const int ignored = ::fchown(file.fd(), st.st_uid, st.st_gid);
      }
      if (::fchmod(file.fd(), static_cast<mode_t>(st.st_mode & 07777)) != 0) throw sys_error(errno);
    }
    write_(file.fd());
    file.close();
  } catch (...) {
    ::unlink(temp.c_str());
    notify_gone(observer_);
    throw;
  }
  temporary_ = std::move(temp);
  in_place_ = false;
}

replacement::~replacement() {
  if (temporary_.empty()) return;
  ::unlink(temporary_.c_str());
  notify_gone(observer_);
}

void replacement::commit() {
  if (in_place_) {
    write_direct(path_, write_, check_in_place_);
    return;
  }
  const std::string temp = std::move(temporary_);
  temporary_.clear();
  if (::rename(temp.c_str(), target_.c_str()) != 0) {
    const auto failure = sys_error(errno);
    ::unlink(temp.c_str());
    notify_gone(observer_);
    throw failure;
  }
  notify_gone(observer_);
}

void replace_file(const std::string& path, const std::function<void(int fd)>& write,
                  const temporary_observer& observer) {
  replacement r(path, write, observer);
  r.commit();
}

bool same_place(const std::string& a, const std::string& b) {
  const place pa = place_of(a);
  if (a == b) return pa.kind != place::written_in_place;
  return pa.kind == place::file && pa == place_of(b);
}

namespace {

// write_canonical refuses identifiers that a graph file cannot hold as it reaches them, at no
// cost of its own; a target written in place is spared even the lines before the first one by
// a walk of the whole graph first.
void write_graph(const std::string& path, const graph& g, const relabel_function* relabel,
                 const temporary_observer& observer) {
  replacement r(
      path, [&](int fd) { write_canonical(fd, g, relabel); }, observer,
      [&] { detail::check_identifiers(g); });
  r.commit();
}

}  // namespace

void write_file(const std::string& path, const graph& g, const temporary_observer& observer) {
  write_graph(path, g, nullptr, observer);
}

void write_file(const std::string& path, const graph& g, const relabel_function& relabel,
                const temporary_observer& observer) {
  write_graph(path, g, &relabel, observer);
}

}  // namespace Gfile
