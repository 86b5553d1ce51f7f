// Internal to the gfile library, not part of its interface: the canonical form of a graph,
// written to a file descriptor.
#pragma once

#include "gfile/gfile.hpp"

namespace Gfile::detail {

// Writes g in canonical form (gfile.hpp, write_file) to fd, through a buffer of its own, and
// flushes it; with relabel, each arc's label is what it returns. Raises Sys_error("message")
// when a write fails, and Invalid_argument as check_identifiers does on reaching that
// identifier, after the lines before it, or some of them, have been written to fd.
void write_canonical(int fd, const graph& g, const relabel_function* relabel = nullptr);

// Raises Invalid_argument for the first node identifier of g outside min_id ... max_id
// (scan.hpp), the identifiers a graph file can hold, in the order in which the canonical form
// would hold them: the entries in ascending order, then the arcs' destinations in the order of
// Graph::e_iter (their sources are entries). The text is "node ID is outside the identifiers a
// graph file can hold (-4611686018427387904 ... 4611686018427387903)". A walk of the whole
// graph, O(nodes + arcs), for targets that must not see a line of a graph refused.
void check_identifiers(const graph& g);

}  // namespace Gfile::detail
