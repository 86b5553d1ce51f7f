// Faults found in the reader, each pinned down by the input that showed it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfile/failure.hpp"
#include "gfile/scan.hpp"

namespace {

// The description of the failure that scanning the arc line raises, or "" when it is accepted.
std::string arc_failure(const std::string& line) {
  try {
    (void)Gfile::scan_arc_line(line);
    return "";
  } catch (const std::exception& e) {
    return Gfile::describe(e);
  }
}

// An integer field whose magnitude passes 2^64 used to wrap around and come back into range:
// "e 18446744073709551620 0 x" was read as an arc from node 4.
TEST(Regression, IntegerFieldPastTwoToThe64IsOutOfRangeNotWrapped) {
  struct Case {
    std::string line;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {"e 18446744073709551620 0 x",
       R"(Scanf.Scan_failure("bad input at char number 22: integer out of range"))"},
      {"e 0 -18446744073709551620 x",
       R"(Scanf.Scan_failure("bad input at char number 25: integer out of range"))"},
      {"e 1844674407370955162_0 0 x",
       R"(Scanf.Scan_failure("bad input at char number 23: integer out of range"))"},
      {"e 46116860184273879030 0 x",
       R"(Scanf.Scan_failure("bad input at char number 22: integer out of range"))"},
      {"e 4611686018427387903 -4611686018427387904 x", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(arc_failure(c.line), c.failure);
  }
}

}  // namespace
