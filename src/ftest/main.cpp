// The program ftest: the driver's whole process, with what only a program may do. A signal that
// ends the process removes the output's temporary file first, and the graph read is left for the
// system to take back when the process ends.
#include <unistd.h>
#include <array>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <span>
#include <string>

#include "ftest/driver.hpp"
#include "gfile/gfile.hpp"

namespace {

// The signals whose default action ends the process and that a user or the system may send
// during a run: interrupted, terminated, hung up, or past the file-size limit.
constexpr std::array<int, 4> ending_signals = {SIGHUP, SIGINT, SIGTERM, SIGXFSZ};

// The temporary file of the output while it exists, for the handler: a copy of its path, made
// before it is marked as existing.
char temporary_path[PATH_MAX];
std::atomic<bool> temporary_exists{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read in a signal handler");

// Removes the temporary file, if any, then lets the signal end the process as it would have:
// its action is back to the default (SA_RESETHAND), and the signal raised again is delivered as
// soon as the handler returns. Only async-signal-safe calls.
extern "C" void remove_temporary_and_reraise(int signal_number) {
  if (temporary_exists.load()) ::unlink(temporary_path);
  ::raise(signal_number);
}

// Handles the ending signals, except those that the process inherited as ignored: they stay
// ignored.
void handle_ending_signals() {
  struct sigaction action {};
  action.sa_handler = remove_temporary_and_reraise;
  action.sa_flags = static_cast<int>(SA_RESETHAND);  // a flag of the sign bit
  sigemptyset(&action.sa_mask);
  for (const int s : ending_signals) sigaddset(&action.sa_mask, s);
  for (const int s : ending_signals) {
    struct sigaction current {};
    if (::sigaction(s, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    ::sigaction(s, &action, nullptr);
  }
}

void temporary_created(const std::string& path) {
  if (path.size() >= sizeof temporary_path) return;  // longer than any path the system opens
  std::memcpy(temporary_path, path.c_str(), path.size() + 1);
  temporary_exists.store(true);
}

void temporary_gone() {
  temporary_exists.store(false);
}

}  // namespace

int main(int argc, char** argv) {
  handle_ending_signals();
  // The graph is kept until the process ends, which follows at once: the system takes its
  // memory back in one go, where destroying it, a block per node, would add a fifth to the run.
  // It stays reachable from here, so leak checkers see no leak.
  static auto* const kept = new Gfile::graph;
  const Gfile::temporary_observer observer{temporary_created, temporary_gone};
  return Ftest::main(std::span<const char* const>(argv, static_cast<std::size_t>(argc)), *kept,
                     observer);
}
