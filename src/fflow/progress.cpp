/*
 * Keeps a one-line status display current from a second thread while the run works. The run's
 * thread only stores numbers in relaxed atomics; the drawing thread loads them, has line() format
 * them and writes the result over the previous text. The mutex and condition variable serve the
 * stop flag alone, so reporting progress never waits for a slow terminal.
 */
#include "fflow/progress.hpp"

#include <unistd.h>

#include <cstdio>

namespace Fflow {

namespace {

constexpr auto first_drawing = std::chrono::milliseconds(500);
constexpr auto redrawing = std::chrono::milliseconds(250);

// Writes all of the text, giving up silently: a display that cannot be drawn is no failure.
void put(int fd, std::string_view text) noexcept {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

progress::progress(int fd, bool enabled, std::string_view program)
    : fd_(fd),
      program_(program),
      phase_start_(clock::now().time_since_epoch().count()),
      start_(clock::now()) {
  // Started in the body, once every member that run() reads is initialised.
  if (enabled) drawer_ = std::thread([this] { run(); });
}

progress::~progress() {
  done();
}

void progress::bytes(std::uint64_t read, std::uint64_t total) noexcept {
  read_.store(read, std::memory_order_relaxed);
  total_.store(total, std::memory_order_relaxed);
}

void progress::bound(std::uint64_t most) noexcept {
  most_.store(most, std::memory_order_relaxed);
}

// The two stores are unordered for the drawing thread, so one drawing may pair the old phase with
// the new start; the next one corrects it.
void progress::enter(phase p) noexcept {
  phase_start_.store(clock::now().time_since_epoch().count(), std::memory_order_relaxed);
  phase_.store(p, std::memory_order_relaxed);
}

void progress::done() noexcept {
  // Not joinable when disabled or already stopped, which lets the destructor follow an explicit
  // done().
  if (!drawer_.joinable()) return;
  {
    // Without the lock, the notification could fall between the waiter's test of stop_ and its
    // sleep, and the join would last until the timeout.
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  drawer_.join();
}

std::string progress::line(std::string_view program, phase p, std::uint64_t read,
                           std::uint64_t total, double seconds, std::uint64_t value,
                           std::uint64_t most) {
  char text[128];
  const auto megabytes = [](std::uint64_t bytes) { return static_cast<double>(bytes) / 1e6; };
  if (p == phase::reading && total > 0) {
    // The percentage is cut, not rounded: 12300000 of 40100000 bytes is 30.67, shown as 30.
    std::snprintf(text, sizeof text, ": reading %.1f MB of %.1f MB (%d %%)", megabytes(read),
                  megabytes(total),
                  static_cast<int>(100 * static_cast<double>(read) / static_cast<double>(total)));
  } else if (p == phase::reading) {
    std::snprintf(text, sizeof text, ": reading %.1f MB", megabytes(read));
  } else if (p == phase::solving && value > 0 && most > 0) {
    std::snprintf(text, sizeof text, ": solving, %.1f s, value %llu of at most %llu", seconds,
                  static_cast<unsigned long long>(value), static_cast<unsigned long long>(most));
  } else {
    std::snprintf(text, sizeof text, ": %s, %.1f s", p == phase::solving ? "solving" : "writing",
                  seconds);
  }
  return std::string(program) + text;
}

void progress::run() noexcept {
  bool drawn = false;
  std::unique_lock<std::mutex> lock(mutex_);
  // True means stop_ was set within 500 ms of construction, so nothing is drawn.
  if (!wake_.wait_until(lock, start_ + first_drawing, [this] { return stop_; })) {
    do {
      const clock::time_point since{clock::duration(phase_start_.load(std::memory_order_relaxed))};
      const double seconds = std::chrono::duration<double>(clock::now() - since).count();
      // An exception leaving this noexcept function would end the program.
      try {
        // Back to the start of the line, the new text, the rest of the old one erased.
        std::string text(1, '\r');
        text.append(line(
            program_, phase_.load(std::memory_order_relaxed), read_.load(std::memory_order_relaxed),
            total_.load(std::memory_order_relaxed), seconds,
            solver_.value.load(std::memory_order_relaxed), most_.load(std::memory_order_relaxed)));
        text.append("\x1b[K");
        put(fd_, text);
        drawn = true;
      } catch (...) {
        // No memory for the line: nothing drawn this time.
      }
    } while (!wake_.wait_for(lock, redrawing, [this] { return stop_; }));
  }
  if (drawn) put(fd_, "\r\x1b[K");
}

}  // namespace Fflow
