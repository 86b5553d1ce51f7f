// Failure descriptions, the writer's canonical form and the reader's graphs, in process.
// What the program prints for bad lines and failed files is checked end to end in tests/ftest.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "gfile/failure.hpp"
#include "gfile/gfile.hpp"
#include "gfile/scan.hpp"
#include "support/canonical.hpp"
#include "support/run.hpp"

namespace {

using namespace std::string_literals;
using Graph::node_id;
using Names = std::vector<std::string>;

TEST(Quote, EscapesByteByByte) {
  struct Case {
    std::string text, quoted;
  };
  const std::vector<Case> cases = {
      {"", R"("")"},
      {"from_file", R"("from_file")"},
      {"\"", R"("\"")"},
      {"\\", R"("\\")"},
      {"\n\t\r\b", R"("\n\t\r\b")"},
      {"\0"s, R"("\000")"},
      {"\x07", R"("\007")"},
      {"\v\f", R"("\011\012")"},
      {"\x1b\x1f", R"("\027\031")"},
      {" ~", R"(" ~")"},
      {"\x7f", R"("\127")"},
      {"\x80", R"("\128")"},
      {"\xc3\xa9", R"("\195\169")"},
      {"\xff", R"("\255")"},
      {"'%$`", R"("'%$`")"},
      {"a\"b\\c\nd\0e"s, R"("a\"b\\c\nd\000e")"},
      {"\\n", R"("\\n")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(Gfile::quote(c.text), c.quoted);
  }
}

TEST(Describe, NameAloneOrNameAndQuotedText) {
  EXPECT_EQ(Gfile::describe(Gfile::Failure("from_file")), R"(Failure("from_file"))");
  EXPECT_EQ(Gfile::describe(Gfile::Failure("")), R"(Failure(""))");
  EXPECT_EQ(Gfile::describe(Gfile::Sys_error("in\"\n: No such file or directory")),
            R"(Sys_error("in\"\n: No such file or directory"))");
  EXPECT_EQ(Gfile::describe(Gfile::End_of_file()), "End_of_file");
  EXPECT_EQ(Gfile::describe(Graph::Graph_error("Node -1 already exists in the graph.")),
            R"(Graph.Graph_error("Node -1 already exists in the graph."))");
  EXPECT_EQ(Gfile::describe(Gfile::Scan_failure("bad input at char number 2: malformed number")),
            R"(Scanf.Scan_failure("bad input at char number 2: malformed number"))");
}

TEST(Describe, SysErrorForAnErrorNumber) {
  EXPECT_EQ(Gfile::describe(Gfile::open_error(ENOENT, "dir/x")),
            R"(Sys_error("dir/x: No such file or directory"))");
  EXPECT_EQ(Gfile::describe(Gfile::open_error(ENOENT, "")),
            R"(Sys_error(": No such file or directory"))");
  EXPECT_EQ(Gfile::describe(Gfile::sys_error(ENOSPC)), R"(Sys_error("No space left on device"))");
  EXPECT_EQ(Gfile::describe(Gfile::sys_error(EISDIR)), R"(Sys_error("Is a directory"))");
}

// --- Writer -------------------------------------------------------------------------------------

using Testing::canonical;

Gfile::graph with_nodes(std::initializer_list<node_id> ids) {
  auto g = Graph::empty_graph<Gfile::label>();
  for (node_id id : ids) g = Graph::new_node(g, id);
  return g;
}

std::string written(const Gfile::graph& g) {
  Testing::Temp_dir dir;
  Gfile::write_file(dir / "out", g);
  return Testing::read_file(dir / "out");
}

TEST(WriteFile, EmptyGraph) {
  EXPECT_EQ(written(Graph::empty_graph<Gfile::label>()),
            "% This is a graph.\n\n\n\n% End of graph\n");
}

TEST(WriteFile, NodesAscendingAsDoublesWithOneDecimal) {
  EXPECT_EQ(written(with_nodes({2, 0, 1})), canonical({"n 0.0 1.0", "n 1.0 1.0", "n 2.0 1.0"}, {}));
  EXPECT_EQ(written(with_nodes({0, 7, 4611686018427387903, -5, -4611686018427387904})),
            canonical({"n -4611686018427387904.0 1.0", "n -5.0 1.0", "n 0.0 1.0", "n 7.0 1.0",
                       "n 4611686018427387904.0 1.0"},
                      {}));
}

TEST(WriteFile, LargeIdentifiersRoundToTheNearestDoubleOnNodeLinesOnly) {
  auto g = with_nodes(
      {9007199254740992, 9007199254740993, 9007199254740995, -9007199254740993, 9007199254740991});
  g = Graph::new_arc(g, 9007199254740993, -9007199254740993, "x");
  EXPECT_EQ(written(g), canonical(
                            {
                                "n -9007199254740992.0 1.0", "n 9007199254740991.0 1.0",
                                "n 9007199254740992.0 1.0",
                                "n 9007199254740992.0 1.0",  // 2^53 + 1, tie to even
                                "n 9007199254740996.0 1.0",  // 2^53 + 3, tie to even
                            },
                            {"e 9007199254740993 -9007199254740993 x"}));
}

TEST(WriteFile, ArcsInTraversalOrder) {
  auto g = with_nodes({0, 1, 2, 3});
  for (auto [s, d, l] : std::vector<std::tuple<node_id, node_id, std::string>>{
           {2, 0, "p"}, {0, 3, "q"}, {0, 1, "r"}, {3, 2, "s"}, {0, 2, "t"}, {2, 1, "u"}}) {
    g = Graph::new_arc(g, s, d, l);
  }
  EXPECT_EQ(written(g),
            canonical({"n 0.0 1.0", "n 1.0 1.0", "n 2.0 1.0", "n 3.0 1.0"},
                      {"e 2 1 u", "e 2 0 p", "e 0 2 t", "e 0 1 r", "e 0 3 q", "e 3 2 s"}));
}

TEST(WriteFile, RelabelledArcsInTraversalOrder) {
  auto g = with_nodes({0, 1, 2});
  for (auto [s, d, l] : std::vector<std::tuple<node_id, node_id, std::string>>{
           {2, 0, "p"}, {0, 1, "q"}, {0, 2, "r"}}) {
    g = Graph::new_arc(g, s, d, l);
  }
  // Each call's view lasts until the next, so one buffer serves every arc; a long label goes
  // out in pieces.
  std::string text;
  std::size_t calls = 0;
  const Gfile::relabel_function relabel = [&](node_id s, node_id d, const Gfile::label& l) {
    text = std::to_string(calls++) + ":" + std::to_string(s) + ">" + std::to_string(d) + "/" +
           std::string(l) + (l.view() == "q" ? std::string(70000, 'x') : "");
    return std::string_view(text);
  };
  Testing::Temp_dir dir;
  Gfile::write_file(dir / "out", g, relabel);
  EXPECT_EQ(
      Testing::read_file(dir / "out"),
      canonical({"n 0.0 1.0", "n 1.0 1.0", "n 2.0 1.0"},
                {"e 0 2 0:0>2/r", "e 0 1 1:0>1/q" + std::string(70000, 'x'), "e 2 0 2:2>0/p"}));
  EXPECT_EQ(written(g),
            canonical({"n 0.0 1.0", "n 1.0 1.0", "n 2.0 1.0"}, {"e 0 2 r", "e 0 1 q", "e 2 0 p"}));
}

TEST(WriteFile, LabelsAreWrittenUnchanged) {
  auto g = with_nodes({-3, 0});
  g = Graph::new_arc(g, 0, 1, "");                       // empty: the line ends with a space
  g = Graph::new_arc(g, 0, 5, "two words\nand a line");  // not from the reader
  g = Graph::new_arc(g, -3, 0, "\0\xff\r\t\"\\"s);
  g = Graph::new_arc(g, 0, 0, "loop");
  EXPECT_EQ(written(g),
            canonical({"n -3.0 1.0", "n 0.0 1.0"}, {"e 0 0 loop", "e 0 5 two words\nand a line",
                                                    "e 0 1 ", "e -3 0 \0\xff\r\t\"\\"s}));
}

TEST(WriteFile, ArcToANodeWithoutEntryHasNoNodeLine) {
  auto g = Graph::new_arc(with_nodes({4}), 4, 9, "x");
  EXPECT_EQ(written(g), canonical({"n 4.0 1.0"}, {"e 4 9 x"}));
}

TEST(WriteFile, ReplacesAnExistingFileWithShorterContent) {
  Testing::Temp_dir dir;
  Testing::write_file(dir / "out", std::string(100000, 'z'));
  Gfile::write_file(dir / "out", with_nodes({0}));
  EXPECT_EQ(Testing::read_file(dir / "out"), canonical({"n 0.0 1.0"}, {}));
}

TEST(WriteFile, LargeGraphIsWrittenWhole) {
  // More than one output buffer's worth.
  auto g = with_nodes({});
  std::vector<std::string> nodes, arcs;
  for (node_id i = 0; i < 2000; ++i) {
    g = Graph::new_node(std::move(g), i);
    nodes.push_back("n " + std::to_string(i) + ".0 1.0");
  }
  for (node_id i = 0; i < 2000; ++i) {
    g = Graph::new_arc(std::move(g), i, (i + 1) % 2000, std::string(20, 'a'));
    arcs.insert(arcs.begin(), "e " + std::to_string(i) + " " + std::to_string((i + 1) % 2000) +
                                  " " + std::string(20, 'a'));
  }
  EXPECT_EQ(written(g), canonical(nodes, arcs));
}

// --- Identifiers that a graph file cannot hold ---------------------------------------------------

constexpr node_id above_ids = node_id{1} << 62;  // one more than the largest the reader takes
constexpr node_id below_ids = -above_ids - 1;    // one less than the smallest

std::string outside_ids(node_id id) {
  return "Invalid_argument(\"node " + std::to_string(id) +
         " is outside the identifiers a graph file can hold (-4611686018427387904 ... "
         "4611686018427387903)\")";
}

// write_file(path, g), or the form with relabel, as described; "raised nothing" when it raises
// nothing.
std::string refused(const std::string& path, const Gfile::graph& g, bool relabelled) {
  try {
    if (relabelled) {
      Gfile::write_file(
          path, g, [](node_id, node_id, const Gfile::label&) { return std::string_view("r"); });
    } else {
      Gfile::write_file(path, g);
    }
  } catch (const std::exception& e) {
    return Gfile::describe(e);
  }
  return "raised nothing";
}

// Graphs with identifiers outside -2^62 ... 2^62-1, which the reader refuses, and the identifier
// the refusal names: the first one in the order of the canonical form.
struct Outside_case {
  const char* what;
  Gfile::graph g;
  node_id named;
};

std::vector<Outside_case> outside_cases() {
  constexpr node_id most = std::numeric_limits<node_id>::max();
  constexpr node_id least = std::numeric_limits<node_id>::min();
  // Its refused arc comes last in the order of e_iter, after far more than an output buffer.
  auto late = Graph::new_arc(with_nodes({0}), 0, most, "x");
  for (node_id i = 1; i < 10000; ++i) {
    late = Graph::new_arc(Graph::new_node(std::move(late), i), i, i - 1, "y");
  }
  return {
      {"an entry and an arc past the largest",
       Graph::new_arc(with_nodes({0, above_ids}), 0, above_ids, "5"), above_ids},
      {"an entry below the smallest", with_nodes({0, below_ids}), below_ids},
      {"the first in ascending order", with_nodes({most, above_ids + 5, least, 3}), least},
      {"the smallest of those past the largest", with_nodes({above_ids + 5, 7, above_ids}),
       above_ids},
      {"destinations without entries, in the order of e_iter",
       Graph::new_arc(Graph::new_arc(with_nodes({0, 1}), 0, most, "x"), 1, below_ids, "y"),
       below_ids},
      {"a destination after many lines", std::move(late), most},
  };
}

// Refused with the target left as it was: a new file does not appear, nor a temporary file, an
// old one keeps its content, and a FIFO or a device, written in place, is not even opened.
TEST(WriteFile, IdentifiersTheReaderRefusesLeaveTheTargetAlone) {
  for (const auto& c : outside_cases()) {
    for (const bool relabelled : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (relabelled ? ", relabelled" : ""));
      Testing::Temp_dir dir;
      const std::string expected = outside_ids(c.named);
      EXPECT_EQ(refused(dir / "new", c.g, relabelled), expected);
      EXPECT_EQ(dir.entries(), Names{});

      Testing::write_file(dir / "out", "old content\n");
      EXPECT_EQ(refused(dir / "out", c.g, relabelled), expected);
      EXPECT_EQ(Testing::read_file(dir / "out"), "old content\n");
      EXPECT_EQ(dir.entries(), Names{"out"});

      // With a reader already there, and room for the whole graph, a write of the FIFO would
      // neither wait nor block: the reader would get bytes.
      ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
      const int reader = ::open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(reader, 0);
      ASSERT_GE(::fcntl(reader, F_SETPIPE_SZ, 1 << 20), 1 << 20);
      EXPECT_EQ(refused(dir / "fifo", c.g, relabelled), expected);
      char byte = 0;
      EXPECT_LE(::read(reader, &byte, 1), 0) << "the FIFO was written";
      ::close(reader);

      EXPECT_EQ(refused("/dev/full", c.g, relabelled), expected);
    }
  }
  // The bounds themselves are written, and read back.
  const auto g = Graph::new_arc(with_nodes({Gfile::max_id, 0}), Gfile::max_id, Gfile::min_id, "b");
  EXPECT_EQ(written(g), canonical({"n 0.0 1.0", "n 4611686018427387904.0 1.0"},
                                  {"e 4611686018427387903 -4611686018427387904 b"}));
}

// A writable file in a directory that refuses new files is written in place (fault_test.cpp):
// a graph with an identifier outside those a file can hold leaves it as it was. Run as nobody,
// whom the directory's permissions bind, unlike root.
TEST(WriteFile, IdentifiersTheReaderRefusesLeaveAFileWrittenInPlaceAlone) {
  Testing::Temp_dir dir;
  if (::geteuid() == 0) {
    for (auto d = std::filesystem::path(dir.path()).parent_path(); d != d.parent_path();
         d = d.parent_path()) {
      struct stat st {};
      if (::stat(d.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) {
        GTEST_SKIP() << d << " is closed to nobody, who must run this test";
      }
    }
  }
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir / "ro").c_str(), 0755), 0);
  Testing::write_file(dir / "ro/out", "old content\n");
  ASSERT_EQ(::chmod((dir / "ro/out").c_str(), 0666), 0);
  ASSERT_EQ(::chmod((dir / "ro").c_str(), 0555), 0);
  Testing::Run_options options;
  options.user = 65534;
  const auto cases = outside_cases();
  const Testing::Result r = Testing::run_function(
      [&] {
        std::string report;
        for (const auto& c : cases) {
          for (const bool relabelled : {false, true}) {
            report += refused(dir / "ro/out", c.g, relabelled) + "\n";
            if (Testing::read_file(dir / "ro/out") != "old content\n") report += "out changed\n";
          }
        }
        // The same target takes a graph that a file can hold, in place.
        report += refused(dir / "ro/out", with_nodes({0}), false) + "\n";
        report += Testing::read_file(dir / "ro/out");
        std::fputs(report.c_str(), stdout);
        return 0;
      },
      options);
  ::chmod((dir / "ro").c_str(), 0755);
  std::string expected;
  for (const auto& c : cases) expected += outside_ids(c.named) + "\n" + outside_ids(c.named) + "\n";
  expected += "raised nothing\n" + canonical({"n 0.0 1.0"}, {});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, expected);
}

// What write_file raises, as described; "" when it raises nothing.
std::string write_failure(const std::string& path) {
  try {
    Gfile::write_file(path, with_nodes({0}));
  } catch (const std::exception& e) {
    return Gfile::describe(e);
  }
  return "";
}

TEST(WriteFile, FailuresToOpenNameThePath) {
  Testing::Temp_dir dir;
  ::mkdir((dir / "sub").c_str(), 0777);
  EXPECT_EQ(write_failure(dir / "missing/out"),
            "Sys_error(\"" + dir / "missing/out" + ": No such file or directory\")");
  EXPECT_EQ(write_failure(dir / "sub"), "Sys_error(\"" + dir / "sub" + ": Is a directory\")");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"sub"});
}

TEST(WriteFile, EmptyPathFailsToOpenAndIsNamed) {
  EXPECT_EQ(write_failure(""), "Sys_error(\": No such file or directory\")");
}

// The observer sees the temporary file under its name while it exists, and hears when it is gone,
// whether the write succeeds or fails; a file written in place has no temporary file.
TEST(WriteFile, ObserverIsToldOfTheTemporaryFile) {
  auto g = with_nodes({});
  for (node_id i = 0; i < 2000; ++i) {
    g = Graph::new_arc(Graph::new_node(std::move(g), i), 0, i, std::string(20, 'a'));
  }
  struct Case {
    const char* what;
    std::optional<rlim_t> file_size_limit;
  };
  for (const auto& c : {Case{"success", std::nullopt}, Case{"failure", 4096}}) {
    SCOPED_TRACE(c.what);
    Testing::Temp_dir dir;
    Testing::Run_options options;
    options.file_size_limit = c.file_size_limit;
    // In a child, for the file-size limit; what goes wrong is reported on standard output.
    const Testing::Result r = Testing::run_function(
        [&] {
          std::string seen;
          std::string report;
          int created = 0;
          int gone = 0;
          const Gfile::temporary_observer observer{[&](const std::string& path) {
                                                     ++created;
                                                     seen = path;
                                                     if (path.rfind(dir / ".out.", 0) != 0)
                                                       report += "created: named " + path + "\n";
                                                     if (!Testing::exists(path))
                                                       report += "created: no such file\n";
                                                   },
                                                   [&] {
                                                     ++gone;
                                                     if (Testing::exists(seen))
                                                       report += "gone: still there\n";
                                                   }};
          try {
            Gfile::write_file(dir / "out", g, observer);
          } catch (const Gfile::Sys_error& e) {
            report += std::string("raised ") + e.what() + "\n";
          }
          if (created != 1 || gone != 1) report += "not called once each\n";
          Gfile::write_file("/dev/null", g,
                            {[&](const std::string&) { report += "/dev/null\n"; },
                             [&] { report += "/dev/null\n"; }});
          std::fputs(report.c_str(), stdout);
          return 0;
        },
        options);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, c.file_size_limit ? "raised File too large\n" : "");
    EXPECT_EQ(dir.entries(), c.file_size_limit ? Names{} : Names{"out"});
  }
}

// When the temporary file cannot be created for a reason other than the directory's permissions,
// the write fails before the target is touched. Each case runs in a child: one with every file
// descriptor in use, one in a private mount namespace, on a small file system with no inode left
// (skipped where the test may not mount one).
TEST(WriteFile, TemporaryFileThatCannotBeCreatedLeavesTheTarget) {
  constexpr int cannot_mount = 77;
  struct Case {
    const char* what;
    const char* target;  // in the scratch directory; "out" holds old content beforehand
    std::function<int(const std::string& dir)> prepare;  // 0, or cannot_mount
    std::string message;                                 // after the target's path
  };
  const std::vector<Case> cases = {
      {"too many open files", "new",
       [](const std::string&) {
         // Only the soft limit, so that the report can be made once it is raised again.
         rlimit limit{};
         if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1;
         limit.rlim_cur = 64;
         if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 1;
         while (::open("/dev/null", O_RDONLY) >= 0) {
         }
         return errno == EMFILE ? 0 : 1;
       },
       ": Too many open files"},
      {"no inode left", "out",
       [](const std::string& dir) {
         if (::unshare(CLONE_NEWNS) != 0 ||
             ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
             ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=1m,nr_inodes=16") != 0) {
           return cannot_mount;
         }
         Testing::write_file(dir + "/out", "old content\n");
         for (int i = 0;; ++i) {
           const int fd = ::open((dir + "/" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0666);
           if (fd < 0) return errno == ENOSPC ? 0 : 1;
           ::close(fd);
         }
       },
       ": No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Testing::Temp_dir dir;
    Testing::write_file(dir / "out", "old content\n");
    const Testing::Result r = Testing::run_function(
        [&] {
          const int prepared = c.prepare(dir.path());
          if (prepared != 0) return prepared;
          // Only kept until the limit is raised again: the sanitizers need descriptors of their
          // own to check a call of a virtual function.
          std::exception_ptr raised;
          try {
            Gfile::write_file(dir / c.target, with_nodes({0}));
          } catch (...) {
            raised = std::current_exception();
          }
          rlimit limit{};
          ::getrlimit(RLIMIT_NOFILE, &limit);
          limit.rlim_cur = limit.rlim_max;
          ::setrlimit(RLIMIT_NOFILE, &limit);
          std::string report = "raised nothing\n";
          try {
            if (raised) std::rethrow_exception(raised);
          } catch (const std::exception& e) {
            report = Gfile::describe(e) + "\n";
          }
          if (Testing::read_file(dir / "out") != "old content\n") report += "out changed\n";
          for (const auto& name : dir.entries()) {
            if (name.front() == '.' || name == "new") report += name + " left\n";
          }
          std::fputs(report.c_str(), stdout);
          return 0;
        },
        {});
    if (r.exit_code == cannot_mount) {
      std::cout << "skipped: " << c.what << ": cannot mount a file system here\n";
      continue;
    }
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "Sys_error(\"" + dir / c.target + c.message + "\")\n");
  }
}

// --- Reader -------------------------------------------------------------------------------------

template <class L>
using Shape = std::vector<std::pair<node_id, std::vector<std::pair<node_id, L>>>>;

Shape<std::string> shape(const Gfile::graph& g) {
  Shape<std::string> s;
  Graph::n_iter(g, [&](node_id id) {
    std::vector<std::pair<node_id, std::string>> arcs;
    for (const auto& a : Graph::out_arcs(g, id)) arcs.emplace_back(a.destination, a.label);
    s.emplace_back(id, std::move(arcs));
  });
  return s;
}

Gfile::graph read(const std::string& content) {
  Testing::Temp_dir dir;
  Testing::write_file(dir / "in", content);
  return Gfile::from_file(dir / "in");
}

TEST(FromFile, BuildsTheGraphLineByLine) {
  struct Case {
    const char* what;
    std::string content;
    Shape<std::string> shape;
  };
  const std::vector<Case> cases = {
      {"empty file", "", {}},
      {"only blanks and comments", "\n  \n\t\n% a\n   %b\n\r\n", {}},
      {"road",
       "n 0 0\nn 5 5\ne 0 1 road\n% a comment\ne 1 0 back\n",
       {{1, {{0, "back"}}}, {0, {{1, "road"}}}}},
      {"layout", "   n 1 1   \n\t\n   % c\nn 2 2\r\n", {{1, {}}, {0, {}}}},
      {"coordinates play no part",
       "n 12.5 3.0\nn 0.0 0.0\nn 7.0 -2.5\n",
       {{2, {}}, {1, {}}, {0, {}}}},
      {"labels",
       "n 0 0\nn 0 0\nn 0 0\ne 1 2\ne 2 1 two words\n",
       {{2, {{1, "two"}}}, {1, {{2, ""}}}, {0, {}}}},
      {"arc lines do not count as nodes",
       "n 0 0\ne 0 7 x\nn 0 0\n",
       {{1, {}}, {0, {{7, "x"}}}, {7, {}}}},
      {"arc lines declare their ends, source first",
       "e 5 6 x\ne -2 -2 y\n",
       {{-2, {{-2, "y"}}}, {5, {{6, "x"}}}, {6, {}}}},
      {"an arc set twice",
       "n 0 0\nn 0 0\ne 0 1 a\ne 1 0 b\ne 0 1 c\n",
       {{0, {{1, "c"}}}, {1, {{0, "b"}}}}},
      {"no final line feed", "n 0 0\ne 0 0 last", {{0, {{0, "last"}}}}},
      {"carriage returns", "n 0 0\r\nn 0 0\r\ne 0 1 x\r\n", {{0, {{1, "x"}}}, {1, {}}}},
      {"bytes of labels", "e 0 1 \0\xff\v\n"s, {{0, {{1, "\0\xff\v"s}}}, {1, {}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(shape(read(c.content)), c.shape);
  }
}

TEST(FromFile, CanonicalFileReadAndWrittenAgain) {
  const std::string first =
      canonical({"n 0.0 1.0", "n 1.0 1.0", "n 2.0 1.0"}, {"e 2 0 a", "e 0 1 b", "e 0 2 c"});
  // Arc lines come back in reverse order.
  EXPECT_EQ(written(read(first)),
            canonical({"n 0.0 1.0", "n 1.0 1.0", "n 2.0 1.0"}, {"e 0 2 c", "e 0 1 b", "e 2 0 a"}));
  // Other identifiers do not survive: the node lines declare 0 and 1, the arc line 5 and 7.
  EXPECT_EQ(written(read(canonical({"n 5.0 1.0", "n 7.0 1.0"}, {"e 5 7 x"}))),
            canonical({"n 0.0 1.0", "n 1.0 1.0", "n 5.0 1.0", "n 7.0 1.0"}, {"e 5 7 x"}));
}

TEST(LineHandlers, NodeArcCommentAndEnsure) {
  auto g = Gfile::read_node(3, Graph::empty_graph<Gfile::label>(), "n 1 1");
  EXPECT_EQ(shape(g), (Shape<std::string>{{3, {}}}));
  g = Gfile::read_arc(g, "e 4 3 x");
  EXPECT_EQ(shape(g), (Shape<std::string>{{4, {{3, "x"}}}, {3, {}}}));
  g = Gfile::read_comment(g, "% anything");
  EXPECT_EQ(shape(g), (Shape<std::string>{{4, {{3, "x"}}}, {3, {}}}));
  // ensure leaves an existing node where it is.
  EXPECT_EQ(shape(Gfile::ensure(g, 3)), (Shape<std::string>{{4, {{3, "x"}}}, {3, {}}}));
  EXPECT_EQ(shape(Gfile::ensure(g, -1)), (Shape<std::string>{{-1, {}}, {4, {{3, "x"}}}, {3, {}}}));
}

TEST(FromFileQuiet, RaisesTheReportInsteadOfPrintingIt) {
  struct Case {
    std::string content, head, line;
  };
  const std::vector<Case> cases = {
      {"n 0 0\n  e a 1 x \n",
       R"(Cannot read arc in line - Scanf.Scan_failure("bad input at char number 2: character 'a' is not a decimal digit"):)",
       "e a 1 x"},
      {"n 0\n", "Cannot read node in line - End_of_file:", "n 0"},
      {"e 0 1 x\nq\n", "Unknown line:", "q"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    Testing::Temp_dir dir;
    Testing::write_file(dir / "in", c.content);
    testing::internal::CaptureStdout();
    try {
      std::ignore = Gfile::from_file_quiet(dir / "in");
      ADD_FAILURE() << "no failure";
    } catch (const Gfile::Line_failure& e) {
      EXPECT_EQ(e.head(), c.head);
      EXPECT_EQ(e.line(), c.line);
      EXPECT_EQ(Gfile::describe(e), R"(Failure("from_file"))");
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  }
}

TEST(FromFileQuiet, FileFailuresKeepTheirErrorNumber) {
  Testing::Temp_dir dir;
  ::mkdir((dir / "sub").c_str(), 0777);
  const std::vector<std::pair<std::string, int>> cases = {{dir / "missing", ENOENT},
                                                          {dir / "sub", EISDIR}};
  for (const auto& [path, number] : cases) {
    try {
      std::ignore = Gfile::from_file_quiet(path);
      ADD_FAILURE() << path;
    } catch (const Gfile::Sys_error& e) {
      EXPECT_EQ(e.error_number(), number) << path;
    }
  }
}

}  // namespace
