// The reader: lines of a graph file, one by one through the line handlers or all at once through
// a builder, and the report of the first line that cannot be used.
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "gfile/detail/arc_queue.hpp"
#include "gfile/detail/file.hpp"
#include "gfile/detail/lines.hpp"
#include "gfile/failure.hpp"
#include "gfile/gfile.hpp"
#include "gfile/io.hpp"
#include "gfile/scan.hpp"

namespace Gfile {

namespace {

// Report of a line the reader cannot use, headed by the report's first line, then the failure
// that ends the read: printed and Failure("from_file"), or, quietly, Line_failure.
[[noreturn]] void report(std::string head, std::string_view line, bool quiet) {
  if (quiet) throw Line_failure(std::move(head), std::string(line));
  head.push_back('\n');
  head.append(line);
  head.push_back('\n');
  write_all(STDOUT_FILENO, head);
  throw Failure("from_file");
}

[[noreturn]] void reject(std::string_view what, const std::exception& why, std::string_view line,
                         bool quiet) {
  std::string head = "Cannot read ";
  head.append(what);
  head.append(" in line - ");
  head.append(describe(why));
  head.push_back(':');
  report(std::move(head), line, quiet);
}

// Runs f for the line; a scanning failure or a Graph_error that f raises becomes the failure of
// the line, after before_report().
template <class F, class B = void (*)()>
auto as_line(
    std::string_view what, std::string_view line, bool quiet, F&& f, B&& before_report = [] {})
    -> decltype(f()) {
  try {
    return f();
  } catch (const Error& e) {
    before_report();
    reject(what, e, line, quiet);
  } catch (const Graph::Graph_error& e) {
    before_report();
    reject(what, e, line, quiet);
  }
}

// A comment, or else the report of an unknown line.
void check_comment(std::string_view line, bool quiet) {
  if (!line.empty() && line.front() == '%') return;
  report("Unknown line:", line, quiet);
}

}  // namespace

graph read_node(Graph::node_id id, graph g, std::string_view line) {
  return as_line("node", line, false, [&] {
    scan_node_line(line);
    return Graph::new_node(std::move(g), id);
  });
}

graph read_arc(graph g, std::string_view line) {
  const arc_fields arc = as_line("arc", line, false, [&] { return scan_arc_line(line); });
  g = ensure(std::move(g), arc.source);
  g = ensure(std::move(g), arc.destination);
  return Graph::new_arc(std::move(g), arc.source, arc.destination, label(arc.label));
}

graph read_comment(graph g, std::string_view line) {
  check_comment(line, false);
  return g;
}

graph ensure(graph g, Graph::node_id id) {
  if (Graph::node_exists(g, id)) return g;
  return Graph::new_node(std::move(g), id);
}

// The file is read through a builder rather than by threading a graph through single
// operations: it records every line in order and builds, at the end, the graph that
// read_node, read_arc and read_comment would have built, in a few sequential passes. It checks
// a node line at once, so the line that fails is still the one reported.
//
// Arc lines reach the builder through a short queue (see detail/arc_queue.hpp).
namespace {

graph read_file(const std::string& path, bool quiet) {
  detail::File file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.fd() < 0) throw open_error(errno, path);
  Graph::builder<label> b;
  Graph::node_id next_node = 0;
  detail::arc_queue arcs(b);
  const auto drain = [&] { arcs.drain(); };
  detail::for_each_line(
      file.fd(), std::size_t{1} << 20, [](char c) { return c == '%'; },
      [&](std::string_view raw, bool lasting, std::uint64_t) {
        const std::string_view line = trim(raw);
        if (line.empty()) return;
        switch (line.front()) {
          case 'n':
            drain();
            as_line("node", line, quiet, [&] {
              scan_node_line(line);
              b.new_node(next_node);
            });
            ++next_node;
            break;
          case 'e': {
            const arc_fields arc = as_line(
                "arc", line, quiet, [&] { return scan_arc_line(line); }, drain);
            arcs.push(arc.source, arc.destination, arc.label, lasting);
            break;
          }
          case '%':
            break;
          default:
            drain();
            check_comment(line, quiet);
        }
      },
      drain);
  file.close();
  return std::move(b).build();
}

}  // namespace

graph from_file(const std::string& path) {
  return read_file(path, false);
}

graph from_file_quiet(const std::string& path) {
  return read_file(path, true);
}

}  // namespace Gfile
