// Unbuffered output to a file descriptor, for messages and reports that must reach their stream
// whole or fail visibly.
#pragma once

#include <string_view>

namespace Gfile {

// Writes all of data to the file descriptor, unbuffered, resuming after partial writes and
// interrupted calls. Raises Sys_error("message") when a write fails.
void write_all(int fd, std::string_view data);

}  // namespace Gfile
