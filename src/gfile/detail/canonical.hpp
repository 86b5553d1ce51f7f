// Internal to the gfile library, not part of its interface: the canonical form of a graph,
// written to a file descriptor.
#pragma once

#include "gfile/gfile.hpp"

namespace Gfile::detail {

// Writes g in canonical form (gfile.hpp, write_file) to fd, through a buffer of its own, and
// flushes it; with relabel, each arc's label is what it returns. Raises Sys_error("message")
// when a write fails.
void write_canonical(int fd, const graph& g, const relabel_function* relabel = nullptr);

}  // namespace Gfile::detail
