#include "cli/temporaries.hpp"

#include <unistd.h>
#include <array>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <string>

namespace Cli {

namespace {

// The signals whose default action ends the process and that a user or the system may send
// during a run: interrupted, terminated, hung up, or past the file-size limit.
constexpr std::array<int, 4> ending_signals = {SIGHUP, SIGINT, SIGTERM, SIGXFSZ};

// The temporary files while they exist, for the handler: a copy of each path, made before it is
// marked as existing.
char temporary_path[temporary_slots][PATH_MAX];
std::atomic<bool> temporary_exists[temporary_slots];
static_assert(std::atomic<bool>::is_always_lock_free, "read in a signal handler");

// Removes the temporary files, if any, then lets the signal end the process as it would have:
// its action is back to the default (SA_RESETHAND), and the signal raised again is delivered as
// soon as the handler returns. Only async-signal-safe calls.
extern "C" void remove_temporaries_and_reraise(int signal_number) {
  for (std::size_t slot = 0; slot < temporary_slots; ++slot) {
    if (temporary_exists[slot].load()) ::unlink(temporary_path[slot]);
  }
  ::raise(signal_number);
}

}  // namespace

void remove_temporaries_on_ending_signals() {
  struct sigaction action {};
  action.sa_handler = remove_temporaries_and_reraise;
  action.sa_flags = static_cast<int>(SA_RESETHAND);  // a flag of the sign bit
  sigemptyset(&action.sa_mask);
  for (const int s : ending_signals) sigaddset(&action.sa_mask, s);
  for (const int s : ending_signals) {
    struct sigaction current {};
    if (::sigaction(s, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    ::sigaction(s, &action, nullptr);
  }
}

Gfile::temporary_observer temporary_tracker(std::size_t slot) {
  return {[slot](const std::string& path) {
            if (path.size() >= PATH_MAX) return;  // longer than any path the system opens
            std::memcpy(temporary_path[slot], path.c_str(), path.size() + 1);
            temporary_exists[slot].store(true);
          },
          [slot] { temporary_exists[slot].store(false); }};
}

}  // namespace Cli
