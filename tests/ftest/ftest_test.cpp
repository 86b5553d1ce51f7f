// End-to-end tests of the ftest program: each test runs the built binary as a child process in a
// fresh directory and checks its exit status, both standard streams and the files it leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ftest/driver.hpp"
#include "support/run.hpp"

namespace {

using Testing::Result;
using Testing::Run_options;

const std::string program = FTEST_BINARY;

std::string usage(const std::string& name) {
  return "\n \u273B  Usage: " + name +
         " infile source sink outfile\n\n"
         "    \U0001F7C4  infile  : input file containing a graph\n"
         "    \U0001F7C4  source  : identifier of the source vertex (used by the ford-fulkerson "
         "algorithm)\n"
         "    \U0001F7C4  sink    : identifier of the sink vertex (ditto)\n"
         "    \U0001F7C4  outfile : output file in which the result should be written.\n\n";
}

std::string fatal(const std::string& description) {
  return "Fatal error: exception " + description + "\n";
}

class Run : public ::testing::Test {
 protected:
  // Runs ftest with these arguments after argv[0], in the scratch directory.
  Result ftest(std::vector<std::string> args, Run_options options = {}) {
    args.insert(args.begin(), "ftest");
    options.argv = std::move(args);
    options.cwd = dir.path();
    return Testing::run(program, options);
  }

  Testing::Temp_dir dir;
};

// --- Command line -----------------------------------------------------------------------------

TEST_F(Run, WrongArgumentCountPrintsUsageAndOpensNothing) {
  const std::vector<std::vector<std::string>> counts = {
      {},
      {"in", "1", "2"},
      {"in", "1", "2", "out", "extra"},
  };
  for (const auto& args : counts) {
    SCOPED_TRACE(testing::PrintToString(args));
    Result r = ftest(args);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, usage("ftest"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{});
  }
}

TEST_F(Run, UsageShowsTheProgramNameAsInvoked) {
  for (const std::string name : {"./build/ftest", "", "a b\\\"c", "/usr/bin/x\xff"}) {
    Run_options options;
    options.argv = {name};
    options.cwd = dir.path();
    Result r = Testing::run(program, options);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, usage(name));
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(Run, EmptyArgumentVectorIsAFatalError) {
  // Linux no longer execs a program with argc 0, so the entry is called in a child directly.
  Run_options options;
  options.cwd = dir.path();
  Result r = Testing::run_function([] { return ::Ftest::main({}); }, options);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, fatal("Invalid_argument(\"index out of bounds\")"));
}

}  // namespace
