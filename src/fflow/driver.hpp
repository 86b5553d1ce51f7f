// The command line of fflow: fflow [OPTIONS] infile source sink [outfile].
//
// Reads a capacity network (graph text with capacities, or fflow's own FLOW/CAPACITY, as labels,
// or a DIMACS max-flow file), computes a maximum flow and a minimum cut from source to sink with
// Flow, prints the value (and with --cut=SIDE the smallest or largest source side's cut) on
// standard output, as lines or with --json as one JSON object, and writes the flow to outfile,
// and with --dot=FILE a picture to FILE (of a large network, of its cut alone), which may not be
// outfile by any name. Without outfile no flow is computed unless --check or a picture of the
// whole network needs it. infile "-" (or /dev/stdin) is standard input, read as it is, a pipe
// too; outfile "-" (or /dev/stdout) is standard output, and what would be printed there goes to
// standard error then. On a terminal a long run shows its progress on standard error (not with
// --quiet). Every failure ends the process with exit status 2 and a report on standard error
// (for a rejected line of graph text, after the reader's report of the line on standard output).
//
// Each mode of the run reads its input through an input (input.hpp), fills a report and leaves
// the printing of it to run(). With --min-cost the run is a minimum-cost flow's instead
// (min_cost.hpp): of graph text with CAPACITY@COST labels from source to sink, or of a DIMACS
// p min file (source and sink "-"); a p min file without --min-cost, or a p max file with it, is
// refused with a message that names the other mode, and --cut is for maximum flows only.
// The re-solving modes, --warm=FILE and --changes=FILE, are warm.hpp's (maximum flows only):
// the first starts the solve from an earlier run's flow, the second prints its own lines as it
// solves after each batch of changes.
//
// The picture's temporary file is written first, then the output file is put in place, then the
// picture; a picture written in place (a device, a file in a directory that refuses new files) is
// written only after the output file is in place. So a failure leaves every output file as it
// was, but in these windows: an output file written in place can be left partial; once the
// output file is in place, a failed rename of the picture (or a signal just before it) leaves the
// old picture, and a failed write of a picture in place a partial one, beside the new output
// file; and standard output (the value, the cut) and the --stats lines are written once both files
// are in place, so that a failure there leaves the new files.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "fflow/input.hpp"
#include "gfile/gfile.hpp"
#include "graph/graph.hpp"

namespace Fflow {

// Returns the format of the file at path (standard input for "-" and "/dev/stdin"), as
// input::detect() recognises it. Reads only up to the first line that is neither blank nor a %
// comment. Raises Sys_error as Gfile::from_file does when the file cannot be opened or read.
[[nodiscard]] format detect_format(const std::string& path);

// Returns the help text, program being the name as invoked: the synopsis, the arguments and the
// options, each line ending with a line feed.
[[nodiscard]] std::string usage(std::string_view program);

// The observers of the temporary files of the two outputs (Gfile::temporary_observer): the
// output file's, and the DOT picture's. Both temporary files may exist at once.
struct observers {
  Gfile::temporary_observer output;
  Gfile::temporary_observer picture;
};

// The whole run for args, the argument vector with the program name first. Raises what the run
// fails with; a command line that cannot be used raises a failure of its own, which main
// reports with the usage text, and an infeasible minimum-cost problem raises Infeasible
// (min_cost.hpp) once its answer is printed. With kept, a network read from a graph text file is
// left there once the run is done, so that the caller decides when it is destroyed (a process
// about to end need not destroy it at all); without, the run destroys it.
void run(std::span<const char* const> args, const observers& temporaries = {},
         Gfile::graph* kept = nullptr);

// The whole process: run(args, temporaries, kept) and the exit status for the program's main.
// Returns 0 when run returns, and 1 when a minimum-cost problem's supplies cannot be met (its
// answer printed, min_cost.hpp). A command line that cannot be used writes "PROGRAM: REASON" and
// the usage text on standard error and returns 2. Any other failure writes "Fatal error: exception
// DESCRIPTION" on standard error (DESCRIPTION as Gfile::describe gives it,
// Flow.Flow_error("...") for a Flow::Flow_error) and returns 2.
[[nodiscard]] int main(std::span<const char* const> args, const observers& temporaries = {},
                       Gfile::graph* kept = nullptr) noexcept;

}  // namespace Fflow
