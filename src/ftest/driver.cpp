/*
 * Turns an argument vector into one read-then-write pass over a graph file, with run checking the
 * arguments before it fills the caller's graph and main turning its return or exception into an
 * exit status.
 */
#include "ftest/driver.hpp"

#include <unistd.h>
#include <cstdint>
#include <exception>

#include "gfile/gfile.hpp"
#include "gfile/io.hpp"

namespace Ftest {

namespace {

// Tests the syntax only: the parsed value is dropped.
void check_integer(const char* argument) {
  if (!Cli::int_of_string(argument)) throw Gfile::Failure("int_of_string");
}

}  // namespace

std::string usage(std::string_view program) {
  std::string text = "\n \u273B  Usage: ";
  text.append(program);
  text.append(
      " infile source sink outfile\n\n"
      "    \U0001F7C4  infile  : input file containing a graph\n"
      "    \U0001F7C4  source  : identifier of the source vertex (used by the ford-fulkerson "
      "algorithm)\n"
      "    \U0001F7C4  sink    : identifier of the sink vertex (ditto)\n"
      "    \U0001F7C4  outfile : output file in which the result should be written.\n\n");
  return text;
}

void run(std::span<const char* const> args, Gfile::graph& read,
         const Gfile::temporary_observer& observer) {
  if (args.size() != 5) {
    // An empty vector also fails the size test, and must throw before args[0] is read.
    if (args.empty()) throw Invalid_argument("index out of bounds");
    Gfile::write_all(STDOUT_FILENO, usage(args[0]));
    return;
  }
  const std::string infile = args[1];
  const std::string outfile = args[4];
  check_integer(args[2]);
  check_integer(args[3]);
  // Assigned before the write, so a failed read leaves outfile untouched.
  read = Gfile::from_file(infile);
  Gfile::write_file(outfile, read, observer);
}

int main(std::span<const char* const> args, Gfile::graph& read,
         const Gfile::temporary_observer& observer) noexcept {
  try {
    run(args, read, observer);
    // Also reached after the usage text: with 3 entries in args, run returns normally and the
    // status is 0.
    return 0;
  } catch (const std::exception& failure) {
    return Cli::fatal_error(failure);
  }
}

}  // namespace Ftest
