// Atomic replacement of a file by new content, for any content: the step that write_file uses
// for the canonical form, open to other writers (a program's other output files).
#pragma once

#include <functional>
#include <string>

#include "gfile/gfile.hpp"

namespace Gfile {

// Replaces the file at path with what write(fd) writes to the descriptor it is given, by the
// policy of write_file (gfile.hpp): a regular file, or a path that names nothing yet, is written
// to a new temporary file beside it, which is renamed over it once write returns and the file is
// closed; if write raises, the temporary file is removed, the target is left as it was and the
// failure passes through. Devices, FIFOs and files in directories that refuse new files are
// written in place. Permissions, links, the observer and the failures raised are as for
// write_file. write must write to the descriptor only, and not close it.
void replace_file(const std::string& path, const std::function<void(int fd)>& write,
                  const temporary_observer& observer = {});

}  // namespace Gfile
