// Atomic file replacement: where write_file puts the canonical form, and how it takes the place
// of the target.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstddef>
#include <string>
#include <utility>

#include "gfile/detail/canonical.hpp"
#include "gfile/detail/file.hpp"
#include "gfile/failure.hpp"
#include "gfile/gfile.hpp"

namespace Gfile {

namespace {

using detail::File;
using detail::write_canonical;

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
