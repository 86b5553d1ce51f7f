// End-to-end tests of fflow's re-solving modes, --warm=FILE and --changes=FILE: each run's
// values against cold runs of the changed files, the flows through --check, and the failures
// as whole messages with their lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fflow/driver.hpp"
#include "gfile/failure.hpp"
#include "support/run.hpp"

namespace {

using Testing::Result;

std::string failure(const std::string& text) {
  return "Fatal error: exception Failure(" + Gfile::quote(text) + ")\n";
}

// A file and the text of the Failure that a run given it raises.
struct refused_file {
  std::string file;
  std::string err;
};

class Fflow_warm : public ::testing::Test {
 protected:
  // Runs the shell command line in the directory, FFLOW in it standing for the program.
  Result shell(const std::string& command) {
    std::string line = command;
    for (std::size_t at; (at = line.find("FFLOW")) != std::string::npos;) {
      line.replace(at, 5, "'" + program + "'");
    }
    Testing::Run_options options;
    options.argv = {"sh", "-c", line};
    options.cwd = dir.path();
    return Testing::run("/bin/sh", options);
  }
  // Runs the program as "fflow" (the name its messages give), with these arguments, split at
  // spaces.
  Result fflow(const std::string& args) {
    Testing::Run_options options;
    options.argv = {"fflow"};
    std::istringstream words(args);
    for (std::string word; words >> word;) options.argv.push_back(word);
    options.cwd = dir.path();
    return Testing::run(program, options);
  }
  void put(const std::string& name, const std::string& content) {
    Testing::write_file(dir / name, content);
  }
  std::string get(const std::string& name) { return Testing::read_file(dir / name); }

  // Each case's file, put at name, makes the shell command line fail with its Failure, print
  // nothing on standard output and write no file out.
  void expect_refused(const std::string& name, const std::string& command,
                      const std::vector<refused_file>& cases) {
    for (const refused_file& c : cases) {
      SCOPED_TRACE(c.file);
      put(name, c.file);
      const Result r = shell(command);
      EXPECT_EQ(r.exit_code, 2);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, failure(c.err));
      EXPECT_FALSE(Testing::exists(dir / "out"));
    }
  }

  Testing::Temp_dir dir;
  std::string program = FFLOW_BINARY;
};

// A small random network: arcs between nodes 0 .. n-1 (node 0 the source, n-1 the sink), with
// parallel arcs only in DIMACS, where they are allowed.
struct network {
  int nodes;
  struct arc {
    int tail;
    int head;
    std::int64_t capacity;
  };
  std::vector<arc> arcs;
  bool dimacs;

  [[nodiscard]] std::string text() const {
    std::string s;
    if (dimacs) {
      s = "p max " + std::to_string(nodes) + " " + std::to_string(arcs.size()) + "\n";
      for (const arc& a : arcs) {
        s += "a " + std::to_string(a.tail + 1) + " " + std::to_string(a.head + 1) + " " +
             std::to_string(a.capacity) + "\n";
      }
    } else {
      for (int v = 0; v < nodes; ++v) s += "n 0 0\n";
      for (const arc& a : arcs) {
        s += "e " + std::to_string(a.tail) + " " + std::to_string(a.head) + " " +
             std::to_string(a.capacity) + "\n";
      }
    }
    return s;
  }
  // The identifier of node v in the files, and of the terminals on the command line.
  [[nodiscard]] int id(int v) const { return dimacs ? v + 1 : v; }
  [[nodiscard]] std::string terminals() const {
    return std::to_string(id(0)) + " " + std::to_string(id(nodes - 1));
  }
  // Sets the arc tail -> head as a changes line does: the first such arc, the others 0.
  void set(int tail, int head, std::int64_t capacity) {
    bool first = true;
    for (arc& a : arcs) {
      if (a.tail == tail && a.head == head) {
        a.capacity = first ? capacity : 0;
        first = false;
      }
    }
  }
};

network random_network(std::mt19937& rng, bool dimacs) {
  network net{static_cast<int>(3 + rng() % 8), {}, dimacs};
  std::map<std::pair<int, int>, bool> seen;
  const int m = static_cast<int>(rng() % static_cast<unsigned>(4 * net.nodes));
  for (int k = 0; k < m; ++k) {
    const int u = static_cast<int>(rng() % static_cast<unsigned>(net.nodes));
    const int v = static_cast<int>(rng() % static_cast<unsigned>(net.nodes));
    if (seen[{u, v}] && !dimacs) continue;
    seen[{u, v}] = true;
    net.arcs.push_back({u, v, static_cast<std::int64_t>(rng() % 4 == 0 ? 0 : rng() % 30)});
  }
  return net;
}

// The value that a value line ends with.
std::string value_of(const std::string& line) {
  return line.substr(line.rfind(": ") + 2);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Random batches of changes (capacities up, down, to and from zero) on random networks, graph
// text and DIMACS (parallel arcs set as one): every value line as a cold run of the network as
// changed so far, every solve checked, and the outfile the flow after the last batch.
TEST_F(Fflow_warm, ChangesGiveTheValuesOfColdRunsOfTheChangedFiles) {
  std::mt19937 rng(20261225u);
  for (const std::string algorithm : {"automatic", "push-relabel", "dinic"}) {
    for (const bool dimacs : {false, true}) {
      for (int trial = 0; trial < 6; ++trial) {
        SCOPED_TRACE(algorithm + (dimacs ? " dimacs " : " text ") + std::to_string(trial));
        network net = random_network(rng, dimacs);
        if (net.arcs.empty()) continue;
        put("in", net.text());
        std::string changes;
        std::vector<std::string> cold;
        Result first = shell("FFLOW in " + net.terminals());
        ASSERT_EQ(first.exit_code, 0) << first.err;
        cold.push_back(value_of(lines_of(first.out).at(0)));
        const int batches = 1 + static_cast<int>(rng() % 4);
        for (int b = 0; b < batches; ++b) {
          changes += b == 0 ? "% a comment\n" : (b % 2 == 0 ? "\n \n\n" : "\n");
          for (int i = 0, n = 1 + static_cast<int>(rng() % 3); i < n && !net.arcs.empty(); ++i) {
            const network::arc a = net.arcs[rng() % net.arcs.size()];
            const std::int64_t c =
                rng() % 3 == 0 ? 0 : static_cast<std::int64_t>(rng() % 40) + a.capacity / 2;
            changes += std::to_string(net.id(a.tail)) + "\t" + std::to_string(net.id(a.head)) +
                       "  " + std::to_string(c) + "\n";
            net.set(a.tail, a.head, c);
          }
          put("changed", net.text());
          Result r = shell("FFLOW changed " + net.terminals());
          ASSERT_EQ(r.exit_code, 0) << r.err;
          cold.push_back(value_of(lines_of(r.out).at(0)));
        }
        put("changes", changes);
        Result r = shell("FFLOW --check --algorithm=" + algorithm + " --changes=changes in " +
                         net.terminals() + " out");
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::vector<std::string> lines = lines_of(r.out);
        ASSERT_EQ(lines.size(), cold.size()) << r.out;
        std::string passed;
        const std::string ends = "max flow from " + std::to_string(net.id(0)) + " to " +
                                 std::to_string(net.id(net.nodes - 1)) + ": ";
        for (std::size_t b = 0; b < lines.size(); ++b) {
          EXPECT_EQ(lines[b], (b == 0 ? "" : "batch " + std::to_string(b) + ": ") + ends + cold[b]);
          passed += "check: passed\n";
        }
        EXPECT_EQ(r.err, passed);
        // The outfile is the last network's flow: a maximum one, which --warm takes.
        if (dimacs) {
          EXPECT_EQ(lines_of(get("out")).at(0), "s " + cold.back());
        } else {
          Result again = shell("FFLOW --check --warm=out changed " + net.terminals());
          EXPECT_EQ(again.exit_code, 0) << again.err;
          EXPECT_EQ(again.out, ends + cold.back() + "\n");
          EXPECT_EQ(again.err, "check: passed\n");
        }
      }
    }
  }
}

// A warm start from the output of a run on the same arcs with other capacities gives what a
// cold run gives: the value, both extreme cuts, and a flow that passes --check; for DIMACS
// files from a solution, whose parallel arcs are merged.
TEST_F(Fflow_warm, WarmStartsFromAnotherNetworksOutputGiveTheColdResult) {
  std::mt19937 rng(7u);
  for (const std::string algorithm : {"automatic", "push-relabel", "pseudoflow"}) {
    for (int trial = 0; trial < 24; ++trial) {
      SCOPED_TRACE(algorithm + " " + std::to_string(trial));
      network net = random_network(rng, trial % 2 == 1);
      put("before", net.text());
      ASSERT_EQ(shell("FFLOW before " + net.terminals() + " flow").exit_code, 0);
      for (network::arc& a : net.arcs) {
        if (rng() % 3 == 0) a.capacity = rng() % 2 == 0 ? a.capacity / 3 : a.capacity + 5;
      }
      put("after", net.text());
      for (const std::string cut : {"--cut=source", "--cut=sink"}) {
        const Result cold = shell("FFLOW " + cut + " after " + net.terminals());
        std::string command = "FFLOW --check ";
        command.append(cut).append(" --algorithm=").append(algorithm);
        command.append(" --warm=flow after ").append(net.terminals()).append(" out");
        const Result warm = shell(command);
        EXPECT_EQ(warm.exit_code, 0);
        EXPECT_EQ(warm.err, "check: passed\n");
        EXPECT_EQ(warm.out, cold.out);
      }
    }
  }
}

// A small network, and warm files that do not fit it.
TEST_F(Fflow_warm, WarmFilesThatDoNotFitTheNetworkAreRefusedWithTheirLine) {
  put("in", "e 0 1 5\ne 1 2 3\ne 0 2 4\n");
  ASSERT_EQ(shell("FFLOW in 0 2 flow").exit_code, 0);
  // fflow's output: the node lines, then the arcs in this order.
  const std::string nodes = "% This is a graph.\n\nn 0.0 1.0\nn 1.0 1.0\nn 2.0 1.0\n\n";
  const std::string first = "e 0 2 4/4\n";
  const std::string second = "e 0 1 3/5\n";
  const std::string third = "e 1 2 3/3\n";
  EXPECT_EQ(get("flow"), nodes + first + second + third + "\n% End of graph\n");
  const std::vector<refused_file> cases = {
      {nodes + first + second + "x 1 2 3/3\n",
       "w, line 9: This is not a node, arc or comment line: x 1 2 3/3"},
      {"n 0\n", "w, line 1: This is not a node, arc or comment line: n 0"},
      {"e 0\n", "w, line 1: This is not a node, arc or comment line: e 0"},
      {nodes + first + "e 0 1\n", "w, line 8: Arc 0 -> 1 has an empty label, not FLOW/CAPACITY."},
      {nodes + "e 0 2 4\n", "w, line 7: Arc 0 -> 2 has the label 4, not FLOW/CAPACITY."},
      {nodes + "e 0 2 4/x\n", "w, line 7: Arc 0 -> 2 has the label 4/x, not FLOW/CAPACITY."},
      {nodes + "e 0 2 5/4\n", "w, line 7: Arc 0 -> 2 carries flow 5, above its capacity 4."},
      {nodes + "e 0 2 -1/4\n", "w, line 7: Arc 0 -> 2 carries flow -1; flows must be 0 or more."},
      {nodes + first + third + second,
       "w, line 8: Arc 1 -> 2 is not the network's arc 2, 0 -> 1 (in the order fflow writes "
       "them)."},
      {nodes + first + second + third + "e 2 0 0/1\n",
       "w, line 10: Arc 2 -> 0 is one more than the network's 3 arcs."},
      {nodes + first + second, "w: The file has 2 arcs; the network's arc 3 is 1 -> 2."},
      {"", "w: The file has 0 arcs; the network's arc 1 is 0 -> 2."},
      {nodes + first + second + "e 1 2 2/3\n",
       "w: Node 1 receives 3 and sends 2: the flow is not conserved."},
  };
  expect_refused("w", "FFLOW --warm=w in 0 2 out", cases);
  // The flow from 2 to 0 of a network, for a run from 0 to 2.
  put("back", "e 1 0 5\ne 2 1 3\ne 2 0 4\n");
  ASSERT_EQ(shell("FFLOW back 2 0 w").exit_code, 0);
  EXPECT_EQ(shell("FFLOW --warm=w back 0 2").err,
            failure("w: The source 0 receives 7 and sends 0: the flow runs into the source."));
  // Capacities that differ from infile's are what a warm start is for.
  put("w", nodes + "e 0 2 0/0\ne 0 1 1/1\ne 1 2 1/1\n");
  const Result r = shell("FFLOW --warm=w --check in 0 2");
  EXPECT_EQ(r.out, "max flow from 0 to 2: 7\n");
  EXPECT_EQ(r.err, "check: passed\n");
  // Push-relabel goes on from that flow: a warm solve has the repair's counters, and a solve
  // from no flow would count "cold".
  const Result stats = shell("FFLOW --warm=w --stats --algorithm=push-relabel in 0 2");
  EXPECT_EQ(stats.out, "max flow from 0 to 2: 7\n");
  EXPECT_NE(stats.err.find("\nrepair_arcs "), std::string::npos) << stats.err;
  EXPECT_EQ(stats.err.find("\ncold "), std::string::npos) << stats.err;
  // With --changes, the first solve starts from the warm flow too.
  put("c", "0 2 1\n");
  const Result changes = shell("FFLOW --warm=w --changes=c --stats in 0 2");
  EXPECT_EQ(changes.out, "max flow from 0 to 2: 7\nbatch 1: max flow from 0 to 2: 4\n");
  EXPECT_NE(changes.err.find("\nbatch 0 repair_arcs "), std::string::npos) << changes.err;
  EXPECT_EQ(changes.err.find(" cold "), std::string::npos) << changes.err;
}

// A DIMACS network with parallel arcs, and solutions that do not fit it.
TEST_F(Fflow_warm, WarmSolutionsThatDoNotFitTheNetworkAreRefusedWithTheirLine) {
  put("in.max", "p max 3 4\na 1 2 5\na 2 3 3\na 1 3 4\na 1 3 1\n");
  ASSERT_EQ(shell("FFLOW in.max 1 3 w").exit_code, 0);
  EXPECT_EQ(get("w"), "s 8\nf 1 2 3\nf 2 3 3\nf 1 3 5\n");
  const std::vector<refused_file> cases = {
      {"s 8\nx 1 2 3\n", "w, line 2: This is not an s, f or comment line: x 1 2 3"},
      {"s\n", "w, line 1: The value line is s VALUE: s"},
      {"c a comment\nf 1 2\n", "w, line 2: A flow line is f TAIL HEAD FLOW: f 1 2"},
      {"f 1 2 -1\n", "w, line 1: Arc 1 -> 2 carries flow -1; flows must be 0 or more."},
      {"f 1 2 3\nf 1 3 5\nf 2 3 3\n",
       "w, line 2: Arc 1 -> 3 is not the network's arc 2, 2 -> 3 (in the order fflow writes "
       "them)."},
      {"f 1 2 3\nf 2 3 3\n", "w: The file has 2 arcs; the network's arc 3 is 1 -> 3."},
      {"f 1 2 3\nf 2 3 3\nf 1 3 5\nf 1 3 0\n",
       "w, line 4: Arc 1 -> 3 is one more than the network's 3 arcs."},
      {"f 1 2 3\nf 2 3 2\nf 1 3 5\n",
       "w: Node 2 receives 3 and sends 2: the flow is not conserved."},
  };
  expect_refused("w", "FFLOW --warm=w in.max 1 3 out", cases);
  // The flow of the merged arc 1 -> 3 goes to its two arcs up to their capacities, the rest
  // to the first: a flow the narrower network cannot carry, which the solve repairs.
  put("w", "s 19\nf 1 2 5\nf 2 3 5\nf 1 3 14\n");
  const Result r = shell("FFLOW --warm=w --check in.max 1 3 out");
  EXPECT_EQ(r.out, "max flow from 1 to 3: 8\n");
  EXPECT_EQ(r.err, "check: passed\n");
  EXPECT_EQ(get("out"), "s 8\nf 1 2 3\nf 2 3 3\nf 1 3 5\n");
}

TEST_F(Fflow_warm, ChangesFilesThatDoNotFitTheNetworkAreRefusedWithTheirLine) {
  put("in", "e 0 1 5\ne 1 2 3\ne 0 2 4\n");
  put("in.max", "p max 3 4\na 1 2 5\na 2 3 3\na 1 3 4\na 1 3 1\n");
  const std::vector<refused_file> cases = {
      {"0 1 2\n\n1 2\n", "c, line 3: A change is U V CAPACITY: 1 2"},
      {"0 1 2 3\n", "c, line 1: A change is U V CAPACITY: 0 1 2 3"},
      {"% three\n0 x 2\n", "c, line 2: A change is U V CAPACITY: 0 x 2"},
      {"0 1 -2\n", "c, line 1: Arc 0 -> 1 has capacity -2; capacities must be 0 or more."},
      {"0 1 4611686018427387904\n",
       "c, line 1: Arc 0 -> 1 has capacity 4611686018427387904; capacities must be at most "
       "4611686018427387903."},
      {"0 1 two\n",
       "c, line 1: Arc 0 -> 1 has the label two, not an integer; capacities are integers in 0 "
       "... 4611686018427387903."},
      {"0 1 2\n\n\n2 1 3\n", "c, line 4: The network has no arc 2 -> 1."},
  };
  expect_refused("c", "FFLOW --changes=c in 0 2 out", cases);
  // DIMACS node numbers; the parallel arcs 1 -> 3 as one, as the solution shows them.
  put("c", "0 1 2\n");
  EXPECT_EQ(shell("FFLOW --changes=c in.max 1 3").err,
            failure("c, line 1: The network has no arc 0 -> 1."));
  put("c", "1 3 2\n\n1 3 9\n");
  const Result r = shell("FFLOW --changes=c in.max 1 3 out");
  EXPECT_EQ(r.out,
            "max flow from 1 to 3: 8\nbatch 1: max flow from 1 to 3: 5\n"
            "batch 2: max flow from 1 to 3: 12\n");
  EXPECT_EQ(get("out"), "s 12\nf 1 2 3\nf 2 3 3\nf 1 3 9\n");
}

// One JSON object per solve, one per line, that a JSON parser reads: re-printed here with
// sorted keys and the times replaced by their type.
TEST_F(Fflow_warm, ChangesPrintAJsonObjectPerSolve) {
  if (shell("python3 -c 'import json'").exit_code != 0) GTEST_SKIP() << "no python3";
  put("in", "e 0 1 5\ne 1 2 3\ne 0 2 4\n");
  put("c", "1 2 9\n\n0 2 0\n0 1 1\n");
  const Result r = shell(
      "FFLOW --json --stats --algorithm=dinic --changes=c in 0 2 | python3 -c 'import json, sys\n"
      "for line in sys.stdin:\n"
      "  d = json.loads(line); s = d.get(\"stats\", {})\n"
      "  [s.__setitem__(k, type(s[k]).__name__) for k in list(s) if k.endswith(\"seconds\")]\n"
      "  print(json.dumps(d, sort_keys=True))'");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            R"({"algorithm": "dinic", "batch": 0, "sink": 2, "source": 0, "stats": )"
            R"({"counters": {"augmenting_paths": 2, "phases": 2}, "read_seconds": "float", )"
            R"("solve_seconds": "float"}, "value": 7})"
            "\n"
            R"({"algorithm": "dinic", "batch": 1, "sink": 2, "source": 0, "stats": )"
            R"({"counters": {"augmenting_paths": 2, "phases": 2}, "solve_seconds": "float"}, )"
            R"("value": 9})"
            "\n"
            R"({"algorithm": "dinic", "batch": 2, "sink": 2, "source": 0, "stats": )"
            R"({"counters": {"augmenting_paths": 1, "phases": 1}, "solve_seconds": "float"}, )"
            R"("value": 1})"
            "\n");
}

TEST_F(Fflow_warm, OptionsThatDoNotGoWithTheModesAreUsageErrors) {
  put("in", "e 0 1 5\n");
  put("in.max", "p max 2 1\na 1 2 5\n");
  put("c", "0 1 2\n");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"--changes=c --cut in 0 1", "option --changes does not go with --cut"},
      {"--changes=c --dot=p in 0 1", "option --changes does not go with --dot"},
      {"--warm in 0 1", "option --warm needs a value: --warm=FILE"},
      {"--changes= in 0 1", "option --changes needs a value: --changes=FILE"},
      {"--min-cost --warm=in in 0 1",
       "option --warm is for maximum flows; --min-cost solves from nothing"},
      {"--min-cost --changes=c in 0 1",
       "option --changes is for maximum flows; --min-cost solves from nothing"},
  };
  for (const auto& [args, why] : cases) {
    SCOPED_TRACE(args);
    const Result r = fflow(args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "fflow: " + why + "\n" + Fflow::usage("fflow"));
  }
}

}  // namespace
