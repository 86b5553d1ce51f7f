// The graph text format: the reader from_file and the writer write_file.
//
// A graph file is read line by line. Each line is trimmed and classified by its first character:
// blank lines and comments (%) are ignored, a node line (n x y) declares the next node, numbered
// 0, 1, 2, ... in the order of node lines, and an arc line (e source destination label) sets one
// arc, declaring either end that is not yet a node. Any other line is rejected. The first line
// that cannot be used ends the read: its message goes to standard output, then Failure
// "from_file" is raised.
//
// The canonical form, as written: a header comment, the node lines in ascending order, the arc
// lines in the order of Graph::e_iter, and a trailer comment, separated by empty lines.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "gfile/failure.hpp"
#include "gfile/text.hpp"
#include "graph/graph.hpp"

namespace Gfile {

// Graphs as files hold them: arcs labelled with byte strings, kept compact (text.hpp), so
// that short ones need no allocation of their own.
using label = text;
using graph = Graph::graph<label>;

// The first and the last line of the canonical form, without their line feeds.
inline constexpr std::string_view header_line = "% This is a graph.";
inline constexpr std::string_view trailer_line = "% End of graph";

// Reads the graph file at path (used as given) to its end and closes it. Lines are taken in file
// order, each trimmed; blank lines are skipped, and the others go to read_node (with the next
// node identifier: 0, then 1, ...), read_arc or read_comment by their first character.
// Returns the graph built from empty_graph. Memory grows with the graph, not with the file.
// Raises Sys_error("path: message") when the file cannot be opened, Sys_error("message") when it
// cannot be read (a directory, say), and Failure("from_file") from the first line that cannot be
// used, after its message on standard output.
[[nodiscard]] graph from_file(const std::string& path);

// A line that the reader cannot use, raised by from_file_quiet instead of the report on standard
// output: a Failure("from_file") like the one from_file raises, which also holds the report. The
// report from_file prints is head(), a line feed, line() and a line feed.
class Line_failure : public Failure {
 public:
  Line_failure(std::string head, std::string line)
      : Failure("from_file"), head_(std::move(head)), line_(std::move(line)) {}

  // "Cannot read arc in line - DESCRIPTION:", "Cannot read node in line - DESCRIPTION:" or
  // "Unknown line:".
  [[nodiscard]] const std::string& head() const noexcept { return head_; }
  // The line, trimmed.
  [[nodiscard]] const std::string& line() const noexcept { return line_; }

 private:
  std::string head_;
  std::string line_;
};

// As from_file, for callers that report a rejected line in their own way: prints nothing, and
// raises Line_failure instead of Failure("from_file").
[[nodiscard]] graph from_file_quiet(const std::string& path);

// What write_file tells its caller about the temporary file it writes: created(path) as soon as
// the file exists, with its path as write_file uses it (in the target's directory, relative when
// the target's path is), and gone() as soon as no file has that name any more (renamed over the
// target, or removed after a failure). gone() follows every call of created(), even one that
// raised, and must not raise. A program that may end on a signal can so remove the file itself
// (the file exists for an instant before created() is called). Either member may be empty.
struct temporary_observer {
  std::function<void(const std::string& path)> created;
  std::function<void()> gone;
};

// Writes g to the file at path in canonical form: header_line and an empty line; one node line
// "n ID.0 1.0" per node, visited with Graph::n_iter_sorted (ascending identifiers, written as the
// nearest double with one decimal); an empty line; one arc line "e SOURCE DESTINATION LABEL" per
// arc, visited with Graph::e_iter; an empty line and trailer_line. Every line ends with a line
// feed; labels are written as they are.
// A regular file, or a path that names nothing yet, is written to a new temporary file beside it,
// ".PREFIX.XXXXXX" (PREFIX the start of the file's name, as much of it as keeps the name within
// the system's limit, XXXXXX random), which is renamed over it once complete: on failure an
// existing file is left as it was, and the temporary file is removed. An existing file keeps its
// permission bits; a new one gets 0666 less the file-creation mask. Symbolic links are followed.
// The file is opened, truncated and written in place instead, so that a failed write can leave
// it partial, in two cases only: when it exists and is not a regular file (a device, a FIFO),
// and when the directory refuses the temporary file with EACCES, EPERM or EROFS (a writable file
// in a read-only directory). Any other failure to create the temporary file (no space left, too
// many open files) raises Sys_error("path: message") and leaves the target untouched.
// Raises Sys_error("path: message") when the file cannot be opened for writing or the temporary
// file cannot be created, and Sys_error("message") when writing, closing or renaming fails. The
// observer is told of the temporary file.
// Identifiers: the reader takes only -2^62 ... 2^62-1 (min_id ... max_id, scan.hpp), so no file
// is written for a graph with a node identifier outside them, an entry or an arc's destination:
// Invalid_argument("node ID is outside the identifiers a graph file can hold
// (-4611686018427387904 ... 4611686018427387903)") is raised for the first such identifier in
// the order of the canonical form (entries ascending, then destinations in the order of
// Graph::e_iter), and the target is left exactly as it was. The temporary file is then removed;
// a target written in place is not even opened, as the whole graph is checked first (one more
// walk of it, only for such targets). Graphs from from_file always pass.
void write_file(const std::string& path, const graph& g, const temporary_observer& observer = {});

// Gives the label to write for the arc from source to destination whose label is l: a view that
// must stay valid until the next call.
using relabel_function = std::function<std::string_view(
    Graph::node_id source, Graph::node_id destination, const label& l)>;

// As write_file(path, g, observer), with each arc's label replaced by relabel(source,
// destination, label), called once per arc in the order of Graph::e_iter: the canonical form of
// the same graph with other labels, without building that graph. Identifiers are checked as
// there: relabel may have been called for the arcs before the one refused.
void write_file(const std::string& path, const graph& g, const relabel_function& relabel,
                const temporary_observer& observer = {});

// The handlers of one line of a graph file, already trimmed and not blank. Each takes the graph
// read so far (by value: pass it with std::move to let the store reuse its storage) and returns
// it with the line's effect. A line it cannot use is reported on standard output, and flushed, as
// a message that ends with the line itself; then Failure("from_file") is raised.

// A node line "n X Y ...": returns Graph::new_node(g, id); the two numbers are checked and
// dropped. Reports "Cannot read node in line - DESCRIPTION:" when a number is missing or
// malformed (End_of_file, Scanf.Scan_failure) or when id is already a node (Graph.Graph_error).
[[nodiscard]] graph read_node(Graph::node_id id, graph g, std::string_view line);

// An arc line "e SOURCE DESTINATION LABEL ...": returns g with both ends made nodes (ensure) and
// the arc set with Graph::new_arc, the label being one word, maybe empty. Reports
// "Cannot read arc in line - DESCRIPTION:" when an identifier is missing, not an integer or out
// of range (End_of_file, Scanf.Scan_failure).
[[nodiscard]] graph read_arc(graph g, std::string_view line);

// Any other line: returns g unchanged for a comment (first character %); reports any other line
// as "Unknown line:".
[[nodiscard]] graph read_comment(graph g, std::string_view line);

// Returns g itself when it has the node, else Graph::new_node(g, id). Raises nothing.
[[nodiscard]] graph ensure(graph g, Graph::node_id id);

}  // namespace Gfile
