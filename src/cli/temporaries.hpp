// For the main functions of the programs, not for libraries (it sets signal handlers): the
// temporary files of outputs being written are removed when a signal ends the process.
#pragma once

#include <cstddef>

#include "gfile/gfile.hpp"

namespace Cli {

// How many temporary files can be tracked at once.
inline constexpr std::size_t temporary_slots = 2;

// Handles the signals whose default action ends the process and that a user or the system may
// send during a run (SIGHUP, SIGINT, SIGTERM, SIGXFSZ), except those that the process inherited
// as ignored, which stay ignored. The handler removes every tracked temporary file, then lets the
// signal end the process as it would have.
void remove_temporaries_on_ending_signals();

// An observer for Gfile::write_file and Gfile::replace_file that tracks their temporary file in
// the slot (below temporary_slots) while it exists. Paths of PATH_MAX bytes or more, which no
// file can have, are not tracked.
[[nodiscard]] Gfile::temporary_observer temporary_tracker(std::size_t slot);

}  // namespace Cli
