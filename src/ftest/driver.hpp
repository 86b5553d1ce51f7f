// The command line of ftest: ftest infile source sink outfile.
//
// Checks that source and sink are integers, reads the graph in infile and writes it to outfile
// in canonical form. A failure that reaches the top ends the process with the fatal error report
// on standard error and exit status 2.
#pragma once

#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/cli.hpp"
#include "gfile/failure.hpp"
#include "gfile/gfile.hpp"
#include "graph/graph.hpp"

namespace Ftest {

// Printed name "Invalid_argument": raised with the text "index out of bounds" for an empty
// argument vector, which has no program name to show. The failure the graph file writer raises
// for identifiers it cannot write, under the same name.
using Invalid_argument = Gfile::Invalid_argument;

// The integer syntax of source and sink (Cli::int_of_string), part of this command line.
using Cli::int_of_string;

// Returns the usage text, program being the name as invoked: an empty line,
// " \u273B  Usage: PROGRAM infile source sink outfile", an empty line, one line
// "    \U0001F7C4  NAME : MEANING" per argument and an empty line.
[[nodiscard]] std::string usage(std::string_view program);

// The whole run for args, the argument vector with the program name first. With other than four
// arguments after the name, writes usage(args[0]) on standard output and returns. Otherwise
// checks source (args[2]) then sink (args[3]), reads Gfile::from_file(args[1]) into read and
// writes it with Gfile::write_file(args[4], read, observer). Raises Invalid_argument when args is
// empty, Failure("int_of_string") before any file is opened, and whatever from_file and
// write_file raise. Once read, the graph stays in read, even when writing fails: the caller
// decides when it is destroyed, and a process about to end need not destroy it at all.
void run(std::span<const char* const> args, Gfile::graph& read,
         const Gfile::temporary_observer& observer = {});

// The fatal error report (Cli::fatal_error), which ends every failed run.
using Cli::fatal_error;

// The whole process: run(args, read, observer), and the exit status to return from the
// program's main. Returns 0 when run returns. When it raises, writes "Fatal error: exception
// DESCRIPTION" and a line feed on standard error (DESCRIPTION as Gfile::describe gives it) and
// returns 2. Whatever graph was read is left in read either way.
[[nodiscard]] int main(std::span<const char* const> args, Gfile::graph& read,
                       const Gfile::temporary_observer& observer = {}) noexcept;

}  // namespace Ftest
