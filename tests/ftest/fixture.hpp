// What the end-to-end tests of the ftest program share: a scratch directory per test, runs of the
// built binary inside it, and the texts the program writes.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "support/canonical.hpp"
#include "support/run.hpp"

namespace Testing {

inline const std::string ftest_binary = FTEST_BINARY;

// The line of the fatal error report for a failure's description.
inline std::string fatal(const std::string& description) {
  return "Fatal error: exception " + description + "\n";
}

class Ftest_run : public ::testing::Test {
 protected:
  // Runs ftest with these arguments after argv[0], in the scratch directory.
  Result ftest(Names args, Run_options options = {}) {
    args.insert(args.begin(), "ftest");
    options.argv = std::move(args);
    options.cwd = dir.path();
    return run(program, options);
  }

  // Runs ftest in out with the source and sink 0 and 1, after writing the content to in.
  Result convert(const std::string& content, Run_options options = {}) {
    put("in", content);
    return ftest({"in", "0", "1", "out"}, std::move(options));
  }

  void put(const std::string& name, const std::string& content) { write_file(dir / name, content); }
  std::string get(const std::string& name) { return read_file(dir / name); }
  void make_dir(const std::string& name) { ASSERT_EQ(::mkdir((dir / name).c_str(), 0777), 0); }
  void link(const std::string& target, const std::string& name) {
    ASSERT_EQ(::symlink(target.c_str(), (dir / name).c_str()), 0);
  }

  Temp_dir dir;
  std::string program = ftest_binary;  // the binary that ftest() runs
};

}  // namespace Testing
