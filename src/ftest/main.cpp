// The program ftest: the driver's whole process, with what only a program may do. A signal that
// ends the process removes the output's temporary file first, and the graph read is left for the
// system to take back when the process ends.
#include <cstddef>
#include <span>

#include "cli/temporaries.hpp"
#include "ftest/driver.hpp"
#include "gfile/gfile.hpp"

int main(int argc, char** argv) {
  Cli::remove_temporaries_on_ending_signals();
  // The graph is kept until the process ends, which follows at once: the system takes its
  // memory back in one go, where destroying it, a block per node, would add a fifth to the run.
  // It stays reachable from here, so leak checkers see no leak.
  static auto* const kept = new Gfile::graph;
  return Ftest::main(std::span<const char* const>(argv, static_cast<std::size_t>(argc)), *kept,
                     Cli::temporary_tracker(0));
}
