// End-to-end tests of the fflow program: each test runs the built binary as a child process in a
// fresh directory and checks its exit status, both standard streams and the files it leaves.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "fflow/driver.hpp"
#include "flow/flow.hpp"
#include "gfile/failure.hpp"
#include "support/canonical.hpp"
#include "support/run.hpp"

namespace {

using Testing::canonical;
using Testing::Names;
using Testing::Result;
using Testing::Run_options;

const std::string fflow_binary = FFLOW_BINARY;
const std::string examples = FFLOW_EXAMPLES;

std::string fatal(const std::string& description) {
  return "Fatal error: exception " + description + "\n";
}
std::string failure(const std::string& text) {
  return fatal("Failure(" + Gfile::quote(text) + ")");
}
std::string flow_error(const std::string& text) {
  return fatal("Flow.Flow_error(" + Gfile::quote(text) + ")");
}
// What a command line that cannot be used writes on standard error.
std::string usage_error(const std::string& why) {
  return "fflow: " + why + "\n" + Fflow::usage("fflow");
}

const std::vector<std::string> algorithms = {
    "automatic",      "push-relabel",      "dinic",           "edmonds-karp",
    "ford-fulkerson", "boykov-kolmogorov", "incremental-bfs", "pseudoflow"};

// examples/flow.max, and what fflow writes for it: its flow is the only maximum flow.
const std::string small_dimacs = Testing::read_file(examples + "/flow.max");
const std::string small_solution =
    "s 5\nf 1 2 3\nf 1 3 2\nf 2 4 2\nf 3 4 3\nf 2 3 1\nf 3 2 0\nf 4 1 0\n";
const std::string small_cut =
    "min cut: 2 arcs, capacity 5, 1 nodes on the source side\n1 -> 2 3\n1 -> 3 2\n";

// The legend that every picture has, after its header.
const std::string legend =
    "  subgraph cluster_legend {\n"
    "    label=\"legend\";\n"
    "    fontsize=10;\n"
    "    node [shape=box, fontsize=10, height=0.2];\n"
    "    edge [fontsize=10];\n"
    "    \"legend source side\" [label=\"source side\", style=filled, fillcolor=lightblue];\n"
    "    \"legend sink side\" [label=\"other nodes\"];\n"
    "    \"legend source side\" -> \"legend sink side\" [label=\"cut\", style=bold, color=red, "
    "fontcolor=red];\n"
    "    \"legend sink side\" -> \"legend source side\" [label=\"saturated\", style=bold];\n"
    "    \"legend source side\" -> \"legend source side\" [label=\"no flow\", style=dashed, "
    "color=gray, fontcolor=gray];\n"
    "  }\n";

// The canonical flow of examples/flow.graph from 0 to 5. Its maximum flows differ only in the
// flow x (0, 1 or 2) on the arc 2 -> 1: the arcs into 3 and 5 from the source side {0, 1, 2, 4}
// are saturated, so 3 -> 5 carries 19 and 3 -> 2 nothing, and then 1 and 2 balance.
std::string flow_graph_output(int x) {
  const auto s = [](int v) { return std::to_string(v); };
  return canonical(
      {"n 0.0 1.0", "n 1.0 1.0", "n 2.0 1.0", "n 3.0 1.0", "n 4.0 1.0", "n 5.0 1.0"},
      {"e 4 5 4/4", "e 4 3 7/7", "e 3 5 19/20", "e 3 2 0/9", "e 2 4 11/14", "e 2 1 " + s(x) + "/4",
       "e 1 3 12/12", "e 0 2 " + s(11 + x) + "/13", "e 0 1 " + s(12 - x) + "/16"});
}

// The end of a shell pipeline that re-prints a JSON object from standard input with sorted keys
// and the times replaced by their type, so that a whole object can be compared.
const std::string reprint =
    " | python3 -c 'import json, sys; d = json.load(sys.stdin); "
    "s = d.get(\"stats\", {}); "
    "[s.__setitem__(k, type(s[k]).__name__) for k in list(s) if k.endswith(\"seconds\")]; "
    "print(json.dumps(d, sort_keys=True))'";

// A network, its source and sink, and what a run with --cut prints and writes for them.
struct cut_case {
  std::string what, in;
  Names args;  // source, sink
  std::string out, written;
};

class Fflow_run : public ::testing::Test {
 protected:
  Result fflow(Names args, Run_options options = {}) {
    args.insert(args.begin(), "fflow");
    options.argv = std::move(args);
    options.cwd = dir.path();
    return Testing::run(program, options);
  }
  // Runs the shell command line in the directory, FFLOW in it standing for the program.
  Result shell(const std::string& command, Run_options options = {}) {
    std::string line = command;
    for (std::size_t at; (at = line.find("FFLOW")) != std::string::npos;) {
      line.replace(at, 5, "'" + program + "'");
    }
    options.argv = {"sh", "-c", line};
    options.cwd = dir.path();
    return Testing::run("/bin/sh", options);
  }
  void put(const std::string& name, const std::string& content) {
    Testing::write_file(dir / name, content);
  }
  std::string get(const std::string& name) { return Testing::read_file(dir / name); }

  // The run succeeded with exactly out on standard output and err on standard error, and wrote
  // written to the file out.
  void expect_written(const Result& r, const std::string& out, const std::string& written,
                      const std::string& err = "") {
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(get("out"), written);
  }

  // Each case's run with --cut succeeds, prints its lines and writes its flow.
  void expect_cut_runs(const std::vector<cut_case>& cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      put("in", c.in);
      Result r = fflow({"--cut", "in", c.args[0], c.args[1], "out"});
      expect_written(r, c.out, c.written);
    }
  }

  // The run failed with exactly this on standard error, and left only these files.
  void expect_failure(const Result& r, const std::string& err, const Names& files) {
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(dir.entries(), files);
  }

  Testing::Temp_dir dir;
  std::string program = fflow_binary;  // the binary that fflow() runs
};

// --- Command line -------------------------------------------------------------------------------

TEST_F(Fflow_run, UnusableCommandLinesPrintTheUsageAndOpenNothing) {
  put("in", "e 0 1 5\n");
  const std::vector<std::pair<Names, std::string>> cases = {
      {{}, "expected 3 or 4 arguments (infile source sink [outfile]), got 0"},
      {{"in", "0"}, "expected 3 or 4 arguments (infile source sink [outfile]), got 2"},
      {{"in", "0", "1", "out", "x"},
       "expected 3 or 4 arguments (infile source sink [outfile]), got 5"},
      {{"--cut", "in", "0"}, "expected 3 or 4 arguments (infile source sink [outfile]), got 2"},
      {{"--frobnicate", "in", "0", "1", "out"}, "unknown option --frobnicate"},
      {{"in", "0", "1", "out", "--cuts"}, "unknown option --cuts"},
      {{"--cut=yes", "in", "0", "1", "out"}, "unknown cut yes; the cuts are source, sink"},
      {{"--cut=", "in", "0", "1", "out"}, "unknown cut ; the cuts are source, sink"},
      {{"--help=1"}, "option --help takes no value"},
      {{"--dot", "in", "0", "1", "out"}, "option --dot needs a value: --dot=FILE"},
      {{"--dot=", "in", "0", "1", "out"}, "option --dot needs a value: --dot=FILE"},
      {{"--algorithm", "in", "0", "1", "out"},
       "option --algorithm needs a value: --algorithm=NAME"},
      {{"--algorithm=simplex", "in", "0", "1", "out"},
       "unknown algorithm simplex; the algorithms are automatic, push-relabel, dinic, "
       "edmonds-karp, ford-fulkerson, boykov-kolmogorov, incremental-bfs, pseudoflow"},
      {{"--format=csv", "in", "0", "1", "out"}, "unknown format csv; the formats are text, dimacs"},
      {{"--dot-all", "in", "0", "1", "out"}, "option --dot-all needs --dot=FILE"},
      {{"--dot-all=yes", "--dot=p", "in", "0", "1"}, "option --dot-all takes no value"},
      {{"--", "--cut", "in", "0", "1", "out"},
       "expected 3 or 4 arguments (infile source sink [outfile]), got 5"},
  };
  for (const auto& [args, why] : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    Result r = fflow(args);
    EXPECT_EQ(r.out, "");
    expect_failure(r, usage_error(why), Names{"in"});
  }
}

// The second output put in place would replace the first: the picture and the output file may
// not be one file, however it is named. The command line is refused before the input is read.
TEST_F(Fflow_run, ThePictureAndTheOutputFileMayNotBeTheSameFile) {
  put("in", "e 0 1 5\n");
  put("old", "old\n");
  ASSERT_EQ(::mkdir((dir / "d").c_str(), 0777), 0);
  ASSERT_EQ(::link((dir / "old").c_str(), (dir / "hard").c_str()), 0);
  ASSERT_EQ(::symlink("old", (dir / "soft").c_str()), 0);
  ASSERT_EQ(::symlink("d/new", (dir / "dangling").c_str()), 0);
  const Names before = {"d", "dangling", "hard", "in", "old", "soft"};
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"new", "new"},       {"./new", "new"}, {"d/../new", "new"},
      {"new", dir / "new"}, {"old", "old"},   {"old", "./d/../old"},
      {"hard", "old"},      {"old", "soft"},  {"d/new", "dangling"},
  };
  const std::string why = "the picture (--dot) and outfile are the same file";
  for (const auto& [picture, outfile] : cases) {
    SCOPED_TRACE(testing::PrintToString(Names{picture, outfile}));
    for (const std::string infile : {"in", "missing"}) {
      Result r = fflow({"--dot=" + picture, infile, "0", "1", outfile});
      EXPECT_EQ(r.out, "");
      expect_failure(r, usage_error(why), before);
      EXPECT_EQ(get("old"), "old\n");
      EXPECT_TRUE(std::filesystem::is_empty(dir / "d"));
    }
  }
  // The input may be either; a device such as /dev/null may take both, as it keeps nothing.
  for (const Names& files :
       {Names{"in", "out"}, Names{"pic", "in"}, Names{"/dev/null", "/dev/null"}}) {
    SCOPED_TRACE(testing::PrintToString(files));
    put("in", "e 0 1 5\n");
    Result r = fflow({"--dot=" + files[0], "in", "0", "1", files[1]});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "max flow from 0 to 1: 5\n");
  }
}

TEST_F(Fflow_run, HelpAndVersion) {
  Result help = fflow({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out, Fflow::usage("fflow"));
  EXPECT_EQ(help.err, "");
  Result version = fflow({"in", "0", "--version", "1"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "fflow " FFLOW_VERSION_TEXT "\n");
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(dir.entries(), Names{});
}

TEST_F(Fflow_run, UsageShowsTheProgramNameAsInvoked) {
  Run_options options;
  options.argv = {"./bin/fflow", "--help"};
  Result r = Testing::run(fflow_binary, options);
  EXPECT_EQ(r.out.substr(0, 31), "Usage: ./bin/fflow [OPTIONS] in");
}

TEST_F(Fflow_run, EmptyArgumentVectorIsAFatalError) {
  Run_options options;
  options.cwd = dir.path();
  Result r = Testing::run_function([] { return ::Fflow::main({}); }, options);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, fatal(R"(Invalid_argument("index out of bounds"))"));
}

// Source and sink are checked, source first, before any file is opened; the report's second line
// names the argument that failed.
TEST_F(Fflow_run, SourceAndSinkMustBeIntegersOrADash) {
  const auto not_an_integer = [](const std::string& line) {
    return failure("int_of_string") + "fflow: " + line + "\n";
  };
  const std::vector<std::pair<Names, std::string>> cases = {
      {{"x", "1"}, R"(the source "x" is not an integer)"},
      {{"0", "1.5"}, R"(the sink "1.5" is not an integer)"},
      {{"", "1"}, R"(the source "" is not an integer)"},
      {{"0", "4611686018427387904"}, R"(the sink "4611686018427387904" is not an integer)"},
      {{"--", "1"}, R"(the source "--" is not an integer)"},
      {{"x", "y"}, R"(the source "x" is not an integer)"},
      {{" 1", "2"}, R"(the source " 1" is not an integer)"},
      {{"1", "\t\"\xc3"}, R"(the sink "\t\"\195" is not an integer)"},
  };
  for (const auto& [ends, line] : cases) {
    SCOPED_TRACE(testing::PrintToString(ends));
    Result r = fflow({"--", "in", ends[0], ends[1], "out"});
    expect_failure(r, not_an_integer(line), Names{});
  }
  // A dash names the node of a DIMACS file; a graph text file has none.
  put("in", "e 0 1 5\n");
  const std::string dash =
      " \"-\" stands for a DIMACS file's n line, and the network is graph text";
  expect_failure(fflow({"in", "-", "1", "out"}), not_an_integer("the source" + dash), Names{"in"});
  expect_failure(fflow({"--format=text", "missing", "0", "-", "out"}),
                 not_an_integer("the sink" + dash), Names{"in"});
  expect_failure(fflow({"missing", "0", "1", "out"}),
                 fatal(R"(Sys_error("missing: No such file or directory"))"), Names{"in"});
  // A directory opens but cannot be read, whichever reader comes to it.
  for (const std::string format : {"--format=text", "--format=dimacs", "--cut"}) {
    SCOPED_TRACE(format);
    expect_failure(fflow({format, "/", "1", "2", "out"}), fatal(R"(Sys_error("Is a directory"))"),
                   Names{"in"});
  }
}

// --- Graph text -------------------------------------------------------------------------------

TEST_F(Fflow_run, TheShippedExampleHasMaximumFlow23WithEveryAlgorithm) {
  for (const auto& algorithm : algorithms) {
    SCOPED_TRACE(algorithm);
    Result r =
        fflow({"--algorithm=" + algorithm, "--cut", examples + "/flow.graph", "0", "5", "out"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "max flow from 0 to 5: 23\n"
              "min cut: 3 arcs, capacity 23, 4 nodes on the source side\n"
              "1 -> 3 12\n"
              "4 -> 3 7\n"
              "4 -> 5 4\n");
    const std::string written = get("out");
    bool one_of_the_flows = false;
    for (int x = 0; x <= 2; ++x)
      one_of_the_flows = one_of_the_flows || written == flow_graph_output(x);
    EXPECT_TRUE(one_of_the_flows) << written;
    EXPECT_EQ(dir.entries(), Names{"out"});
  }
}

TEST_F(Fflow_run, GraphTextNetworks) {
  const std::string big = "4611686018427387903";  // 2^62 - 1
  expect_cut_runs({
      {"loops, a zero capacity, an undeclared dead end",
       "n 0 0\nn 0 0\ne 0 1 5\ne 1 1 9\ne 1 7 3\ne 0 7 0\ne 1 2 4\n",
       {"0", "7"},
       "max flow from 0 to 7: 3\n"
       "min cut: 2 arcs, capacity 3, 3 nodes on the source side\n0 -> 7 0\n1 -> 7 3\n",
       canonical({"n 0.0 1.0", "n 1.0 1.0", "n 2.0 1.0", "n 7.0 1.0"},
                 {"e 1 2 0/4", "e 1 7 3/3", "e 1 1 0/9", "e 0 7 0/0", "e 0 1 3/5"})},
      {"an unreachable sink, labels in every spelling",
       "n 0 0\nn 0 0\nn 0 0\ne 0 1 +1_0\ne 2 1 007\n",
       {"0", "0b10"},
       "max flow from 0 to 2: 0\nmin cut: 0 arcs, capacity 0, 2 nodes on the source side\n",
       canonical({"n 0.0 1.0", "n 1.0 1.0", "n 2.0 1.0"}, {"e 2 1 0/7", "e 0 1 0/10"})},
      {"a value past 2^63, exact",
       "e -1 1 " + big + "\ne -1 2 " + big + "\ne -1 3 " + big + "\ne 1 9 " + big + "\ne 2 9 " +
           big + "\ne 3 9 " + big + "\n",
       {"-1", "9"},
       "max flow from -1 to 9: 13835058055282163709\n"
       "min cut: 3 arcs, capacity 13835058055282163709, 1 nodes on the source side\n"
       "-1 -> 1 " +
           big + "\n-1 -> 2 " + big + "\n-1 -> 3 " + big + "\n",
       canonical({"n -1.0 1.0", "n 1.0 1.0", "n 2.0 1.0", "n 3.0 1.0", "n 9.0 1.0"},
                 {"e 3 9 " + big + "/" + big, "e 2 9 " + big + "/" + big,
                  "e 1 9 " + big + "/" + big, "e -1 3 " + big + "/" + big,
                  "e -1 2 " + big + "/" + big, "e -1 1 " + big + "/" + big})},
  });
}

TEST_F(Fflow_run, GraphTextFailuresLeaveNoOutput) {
  struct Case {
    std::string in;
    Names args;
    std::string out, err;
  };
  const std::string range = "capacities are integers in 0 ... 4611686018427387903";
  const std::vector<Case> cases = {
      {"e 0 1 5\ne 1 2\n",
       {"0", "2"},
       "",
       failure("line 2: Arc 1 -> 2 has an empty label; " + range + ": e 1 2")},
      {"% a comment\n\n  e 0 1 road  \n",
       {"0", "1"},
       "",
       failure("line 3: Arc 0 -> 1 has the label road, not an integer; " + range + ": e 0 1 road")},
      {"e 0 1 2.5\n",
       {"0", "1"},
       "",
       failure("line 1: Arc 0 -> 1 has the label 2.5, not an integer; " + range + ": e 0 1 2.5")},
      {"e 0 1 -2\n",
       {"0", "1"},
       "",
       failure("line 1: Arc 0 -> 1 has capacity -2; capacities must be 0 or more: e 0 1 -2")},
      {"e 0 1 4611686018427387904\n",
       {"0", "1"},
       "",
       failure("line 1: Arc 0 -> 1 has capacity 4611686018427387904; capacities must be at most "
               "4611686018427387903: e 0 1 4611686018427387904")},
      // Of two bad labels, the first in file order is named (the arc written last in the output).
      {"e 0 1 x\ne 2 1 y\n",
       {"0", "1"},
       "",
       failure("line 1: Arc 0 -> 1 has the label x, not an integer; " + range + ": e 0 1 x")},
      // A bad label that a later line replaces is no longer the network's.
      {"e 0 1 x\ne 2 1 y\ne 0 1 5\n",
       {"0", "1"},
       "",
       failure("line 2: Arc 2 -> 1 has the label y, not an integer; " + range + ": e 2 1 y")},
      {"e 0 1 5\n", {"0", "0"}, "", flow_error("Node 0 is both the source and the sink.")},
      {"e 0 1 5\n", {"9", "1"}, "", flow_error("Source 9 is not a node of the network.")},
      {"e 0 1 5\n", {"0", "9"}, "", flow_error("Sink 9 is not a node of the network.")},
      // The source and the sink come before the labels.
      {"e 0 1 x\n", {"0", "9"}, "", flow_error("Sink 9 is not a node of the network.")},
      {"e 0 1 5\ne a 1 x\n",
       {"0", "1"},
       "Cannot read arc in line - Scanf.Scan_failure(\"bad input at char number 2: character 'a' "
       "is not a decimal digit\"):\ne a 1 x\n",
       failure("from_file")},
      {"e 0 1 5\nx\n", {"0", "1"}, "Unknown line:\nx\n", failure("from_file")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in + " " + c.args[0] + " " + c.args[1]);
    put("in", c.in);
    Result r = fflow({"--dot=pic", "in", c.args[0], c.args[1], "out"});
    EXPECT_EQ(r.out, c.out);
    expect_failure(r, c.err, Names{"in"});
  }
}

// A run that needs no graph (no picture, no check, no starting flow) reads the network straight
// into the solver's form; a run with --check reads the graph. Both solve the same arcs in the same
// order: the same lines, the same flow file byte for byte, the same failures, the same report of
// a line that cannot be used.
TEST_F(Fflow_run, GraphTextRunsWithAndWithoutTheGraphAreTheSame) {
  const std::string big = "4611686018427387903";
  struct Case {
    std::string in;
    Names args;  // source, sink
  };
  const std::vector<Case> cases = {
      {Testing::read_file(examples + "/flow.graph"), {"0", "5"}},
      {"n 0 0\nn 0 0\ne 0 1 5\ne 1 1 9\ne 1 7 3\ne 0 7 0\ne 1 2 4\ne 0 1 6\n", {"0", "7"}},
      {"e -1 1 " + big + "\ne -1 2 " + big + "\ne 1 9 " + big + "\ne 2 9 7\n", {"-1", "9"}},
      {"e 9007199254740993 -5 3/4\ne -5 12 +1_0\ne 12 3 7\ne -5 3 2\nn 0 0\n",
       {"9007199254740993", "3"}},
      {"n 0 0\r\n\tn 0 0\n%" + std::string(3 << 20, 'c') + "\ne 0 1 2\ne\t1\t0 4 words\n",
       {"1", "0"}},
      {"e 0 1 x\ne 2 1 y\ne 0 1 5\n", {"0", "1"}},
      {"e 0 1 x\n", {"0", "9"}},
      {"e 0 1 5\n", {"9", "1"}},
      {"e 0 1 5\n", {"0", "0"}},
      {"e 0 1 4611686018427387904\n", {"0", "1"}},
      {"e 0 1 5\ne a 1 x\n", {"0", "1"}},
      {"e 0 1 5\nn 0 0\n", {"0", "1"}},
      {"e 0 1 5\nx\n", {"0", "1"}},
  };
  // A larger network, to cross the reader's blocks: a random layered one, parallel lines
  // setting arcs again.
  std::string layered;
  std::uint64_t x = 5;
  for (int i = 0; i < 120000; ++i) {
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    const std::uint64_t tail = (x >> 33) % 3000;
    layered += "e " + std::to_string(tail) + " " + std::to_string(tail + 1 + (x >> 20) % 40) + " " +
               std::to_string((x >> 8) % 1000) + "\n";
  }
  std::vector<Case> all = cases;
  all.push_back({layered, {"0", "3000"}});
  for (const auto& c : all) {
    for (const Names& options : {Names{"--cut"}, Names{"--cut=sink", "--json", "--stats"}}) {
      SCOPED_TRACE(c.in.substr(0, 80) + " " + c.args[0] + " " + c.args[1] + " " + options[0]);
      put("in", c.in);
      for (const std::string out : {"out", "-"}) {
        Names plain = options;
        plain.insert(plain.end(), {"in", c.args[0], c.args[1], out});
        Names checked = plain;
        checked.insert(checked.begin(), "--check");
        const auto written = [&] {
          const std::string file = dir / "out";
          std::string text = std::filesystem::exists(file) ? get("out") : "(none)";
          ::unlink(file.c_str());
          return text;
        };
        Result r = fflow(plain);
        const std::string plain_file = written();
        Result graph = fflow(checked);
        EXPECT_EQ(r.exit_code, graph.exit_code);
        // The times differ, and only the checked run says its check passed.
        const std::regex seconds("[0-9]+\\.[0-9]{6}");
        const std::string passed = graph.exit_code == 0 ? "check: passed\n" : "";
        EXPECT_EQ(std::regex_replace(r.err, seconds, "S"),
                  std::regex_replace(graph.err.substr(passed.size()), seconds, "S"));
        EXPECT_EQ(graph.err.substr(0, passed.size()), passed);
        EXPECT_EQ(std::regex_replace(r.out, seconds, "S"),
                  std::regex_replace(graph.out, seconds, "S"));
        EXPECT_EQ(plain_file, written());
      }
    }
  }
}

// Read without the graph, a network takes about the memory of the same network read from a DIMACS
// file: the arcs and the solver's own arrays.
TEST_F(Fflow_run, GraphTextTakesTheMemoryOfDimacs) {
  constexpr int nodes = 60000;
  std::string text;
  std::string dimacs = "p max " + std::to_string(nodes) + " " + std::to_string(5 * nodes) +
                       "\nn 1 s\nn " + std::to_string(nodes) + " t\n";
  for (int i = 0; i < nodes; ++i) text += "n 0 0\n";
  std::uint64_t x = 1;
  for (int i = 0; i < nodes; ++i) {
    for (int k = 0; k < 5; ++k) {
      x = x * 6364136223846793005ULL + 1442695040888963407ULL;
      const int head = (i + 1 + static_cast<int>((x >> 33) % 100)) % nodes;
      const std::string capacity = std::to_string((x >> 12) % 1000);
      text += "e " + std::to_string(i) + " " + std::to_string(head) + " " + capacity + "\n";
      dimacs +=
          "a " + std::to_string(i + 1) + " " + std::to_string(head + 1) + " " + capacity + "\n";
    }
  }
  put("net.graph", text);
  put("net.max", dimacs);
  Result from_text = fflow({"net.graph", "0", std::to_string(nodes - 1), "out.txt"});
  Result from_dimacs = fflow({"net.max", "-", "-", "out.sol"});
  ASSERT_EQ(from_text.exit_code, 0) << from_text.err;
  ASSERT_EQ(from_dimacs.exit_code, 0) << from_dimacs.err;
  EXPECT_EQ(from_text.out.substr(from_text.out.find(':')),
            from_dimacs.out.substr(from_dimacs.out.find(':')));
  EXPECT_LT(from_text.peak_kb, from_dimacs.peak_kb * 5 / 4)
      << from_text.peak_kb << " KB against " << from_dimacs.peak_kb << " KB";
}

// fflow's own output is a network: its FLOW/CAPACITY labels are read as their capacities (the
// flows are ignored), so that capacities can be edited in it and the run made again.
TEST_F(Fflow_run, TheFlowFileIsANetworkOfTheSameCapacities) {
  Result first = fflow({"--cut", examples + "/flow.graph", "0", "5", "flow.out"});
  ASSERT_EQ(first.exit_code, 0);
  Result again = fflow({"--cut", "flow.out", "0", "5", "again.out"});
  EXPECT_EQ(again.exit_code, 0);
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(again.out, first.out);
  // Edited: the arc 4 -> 5 gets capacity 6 (its flow, 4, is left as it was).
  std::string edited = get("flow.out");
  const std::size_t at = edited.find("e 4 5 4/4\n");
  ASSERT_NE(at, std::string::npos) << edited;
  edited.replace(at, 10, "e 4 5 4/6\n");
  put("edited", edited);
  Result r = fflow({"edited", "0", "5"});
  EXPECT_EQ(r.out, "max flow from 0 to 5: 25\n");
  // A label of that form is still checked: FLOW and CAPACITY integers, CAPACITY a capacity.
  const std::string range = "capacities are integers in 0 ... 4611686018427387903";
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"e 0 1 3/x\n",
       "line 1: Arc 0 -> 1 has the label 3/x, not an integer; " + range + ": e 0 1 3/x"},
      {"e 0 1 x/3\n",
       "line 1: Arc 0 -> 1 has the label x/3, not an integer; " + range + ": e 0 1 x/3"},
      {"e 0 1 3/\n",
       "line 1: Arc 0 -> 1 has the label 3/, not an integer; " + range + ": e 0 1 3/"},
      {"e 0 1 1/2/3\n",
       "line 1: Arc 0 -> 1 has the label 1/2/3, not an integer; " + range + ": e 0 1 1/2/3"},
      {"e 0 1 3/-2\n",
       "line 1: Arc 0 -> 1 has capacity -2; capacities must be 0 or more: e 0 1 3/-2"},
  };
  for (const auto& [in, message] : bad) {
    SCOPED_TRACE(in);
    put("bad", in);
    expect_failure(fflow({"bad", "0", "1"}), failure(message),
                   (Names{"again.out", "bad", "edited", "flow.out"}));
  }
  put("ok", "e 0 1 -3/+1_0\n");
  EXPECT_EQ(fflow({"ok", "0", "1"}).out, "max flow from 0 to 1: 10\n");
}

// --- DIMACS -----------------------------------------------------------------------------------

TEST_F(Fflow_run, TheShippedDimacsExample) {
  for (const auto& algorithm : algorithms) {
    for (const Names& ends : {Names{"-", "-"}, Names{"1", "4"}, Names{"0b1", "-"}}) {
      SCOPED_TRACE(algorithm + " " + ends[0] + " " + ends[1]);
      Result r = fflow(
          {"--algorithm=" + algorithm, "--cut", examples + "/flow.max", ends[0], ends[1], "out"});
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.out, "max flow from 1 to 4: 5\n" + small_cut);
      EXPECT_EQ(get("out"), small_solution);
    }
  }
}

TEST_F(Fflow_run, DimacsNetworks) {
  const std::string big = "4611686018427387903";
  expect_cut_runs({
      {"parallel arcs whose capacities add up past 2^63",
       "p max 3 4\na 1 2 " + big + "\na 2 3 " + big + "\na 1 2 " + big + "\na 1 2 " + big + "\n",
       {"1", "2"},
       "max flow from 1 to 2: 13835058055282163709\n"
       "min cut: 1 arcs, capacity 13835058055282163709, 1 nodes on the source side\n"
       "1 -> 2 13835058055282163709\n",
       "s 13835058055282163709\nf 1 2 13835058055282163709\nf 2 3 0\n"},
      {"parallel arcs in a file not sorted by tail, n lines last",
       "c\np max 3 4\na 2 3 4\na 1 2 5\na 2 3 4\na 1 3 1\nn 1 s\nn 3 t\n",
       {"-", "-"},
       "max flow from 1 to 3: 6\n"
       "min cut: 2 arcs, capacity 6, 1 nodes on the source side\n1 -> 2 5\n1 -> 3 1\n",
       "s 6\nf 2 3 5\nf 1 2 5\nf 1 3 1\n"},
      {"an unreachable sink, loops",
       "p max 4 3\na 1 1 5\na 1 2 5\na 4 3 2\n",
       {"1", "4"},
       "max flow from 1 to 4: 0\n"
       "min cut: 0 arcs, capacity 0, 2 nodes on the source side\n",
       "s 0\nf 1 1 0\nf 1 2 0\nf 4 3 0\n"},
      {"a file sorted by tail",
       "p max 3 4\na 1 2 5\na 1 2 1\na 2 3 4\na 2 3 4\n",
       {"1", "3"},
       "max flow from 1 to 3: 6\nmin cut: 1 arcs, capacity 6, 1 nodes on the source side\n"
       "1 -> 2 6\n",
       "s 6\nf 1 2 6\nf 2 3 6\n"},
  });
}

TEST_F(Fflow_run, DimacsMemoryFollowsTheFileNotTheNodeCount) {
  // Nodes that nothing names carry no flow and take no memory; the others keep their numbers.
  struct Case {
    std::string in;
    Names args;
    std::string out, written;
  };
  const std::vector<Case> cases = {
      {"p max 100000000 1\nn 1 s\nn 2 t\na 1 2 5\n",
       {"-", "-"},
       "max flow from 1 to 2: 5\nmin cut: 1 arcs, capacity 5, 1 nodes on the source side\n"
       "1 -> 2 5\n",
       "s 5\nf 1 2 5\n"},
      {"p max 4294967294 2\na 4294967294 7 5\na 7 3 4\n",
       {"4294967294", "3"},
       "max flow from 4294967294 to 3: 4\n"
       "min cut: 1 arcs, capacity 4, 2 nodes on the source side\n7 -> 3 4\n",
       "s 4\nf 4294967294 7 4\nf 7 3 4\n"},
      {"p max 4000000000 1\na 9 10 5\n",
       {"12", "10"},
       "max flow from 12 to 10: 0\nmin cut: 0 arcs, capacity 0, 1 nodes on the source side\n",
       "s 0\nf 9 10 0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    put("in", c.in);
    Result r = fflow({"--cut", "--dot=pic", "in", c.args[0], c.args[1], "out"});
    expect_written(r, c.out, c.written);
    EXPECT_LT(r.peak_kb, 200 * 1024);
  }
  // The picture shows the nodes that are named, by their numbers.
  EXPECT_EQ(
      get("pic"),
      "digraph flow {\n  label=\"max flow from 12 to 10: 0\";\n  labelloc=t;\n"
      "  node [shape=circle];\n" +
          legend +
          "  \"9\";\n  \"10\" [shape=doublecircle, xlabel=sink];\n"
          "  \"12\" [style=filled, fillcolor=lightblue, shape=doublecircle, "
          "xlabel=source];\n"
          "  \"9\" -> \"10\" [label=\"0/5\", style=dashed, color=gray, fontcolor=gray];\n}\n");
}

TEST_F(Fflow_run, DimacsFailuresLeaveNoOutput) {
  struct Case {
    std::string in;
    Names args;
    std::string err;
  };
  const std::string p = "p max 4 1\na 1 2 3\n";
  const std::vector<Case> cases = {
      {"p max 4 2\na 1 2 3\n",
       {"1", "2"},
       failure("line 1: the p line declares 2 arcs, the file has 1: p max 4 2")},
      {"c\np max 4 1\na 1 2 3\nq\n", {"1", "2"}, failure("line 4: unknown line: q")},
      {"c\na 1 2 3\n", {"1", "2"}, failure("line 2: no p line before this line: a 1 2 3")},
      {p + "p max 4 1\n", {"1", "2"}, failure("line 3: a second p line: p max 4 1")},
      {"p max 4 1\na 1 5 3\n",
       {"1", "2"},
       failure("line 2: node 5 is out of range 1 ... 4: a 1 5 3")},
      {"p max 4 1\na 1 2 x3\n", {"1", "2"}, failure("line 2: bad number x3: a 1 2 x3")},
      {"p max 4 1\nn 1 u\n", {"1", "2"}, failure("line 2: expected n ID s or n ID t: n 1 u")},
      {p, {"-", "2"}, failure("no source line (n ID s) in the file for the source -")},
      {p + "n 1 s\n", {"-", "-"}, failure("no sink line (n ID t) in the file for the sink -")},
      {p, {"0", "2"}, flow_error("Source 0 is not a node of the network (nodes 1 to 4).")},
      {p, {"1", "5"}, flow_error("Sink 5 is not a node of the network (nodes 1 to 4).")},
      {"p max 0 0\n",
       {"1", "-"},
       flow_error("Source 1 is not a node of the network (it has no nodes).")},
      {p, {"2", "2"}, flow_error("Node 2 is both the source and the sink.")},
      {p + "n 3 s\nn 3 t\n", {"-", "-"}, flow_error("Node 3 is both the source and the sink.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in + " " + c.args[0] + " " + c.args[1]);
    put("in", c.in);
    Result r = fflow({"--dot=pic", "in", c.args[0], c.args[1], "out"});
    EXPECT_EQ(r.out, "");
    expect_failure(r, c.err, Names{"in"});
  }
}

TEST_F(Fflow_run, TheFormatIsTheFirstSignificantLinesOrForced) {
  // c and p lines cannot start a graph text file; anything else is read as graph text.
  put("dimacs", "\n  % a comment\n\t\n  c first\np max 2 1\na 1 2 5\n");
  Result r = fflow({"dimacs", "1", "2", "out"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "max flow from 1 to 2: 5\n");
  EXPECT_EQ(get("out"), "s 5\nf 1 2 5\n");

  put("text", "% p max 2 1\n\ne 1 2 5\n");
  r = fflow({"text", "1", "2", "out"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(get("out"), canonical({"n 1.0 1.0", "n 2.0 1.0"}, {"e 1 2 5/5"}));

  r = fflow({"--format=text", "dimacs", "1", "2", "out2"});
  EXPECT_EQ(r.out, "Unknown line:\nc first\n");
  EXPECT_EQ(r.err, failure("from_file"));
  r = fflow({"--format=dimacs", "text", "1", "2", "out2"});
  EXPECT_EQ(r.err, failure("line 3: unknown line: e 1 2 5"));
  EXPECT_EQ(dir.entries(), (Names{"dimacs", "out", "text"}));
}

// --- Without an output file -------------------------------------------------------------------

// Three arguments: the value and the cut, as with an output file, and no flow written anywhere.
TEST_F(Fflow_run, WithoutAnOutputFileTheValueAndTheCutAreThoseOfTheFullRun) {
  put("flow.graph", Testing::read_file(examples + "/flow.graph"));
  put("flow.max", small_dimacs);
  for (const auto& algorithm : algorithms) {
    for (const Names& in : {Names{"flow.graph", "0", "5"}, Names{"flow.max", "-", "-"}}) {
      SCOPED_TRACE(algorithm + " " + in[0]);
      Result full = fflow({"--cut", "--algorithm=" + algorithm, in[0], in[1], in[2], "out"});
      ASSERT_EQ(full.exit_code, 0);
      ASSERT_EQ(::unlink((dir / "out").c_str()), 0);
      Result r = fflow({"--cut", "--algorithm=" + algorithm, in[0], in[1], in[2]});
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.out, full.out);
      EXPECT_EQ(dir.entries(), (Names{"flow.graph", "flow.max"}));
    }
  }
  // The picture and the check still get the flow they need.
  Result r = fflow({"--check", "--dot=pic", "flow.max", "-", "-"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "check: passed\n");
  EXPECT_NE(get("pic").find("\"1\" -> \"2\" [label=\"3/3\""), std::string::npos) << get("pic");
}

// --- Both minimum cuts -------------------------------------------------------------------------

// A chain whose first two arcs are both minimum cuts, and a dead end beyond the sink, which does
// not reach it: --cut and --cut=source give the smallest source side, --cut=sink the largest.
TEST_F(Fflow_run, BothMinimumCuts) {
  put("chain.graph", "e 0 1 2\ne 1 2 2\ne 2 3 5\ne 3 5 1\n");
  put("chain.max", "p max 5 4\na 1 2 2\na 2 3 2\na 3 4 5\na 4 5 1\n");
  const std::string smallest = "min cut: 1 arcs, capacity 2, 1 nodes on the source side\n";
  const std::string largest = "min cut: 1 arcs, capacity 2, 3 nodes on the source side\n";
  struct Case {
    Names args;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{"--cut", "chain.graph", "0", "3"}, "max flow from 0 to 3: 2\n" + smallest + "0 -> 1 2\n"},
      {{"--cut=source", "chain.graph", "0", "3"},
       "max flow from 0 to 3: 2\n" + smallest + "0 -> 1 2\n"},
      {{"--cut=sink", "chain.graph", "0", "3"},
       "max flow from 0 to 3: 2\n" + largest + "1 -> 2 2\n"},
      {{"--cut=source", "chain.max", "1", "4"},
       "max flow from 1 to 4: 2\n" + smallest + "1 -> 2 2\n"},
      {{"--cut=sink", "chain.max", "1", "4"}, "max flow from 1 to 4: 2\n" + largest + "2 -> 3 2\n"},
  };
  for (const auto& algorithm : algorithms) {
    for (const auto& c : cases) {
      for (const bool with_flow : {false, true}) {
        SCOPED_TRACE(algorithm + " " + testing::PrintToString(c.args) + (with_flow ? " out" : ""));
        Names args = c.args;
        args.push_back("--algorithm=" + algorithm);
        if (with_flow) args.push_back("out");
        Result r = fflow(args);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, c.out);
      }
    }
  }
}

// --- JSON -------------------------------------------------------------------------------------

// --json prints one JSON object, which Python's parser reads back: here re-printed with sorted
// keys and the times replaced by their type, so that the whole object can be compared.
TEST_F(Fflow_run, JsonIsOneObjectThatAJsonParserReads) {
  if (shell("python3 -c 'import json'").exit_code != 0) GTEST_SKIP() << "no python3";
  const std::string big = "4611686018427387903";
  put("big", "e -1 1 " + big + "\ne -1 2 " + big + "\ne -1 3 " + big + "\ne 1 9 " + big +
                 "\ne 2 9 " + big + "\ne 3 9 " + big + "\n");
  put("flow.max", small_dimacs);
  struct Case {
    std::string args, out;
  };
  const std::vector<Case> cases = {
      {"--json big -1 9",
       R"({"algorithm": "push-relabel", "sink": 9, "source": -1, "value": 13835058055282163709})"},
      {"--json --cut=sink --algorithm=dinic flow.max - -",
       R"({"algorithm": "dinic", "cut": {"arcs": [{"capacity": 2, "head": 4, "tail": 2}, )"
       R"({"capacity": 3, "head": 4, "tail": 3}], "capacity": 5, "side": "sink", )"
       R"("sink_side_nodes": 1, "source_side_nodes": 3}, "sink": 4, "source": 1, "value": 5})"},
      {"--json --cut --stats --algorithm=edmonds-karp flow.max - - out",
       R"({"algorithm": "edmonds-karp", "cut": {"arcs": [{"capacity": 3, "head": 2, "tail": 1}, )"
       R"({"capacity": 2, "head": 3, "tail": 1}], "capacity": 5, "side": "source", )"
       R"("sink_side_nodes": 3, "source_side_nodes": 1}, "sink": 4, "source": 1, )"
       R"("stats": {"counters": {"augmenting_paths": 4}, "read_seconds": "float", )"
       R"("solve_seconds": "float", "write_seconds": "float"}, "value": 5})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    Result r = shell("FFLOW " + c.args + reprint);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, c.out + "\n");
  }
  // With the flow on standard output, the object goes to standard error.
  Result r = shell("FFLOW --json flow.max - - - 2>&1 >/dev/null" + reprint);
  EXPECT_EQ(r.out, R"({"algorithm": "push-relabel", "sink": 4, "source": 1, "value": 5})"
                   "\n");
}

// --- Pipes ------------------------------------------------------------------------------------

// Standard input is "-" or /dev/stdin, a pipe as well as a file, and its format is recognised
// from the bytes read first, which are read again as the start of the network.
TEST_F(Fflow_run, TheNetworkComesFromStandardInputPipedOrNot) {
  // A DIMACS file whose first significant line lies past the first block read.
  put("flow.max", "c " + std::string(10000, 'x') + "\n" + std::string(5000, '\n') + small_dimacs);
  put("flow.graph", Testing::read_file(examples + "/flow.graph"));
  for (const std::string in : {"-", "/dev/stdin"}) {
    for (const std::string how : {"cat flow.max | FFLOW", "FFLOW < flow.max"}) {
      SCOPED_TRACE(how + " " + in);
      Result r = shell(how + " --cut " + in + " - - out");
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.out, "max flow from 1 to 4: 5\n" + small_cut);
      EXPECT_EQ(get("out"), small_solution);
    }
    SCOPED_TRACE("graph text " + in);
    Result r = shell("cat flow.graph | FFLOW " + in + " 0 5 out");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "max flow from 0 to 5: 23\n");
    EXPECT_TRUE(get("out").starts_with(Gfile::header_line)) << get("out");
  }
  // A rejected line read from a pipe is reported as from a file.
  Result r = shell("printf 'e 0 1 5\\nx\\n' | FFLOW - 0 1 out");
  EXPECT_EQ(r.out, "Unknown line:\nx\n");
  EXPECT_EQ(r.err, failure("from_file"));
  // The lines before the first significant one, however long, keep their numbers.
  put("late.max",
      "%" + std::string(100000, 'x') + "\n" + std::string(5000, '\n') + "p max 2 1\na 1 3 5\n");
  for (const std::string how : {"cat late.max | FFLOW -", "FFLOW late.max"}) {
    SCOPED_TRACE(how);
    r = shell(how + " 1 2");
    EXPECT_EQ(r.err, failure("line 5003: node 3 is out of range 1 ... 2: a 1 3 5"));
  }
}

// "-" or /dev/stdout as outfile writes the flow on standard output; what would be printed there
// goes to standard error then, so that the flow stays clean. Standard output redirected to a file
// gets the flow written into it, not beside it.
TEST_F(Fflow_run, TheFlowGoesToStandardOutputAndTheValueToStandardError) {
  put("flow.max", small_dimacs);
  put("flow.graph", Testing::read_file(examples + "/flow.graph"));
  for (const std::string out : {"-", "/dev/stdout"}) {
    SCOPED_TRACE(out);
    Result r = shell("cat flow.max | FFLOW --cut - - - " + out + " | cat");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, small_solution);
    EXPECT_EQ(r.err, "max flow from 1 to 4: 5\n" + small_cut);
    r = shell("FFLOW flow.max - - " + out + " > sol");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "max flow from 1 to 4: 5\n");
    EXPECT_EQ(get("sol"), small_solution);
    r = shell("FFLOW --format=text - 0 5 " + out + " < flow.graph > flow.out");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "max flow from 0 to 5: 23\n");
    const std::string written = get("flow.out");
    bool one_of_the_flows = false;
    for (int x = 0; x <= 2; ++x) {
      one_of_the_flows = one_of_the_flows || written == flow_graph_output(x);
    }
    EXPECT_TRUE(one_of_the_flows) << written;
  }
  EXPECT_EQ(dir.entries(), (Names{"flow.graph", "flow.max", "flow.out", "sol"}));
  // The picture cannot go there too.
  Result r = fflow({"--dot=/dev/stdout", "flow.max", "-", "-", "-"});
  EXPECT_EQ(r.out, "");
  expect_failure(r, usage_error("the picture (--dot) and outfile are the same file"),
                 Names{"flow.graph", "flow.max", "flow.out", "sol"});
}

// --- Options ----------------------------------------------------------------------------------

TEST_F(Fflow_run, CheckReportsItsVerdict) {
  for (const auto& in : {examples + "/flow.graph", examples + "/flow.max"}) {
    Result r = fflow({"--check", in, in.ends_with("graph") ? "0" : "1",
                      in.ends_with("graph") ? "5" : "4", "out"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "check: passed\n");
  }
}

TEST_F(Fflow_run, StatsGiveTheTimesThenTheCounters) {
  const std::regex line("(read_seconds|solve_seconds|write_seconds) [0-9]+\\.[0-9]{6}");
  const std::regex counter("[a-z_]+ [0-9]+");
  for (const auto& algorithm : algorithms) {
    SCOPED_TRACE(algorithm);
    Result r =
        fflow({"--stats", "--algorithm=" + algorithm, examples + "/flow.max", "-", "-", "out"});
    EXPECT_EQ(r.exit_code, 0);
    std::vector<std::string> lines;
    for (std::size_t at = 0, lf; (lf = r.err.find('\n', at)) != std::string::npos; at = lf + 1) {
      lines.push_back(r.err.substr(at, lf - at));
    }
    ASSERT_GE(lines.size(), 4u) << r.err;
    EXPECT_EQ(r.err.back(), '\n');
    EXPECT_TRUE(lines[0].starts_with("read_seconds ")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("solve_seconds ")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("write_seconds ")) << lines[2];
    for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(std::regex_match(lines[i], line)) << lines[i];
    for (std::size_t i = 3; i < lines.size(); ++i) {
      EXPECT_TRUE(std::regex_match(lines[i], counter)) << lines[i];
    }
  }
}

// --- Output files -----------------------------------------------------------------------------

TEST_F(Fflow_run, NoFailureChangesAnExistingOutputOrLeavesATemporaryFile) {
  const std::vector<std::pair<std::string, std::string>> inputs = {
      {"e 0 1 x\n", "0"}, {"p max 2 1\na 1 2 -1\n", "1"}, {"e 0 1 5\n", "7"}};
  for (const auto& [in, source] : inputs) {
    SCOPED_TRACE(in);
    put("in", in);
    put("out", "old out\n");
    put("pic", "old pic\n");
    Result r = fflow({"--dot=pic", "in", source, "1", "out"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(get("out"), "old out\n");
    EXPECT_EQ(get("pic"), "old pic\n");
    EXPECT_EQ(dir.entries(), (Names{"in", "out", "pic"}));
  }
}

TEST_F(Fflow_run, AnOutputThatCannotBeWrittenLeavesTheOtherUnwritten) {
  for (const auto& in : {examples + "/flow.graph", examples + "/flow.max"}) {
    SCOPED_TRACE(in);
    const std::string s = in.ends_with("graph") ? "0" : "1";
    const std::string t = in.ends_with("graph") ? "5" : "4";
    Result r = fflow({"--dot=pic", in, s, t, "missing/out"});
    expect_failure(r, fatal(R"(Sys_error("missing/out: No such file or directory"))"), Names{});
    EXPECT_EQ(r.out, "");
    r = fflow({"--dot=missing/pic", in, s, t, "out"});
    expect_failure(r, fatal(R"(Sys_error("missing/pic: No such file or directory"))"), Names{});
    EXPECT_EQ(r.out, "");
  }
}

// A picture in a directory that refuses temporary files (to anyone but root: the run is as
// nobody when the test is root) is written in place, so only once the output file is in place;
// any other picture is written to its temporary file first. Either way a failure of the output
// file leaves the picture as it was.
TEST_F(Fflow_run, AnOutputFileThatFailsLeavesThePictureAsItWas) {
  const Testing::Shared_program shared = Testing::share_with_other_users(program, dir);
  if (shared.path.empty()) GTEST_SKIP() << shared.why_not;
  program = shared.path;
  // The source tree may be closed to nobody: the inputs are copied.
  put("flow.graph", Testing::read_file(examples + "/flow.graph"));
  put("flow.max", small_dimacs);
  for (const std::string name : {"flow.graph", "flow.max"}) {
    ASSERT_EQ(::chmod((dir / name).c_str(), 0644), 0);
  }
  for (const std::string sub : {"ro", "rw"}) {
    ASSERT_EQ(::mkdir((dir / sub).c_str(), 0777), 0);
    put(sub + "/pic", "old pic\n");
    ASSERT_EQ(::chmod((dir / (sub + "/pic")).c_str(), 0666), 0);
  }
  ASSERT_EQ(::chmod((dir / "ro").c_str(), 0555), 0);
  ASSERT_EQ(::chmod((dir / "rw").c_str(), 0777), 0);
  Run_options options;
  options.user = 65534;
  const std::vector<std::pair<std::string, std::string>> outfiles = {
      {"missing/out", R"(Sys_error("missing/out: No such file or directory"))"},
      {"/dev/full", R"(Sys_error("No space left on device"))"}};
  for (const Names& in : {Names{"flow.graph", "0", "5"}, Names{"flow.max", "-", "-"}}) {
    for (const std::string picture : {"ro/pic", "rw/pic"}) {
      for (const auto& [outfile, failure] : outfiles) {
        SCOPED_TRACE(testing::PrintToString(Names{in[0], picture, outfile}));
        Result r = fflow({"--dot=" + picture, in[0], in[1], in[2], outfile}, options);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.err, fatal(failure));
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(get(picture), "old pic\n");
        Names left;
        const auto where = std::filesystem::path(dir / picture).parent_path();
        for (const auto& e : std::filesystem::directory_iterator(where)) {
          left.push_back(e.path().filename().string());
        }
        EXPECT_EQ(left, Names{"pic"});
      }
    }
    // With an output file that can be written, the picture is written in place.
    Result r = fflow({"--dot=ro/pic", in[0], in[1], in[2], "rw/out"}, options);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(get("ro/pic").starts_with("digraph flow {\n")) << get("ro/pic");
    ASSERT_EQ(::unlink((dir / "rw/out").c_str()), 0);
    put("ro/pic", "old pic\n");
  }
  ::chmod((dir / "ro").c_str(), 0755);
}

// A picture that is no regular file is written in place too, after the output file is in place:
// its failure leaves the new output file.
TEST_F(Fflow_run, APictureWrittenInPlaceComesAfterTheOutputFile) {
  put("out", "old out\n");
  Result r = fflow({"--dot=/dev/full", examples + "/flow.max", "-", "-", "out"});
  expect_failure(r, fatal(R"(Sys_error("No space left on device"))"), Names{"out"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(get("out"), small_solution);
}

TEST_F(Fflow_run, InputAndOutputMayBeTheSameFile) {
  put("g", small_dimacs);
  Result r = fflow({"g", "-", "-", "g"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(get("g"), small_solution);
  put("g", "e 0 1 5\n% a comment that makes the input longer than the output\n");
  r = fflow({"g", "0", "1", "g"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(get("g"), canonical({"n 0.0 1.0", "n 1.0 1.0"}, {"e 0 1 5/5"}));
  EXPECT_EQ(dir.entries(), Names{"g"});
}

// Standard output comes last, after the files are in place; a failure to write it is still a
// failure of the run.
TEST_F(Fflow_run, StandardOutputThatCannotBeWrittenIsAFatalError) {
  Run_options options;
  options.out = Testing::Sink::dev_full;
  Result r = fflow({examples + "/flow.max", "-", "-", "out"}, options);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, fatal(R"(Sys_error("No space left on device"))"));
}

// A chain of many arcs, whose outputs are many kilobytes.
std::string long_chain() {
  constexpr int arcs = 2000;
  std::string s = "p max " + std::to_string(arcs + 1) + " " + std::to_string(arcs) + "\n";
  for (int i = 1; i <= arcs; ++i) {
    s += "a " + std::to_string(i) + " " + std::to_string(i + 1) + " 7\n";
  }
  return s;
}

// Past the file-size limit an output cannot be written whole: with SIGXFSZ ignored the write
// fails, with it at its default action the signal ends the process; either way both temporary
// files go and no file is changed.
TEST_F(Fflow_run, FileSizeLimitLeavesNoOutputAndNoTemporaryFile) {
  for (const bool signal : {false, true}) {
    // The output alone, the output and the picture, the input as the picture or the output.
    for (const Names& files :
         {Names{"out"}, Names{"out", "pic"}, Names{"out", "in"}, Names{"in", "pic"}}) {
      SCOPED_TRACE(std::string(signal ? "signal: " : "no signal: ") +
                   testing::PrintToString(files));
      put("in", long_chain());
      Run_options options;
      options.file_size_limit = 4096;
      if (signal) options.default_signals = {SIGXFSZ};
      Names args = {"in", "1", "2001", files[0]};
      if (files.size() > 1) args.insert(args.begin(), "--dot=" + files[1]);
      Result r = fflow(args, options);
      if (signal) {
        EXPECT_EQ(r.signal, SIGXFSZ);
        EXPECT_EQ(r.err, "");
      } else {
        expect_failure(r, fatal(R"(Sys_error("File too large"))"), Names{"in"});
      }
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(get("in"), long_chain());
      EXPECT_EQ(dir.entries(), Names{"in"});
    }
  }
}

TEST_F(Fflow_run, DotPictureOfTheDimacsExample) {
  Result r = fflow({"--dot=pic.dot", examples + "/flow.max", "-", "-", "out"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(get("pic.dot"),
            "digraph flow {\n"
            "  label=\"max flow from 1 to 4: 5\";\n"
            "  labelloc=t;\n"
            "  node [shape=circle];\n" +
                legend +
                "  \"1\" [style=filled, fillcolor=lightblue, shape=doublecircle, xlabel=source];\n"
                "  \"2\";\n"
                "  \"3\";\n"
                "  \"4\" [shape=doublecircle, xlabel=sink];\n"
                "  \"1\" -> \"2\" [label=\"3/3\", style=bold, color=red, fontcolor=red];\n"
                "  \"1\" -> \"3\" [label=\"2/2\", style=bold, color=red, fontcolor=red];\n"
                "  \"2\" -> \"4\" [label=\"2/2\", style=bold];\n"
                "  \"3\" -> \"4\" [label=\"3/3\", style=bold];\n"
                "  \"2\" -> \"3\" [label=\"1/1\", style=bold];\n"
                "  \"3\" -> \"2\" [label=\"0/5\", style=dashed, color=gray, fontcolor=gray];\n"
                "  \"4\" -> \"1\" [label=\"0/7\", style=dashed, color=gray, fontcolor=gray];\n"
                "}\n");
}

TEST_F(Fflow_run, DotPictureOfAGraphTextNetwork) {
  put("in", "e -3 1 4\ne 1 2 9\ne 2 5 1\ne -3 2 0\n");
  Result r = fflow({"--dot=pic.dot", "in", "-3", "2", "out"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(get("pic.dot"),
            "digraph flow {\n"
            "  label=\"max flow from -3 to 2: 4\";\n"
            "  labelloc=t;\n"
            "  node [shape=circle];\n" +
                legend +
                "  \"-3\" [style=filled, fillcolor=lightblue, shape=doublecircle, xlabel=source];\n"
                "  \"1\";\n"
                "  \"2\" [shape=doublecircle, xlabel=sink];\n"
                "  \"5\";\n"
                "  \"-3\" -> \"2\" [label=\"0/0\", style=dashed, color=red, fontcolor=red];\n"
                "  \"-3\" -> \"1\" [label=\"4/4\", style=bold, color=red, fontcolor=red];\n"
                "  \"2\" -> \"5\" [label=\"0/1\", style=dashed, color=gray, fontcolor=gray];\n"
                "  \"1\" -> \"2\" [label=\"4/9\"];\n"
                "}\n");
}

// A fan of 100 nodes and 158 arcs, more than a picture shows whole: the source 1 reaches
// 2 ... 99, and 2 ... 61 reach the sink 100, so the smallest source side is {1, 62 ... 99} (60 cut
// arcs out of 1) and the largest every node but the sink.
std::string fan() {
  std::string s = "p max 100 158\nn 1 s\nn 100 t\n";
  for (int i = 2; i <= 99; ++i) s += "a 1 " + std::to_string(i) + " 1\n";
  for (int i = 2; i <= 61; ++i) s += "a " + std::to_string(i) + " 100 1\n";
  return s;
}

// The lines of the text that contain the part.
std::size_t lines_with(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = 0, lf; (lf = text.find('\n', at)) != std::string::npos; at = lf + 1) {
    if (text.substr(at, lf - at).find(part) != std::string::npos) ++n;
  }
  return n;
}

TEST_F(Fflow_run, APictureOfALargeNetworkShowsItsCut) {
  put("fan.max", fan());
  const std::string note =
      "fflow: the picture shows the minimum cut alone: 100 nodes and 158 arcs are more than dot "
      "lays out in seconds (--dot-all draws them all)\n";
  for (const std::string side : {"source", "sink"}) {
    SCOPED_TRACE(side);
    for (const bool with_flow : {false, true}) {
      Names args = {"--dot=pic", "--cut=" + side, "fan.max", "-", "-"};
      if (with_flow) args.push_back("out");
      Result r = fflow(args);
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_EQ(r.err, note);
      const std::string pic = get("pic");
      EXPECT_TRUE(
          pic.starts_with("digraph flow {\n  label=\"max flow from 1 to 100: 60\";\n"
                          "  labelloc=t;\n  node [shape=circle];\n" +
                          legend))
          << pic;
      EXPECT_NE(pic.find(side == "source" ? "label=\"source side: 39 nodes\";"
                                          : "label=\"source side: 99 nodes\";"),
                std::string::npos)
          << pic;
      EXPECT_NE(pic.find(side == "source" ? "label=\"sink side: 61 nodes\";"
                                          : "label=\"sink side: 1 nodes\";"),
                std::string::npos)
          << pic;
      // 40 cut arcs drawn, the other 20 as one.
      EXPECT_EQ(lines_with(pic, "[label=\"1/1\", style=bold, color=red, fontcolor=red];"), 40u);
      EXPECT_NE(pic.find(side == "source" ? "  \"1\" -> \"2\" [label=\"1/1\""
                                          : "  \"2\" -> \"100\" [label=\"1/1\""),
                std::string::npos)
          << pic;
      EXPECT_NE(pic.find("  \"more tails\" -> \"more heads\" [label=\"20 more arcs, capacity 20\", "
                         "style=bold, color=red, fontcolor=red];\n}\n"),
                std::string::npos)
          << pic;
    }
  }
  // --dot-all draws every node and arc, with the flow that needs.
  Result r = fflow({"--dot=pic", "--dot-all", "fan.max", "-", "-"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(lines_with(get("pic"), " -> ") - 3, 158u);  // the legend has three
  EXPECT_EQ(lines_with(get("pic"), "[label=\"1/1\", style=bold"), 120u);
  EXPECT_EQ(lines_with(get("pic"), "[label=\"0/1\", style=dashed, color=gray"), 38u);
}

// A network of 2 million arcs, each node joined to the next ten.
std::string large_network() {
  constexpr int nodes = 200000;
  std::string s = "p max " + std::to_string(nodes) + " " + std::to_string(10 * (nodes - 10)) + "\n";
  std::uint32_t x = 12345;
  for (int i = 1; i <= nodes - 10; ++i) {
    for (int k = 1; k <= 10; ++k) {
      x = x * 1103515245u + 12345u;
      s += "a " + std::to_string(i) + " " + std::to_string(i + k) + " " +
           std::to_string(1 + (x >> 16) % 100) + "\n";
    }
  }
  return s;
}

// On a terminal, a long run shows its progress on one line of standard error, erased before the
// value is printed; --quiet shows none. Whether a line is drawn depends on the machine's speed,
// so what is checked is that nothing else is left: the terminal shows the value line alone.
TEST_F(Fflow_run, ProgressOnATerminalIsErasedAndQuietShowsNone) {
  if (shell("command -v script").exit_code != 0) GTEST_SKIP() << "no script(1)";
  put("large.max", large_network());
  const std::regex drawn("\r[^\r\n]*\x1b\\[K");
  for (const std::string quiet : {"", "--quiet "}) {
    SCOPED_TRACE(quiet);
    Result r = shell("script -qec \"FFLOW " + quiet + "large.max 1 200000\" /dev/null");
    EXPECT_EQ(r.exit_code, 0);
    if (!quiet.empty()) {
      EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    }
    const std::size_t value = r.out.find("max flow from 1 to 200000: ");
    ASSERT_NE(value, std::string::npos) << r.out;
    // A drawn line ends with the erasing of the whole line, before the value.
    const std::string before = r.out.substr(0, value);
    if (!before.empty()) {
      EXPECT_TRUE(before.ends_with("\r\x1b[K")) << before;
    }
    EXPECT_EQ(std::regex_replace(before, drawn, ""), "");
    EXPECT_EQ(r.out.substr(value).find('\x1b'), std::string::npos) << r.out;
  }
}

#ifdef FFLOW_DOT_PROGRAM
TEST_F(Fflow_run, DotAcceptsThePictures) {
  put("in", "e -3 1 4\ne 1 2 9\ne 2 1 1\ne -3 2 0\ne 2 2 5\n");
  put("fan.max", fan());
  put("large.max", large_network());
  for (const Names& args : {Names{"in", "-3", "2"}, Names{examples + "/flow.max", "-", "-"},
                            Names{examples + "/flow.graph", "0", "5"}, Names{"fan.max", "-", "-"},
                            Names{"large.max", "1", "200000"}}) {
    SCOPED_TRACE(args[0]);
    Result r = fflow({"--dot=pic.dot", args[0], args[1], args[2]});
    ASSERT_EQ(r.exit_code, 0);
    // Laid out within seconds: a minute is the bound of a layout that has gone wrong.
    Run_options options;
    options.argv = {"timeout", "60", FFLOW_DOT_PROGRAM, "-Tsvg", "-o", "pic.svg", "pic.dot"};
    options.cwd = dir.path();
    Result d = Testing::run("/usr/bin/timeout", options);
    EXPECT_EQ(d.exit_code, 0);
    // Nothing to say about the picture; a machine without fonts may complain about those.
    std::string complaints;
    for (std::size_t at = 0, lf; (lf = d.err.find('\n', at)) != std::string::npos; at = lf + 1) {
      const std::string complaint = d.err.substr(at, lf - at);
      const bool about_fonts = complaint.find("Fontconfig") != std::string::npos ||
                               complaint.find("font") != std::string::npos;
      if (!about_fonts) complaints += complaint + "\n";
    }
    EXPECT_EQ(complaints, "") << d.err;
    EXPECT_NE(get("pic.svg").find("</svg>"), std::string::npos);
  }
}
#endif

// --- Minimum-cost flows -----------------------------------------------------------------------

const std::vector<std::string> cost_algorithms = {"automatic", "network-simplex", "cost-scaling",
                                                  "successive-shortest-paths"};

// Hand-checked DIMACS minimum-cost problems, each with its only optimal flow, the same with every
// algorithm, and the flow passing --check.
TEST_F(Fflow_run, MinCostDimacsProblems) {
  struct Case {
    std::string what, in, out, written;
  };
  const std::string big = "4611686018427387903";
  const std::vector<Case> cases = {
      // 2 units along 1 3 4 at 3 each, 2 along 1 2 3 4 at 4 each; 1 2 4 at 5 is dearer.
      {"a transport",
       "c x\np min 4 5\nn 1 4\nn 4 -4\na 1 2 0 4 2\na 1 3 0 2 2\na 2 3 0 2 1\n"
       "a 2 4 0 3 3\na 3 4 0 5 1\n",
       "flow from the supplies to the demands: 4\nmin cost: 14\n",
       "s 14\nf 1 2 2\nf 1 3 2\nf 2 3 2\nf 2 4 0\nf 3 4 4\n"},
      // The dear parallel arc carries its lower bound; the rest goes the cheap way, at -1; node 4
      // is named by nothing and left out, the others keep their numbers.
      {"lower bounds, negative costs, parallel arcs apart",
       "p min 5 4\nn 1 3\nn 5 -3\na 1 2 1 2 5\na 1 2 0 5 1\na 2 5 0 9 -2\na 1 5 0 1 0\n",
       "flow from the supplies to the demands: 3\nmin cost: 1\n",
       "s 1\nf 1 2 1\nf 1 2 2\nf 2 5 3\nf 1 5 0\n"},
      {"no supplies, negative cycles and loops fill up",
       "p min 2 3\na 1 2 0 3 -1\na 2 1 0 2 -1\na 2 2 0 4 -3\n",
       "flow from the supplies to the demands: 0\nmin cost: -16\n",
       "s -16\nf 1 2 2\nf 2 1 2\nf 2 2 4\n"},
      {"a cost past 2^64, exact",
       "p min 2 2\nn 1 " + big + "\nn 2 -" + big + "\na 1 2 0 " + big + " " + big + "\na 1 2 0 " +
           big + " 4611686018427387902\n",
       "flow from the supplies to the demands: " + big +
           "\nmin cost: 21267647932558653952625854909203349506\n",
       "s 21267647932558653952625854909203349506\nf 1 2 0\nf 1 2 " + big + "\n"},
      {"nothing at all", "p min 0 0\n", "flow from the supplies to the demands: 0\nmin cost: 0\n",
       "s 0\n"},
  };
  for (const auto& c : cases) {
    for (const auto& algorithm : cost_algorithms) {
      SCOPED_TRACE(c.what + ", " + algorithm);
      put("in", c.in);
      Result r =
          fflow({"--min-cost", "--check", "--algorithm=" + algorithm, "in", "-", "-", "out"});
      expect_written(r, c.out, c.written, "check: passed\n");
    }
  }
}

// An infeasible problem is an answer: exit status 1, the certificate's size, its net demand and
// what can enter it, and no output file (an old one stays as it was).
TEST_F(Fflow_run, MinCostInfeasibleProblemsExitWith1) {
  struct Case {
    std::string what, in, out;
  };
  const std::vector<Case> cases = {
      {"a demand that nothing reaches", "p min 3 1\nn 1 5\nn 3 -5\na 1 2 0 3 1\n",
       "infeasible: no flow meets the supplies: 1 nodes have a net demand of 5, and at most 0 "
       "units can enter them\n"},
      {"a lower bound with nothing to carry", "p min 2 1\na 1 2 3 5 0\n",
       "infeasible: no flow meets the supplies: 1 nodes have a net demand of 0, and at most -3 "
       "units can enter them\n"},
      {"a bottleneck", "p min 4 3\nn 1 4\nn 4 -4\na 1 2 0 3 1\na 2 4 0 9 1\na 1 3 0 9 1\n",
       "infeasible: no flow meets the supplies: 2 nodes have a net demand of 4, and at most 3 "
       "units can enter them\n"},
  };
  for (const auto& c : cases) {
    for (const auto& algorithm : cost_algorithms) {
      SCOPED_TRACE(c.what + ", " + algorithm);
      put("in", c.in);
      put("out", "old out\n");
      Result r = fflow({"--min-cost", "--check", "--algorithm=" + algorithm, "--dot=pic", "in", "-",
                        "-", "out"});
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.err, "check: passed\n");
      EXPECT_EQ(r.out, c.out);
      EXPECT_EQ(get("out"), "old out\n");
      EXPECT_EQ(dir.entries(), (Names{"in", "out"}));
    }
  }
}

// Graph text: the cheapest maximum flow, labels CAPACITY@COST in the integer syntax, CAPACITY
// alone at cost 0, and fflow's own FLOW/CAPACITY@COST and FLOW/CAPACITY labels read back; the
// written flow, read back, gives the same value and cost.
TEST_F(Fflow_run, MinCostGraphTextNetworks) {
  struct Case {
    std::string what, in;
    Names ends;
    std::string out, written;
  };
  const std::string big = "4611686018427387903";
  const std::vector<Case> cases = {
      // 0 sends 6; from 1, 2 units go 1 2 3 at 2 and 2 go 1 3 at 3.
      {"the cheapest of the maximum flows",
       "e 0 1 4@2\ne 0 2 2@2\ne 1 2 2@1\ne 1 3 3@3\ne 2 3 5@1\n",
       {"0", "3"},
       "max flow from 0 to 3: 6\nmin cost: 24\n",
       canonical({"n 0.0 1.0", "n 1.0 1.0", "n 2.0 1.0", "n 3.0 1.0"},
                 {"e 2 3 4/5@1", "e 1 3 2/3@3", "e 1 2 2/2@1", "e 0 2 2/2@2", "e 0 1 4/4@2"})},
      {"every spelling of a label, negative costs and ids",
       "e -1 1 1_0@-0_3\ne 1 2 7/4\ne -1 2 3\ne 2 9 +6@+2\n",
       {"-1", "9"},
       "max flow from -1 to 9: 6\nmin cost: 0\n",
       canonical({"n -1.0 1.0", "n 1.0 1.0", "n 2.0 1.0", "n 9.0 1.0"},
                 {"e 2 9 6/6@2", "e -1 2 2/3@0", "e -1 1 4/10@-3", "e 1 2 4/4@0"})},
      {"a cost past 2^64, exact",
       "e 0 1 " + big + "@" + big + "\ne 0 2 " + big + "@" + big + "\ne 1 3 " + big + "@1\ne 2 3 " +
           big + "@1\n",
       {"0", "3"},
       "max flow from 0 to 3: 9223372036854775806\nmin cost: "
       "42535295865117307923698453892116250624\n",
       canonical({"n 0.0 1.0", "n 1.0 1.0", "n 2.0 1.0", "n 3.0 1.0"},
                 {"e 2 3 " + big + "/" + big + "@1", "e 1 3 " + big + "/" + big + "@1",
                  "e 0 2 " + big + "/" + big + "@" + big, "e 0 1 " + big + "/" + big + "@" + big})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    put("in", c.in);
    Result r = fflow({"--min-cost", "--check", "in", c.ends[0], c.ends[1], "out"});
    expect_written(r, c.out, c.written, "check: passed\n");
    Result again = fflow({"--min-cost", "--check", "out", c.ends[0], c.ends[1], "-"});
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_EQ(again.err, "check: passed\n" + c.out);
  }
}

// Every failure is a whole message and leaves no output: exit status 2.
TEST_F(Fflow_run, MinCostFailuresLeaveNoOutput) {
  struct Case {
    std::string in;
    Names args;
    std::string err;
  };
  std::string large;
  for (int v = 0; v < 100; ++v) large += "e " + std::to_string(v) + " 100 1@1\n";
  const std::vector<Case> cases = {
      {"p min 2 0\n",
       {"in", "-", "-"},
       failure("line 1: a minimum-cost problem, which fflow --min-cost solves: p min 2 0")},
      {"p max 2 0\n",
       {"--min-cost", "in", "1", "2"},
       fatal("Failure(\"int_of_string\")") +
           "fflow: the source of a DIMACS minimum-cost file is \"-\": its n lines give the "
           "supplies\n"},
      {"p max 2 0\n",
       {"--min-cost", "in", "-", "-"},
       failure("line 1: a maximum-flow problem, which fflow solves without --min-cost: "
               "p max 2 0")},
      {"p min 2 1\nn 1 1\nn 2 -1\na 1 2 0 1 1\n",
       {"--min-cost", "--format=text", "in", "-", "-"},
       fatal("Failure(\"int_of_string\")") +
           "fflow: the source \"-\" stands for a DIMACS file's n line, and the network is graph "
           "text\n"},
      {"p min 2 1\nn 1 1\na 1 2 0 1 1\n",
       {"--min-cost", "in", "-", "-"},
       failure("line 1: the supplies add up to 1, not 0: p min 2 1")},
      {"e 0 1 4@2\ne 1 2 x\ne 0 2 1@1_\n",
       {"--min-cost", "in", "0", "2"},
       failure("line 2: Arc 1 -> 2 has the label x, not CAPACITY@COST: e 1 2 x")},
      {"e 0 1 4@4611686018427387904\n",
       {"--min-cost", "in", "0", "1"},
       flow_error("Arc 0 -> 1 has cost 4611686018427387904; costs must be -4611686018427387904 "
                  "to 4611686018427387903.")},
      {"e 0 1 -4@1\n",
       {"--min-cost", "in", "0", "1"},
       flow_error("Arc 0 -> 1 has capacity -4; capacities must be 0 or more.")},
      {"e 0 1 4@1\n",
       {"--min-cost", "in", "0", "0"},
       flow_error("Node 0 is both the source and the sink.")},
      {large,
       {"--min-cost", "--dot=pic", "in", "0", "100", "out"},
       failure("the picture of 101 nodes and 100 arcs is more than dot lays out in seconds; "
               "--dot-all draws it anyway")},
      {"e 0 1 4@1\n",
       {"--min-cost", "--cut", "in", "0", "1", "out"},
       usage_error("option --cut is for maximum flows; --min-cost prints no cut")},
      {"e 0 1 4@1\n",
       {"--algorithm=dinic", "in", "0", "1", "out", "--min-cost"},
       usage_error("unknown algorithm dinic; the algorithms are automatic, network-simplex, "
                   "cost-scaling, successive-shortest-paths")},
      {"e 0 1 4@1\n",
       {"--min-cost=yes", "in", "0", "1", "out"},
       usage_error("option --min-cost takes no value")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in.substr(0, 40) + " " + testing::PrintToString(c.args));
    put("in", c.in);
    Result r = fflow(c.args);
    EXPECT_EQ(r.out, "");
    expect_failure(r, c.err, Names{"in"});
  }
}

// --json, read back by Python's parser: the cost an exact integer, the certificate of an
// infeasible problem, the statistics.
TEST_F(Fflow_run, MinCostJsonIsOneObjectThatAJsonParserReads) {
  if (shell("python3 -c 'import json'").exit_code != 0) GTEST_SKIP() << "no python3";
  const std::string big = "4611686018427387903";
  put("big.min", "p min 2 1\nn 1 " + big + "\nn 2 -" + big + "\na 1 2 0 " + big + " " + big + "\n");
  put("bad.min", "p min 3 1\nn 1 5\nn 3 -5\na 1 2 0 3 1\n");
  put("g", "e 0 1 4@2\ne 0 2 2@2\ne 1 2 2@1\ne 1 3 3@3\ne 2 3 5@1\n");
  struct Case {
    std::string args, out;
    int status;
  };
  const std::vector<Case> cases = {
      {"--json --min-cost big.min - -",
       R"({"algorithm": "network-simplex", "cost": 21267647932558653957237540927630737409, )"
       R"("status": "optimal", "value": 4611686018427387903})",
       0},
      {"--json --min-cost --algorithm=cost-scaling bad.min - -",
       R"({"algorithm": "cost-scaling", "certificate": {"can_enter": 0, "net_demand": 5, )"
       R"("nodes": 1}, "status": "infeasible"})",
       1},
      {"--json --stats --min-cost --algorithm=successive-shortest-paths g 0 3 out",
       R"({"algorithm": "successive-shortest-paths", "cost": 24, "sink": 3, "source": 0, )"
       R"("stats": {"counters": {"paths": 3}, "read_seconds": "float", )"
       R"("solve_seconds": "float", "write_seconds": "float"}, "status": "optimal", "value": 6})",
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    Result r =
        shell("FFLOW " + c.args + " > json; status=$?; " + "cat json" + reprint + "; exit $status");
    EXPECT_EQ(r.exit_code, c.status);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, c.out + "\n");
  }
}

// The picture labels every arc FLOW/CAPACITY@COST; for DIMACS, the nodes with a supply or a
// demand say so. dot, where it is installed, accepts both.
TEST_F(Fflow_run, MinCostPictures) {
  put("g", "e 0 1 4@2\ne 0 2 2@-2\ne 1 2 2@1\n");
  Result r = fflow({"--min-cost", "--dot=pic", "g", "0", "2"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "max flow from 0 to 2: 4\nmin cost: 2\n");
  EXPECT_EQ(get("pic"),
            "digraph flow {\n  label=\"max flow from 0 to 2: 4, min cost 2\";\n  labelloc=t;\n"
            "  node [shape=circle];\n  \"0\" [shape=doublecircle, xlabel=source];\n  \"1\";\n"
            "  \"2\" [shape=doublecircle, xlabel=sink];\n"
            "  \"1\" -> \"2\" [label=\"2/2@1\", style=bold];\n"
            "  \"0\" -> \"2\" [label=\"2/2@-2\", style=bold];\n"
            "  \"0\" -> \"1\" [label=\"2/4@2\"];\n}\n");
  put("in.min", "p min 3 2\nn 1 2\nn 3 -2\na 1 3 0 5 1\na 2 3 0 1 1\n");
  r = fflow({"--min-cost", "--dot=pic.dot", "in.min", "-", "-", "-"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "s 2\nf 1 3 2\nf 2 3 0\n");
  EXPECT_EQ(r.err, "flow from the supplies to the demands: 2\nmin cost: 2\n");
  EXPECT_EQ(get("pic.dot"),
            "digraph flow {\n  label=\"min cost flow: 2\";\n  labelloc=t;\n"
            "  node [shape=circle];\n  \"1\" [shape=doublecircle, xlabel=\"supply 2\"];\n"
            "  \"2\";\n  \"3\" [shape=doublecircle, xlabel=\"demand 2\"];\n"
            "  \"1\" -> \"3\" [label=\"2/5@1\"];\n"
            "  \"2\" -> \"3\" [label=\"0/1@1\", style=dashed, color=gray, fontcolor=gray];\n}\n");
#ifdef FFLOW_DOT_PROGRAM
  for (const std::string picture : {"pic", "pic.dot"}) {
    EXPECT_EQ(shell(std::string("'") + FFLOW_DOT_PROGRAM + "' -Tsvg " + picture + " >/dev/null")
                  .exit_code,
              0)
        << picture;
  }
#endif
}

// The network from standard input, and the flow to standard output with the results on
// standard error, as for maximum flows.
TEST_F(Fflow_run, MinCostThroughPipes) {
  put("in.min", "p min 2 1\nn 1 3\nn 2 -3\na 1 2 0 5 2\n");
  Result r = shell("cat in.min | FFLOW --min-cost - - - -");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "s 6\nf 1 2 3\n");
  EXPECT_EQ(r.err, "flow from the supplies to the demands: 3\nmin cost: 6\n");
  r = shell("printf 'e 0 1 5@2\\n' | FFLOW --min-cost --stats - 0 1 2>/dev/null");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "max flow from 0 to 1: 5\nmin cost: 10\n");
}

}  // namespace
