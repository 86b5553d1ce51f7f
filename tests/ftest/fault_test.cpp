// Fault and hostile-input runs of the ftest program: inputs that are not regular files, standard
// streams that are closed, writes that fail part way, and lines that are huge or hold every byte
// value. Each run ends with the exact status, messages and files, and damages nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fixture.hpp"

namespace {

using Testing::canonical;
using Testing::fatal;
using Testing::Names;
using Testing::Result;
using Testing::Run_options;
using Testing::Sink;

// A graph whose canonical form is some 12 kB, well past the small file-size limits below.
std::string big_input() {
  std::string in = "n 0 0\n";
  for (int i = 0; i < 600; ++i) in += "e 0 " + std::to_string(i) + " x\n";
  return in;
}

class Fault : public Testing::Ftest_run {};

// --- Inputs that are not regular files -----------------------------------------------------------

TEST_F(Fault, FifoInputIsReadToItsEnd) {
  ASSERT_EQ(::mkfifo((dir / "in").c_str(), 0600), 0);
  std::thread writer([&] {
    // Blocks until ftest opens the FIFO for reading; writes in pieces, then closes.
    const int fd = ::open((dir / "in").c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    for (const std::string piece : {"n 0 0\nn 1", " 1\ne 0 1 x\n", "e 1 0 y"}) {
      if (::write(fd, piece.data(), piece.size()) < 0) break;
    }
    ::close(fd);
  });
  Result r = ftest({"in", "0", "1", "out"});
  // Should ftest not have opened the FIFO, this lets the writer go.
  const int unblock = ::open((dir / "in").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  writer.join();
  if (unblock >= 0) ::close(unblock);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(get("out"), canonical({"n 0.0 1.0", "n 1.0 1.0"}, {"e 1 0 y", "e 0 1 x"}));
}

TEST_F(Fault, DevNullInputIsTheEmptyGraph) {
  Result r = ftest({"/dev/null", "0", "1", "out"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(get("out"), canonical({}, {}));
}

// --- Standard streams that are closed
// -------------------------------------------------------------

// With a standard stream closed, the files ftest opens take its descriptor number: nothing meant
// for that stream may reach them, and a failure is still a failure.
TEST_F(Fault, ClosedStandardStreams) {
  struct Case {
    const char* what;
    Sink out, err;
    std::string input;
    int status;
    std::string out_text, err_text;
  };
  const std::vector<Case> cases = {
      {"line message, stdout closed", Sink::closed, Sink::capture, "n 0 0\nx\n", 2, "",
       fatal(R"(Sys_error("Bad file descriptor"))")},
      {"line message, stderr closed", Sink::capture, Sink::closed, "n 0 0\nx\n", 2,
       "Unknown line:\nx\n", ""},
      {"line message, both closed", Sink::closed, Sink::closed, "x\n", 2, "", ""},
      {"success, both closed", Sink::closed, Sink::closed, "n 0 0\n", 0, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    put("in", c.input);
    Run_options options;
    options.out = c.out;
    options.err = c.err;
    Result r = ftest({"in", "0", "1", "out"}, options);
    EXPECT_EQ(r.exit_code, c.status);
    EXPECT_EQ(r.out, c.out_text);
    EXPECT_EQ(r.err, c.err_text);
    EXPECT_EQ(get("in"), c.input);
    if (c.status == 0) {
      EXPECT_EQ(get("out"), canonical({"n 0.0 1.0"}, {}));
      ::unlink((dir / "out").c_str());
    }
    EXPECT_EQ(dir.entries(), Names{"in"});
  }
}

// --- Writes that fail part way
// --------------------------------------------------------------------

// The run is cut off by the file-size limit in the middle of the output: whatever stood at the
// target stays whole, and the temporary file is gone.
TEST_F(Fault, FailedWriteDamagesNothing) {
  struct Case {
    const char* what;
    std::string outfile;
    Sink err;
  };
  const std::vector<Case> cases = {
      {"same file as the input", "in", Sink::capture},
      {"another file, stderr closed", "out", Sink::closed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    put("in", big_input());
    put("out", "old content\n");
    const std::string before = get(c.outfile);
    Run_options options;
    options.err = c.err;
    options.file_size_limit = 4096;
    Result r = ftest({"in", "0", "1", c.outfile}, options);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err == Sink::closed ? "" : fatal(R"(Sys_error("File too large"))"));
    EXPECT_EQ(get(c.outfile), before);
    EXPECT_EQ(dir.entries(), (Names{"in", "out"}));
  }
}

// --- Hostile lines ------------------------------------------------------------------------------

std::string every_byte_but(const std::string& excluded) {
  std::string s;
  for (int b = 0; b < 256; ++b) {
    if (excluded.find(static_cast<char>(b)) == std::string::npos) s.push_back(static_cast<char>(b));
  }
  return s;
}

// A label is any run of bytes other than space, tab, line feed and carriage return, NUL and
// bytes past 127 included, and is written back byte for byte.
TEST_F(Fault, LabelsOfEveryByteValueSurvive) {
  const std::string label = every_byte_but(std::string(" \t\n\r", 4));
  put("in", "n 0 0\ne 0 0 " + label + " ignored\n");
  Result r = ftest({"in", "0", "1", "out"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(get("out"), canonical({"n 0.0 1.0"}, {"e 0 0 " + label}));
}

TEST_F(Fault, RejectedLinesOfEveryByteValueAreShownExactly) {
  const std::string inner = every_byte_but(std::string("\n", 1));
  const std::string nul(1, '\0');
  struct Case {
    std::string input;
    std::string out;
  };
  const std::vector<Case> cases = {
      // Trimming leaves the vertical tab at the front and the NUL at the end.
      {" \t\v" + inner + nul + " \r\n", "Unknown line:\n\v" + inner + nul + "\n"},
      {"e \xff 1 x\n",
       "Cannot read arc in line - Scanf.Scan_failure(\"bad input at char number 2: "
       "character '\\255' is not a decimal digit\"):\ne \xff 1 x\n"},
      {"n 1 2e" + nul + "\n",
       "Cannot read node in line - Scanf.Scan_failure(\"bad input at char number 6: character "
       "'\\000' is not a decimal digit\"):\nn 1 2e" +
           nul + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    put("in", c.input);
    Result r = ftest({"in", "0", "1", "out"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, fatal(R"(Failure("from_file"))"));
    EXPECT_EQ(dir.entries(), Names{"in"});
  }
}

// Lines far longer than the reader's blocks, and numbers far longer than any integer.
TEST_F(Fault, HugeLinesAndFields) {
  const std::string mb(std::size_t{1} << 20, 'a');
  const std::string digits(1'000'000, '7');
  struct Case {
    const char* what;
    std::string input;
    int status;
    std::string out;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"3 MB comment between node lines", "n 0 0\n%" + mb + mb + mb + "\nn 1 1\n", 0, "",
       canonical({"n 0.0 1.0", "n 1.0 1.0"}, {})},
      {"2.5 MB label across blocks", "n 0 0\ne 0 0 " + mb + mb + mb.substr(mb.size() / 2) + "\n", 0,
       "", canonical({"n 0.0 1.0"}, {"e 0 0 " + mb + mb + mb.substr(mb.size() / 2)})},
      {"million-digit source", "e " + digits + " 0 x\n", 2,
       "Cannot read arc in line - Scanf.Scan_failure(\"bad input at char number 1000002: "
       "integer out of range\"):\ne " +
           digits + " 0 x\n",
       ""},
      {"million-digit coordinates",
       "n " + digits + "." + digits + " -" + digits + "e" + digits + "\n", 0, "",
       canonical({"n 0.0 1.0"}, {})},
      {"3 MB of leading blanks before an arc line", std::string(3 << 20, ' ') + "\te 0 1 x\n", 0,
       "", canonical({"n 0.0 1.0", "n 1.0 1.0"}, {"e 0 1 x"})},
      {"3 MB of blanks, then a 3 MB comment",
       std::string(3 << 20, '\f') + "%" + mb + mb + mb + "\nn 0 0\n", 0, "",
       canonical({"n 0.0 1.0"}, {})},
      {"3 MB of blanks before an unknown line",
       std::string(3 << 20, ' ') + "x" + mb.substr(0, 10) + "\n", 2,
       "Unknown line:\nx" + mb.substr(0, 10) + "\n", ""},
      {"million blank separators", "e 0" + std::string(1'000'000, '\t') + "1 x\n", 0, "",
       canonical({"n 0.0 1.0", "n 1.0 1.0"}, {"e 0 1 x"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    put("in", c.input);
    Result r = ftest({"in", "0", "1", "out"});
    EXPECT_EQ(r.exit_code, c.status);
    EXPECT_TRUE(r.out == c.out) << r.out.substr(0, 200);
    if (c.status == 0) {
      EXPECT_EQ(r.err, "");
      EXPECT_TRUE(get("out") == c.written);
      ::unlink((dir / "out").c_str());
    } else {
      EXPECT_EQ(r.err, fatal(R"(Failure("from_file"))"));
    }
    EXPECT_EQ(dir.entries(), Names{"in"});
  }
}

}  // namespace
