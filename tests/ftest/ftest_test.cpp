// End-to-end tests of the ftest program: each test runs the built binary as a child process in a
// fresh directory and checks its exit status, both standard streams and the files it leaves.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fixture.hpp"
#include "ftest/driver.hpp"

namespace {

using namespace std::string_literals;
using Testing::canonical;
using Testing::fatal;
using Testing::Names;
using Testing::Result;
using Testing::Run_options;

// The name goes in raw, with no escaping, so a quote, a backslash or a byte that is not valid
// UTF-8 must show up in the usage text exactly as it was in argv[0].
std::string usage(const std::string& name) {
  return "\n \u273B  Usage: " + name +
         " infile source sink outfile\n\n"
         "    \U0001F7C4  infile  : input file containing a graph\n"
         "    \U0001F7C4  source  : identifier of the source vertex (used by the ford-fulkerson "
         "algorithm)\n"
         "    \U0001F7C4  sink    : identifier of the sink vertex (ditto)\n"
         "    \U0001F7C4  outfile : output file in which the result should be written.\n\n";
}

// A rejected line always gives this same report on standard error; which line it was and why goes
// to standard output, so tests of bad input have to check both streams.
const std::string from_file_failure = fatal(R"(Failure("from_file"))");
const std::string int_of_string_failure = fatal(R"(Failure("int_of_string"))");

// Gives the permission bits without the file type, following symbolic links. A failed stat also
// gives 0, so a caller that expects mode 0 needs a second check that the file exists.
mode_t mode_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// Uses lstat because stat would follow the link and describe its target; this way a dangling link
// still counts as a link. st is read only after lstat has succeeded.
bool is_symlink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Gives the tests a short suite name. Googletest builds a new fixture object for each test, so the
// scratch directory is fresh per test but shared by the passes of a loop inside one test.
class Run : public Testing::Ftest_run {};

// --- Command line -------------------------------------------------------------------------------

TEST_F(Run, WrongArgumentCountPrintsUsageAndOpensNothing) {
  // ftest() puts the program name in front, so these lists make argument vectors of 1, 4 and 6
  // entries, around the 5 that a real run needs.
  for (const auto& args : std::vector<Names>{{}, {"in", "1", "2"}, {"in", "1", "2", "out", "x"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    put("in", "n 0 0\n");
    Result r = ftest(args);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, usage("ftest"));
    EXPECT_EQ(r.err, "");
    // The last list names a valid input and an output, so a program that merely ignored the extra
    // argument would leave out behind here.
    EXPECT_EQ(dir.entries(), Names{"in"});
  }
}

TEST_F(Run, UsageShowsTheProgramNameAsInvoked) {
  for (const std::string name : {"./build/ftest", "", "a b\\\"c", "/usr/bin/x\xff"}) {
    Run_options options;
    // Calls run directly because ftest() would put its own "ftest" in front. The binary to execute
    // and argv[0] are separate here, so argv[0] can be empty or name a path that does not exist.
    options.argv = {name};
    options.cwd = dir.path();
    Result r = Testing::run(Testing::ftest_binary, options);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, usage(name));
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(Run, EmptyArgumentVectorIsAFatalError) {
  // Linux no longer execs a program with argc 0, so the entry is called in a child directly.
  Run_options options;
  options.cwd = dir.path();
  // The function's return value is expected to become the child's exit status, so the checks below
  // read the same as for a run of the binary.
  Result r = Testing::run_function(
      [] {
        Gfile::graph read;
        return ::Ftest::main({}, read);
      },
      options);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, fatal(R"(Invalid_argument("index out of bounds"))"));
}

// The graph read is handed to the caller, who decides when it goes: run keeps nothing of its own.
TEST_F(Run, TheGraphReadIsLeftWithTheCaller) {
  put("in", "n 0 0\ne 0 5 x\n");
  const std::string in = dir / "in";
  // The first path can be written; the second lies in a directory that does not exist, so that run
  // throws after reading. The checks after the try block hold for both.
  for (const std::string& out : {dir / "out", dir / "missing/out"}) {
    SCOPED_TRACE(out);
    // The array holds bare pointers into in and out, so both strings have to outlive the call to
    // run.
    const char* args[] = {"ftest", in.c_str(), "0", "1", out.c_str()};
    Gfile::graph read;
    try {
      Ftest::run(args, read);
    } catch (const Gfile::Sys_error&) {
      // the missing directory: the graph was read all the same
    }
    // Counts the nodes by folding from 0. The n line makes node 0 and the arc declares its end 5,
    // which gives 2.
    EXPECT_EQ(Graph::n_fold(
                  read, [](int n, Graph::node_id) { return n + 1; }, 0),
              2);
    const auto label = Graph::find_arc(read, 0, 5);
    ASSERT_TRUE(label.has_value());
    EXPECT_EQ(std::string_view(*label), "x");
  }
}

TEST_F(Run, UsageThatCannotBeWrittenIsAFatalError) {
  struct Case {
    Testing::Sink out;
    std::string err;
  };
  // Usage is the text being written, as no arguments are passed. A full device fails with ENOSPC
  // and a closed descriptor with EBADF, and the report carries the system's wording without a file
  // name.
  for (const auto& c : {Case{Testing::Sink::dev_full, R"(Sys_error("No space left on device"))"},
                        Case{Testing::Sink::closed, R"(Sys_error("Bad file descriptor"))"}}) {
    Run_options options;
    options.out = c.out;
    Result r = ftest({}, options);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, fatal(c.err));
  }
}

// Source and sink are checked, source first, before any file is opened: with a missing input
// file, a valid pair fails on opening it and an invalid one never gets there.
TEST_F(Run, SourceAndSinkMustBeIntegers) {
  // Plain decimals must fit in 63 signed bits, from -2^62 to 2^62-1, while prefixed numbers may go
  // up to 2^63-1: 0x4000000000000000 is 2^62 and passes, though the same value in decimal does
  // not. Underscores may follow a digit, even at the end, as in 1__.
  const Names valid = {
      "12",
      "-4",
      "+7",
      "0",
      "-0",
      "1_000",
      "1__",
      "0_1",
      "007",
      "08",
      "0x1F",
      "0X1f",
      "0xaBcD",
      "0b101",
      "0B1",
      "0o17",
      "0O7",
      "0u42",
      "0U9",
      "-0x1",
      "+0b1_1",
      "4611686018427387903",
      "-4611686018427387904",
      "0x7fffffffffffffff",
      "0x4000000000000000",
      "-0x7fffffffffffffff",
      "0o777777777777777777777",
      "0b" + std::string(63, '1'),
      "0u4611686018427387904",
      "0u9223372036854775807",
  };
  // The large numbers here sit one past a limit: 4611686018427387904 is 2^62, and
  // 0x8000000000000000, 0o1 with 21 zeros, 0b1 with 63 zeros and 0u9223372036854775808 are all
  // 2^63. An underscore may not come first, whether after a sign or after a prefix, and blanks
  // around the number are refused.
  const Names invalid = {
      "",
      "-",
      "+",
      "0x",
      "0b",
      "0u",
      "12a",
      "1.5",
      "1e3",
      " 12",
      "12 ",
      "\t1",
      "1\n",
      "+-1",
      "--1",
      "_1",
      "-_1",
      "0x_1",
      "0b2",
      "0o8",
      "0xg",
      "0z1",
      "x1",
      "4611686018427387904",
      "-4611686018427387905",
      "99999999999999999999",
      "0x8000000000000000",
      "0xffffffffffffffff",
      "-0x8000000000000000",
      "0o1000000000000000000000",
      "0b1" + std::string(63, '0'),
      "0u9223372036854775808",
      "\xd9\xa1",  // a non-ASCII digit
  };
  const std::string not_opened = fatal(R"(Sys_error("in: No such file or directory"))");
  // The input file never exists, so both outcomes exit with 2 and the error text alone tells
  // whether the numbers were accepted.
  auto check = [&](const std::string& source, const std::string& sink, const std::string& err) {
    SCOPED_TRACE(testing::PrintToString(Names{source, sink}));
    Result r = ftest({"in", source, sink, "out"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, err);
  };
  // Each spelling is tried once as source and once as sink, with a plain 0 in the other place, so
  // a check missing from one position shows up.
  for (const auto& v : valid) {
    check(v, "0", not_opened);
    check("0", v, not_opened);
  }
  for (const auto& v : invalid) {
    check(v, "0", int_of_string_failure);
    check("0", v, int_of_string_failure);
    check(v, v, int_of_string_failure);
  }
  EXPECT_EQ(dir.entries(), Names{});
}

TEST(IntOfString, ValuesOfPrefixedNumbersWrapAt63Bits) {
  // The limits of a 63-bit signed integer, -4611686018427387904 and 4611686018427387903, held in
  // the wider node_id.
  const Graph::node_id lowest = -(Graph::node_id{1} << 62);
  const Graph::node_id highest = (Graph::node_id{1} << 62) - 1;
  // A prefixed number of 2^62 or more loses 2^63: 0x4000000000000000 becomes 2^62 - 2^63 = -2^62,
  // the lowest value, and 0x7fffffffffffffff becomes -1. The sign is applied with the same
  // wrapping, so -0x7fffffffffffffff is 1 and -0x4000000000000000 comes back to the lowest value.
  // Decimals do not wrap but give nullopt.
  const std::vector<std::pair<std::string, std::optional<Graph::node_id>>> cases = {
      {"12", 12},
      {"-4", -4},
      {"+7", 7},
      {"-0", 0},
      {"1_000", 1000},
      {"007", 7},
      {"08", 8},
      {"0x1F", 31},
      {"0b101", 5},
      {"0o17", 15},
      {"0u42", 42},
      {"4611686018427387903", highest},
      {"-4611686018427387904", lowest},
      {"0x3fffffffffffffff", highest},
      {"0x4000000000000000", lowest},
      {"0x7fffffffffffffff", -1},
      {"0b" + std::string(63, '1'), -1},
      {"0o777777777777777777777", -1},
      {"0u4611686018427387904", lowest},
      {"-0x1", -1},
      {"-0x7fffffffffffffff", 1},
      {"-0x4000000000000000", lowest},
      {"4611686018427387904", std::nullopt},
      {"0x8000000000000000", std::nullopt},
      {"12a", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, value] : cases) {
    SCOPED_TRACE(text);
    // An empty optional differs from one holding 0, so text that is refused cannot pass for a
    // zero.
    EXPECT_EQ(::Ftest::int_of_string(text), value);
  }
}

// --- Successful runs ----------------------------------------------------------------------------

TEST_F(Run, WritesTheGraphInCanonicalForm) {
  struct Case {
    const char* what;
    std::string in, out;
  };
  // Coordinates are read but not kept: nodes come out in ascending order as their number and 1.0,
  // so "n 5 5" on the second n line becomes "n 1.0 1.0". Arcs are grouped by source, the source
  // changed last coming first, and the newest arc leads its group. In "arc order" the sources
  // change as 2 0 0 3 0 2, giving groups 2, 0, 3, and source 0 lists 2, 1, 3. Node
  // 4611686018427387903 prints as ...904.0 because a double cannot hold 2^62-1.
  const std::vector<Case> cases = {
      {"road", "n 0 0\nn 5 5\ne 0 1 road\n% a comment\ne 1 0 back\n",
       canonical({"n 0.0 1.0", "n 1.0 1.0"}, {"e 1 0 back", "e 0 1 road"})},
      {"empty file", "", canonical({}, {})},
      {"blank lines and comments", "\n \t\n%\n  % x\n\f\n", canonical({}, {})},
      {"arc order",
       "n 0 0\nn 0 0\nn 0 0\nn 0 0\ne 2 0 p\ne 0 3 q\ne 0 1 r\ne 3 2 s\ne 0 2 t\ne 2 1 u\n",
       canonical({"n 0.0 1.0", "n 1.0 1.0", "n 2.0 1.0", "n 3.0 1.0"},
                 {"e 2 1 u", "e 2 0 p", "e 0 2 t", "e 0 1 r", "e 0 3 q", "e 3 2 s"})},
      {"arc set twice", "n 0 0\nn 0 0\ne 0 1 a\ne 1 0 b\ne 0 1 c\n",
       canonical({"n 0.0 1.0", "n 1.0 1.0"}, {"e 0 1 c", "e 1 0 b"})},
      {"arcs declare their ends", "e 7 -3 x\nn 0 0\ne 4611686018427387903 0\n",
       canonical({"n -3.0 1.0", "n 0.0 1.0", "n 7.0 1.0", "n 4611686018427387904.0 1.0"},
                 {"e 4611686018427387903 0 ", "e 7 -3 x"})},
      {"CRLF", "n 0 0\r\nn 0 0\r\ne 0 1 x\r\ne 1 0 y\r\n",
       canonical({"n 0.0 1.0", "n 1.0 1.0"}, {"e 1 0 y", "e 0 1 x"})},
      {"no final line feed", "n 0 0\ne 0 0 z", canonical({"n 0.0 1.0"}, {"e 0 0 z"})},
      {"bytes of labels", "e 0 1 \0\xc3\xa9\xff\v\n"s,
       canonical({"n 0.0 1.0", "n 1.0 1.0"}, {"e 0 1 \0\xc3\xa9\xff\v"s})},
      {"spellings", "n1 2\nn-1-2\nn .5 5.\nn 1e999 0\ne 007 1_0 x\ne -1 +2 lbl\ne 1 2_x y\n",
       canonical({"n -1.0 1.0", "n 0.0 1.0", "n 1.0 1.0", "n 2.0 1.0", "n 3.0 1.0", "n 7.0 1.0",
                  "n 10.0 1.0"},
                 {"e 1 2 x", "e -1 2 lbl", "e 7 10 x"})},
  };
  // From the second pass on, out still holds the previous case's result, so these runs also
  // replace an existing file.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Result r = convert(c.in);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(get("out"), c.out);
    EXPECT_EQ(dir.entries(), (Names{"in", "out"}));
  }
}

TEST_F(Run, ExistingOutputIsReplacedByShorterContent) {
  // Far longer than the new content, so writing over the start without dropping the rest would
  // leave a tail of x that the comparison catches.
  put("out", std::string(100000, 'x'));
  Result r = convert("n 0 0\n");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(get("out"), canonical({"n 0.0 1.0"}, {}));
}

TEST_F(Run, InputAndOutputMayBeTheSameFile) {
  // The graph has to be read completely before g is replaced, or the input would be lost while
  // still in use.
  put("g", "n 0 0\nn 0 0\ne 0 1 a\ne 1 0 b\n% a long comment that makes the input longer\n");
  Result r = ftest({"g", "0", "1", "g"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(get("g"), canonical({"n 0.0 1.0", "n 1.0 1.0"}, {"e 1 0 b", "e 0 1 a"}));
  EXPECT_EQ(dir.entries(), Names{"g"});
}

TEST_F(Run, AbsolutePathsAndPathsInOtherDirectories) {
  make_dir("sub");
  put("sub/in", "n 0 0\n");
  // The first path starts from the scratch directory's own path, the last is resolved against the
  // child's working directory. The output lies outside that directory, so its temporary file does
  // too.
  Result r = ftest({dir / "sub/in", "0", "1", "sub/../sub/out"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(get("sub/out"), canonical({"n 0.0 1.0"}, {}));
}

// --- Rejected lines -----------------------------------------------------------------------------

TEST_F(Run, RejectedLineIsShownAndNoOutputIsWritten) {
  struct Case {
    std::string in, out;
  };
  // Positions count from 0 in the line after trimming: in "n 1 2east" the a is at 6, as the e is
  // still taken for the start of an exponent.
  const std::string scan = "Scanf.Scan_failure(\"bad input at char number ";
  // The line is echoed without its leading and trailing blanks and carriage return, but a vertical
  // tab is not a blank and stays. Nodes are numbered in order of the n lines, and arcs claim
  // numbers too: after "e 1 -2 x" the first n line takes 0 and the second fails on 1.
  const std::vector<Case> cases = {
      {"n 1.0\n", "Cannot read node in line - End_of_file:\nn 1.0\n"},
      {"n 0 0\n  n 1 2east \r\n", "Cannot read node in line - " + scan +
                                      "6: character 'a' is not a decimal digit\"):\nn 1 2east\n"},
      {"n inf 1\n", "Cannot read node in line - " + scan + "2: malformed number\"):\nn inf 1\n"},
      {"node 1 2\n", "Cannot read node in line - " + scan + "1: malformed number\"):\nnode 1 2\n"},
      {"  e 0 1 x\t\nn 0.0 0.0\r\n",
       "Cannot read node in line - Graph.Graph_error(\"Node 0 already exists in the graph.\"):\n"
       "n 0.0 0.0\n"},
      {"e 1 -2 x\nn 0 0\nn 0 0\n",
       "Cannot read node in line - Graph.Graph_error(\"Node 1 already exists in the graph.\"):\n"
       "n 0 0\n"},
      {"e 1\n", "Cannot read arc in line - End_of_file:\ne 1\n"},
      {"n 0 0\n\te 0\t\r\n", "Cannot read arc in line - End_of_file:\ne 0\n"},
      {"e a 1 x\n", "Cannot read arc in line - " + scan +
                        "2: character 'a' is not a decimal digit\"):\ne a 1 x\n"},
      {"edge 1 2 x\n", "Cannot read arc in line - " + scan +
                           "1: character 'd' is not a decimal digit\"):\nedge 1 2 x\n"},
      {"e 1.5 2 x\n", "Cannot read arc in line - " + scan +
                          "3: character '.' is not a decimal digit\"):\ne 1.5 2 x\n"},
      {"e \" 1 x\n", "Cannot read arc in line - " + scan +
                         "2: character '\\\"' is not a decimal digit\"):\ne \" 1 x\n"},
      {"e \\ 1 x\n", "Cannot read arc in line - " + scan +
                         "2: character '\\\\' is not a decimal digit\"):\ne \\ 1 x\n"},
      {"e 4611686018427387904 0 x\n", "Cannot read arc in line - " + scan +
                                          "21: integer out of range\"):\n"
                                          "e 4611686018427387904 0 x\n"},
      {"x 1 2\n", "Unknown line:\nx 1 2\n"},
      {"# comment\n", "Unknown line:\n# comment\n"},
      {"N 1.0 2.0\n", "Unknown line:\nN 1.0 2.0\n"},
      {"n 0 0\nE 0 1 x\n", "Unknown line:\nE 0 1 x\n"},
      {"n 0 0\nx\ny\n", "Unknown line:\nx\n"},  // the first bad line ends the run
      {"\vn 0 0\n", "Unknown line:\n\vn 0 0\n"},
      {"\xff\0\xc3\xa9 \r\n"s, "Unknown line:\n\xff\0\xc3\xa9\n"s},
      {"n 0 0\nbad", "Unknown line:\nbad\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    // The pass without an output file has to come first; the second pass creates out and removes
    // it again, so the next input starts with in alone.
    for (bool existing : {false, true}) {
      if (existing) put("out", "keep me\n");
      Result r = convert(c.in);
      EXPECT_EQ(r.exit_code, 2);
      EXPECT_EQ(r.out, c.out);
      EXPECT_EQ(r.err, from_file_failure);
      if (existing) {
        EXPECT_EQ(get("out"), "keep me\n");
        EXPECT_EQ(dir.entries(), (Names{"in", "out"}));
        ::unlink((dir / "out").c_str());
      } else {
        EXPECT_EQ(dir.entries(), Names{"in"});
      }
    }
  }
}

TEST_F(Run, LineMessageThatCannotBeWrittenIsAFatalError) {
  Run_options options;
  options.out = Testing::Sink::dev_full;
  // The line is bad, but printing the message about it fails first, so the report names the write
  // error in place of the from_file failure.
  Result r = convert("n 0 0\nx\n", options);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, fatal(R"(Sys_error("No space left on device"))"));
  EXPECT_EQ(dir.entries(), Names{"in"});
}

TEST_F(Run, SuccessfulRunNeedsNoStandardStreams) {
  Run_options options;
  // With descriptor 1 closed, a file opened by the program may be given that number, so the
  // content of out is checked as well as the exit status.
  options.out = Testing::Sink::closed;
  options.err = Testing::Sink::dev_full;
  Result r = convert("n 0 0\n", options);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(get("out"), canonical({"n 0.0 1.0"}, {}));
}

TEST_F(Run, LineMessageComesBeforeTheReport) {
  Run_options options;
  // Sends both streams to one place, which makes their order visible: a message still held in a
  // buffer when the report is written would come out second.
  options.err = Testing::Sink::to_out;
  Result r = convert("n 0 0\n%\nn 1\n", options);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "Cannot read node in line - End_of_file:\nn 1\n" + from_file_failure);
}

TEST_F(Run, RejectedLineIsReportedBeforeAnUnwritableOutputIsTried) {
  put("in", "x\n");
  // Both the input line and the output path are bad. Trying the output first would give a
  // Sys_error about missing/out and nothing on standard output.
  Result r = ftest({"in", "0", "1", "missing/out"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "Unknown line:\nx\n");
  EXPECT_EQ(r.err, from_file_failure);
}

// --- Files that cannot be read or written -------------------------------------------------------

TEST_F(Run, FilesThatCannotBeUsed) {
  make_dir("d");
  put("in", "n 0 0\n");
  struct Case {
    Names args;
    std::string err;
  };
  // A directory can be opened for reading and fails on the first read, so its error has no path,
  // whereas failures to open or replace a file name it. Paths are escaped in the report: a quote
  // gets a backslash, a line feed becomes \n and the byte 0xff becomes \255 in decimal.
  const std::vector<Case> cases = {
      {{"missing", "0", "1", "out"}, R"(Sys_error("missing: No such file or directory"))"},
      {{"a\"b\n\xff", "0", "1", "out"}, R"(Sys_error("a\"b\n\255: No such file or directory"))"},
      {{"d", "0", "1", "out"}, R"(Sys_error("Is a directory"))"},
      {{"in", "0", "1", "missing/out"}, R"(Sys_error("missing/out: No such file or directory"))"},
      {{"in", "0", "1", "in/out"}, R"(Sys_error("in/out: Not a directory"))"},
      {{"in", "0", "1", "d"}, R"(Sys_error("d: Is a directory"))"},
      {{"in", "0", "1", "d/"}, R"(Sys_error("d/: Is a directory"))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Result r = ftest(c.args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, fatal(c.err));
    EXPECT_EQ(dir.entries(), (Names{"d", "in"}));
    // A path such as d/ could lead to a temporary file inside d, which the listing of the scratch
    // directory would not show.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "d"));
  }
  // One case treats in as a directory, so its content is checked to have survived.
  EXPECT_EQ(get("in"), "n 0 0\n");
}

TEST_F(Run, EmptyPathIsNamedLikeAnyOther) {
  put("in", "n 0 0\n");
  // The first list has an empty input path and the second an empty output path. Both reports start
  // with the empty name, then the colon.
  for (const auto& args : std::vector<Names>{{"", "0", "1", "out"}, {"in", "0", "1", ""}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    Result r = ftest(args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, fatal(R"(Sys_error(": No such file or directory"))"));
    EXPECT_EQ(dir.entries(), Names{"in"});
  }
}

TEST_F(Run, OutputToAFullDevice) {
  put("in", "n 0 0\ne 0 1 x\n");
  // A device has to be written in place: renaming a temporary file over it would swap the device
  // node for a regular file, so the checks below look at /dev as well as at the report.
  Result r = ftest({"in", "0", "1", "/dev/full"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, fatal(R"(Sys_error("No space left on device"))"));
  struct stat st {};
  ASSERT_EQ(::stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode)) << "/dev/full was replaced";
  for (const auto& e : std::filesystem::directory_iterator("/dev")) {
    // rfind with position 0 can match only at the start of the name, so a result of 0 means a
    // leftover temporary file for full.
    EXPECT_NE(e.path().filename().string().rfind(".full.", 0), 0u) << e.path();
  }
  EXPECT_EQ(dir.entries(), Names{"in"});
}

// --- How the output file is replaced ------------------------------------------------------------
//
// The new content goes to a temporary file beside the target (.<name>.XXXXXX), which is then
// renamed over it: a failed write leaves an existing target as it was, and no temporary file
// stays behind.

std::string big_input() {
  std::string in = "n 0 0\n";
  // An arc line takes at least 12 bytes, as in "e 0 0 label" with its line feed, so 200 of them
  // come to more than 2400 bytes, beyond the 1000-byte limit that the tests below set.
  for (int i = 0; i < 200; ++i) in += "e 0 " + std::to_string(i) + " label\n";
  return in;
}

TEST_F(Run, FailedWriteLeavesTheExistingTargetAsItWas) {
  put("out", "old content\n");
  ::chmod((dir / "out").c_str(), 0640);
  Run_options options;
  // The expected status and message need a write that fails with EFBIG; by default, going over a
  // file size limit raises SIGXFSZ, which would kill the process before it could report or clean
  // up.
  options.file_size_limit = 1000;  // well below the output's size
  Result r = convert(big_input(), options);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, fatal(R"(Sys_error("File too large"))"));
  // Content and mode are both compared, since the target must be neither truncated nor recreated
  // by the failed run.
  EXPECT_EQ(get("out"), "old content\n");
  EXPECT_EQ(mode_of(dir / "out"), 0640u);
  EXPECT_EQ(dir.entries(), (Names{"in", "out"}));
}

TEST_F(Run, FailedWriteOfANewFileLeavesNothing) {
  Run_options options;
  options.file_size_limit = 1000;
  Result r = convert(big_input(), options);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, fatal(R"(Sys_error("File too large"))"));
  // With no earlier target, neither a partial out nor a temporary file may remain.
  EXPECT_EQ(dir.entries(), Names{"in"});
}

TEST_F(Run, NewFileGetsTheModeAllowedByTheMask) {
  // The result has to match a plain creation with 0666, so a mask of 027 gives 0640. The file is
  // removed after each pass because an existing one would keep its mode and hide the next mask's
  // effect.
  for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{027}, mode_t{077}, mode_t{0777}}) {
    SCOPED_TRACE(mask);
    Run_options options;
    options.umask = mask;
    Result r = convert("n 0 0\n", options);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(mode_of(dir / "out"), 0666 & ~mask);
    EXPECT_EQ(get("out"), canonical({"n 0.0 1.0"}, {}));
    // Needed above all for the mask 0777, where the expected mode 0 is also what mode_of gives for
    // a missing file.
    EXPECT_EQ(dir.entries(), (Names{"in", "out"}));
    ::unlink((dir / "out").c_str());
  }
}

TEST_F(Run, ExistingFileKeepsItsMode) {
  // Renaming over a file needs write permission on its directory, not on the file, so a target
  // with mode 0444 or 0 can be replaced too.
  for (mode_t mode : {mode_t{0600}, mode_t{0644}, mode_t{0751}, mode_t{0444}, mode_t{0}}) {
    SCOPED_TRACE(mode);
    put("out", "old\n");
    ::chmod((dir / "out").c_str(), mode);
    Run_options options;
    // This mask would turn 0644 into 0600 and 0751 into 0700 if it were applied to a replaced
    // file.
    options.umask = 077;
    Result r = convert("n 0 0\n", options);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(mode_of(dir / "out"), mode);
    EXPECT_EQ(get("out"), canonical({"n 0.0 1.0"}, {}));
    EXPECT_EQ(dir.entries(), (Names{"in", "out"}));
  }
}

TEST_F(Run, SymbolicLinkStaysALinkAndItsTargetGetsTheContent) {
  struct Case {
    const char* what;
    std::string link_name, link_target;  // the link, relative to the scratch directory
    std::string file;                    // the file that must get the content
  };
  make_dir("sub");
  put("sub/real", "old\n");
  put("real", "old\n");
  // A relative target counts from the directory that holds the link, not from the working
  // directory: sub/out pointing to real means sub/real. The chain goes through sub/up and so takes
  // two steps to reach real. The dangling link's target does not exist yet and has to be created.
  const std::vector<Case> cases = {
      {"relative, same directory", "out", "real", "real"},
      {"relative to the link's own directory", "sub/out", "real", "sub/real"},
      {"relative, upwards", "sub/up", "../real", "real"},
      {"absolute", "abs", dir / "sub/real", "sub/real"},
      {"chain", "chain", "sub/up", "real"},
      {"dangling", "dangling", "sub/new", "sub/new"},
  };
  // The links are made before the first run because chain depends on sub/up, and because the final
  // listing expects the full set.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    link(c.link_target, c.link_name);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Resets both files, so that content left by an earlier case cannot satisfy the check for this
    // one.
    put("real", "old\n");
    put("sub/real", "old\n");
    ::chmod((dir / c.file).c_str(), 0604);
    // The link's name serves as the label, which makes the expected content different for each
    // case.
    put("in", "n 0 0\ne 0 0 " + c.link_name + "\n");
    Result r = ftest({"in", "0", "1", c.link_name});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(is_symlink(dir / c.link_name));
    // readlink adds no terminating zero and returns the length, so the buffer is cut to that; a
    // failure gives an empty string, which matches none of the expected targets.
    std::string target(4096, '\0');
    const auto n = ::readlink((dir / c.link_name).c_str(), target.data(), target.size());
    target.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    EXPECT_EQ(target, c.link_target);
    EXPECT_EQ(get(c.file), canonical({"n 0.0 1.0"}, {"e 0 0 " + c.link_name}));
    // The chmod above has no file to act on in the dangling case, so there is no earlier mode to
    // keep.
    if (c.file != "sub/new") {
      EXPECT_EQ(mode_of(dir / c.file), 0604u);
    }
  }
  EXPECT_EQ(dir.entries(), (Names{"abs", "chain", "dangling", "in", "out", "real", "sub"}));
  EXPECT_EQ(Testing::read_file(dir / "sub/new"), canonical({"n 0.0 1.0"}, {"e 0 0 dangling"}));
  std::vector<std::string> in_sub;
  for (const auto& e : std::filesystem::directory_iterator(dir / "sub")) {
    in_sub.push_back(e.path().filename().string());
  }
  // directory_iterator gives entries in no particular order, so the names are sorted before
  // comparing. A temporary file left beside a link's target would appear in this list.
  std::sort(in_sub.begin(), in_sub.end());
  EXPECT_EQ(in_sub, (Names{"new", "out", "real", "up"}));
}

}  // namespace
