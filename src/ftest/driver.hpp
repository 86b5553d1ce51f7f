// The command line of ftest: ftest infile source sink outfile.
//
// Checks that source and sink are integers, reads the graph in infile and writes it to outfile
// in canonical form. A failure that reaches the top ends the process with the fatal error report
// on standard error and exit status 2.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "gfile/failure.hpp"
#include "graph/graph.hpp"

namespace Ftest {

// Raised for an empty argument vector, which has no program name to show.
class Invalid_argument : public Gfile::Error {
 public:
  explicit Invalid_argument(std::string text) : Error("Invalid_argument", std::move(text)) {}
};

// The value of an integer argument: an optional sign, an optional base prefix (0x, 0o, 0b, 0u),
// then digits of the base and underscores, starting with a digit. Decimal numbers lie in
// -2^62 ... 2^62-1; prefixed ones below 2^63 are read as 63-bit two's complement. nullopt when
// the text is not such an integer.
[[nodiscard]] std::optional<Graph::node_id> int_of_string(std::string_view text) noexcept;

// The usage text, with the program name as invoked.
[[nodiscard]] std::string usage(std::string_view program);

// The whole run; raises every failure it meets.
void run(std::span<const char* const> args);

// The process: run, then the exit status, after the fatal error report if a failure arose.
[[nodiscard]] int main(std::span<const char* const> args) noexcept;

}  // namespace Ftest
