// Field scanners for the lines of a graph file.
//
// Scanning goes left to right, always takes the longest possible field and never goes back; the
// first bad field decides the failure. A line that ends where a field must begin raises
// End_of_file; any other bad field raises Scan_failure with the 0-based position in the line at
// which scanning stopped.
#pragma once

#include <optional>
#include <string_view>

#include "graph/graph.hpp"

namespace Gfile {

// Identifiers on arc lines lie in -2^62 ... 2^62-1.
inline constexpr Graph::node_id min_id = -(Graph::node_id{1} << 62);
inline constexpr Graph::node_id max_id = (Graph::node_id{1} << 62) - 1;

// The bytes that trimming removes from the ends of a line: space, tab, line feed, carriage
// return and form feed; other bytes (vertical tab, NUL, bytes above 127) stay.
[[nodiscard]] constexpr bool is_trimmed(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Returns the line without the bytes for which is_trimmed holds at its two ends.
[[nodiscard]] std::string_view trim(std::string_view line) noexcept;

// Checks a trimmed node line: its first character (n), blanks, a number, blanks, a number, then
// anything. The numbers are not kept. Raises End_of_file when the line ends before a number or
// inside an exponent, Scan_failure for a non-digit where an exponent needs one and for a
// malformed number.
void scan_node_line(std::string_view line);

// The fields of an arc line.
struct arc_fields {
  Graph::node_id source;
  Graph::node_id destination;
  std::string_view label;  // a part of the scanned line
};

// Reads a trimmed arc line: its first character (e), blanks, the source, blanks, the destination,
// blanks, then a label word (the longest run of non-blanks, maybe empty), then anything.
// Identifiers are an optional sign, a digit, then digits and underscores (dropped), within
// min_id ... max_id. Raises End_of_file when the line ends before an identifier or right after
// its sign, Scan_failure for a character that cannot start one and for one out of range.
[[nodiscard]] arc_fields scan_arc_line(std::string_view line);

// The whole text as an identifier of an arc line (see scan_arc_line): an optional sign, a digit,
// then digits and underscores, within min_id ... max_id, and nothing else. nullopt for any
// other text. For fields of the same syntax elsewhere, such as labels read as numbers.
[[nodiscard]] std::optional<Graph::node_id> scan_integer(std::string_view text);

}  // namespace Gfile
