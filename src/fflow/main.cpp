// The program fflow: the driver's whole process, with what only a program may do: a signal that
// ends the process removes the temporary files of the outputs first, a network read is left for
// the system to take back when the process ends, and blocks of a mebibyte and more are mapped
// apart.
#include <malloc.h>

#include <cstddef>
#include <span>

#include "cli/temporaries.hpp"
#include "fflow/driver.hpp"
#include "gfile/gfile.hpp"

int main(int argc, char** argv) {
  Cli::remove_temporaries_on_ending_signals();
  // Each solve's arrays of a few MB, per node or per arc, are freed while larger ones live on;
  // kept in the heap (as the allocator does once a larger block was freed) they hold pages that
  // later arrays do not fit into, 1.5-2 MB more at the peak of a solve of 2 * 10^6 arcs.
  (void)mallopt(M_MMAP_THRESHOLD, 1 << 20);
  // Destroying a large graph block by block would add to the run; the process ends right after.
  // It stays reachable from here, so leak checkers see no leak.
  static auto* const kept = new Gfile::graph;
  return Fflow::main(std::span<const char* const>(argv, static_cast<std::size_t>(argc)),
                     {Cli::temporary_tracker(0), Cli::temporary_tracker(1)}, kept);
}
