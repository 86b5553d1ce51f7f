// The program fflow: the driver's whole process, with what only a program may do: a signal that
// ends the process removes the temporary files of the outputs first, and a network read is left
// for the system to take back when the process ends.
#include <cstddef>
#include <span>

#include "cli/temporaries.hpp"
#include "fflow/driver.hpp"
#include "gfile/gfile.hpp"

int main(int argc, char** argv) {
  Cli::remove_temporaries_on_ending_signals();
  // Destroying a large graph block by block would add to the run; the process ends right after.
  // It stays reachable from here, so leak checkers see no leak.
  static auto* const kept = new Gfile::graph;
  return Fflow::main(std::span<const char* const>(argv, static_cast<std::size_t>(argc)),
                     {Cli::temporary_tracker(0), Cli::temporary_tracker(1)}, kept);
}
