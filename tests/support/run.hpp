// Test support: running a program as a child process, and scratch files.
//
// run() starts a program with a chosen argument vector (argv[0] included, or no argument at all)
// in a chosen working directory, with standard input from /dev/null, and collects what it writes
// on standard output and standard error, separately, together with how it ended. Either stream
// can instead be closed or sent to /dev/full. Temp_dir is a fresh directory that is removed with
// everything in it when the object goes away. run_function() does the same for a function of
// this process, called in a forked child.
//
// Header-only, POSIX, no dependency on the test framework.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

extern char** environ;

namespace Testing {

// Where a standard stream of the child goes.
enum class Sink {
  capture,   // into the Result
  closed,    // the descriptor is not open in the child
  dev_full,  // /dev/full: every write fails with ENOSPC
  to_out,    // for standard error only: the same pipe as standard output, to see the order
};

struct Run_options {
  std::vector<std::string> argv;  // argv[0] first; ignored when empty_argv
  bool empty_argv = false;        // exec with argv = {NULL}, argc 0
  std::string cwd;                // working directory of the child; empty: the caller's
  Sink out = Sink::capture;
  Sink err = Sink::capture;
  std::optional<mode_t> umask;  // file-creation mask of the child; unset: the caller's
  // Largest file the child may write (RLIMIT_FSIZE), with SIGXFSZ ignored so that a write past
  // it fails with EFBIG (unless SIGXFSZ is in default_signals: the write then kills the child);
  // unset: the caller's limit. Works for root too.
  std::optional<rlim_t> file_size_limit;
  // Signals set to their default action, and signals ignored, in the child (dispositions that
  // exec keeps); the others are the caller's.
  std::vector<int> default_signals;
  std::vector<int> ignored_signals;
  // When this process is root: the user and group that the child runs as, without supplementary
  // groups, so that the permissions of files apply to it. Ignored otherwise.
  std::optional<uid_t> user;
  // Called in the parent with the child's process id as soon as it is started, before its
  // streams are read: it may stop, signal and continue the child, but must leave it unreaped
  // (waitid with WNOWAIT). The child's output waits in its pipes meanwhile.
  std::function<void(pid_t)> while_running;
};

struct Result {
  int exit_code = -1;  // the exit status, or -1 when the child was killed by a signal
  int signal = 0;      // the signal that killed the child, or 0
  std::string out;     // standard output, when captured
  std::string err;     // standard error, when captured apart from standard output
  long peak_kb = 0;    // the child's peak resident memory, in kilobytes
};

namespace detail {

[[noreturn]] inline void fail(const std::string& what, int error_number = errno) {
  throw std::system_error(error_number, std::generic_category(), what);
}

inline void close_quietly(int& fd) noexcept {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) fail("pipe2");
    read = fds[0];
    write = fds[1];
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe() {
    close_quietly(read);
    close_quietly(write);
  }
};

// In the child, between fork and exec: only async-signal-safe calls.
inline bool set_stream(int target, Sink sink, int pipe_write) noexcept {
  switch (sink) {
    case Sink::capture:
      return ::dup2(pipe_write, target) == target;
    case Sink::to_out:
      return target == 2 && ::dup2(1, 2) == 2;
    case Sink::closed:
      return ::close(target) == 0 || errno == EBADF;
    case Sink::dev_full: {
      int fd = ::open("/dev/full", O_WRONLY);
      if (fd < 0) return false;
      if (fd == target) return true;
      bool ok = ::dup2(fd, target) == target;
      ::close(fd);
      return ok;
    }
  }
  return false;
}

}  // namespace detail

namespace detail {

// Forks; the child sets up its streams and working directory as asked and then calls body,
// which must not return. The parent collects the streams and the exit status.
template <class Body>
Result spawn(const Run_options& options, Body body) {
  Pipe out, err, status;
  int dev_null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (dev_null < 0) fail("/dev/null");

  std::fflush(nullptr);  // nothing buffered in this process may be written twice
  pid_t pid = ::fork();
  if (pid < 0) {
    int e = errno;
    ::close(dev_null);
    fail("fork", e);
  }
  if (pid == 0) {
    // Child: report the errno of the first failed step on the status pipe, then give up.
    auto give_up = [&]() {
      int e = errno;
      ssize_t ignored = ::write(status.write, &e, sizeof e);
      (void)ignored;
      ::_exit(127);
    };
    if (options.umask) ::umask(*options.umask);
    for (const int s : options.ignored_signals) ::signal(s, SIG_IGN);
    for (const int s : options.default_signals) ::signal(s, SIG_DFL);
    if (options.file_size_limit) {
      if (std::find(options.default_signals.begin(), options.default_signals.end(), SIGXFSZ) ==
          options.default_signals.end()) {
        ::signal(SIGXFSZ, SIG_IGN);
      }
      const rlimit limit{*options.file_size_limit, *options.file_size_limit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) give_up();
    }
    if (options.user && ::geteuid() == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(*options.user) != 0 ||
          ::setuid(*options.user) != 0) {
        give_up();
      }
    }
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) give_up();
    if (::dup2(dev_null, 0) != 0) give_up();
    if (!set_stream(1, options.out, out.write)) give_up();
    if (!set_stream(2, options.err, err.write)) give_up();
    body(give_up);
  }

  ::close(dev_null);
  close_quietly(out.write);
  close_quietly(err.write);
  close_quietly(status.write);
  if (options.while_running) options.while_running(pid);

  Result result;
  pollfd fds[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
  std::string* into[2] = {&result.out, &result.err};
  int open_count = 2;
  while (open_count > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      fail("poll");
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        into[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open_count;
      }
    }
  }

  int child_errno = 0;
  ssize_t got = ::read(status.read, &child_errno, sizeof child_errno);

  int wait_status = 0;
  rusage usage{};
  while (::wait4(pid, &wait_status, 0, &usage) < 0) {
    if (errno != EINTR) fail("wait4");
  }
  result.peak_kb = usage.ru_maxrss;
  if (got == static_cast<ssize_t>(sizeof child_errno)) fail("cannot start child", child_errno);
  if (WIFEXITED(wait_status)) result.exit_code = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) result.signal = WTERMSIG(wait_status);
  return result;
}

}  // namespace detail

// Runs the program (a path, not searched in PATH) and waits for it to end. Raises
// std::system_error when the child cannot be started, exec included.
//
// Note: Linux 5.18 and later replace an empty argument vector by {""} on exec, so with
// empty_argv the program sees one empty argument there. To check how code copes with a truly
// empty vector, call it through run_function.
inline Result run(const std::string& program, const Run_options& options) {
  std::vector<char*> argv;
  if (!options.empty_argv) {
    for (const auto& a : options.argv) argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  return detail::spawn(options, [&](auto give_up) {
    ::execve(program.c_str(), argv.data(), environ);
    give_up();
  });
}

// Runs f in a forked child, as if it were the main function of a program: the child ends with
// std::exit(f()), so its standard streams are flushed as at the end of main. options.argv and
// options.empty_argv are not used.
template <class F>
Result run_function(F&& f, const Run_options& options) {
  return detail::spawn(options, [&](auto) { std::exit(f()); });
}

// A fresh directory under $TMPDIR (or /tmp), removed with its contents on destruction.
class Temp_dir {
 public:
  Temp_dir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/ftest-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) detail::fail("mkdtemp " + pattern);
    path_ = pattern;
  }
  Temp_dir(const Temp_dir&) = delete;
  Temp_dir& operator=(const Temp_dir&) = delete;
  ~Temp_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  [[nodiscard]] const std::string& path() const noexcept { return path_; }
  // The path of an entry of the directory.
  [[nodiscard]] std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // The names of the entries of the directory, sorted.
  [[nodiscard]] std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_)) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string path_;
};

// A copy of a program for a run as another user (Run_options::user), or why there is none.
struct Shared_program {
  std::string path;     // the copy; empty when the user could not reach it
  std::string why_not;  // when path is empty
};

// Makes the program and the files of dir reachable for a run as another user (Run_options::user),
// wherever the tree was built: a clone under /root, or under a mktemp -d directory, is closed to
// other users, and so is the program built there. Opens dir to every user (mode 0755) and copies
// the program into it. When this process is root, every directory above dir must let every user
// in; otherwise (TMPDIR set to a closed directory) there is no copy, and why_not says why. A
// program built with shared libraries of the tree (BUILD_SHARED_LIBS) is not covered.
inline Shared_program share_with_other_users(const std::string& program, const Temp_dir& dir) {
  if (::geteuid() == 0) {
    for (auto d = std::filesystem::path(dir.path()).parent_path(); !d.empty();
         d = d.parent_path()) {
      struct stat st {};
      if (::stat(d.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) {
        return {{},
                d.string() + " is closed to other users, and the test needs one to reach " +
                    dir.path()};
      }
      if (d == d.parent_path()) break;
    }
  }
  if (::chmod(dir.path().c_str(), 0755) != 0) detail::fail("chmod " + dir.path());
  const std::string copy = dir / std::filesystem::path(program).filename().string();
  std::filesystem::copy_file(program, copy, std::filesystem::copy_options::overwrite_existing);
  if (::chmod(copy.c_str(), 0755) != 0) detail::fail("chmod " + copy);
  return {copy, {}};
}

// The bytes of a file; raises std::system_error when it cannot be read.
inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) detail::fail("cannot read " + path, ENOENT);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Creates or replaces a file with exactly these bytes.
inline void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  if (!out) detail::fail("cannot write " + path, EIO);
}

// True when something (a file, a directory, a dangling link) has this name.
inline bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace Testing
