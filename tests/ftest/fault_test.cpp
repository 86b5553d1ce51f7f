// Fault and hostile-input runs of the ftest program: inputs that are not regular files, standard
// streams that are closed, writes that fail part way, and lines that are huge or hold every byte
// value. Each run ends with the exact status, messages and files, and damages nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fixture.hpp"

namespace {

using Testing::canonical;
using Testing::fatal;
using Testing::Names;
using Testing::Result;
using Testing::Run_options;
using Testing::Sink;

// A graph whose canonical form is some 12 kB, well past the small file-size limits below.
std::string big_input() {
  std::string in = "n 0 0\n";
  for (int i = 0; i < 600; ++i) in += "e 0 " + std::to_string(i) + " x\n";
  return in;
}

class Fault : public Testing::Ftest_run {};

// --- Inputs that are not regular files -----------------------------------------------------------

TEST_F(Fault, FifoInputIsReadToItsEnd) {
  ASSERT_EQ(::mkfifo((dir / "in").c_str(), 0600), 0);
  std::thread writer([&] {
    // Blocks until ftest opens the FIFO for reading; writes in pieces, then closes.
    const int fd = ::open((dir / "in").c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    for (const std::string piece : {"n 0 0\nn 1", " 1\ne 0 1 x\n", "e 1 0 y"}) {
      if (::write(fd, piece.data(), piece.size()) < 0) break;
    }
    ::close(fd);
  });
  Result r = ftest({"in", "0", "1", "out"});
  // Should ftest not have opened the FIFO, this lets the writer go.
  const int unblock = ::open((dir / "in").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  writer.join();
  if (unblock >= 0) ::close(unblock);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(get("out"), canonical({"n 0.0 1.0", "n 1.0 1.0"}, {"e 1 0 y", "e 0 1 x"}));
}

TEST_F(Fault, DevNullInputIsTheEmptyGraph) {
  Result r = ftest({"/dev/null", "0", "1", "out"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(get("out"), canonical({}, {}));
}

// --- Standard streams that are closed
// -------------------------------------------------------------

// With a standard stream closed, the files ftest opens take its descriptor number: nothing meant
// for that stream may reach them, and a failure is still a failure.
TEST_F(Fault, ClosedStandardStreams) {
  struct Case {
    const char* what;
    Sink out, err;
    std::string input;
    int status;
    std::string out_text, err_text;
  };
  const std::vector<Case> cases = {
      {"line message, stdout closed", Sink::closed, Sink::capture, "n 0 0\nx\n", 2, "",
       fatal(R"(Sys_error("Bad file descriptor"))")},
      {"line message, stderr closed", Sink::capture, Sink::closed, "n 0 0\nx\n", 2,
       "Unknown line:\nx\n", ""},
      {"line message, both closed", Sink::closed, Sink::closed, "x\n", 2, "", ""},
      {"success, both closed", Sink::closed, Sink::closed, "n 0 0\n", 0, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    put("in", c.input);
    Run_options options;
    options.out = c.out;
    options.err = c.err;
    Result r = ftest({"in", "0", "1", "out"}, options);
    EXPECT_EQ(r.exit_code, c.status);
    EXPECT_EQ(r.out, c.out_text);
    EXPECT_EQ(r.err, c.err_text);
    EXPECT_EQ(get("in"), c.input);
    if (c.status == 0) {
      EXPECT_EQ(get("out"), canonical({"n 0.0 1.0"}, {}));
      ::unlink((dir / "out").c_str());
    }
    EXPECT_EQ(dir.entries(), Names{"in"});
  }
}

// --- Writes that fail part way
// --------------------------------------------------------------------

// The run is cut off by the file-size limit in the middle of the output: whatever stood at the
// target stays whole, and the temporary file is gone.
TEST_F(Fault, FailedWriteDamagesNothing) {
  struct Case {
    const char* what;
    std::string outfile;
    Sink err;
  };
  const std::vector<Case> cases = {
      {"same file as the input", "in", Sink::capture},
      {"another file, stderr closed", "out", Sink::closed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    put("in", big_input());
    put("out", "old content\n");
    const std::string before = get(c.outfile);
    Run_options options;
    options.err = c.err;
    options.file_size_limit = 4096;
    Result r = ftest({"in", "0", "1", c.outfile}, options);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err == Sink::closed ? "" : fatal(R"(Sys_error("File too large"))"));
    EXPECT_EQ(get(c.outfile), before);
    EXPECT_EQ(dir.entries(), (Names{"in", "out"}));
  }
}

// A file name of the given length, all of it letters.
std::string long_name(std::size_t length) {
  std::string name;
  for (std::size_t i = 0; i < length; ++i) name.push_back(static_cast<char>('a' + i % 26));
  return name;
}

// The temporary file's name keeps only as much of the target's name as fits the system's limit
// of 255 bytes, so that a long name is still replaced, never truncated in place.
TEST_F(Fault, LongOutputNamesAreStillReplacedWhole) {
  for (const std::size_t length :
       {std::size_t{247}, std::size_t{248}, std::size_t{250}, std::size_t{255}}) {
    SCOPED_TRACE(length);
    const std::string name = long_name(length);
    put(name, big_input());
    Run_options options;
    options.file_size_limit = 4096;
    Result r = ftest({name, "0", "1", name}, options);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, fatal(R"(Sys_error("File too large"))"));
    EXPECT_TRUE(get(name) == big_input()) << "the target was changed";
    EXPECT_EQ(dir.entries(), Names{name});

    r = ftest({name, "0", "1", name});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    std::vector<std::string> nodes(600);
    std::vector<std::string> arcs(600);
    for (int i = 0; i < 600; ++i) {
      nodes[static_cast<std::size_t>(i)] = "n " + std::to_string(i) + ".0 1.0";
      arcs[static_cast<std::size_t>(599 - i)] = "e 0 " + std::to_string(i) + " x";
    }
    EXPECT_TRUE(get(name) == canonical(nodes, arcs)) << "the target was not replaced";
    EXPECT_EQ(dir.entries(), Names{name});
    ::unlink((dir / name).c_str());
  }
}

// A directory that refuses new files (to anyone but root: the run is as nobody when the test is
// root, with a copy of the program that nobody can reach) leaves no way but to write a writable
// target in place; a target that does not exist yet cannot be created either.
TEST_F(Fault, ReadOnlyDirectoryIsWrittenInPlace) {
  const Testing::Shared_program shared = Testing::share_with_other_users(program, dir);
  if (shared.path.empty()) GTEST_SKIP() << shared.why_not;
  program = shared.path;
  make_dir("ro");
  put("ro/out", "old content\n");
  ASSERT_EQ(::chmod((dir / "ro/out").c_str(), 0666), 0);
  ASSERT_EQ(::chmod((dir / "ro").c_str(), 0555), 0);
  put("in", "n 0 0\ne 0 0 x\n");
  Run_options options;
  options.user = 65534;
  Result r = ftest({"in", "0", "1", "ro/out"}, options);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(get("ro/out"), canonical({"n 0.0 1.0"}, {"e 0 0 x"}));

  r = ftest({"in", "0", "1", "ro/new"}, options);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, fatal(R"(Sys_error("ro/new: Permission denied"))"));
  std::vector<std::string> in_ro;
  for (const auto& e : std::filesystem::directory_iterator(dir / "ro")) {
    in_ro.push_back(e.path().filename().string());
  }
  EXPECT_EQ(in_ro, Names{"out"});
  ::chmod((dir / "ro").c_str(), 0755);
}

// --- Signals that end the run --------------------------------------------------------------------

// Past the file-size limit, with SIGXFSZ at its default action, the process ends on the signal as
// before, but its temporary file goes first.
TEST_F(Fault, FileSizeSignalLeavesNoTemporaryFile) {
  struct Case {
    const char* what;
    std::string outfile;
    Names left;
  };
  const std::vector<Case> cases = {
      {"same file as the input", "in", Names{"in"}},
      {"a new file", "out", Names{"in"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    put("in", big_input());
    Run_options options;
    options.file_size_limit = 4096;
    options.default_signals = {SIGXFSZ};
    Result r = ftest({"in", "0", "1", c.outfile}, options);
    EXPECT_EQ(r.exit_code, -1);
    EXPECT_EQ(r.signal, SIGXFSZ);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(get("in") == big_input()) << "the input was changed";
    EXPECT_EQ(dir.entries(), c.left);
  }
}

// Stops the child at its first write into the temporary file of out; if the file then exists and
// holds bytes, sends the signal and lets the child go on. The directory is watched from before
// the child starts, so no write is missed.
class Signal_in_write {
 public:
  Signal_in_write(const std::string& dir, int signal_number)
      : dir_(dir), signal_(signal_number), fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    if (fd_ < 0 || ::inotify_add_watch(fd_, dir.c_str(), IN_MODIFY) < 0) {
      ADD_FAILURE() << "inotify: " << std::strerror(errno);
    }
  }
  Signal_in_write(const Signal_in_write&) = delete;
  Signal_in_write& operator=(const Signal_in_write&) = delete;
  ~Signal_in_write() {
    if (fd_ >= 0) ::close(fd_);
  }

  // True when the signal was sent in the middle of the write.
  [[nodiscard]] bool sent() const { return sent_; }

  void operator()(pid_t pid) {
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid) {
          return;  // ended without a write to watch
        }
        continue;
      }
      alignas(inotify_event) char buffer[4096];
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if (event->len > 0 && std::string(event->name).rfind(".out.", 0) == 0) {
          stop_and_signal(pid, dir_ + "/" + event->name);
          return;
        }
      }
    }
  }

 private:
  void stop_and_signal(pid_t pid, const std::string& temporary) {
    ::kill(pid, SIGSTOP);
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WEXITED | WNOWAIT) != 0 ||
        info.si_code != CLD_STOPPED) {
      return;
    }
    struct stat st {};
    if (::stat(temporary.c_str(), &st) == 0 && st.st_size > 0) {
      ::kill(pid, signal_);
      sent_ = true;
    }
    ::kill(pid, SIGCONT);
  }

  std::string dir_;
  int signal_;
  int fd_;
  bool sent_ = false;
};

// A graph whose canonical form is some 6 MB, long enough to write that the run can be caught in
// the middle of it.
std::string huge_input() {
  std::string in;
  for (int i = 0; i < 400'000; ++i) {
    in += "e " + std::to_string(i % 1000) + " " + std::to_string(i) + " x\n";
  }
  return in;
}

// A signal in the middle of the write ends the process on that signal, and the temporary file
// goes first; a signal that the process inherited as ignored stays ignored. A run that the watch
// did not catch in the middle of the write (it ended first) is tried again.
TEST_F(Fault, SignalsInTheMiddleOfTheWriteLeaveNoTemporaryFile) {
  const std::string input = huge_input();
  put("in", input);
  ASSERT_EQ(ftest({"in", "0", "1", "whole"}).exit_code, 0);
  const std::string whole = get("whole");
  ::unlink((dir / "whole").c_str());
  struct Case {
    int signal_number;
    bool ignored;
  };
  for (const Case c :
       {Case{SIGTERM, false}, Case{SIGINT, false}, Case{SIGHUP, false}, Case{SIGHUP, true}}) {
    SCOPED_TRACE(testing::PrintToString(std::pair(strsignal(c.signal_number), c.ignored)));
    bool sent = false;
    for (int attempt = 0; attempt < 5 && !sent; ++attempt) {
      put("out", "old content\n");
      Signal_in_write watch(dir.path(), c.signal_number);
      Run_options options;
      if (c.ignored) options.ignored_signals = {c.signal_number};
      options.default_signals = c.ignored ? std::vector<int>{} : std::vector<int>{c.signal_number};
      options.while_running = [&](pid_t pid) { watch(pid); };
      Result r = ftest({"in", "0", "1", "out"}, options);
      sent = watch.sent();
      if (!sent) continue;
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "");
      if (c.ignored) {
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_TRUE(get("out") == whole);
      } else {
        EXPECT_EQ(r.exit_code, -1);
        EXPECT_EQ(r.signal, c.signal_number);
        EXPECT_EQ(get("out"), "old content\n");
      }
      EXPECT_EQ(dir.entries(), (Names{"in", "out"}));
    }
    EXPECT_TRUE(sent) << "no run was caught in the middle of its write";
  }
}

// --- Hostile lines ------------------------------------------------------------------------------

std::string every_byte_but(const std::string& excluded) {
  std::string s;
  for (int b = 0; b < 256; ++b) {
    if (excluded.find(static_cast<char>(b)) == std::string::npos) s.push_back(static_cast<char>(b));
  }
  return s;
}

// A label is any run of bytes other than space, tab, line feed and carriage return, NUL and
// bytes past 127 included, and is written back byte for byte.
TEST_F(Fault, LabelsOfEveryByteValueSurvive) {
  const std::string label = every_byte_but(std::string(" \t\n\r", 4));
  put("in", "n 0 0\ne 0 0 " + label + " ignored\n");
  Result r = ftest({"in", "0", "1", "out"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(get("out"), canonical({"n 0.0 1.0"}, {"e 0 0 " + label}));
}

TEST_F(Fault, RejectedLinesOfEveryByteValueAreShownExactly) {
  const std::string inner = every_byte_but(std::string("\n", 1));
  const std::string nul(1, '\0');
  struct Case {
    std::string input;
    std::string out;
  };
  const std::vector<Case> cases = {
      // Trimming leaves the vertical tab at the front and the NUL at the end.
      {" \t\v" + inner + nul + " \r\n", "Unknown line:\n\v" + inner + nul + "\n"},
      {"e \xff 1 x\n",
       "Cannot read arc in line - Scanf.Scan_failure(\"bad input at char number 2: "
       "character '\\255' is not a decimal digit\"):\ne \xff 1 x\n"},
      {"n 1 2e" + nul + "\n",
       "Cannot read node in line - Scanf.Scan_failure(\"bad input at char number 6: character "
       "'\\000' is not a decimal digit\"):\nn 1 2e" +
           nul + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    put("in", c.input);
    Result r = ftest({"in", "0", "1", "out"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, fatal(R"(Failure("from_file"))"));
    EXPECT_EQ(dir.entries(), Names{"in"});
  }
}

// Lines far longer than the reader's blocks, and numbers far longer than any integer.
TEST_F(Fault, HugeLinesAndFields) {
  const std::string mb(std::size_t{1} << 20, 'a');
  const std::string digits(1'000'000, '7');
  struct Case {
    const char* what;
    std::string input;
    int status;
    std::string out;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"3 MB comment between node lines", "n 0 0\n%" + mb + mb + mb + "\nn 1 1\n", 0, "",
       canonical({"n 0.0 1.0", "n 1.0 1.0"}, {})},
      {"2.5 MB label across blocks", "n 0 0\ne 0 0 " + mb + mb + mb.substr(mb.size() / 2) + "\n", 0,
       "", canonical({"n 0.0 1.0"}, {"e 0 0 " + mb + mb + mb.substr(mb.size() / 2)})},
      {"million-digit source", "e " + digits + " 0 x\n", 2,
       "Cannot read arc in line - Scanf.Scan_failure(\"bad input at char number 1000002: "
       "integer out of range\"):\ne " +
           digits + " 0 x\n",
       ""},
      {"million-digit coordinates",
       "n " + digits + "." + digits + " -" + digits + "e" + digits + "\n", 0, "",
       canonical({"n 0.0 1.0"}, {})},
      {"3 MB of leading blanks before an arc line", std::string(3 << 20, ' ') + "\te 0 1 x\n", 0,
       "", canonical({"n 0.0 1.0", "n 1.0 1.0"}, {"e 0 1 x"})},
      {"3 MB of blanks, then a 3 MB comment",
       std::string(3 << 20, '\f') + "%" + mb + mb + mb + "\nn 0 0\n", 0, "",
       canonical({"n 0.0 1.0"}, {})},
      {"3 MB of blanks before an unknown line",
       std::string(3 << 20, ' ') + "x" + mb.substr(0, 10) + "\n", 2,
       "Unknown line:\nx" + mb.substr(0, 10) + "\n", ""},
      {"million blank separators", "e 0" + std::string(1'000'000, '\t') + "1 x\n", 0, "",
       canonical({"n 0.0 1.0", "n 1.0 1.0"}, {"e 0 1 x"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    put("in", c.input);
    Result r = ftest({"in", "0", "1", "out"});
    EXPECT_EQ(r.exit_code, c.status);
    EXPECT_TRUE(r.out == c.out) << r.out.substr(0, 200);
    if (c.status == 0) {
      EXPECT_EQ(r.err, "");
      EXPECT_TRUE(get("out") == c.written);
      ::unlink((dir / "out").c_str());
    } else {
      EXPECT_EQ(r.err, fatal(R"(Failure("from_file"))"));
    }
    EXPECT_EQ(dir.entries(), Names{"in"});
  }
}

}  // namespace
