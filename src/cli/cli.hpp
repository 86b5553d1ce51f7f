// What the command-line programs (ftest, fflow) share: the integer syntax of their source and sink
// arguments, and the fatal error report that ends a failed run.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "gfile/failure.hpp"
#include "graph/graph.hpp"

namespace Cli {

// Returns the value of the whole text as an integer argument (source, sink): an optional sign,
// an optional base prefix (0x or 0X, 0o or 0O, 0b or 0B, 0u or 0U for decimal), then a digit of
// the base and any digits and underscores (dropped); nothing else, no blanks. Decimal numbers
// must lie in -2^62 ... 2^62-1; prefixed ones below 2^63 are read as 63-bit two's complement
// (0x7fffffffffffffff is -1). Returns nullopt when the text is not such an integer.
[[nodiscard]] std::optional<Graph::node_id> int_of_string(std::string_view text) noexcept;

// The fatal error report: writes "Fatal error: exception DESCRIPTION" and a line feed on
// standard error, DESCRIPTION being describe(failure) ("Out_of_memory" when that cannot be
// made), ignores a failure to write it, and returns 2, the exit status that goes with it.
[[nodiscard]] int fatal_error(
    const std::exception& failure,
    std::string (*describe)(const std::exception&) = Gfile::describe) noexcept;

}  // namespace Cli
