// The one-line progress display of a long run, for standard error on a terminal: what the run is
// doing (reading: the bytes read of the file's size; solving, writing: the time they have taken,
// and while solving the value sent so far against an upper bound, when the solver tells it),
// redrawn four times a second from a thread of its own once the run has taken half a second, and
// erased at the end. A run that ends sooner shows nothing.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "flow/network.hpp"

namespace Fflow {

class progress {
 public:
  enum class phase : std::uint8_t { reading, solving, writing };

  // Draws on fd when enabled, else does nothing at all (no thread either).
  progress(int fd, bool enabled, std::string_view program);
  progress(const progress&) = delete;
  progress& operator=(const progress&) = delete;
  // As done().
  ~progress();

  // Called by the run as it goes; cheap, and safe from the run's thread while the display's
  // thread draws.
  void bytes(std::uint64_t read, std::uint64_t total) noexcept;
  void enter(phase p) noexcept;
  // The upper bound to show the value against (the capacity out of the source), and where the
  // solver publishes the value: for Flow::options::report.
  void bound(std::uint64_t most) noexcept;
  [[nodiscard]] Flow::progress* solver() noexcept { return &solver_; }

  // Stops the display and erases its line, if one was drawn. Nothing is drawn afterwards.
  void done() noexcept;

  // The line for a state: "PROGRAM: reading 12.3 MB of 40.1 MB (30 %)" ("reading 12.3 MB" when
  // the size is unknown, a pipe), "PROGRAM: solving, 3.2 s", "PROGRAM: solving, 3.2 s, value 120
  // of at most 4000" (once the solver has sent some), "PROGRAM: writing, 0.7 s", the seconds
  // being those since the phase began.
  [[nodiscard]] static std::string line(std::string_view program, phase p, std::uint64_t read,
                                        std::uint64_t total, double seconds,
                                        std::uint64_t value = 0, std::uint64_t most = 0);

 private:
  using clock = std::chrono::steady_clock;
  void run() noexcept;

  int fd_;
  std::string program_;
  std::atomic<phase> phase_{phase::reading};
  std::atomic<std::uint64_t> read_{0};
  std::atomic<std::uint64_t> total_{0};
  std::atomic<std::uint64_t> most_{0};
  Flow::progress solver_;
  std::atomic<clock::rep> phase_start_;
  clock::time_point start_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread drawer_;
};

}  // namespace Fflow
