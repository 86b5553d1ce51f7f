// The DIMACS reader on whole files, read in blocks of every small size and in one block, the
// merging of parallel arcs, and the capacities of graph text labels.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "fflow/dimacs.hpp"
#include "fflow/driver.hpp"
#include "gfile/failure.hpp"

namespace {

using Fflow::dimacs_network;

// The file's arcs as (tail, head, capacity), with the file's node numbers.
using arc = std::tuple<std::uint32_t, std::uint32_t, std::int64_t>;

std::vector<arc> arcs_of(const dimacs_network& net) {
  std::vector<arc> out;
  for (const auto& a : net.arcs) out.emplace_back(a.tail + 1, a.head + 1, a.capacity);
  return out;
}

// Reads the bytes as a file, in blocks of block_size.
dimacs_network read(const std::string& bytes, std::size_t block_size) {
  const int fd = ::memfd_create("dimacs", MFD_CLOEXEC);
  if (fd < 0) throw std::runtime_error("memfd_create");
  if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
      ::lseek(fd, 0, SEEK_SET) != 0) {
    ::close(fd);
    throw std::runtime_error("memfd write");
  }
  try {
    dimacs_network net = Fflow::read_dimacs(fd, block_size);
    ::close(fd);
    return net;
  } catch (...) {
    ::close(fd);
    throw;
  }
}

// The description of the failure reading the bytes raises, the same for every block size; ""
// when they are accepted.
std::string failure_of(const std::string& bytes) {
  std::string first;
  for (std::size_t block :
       {std::size_t{1} << 20, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}}) {
    std::string got;
    try {
      (void)read(bytes, block);
    } catch (const std::exception& e) {
      got = Gfile::describe(e);
    }
    if (block == std::size_t{1} << 20) {
      first = got;
    } else {
      EXPECT_EQ(got, first) << "block size " << block;
    }
  }
  return first;
}

TEST(Dimacs, ReadsTheProblemWhateverTheBlockSize) {
  const std::string file =
      "c a small network\n"
      "\n"
      "p max 4 5\n"
      "n 1 s\n"
      "n 4 t\n"
      "c comment between arcs\n"
      "a 1 2 3\n"
      "  a\t1 3 2 \r\n"
      "% also a comment\n"
      "a 2 4 +2\n"
      "a 3 4 4611686018427387903\n"
      "a 2 2 -0";  // no final line feed
  const std::vector<arc> arcs = {
      {1, 2, 3}, {1, 3, 2}, {2, 4, 2}, {3, 4, 4611686018427387903}, {2, 2, 0}};
  for (std::size_t block = 1; block <= file.size() + 1; ++block) {
    SCOPED_TRACE(block);
    const dimacs_network net = read(file, block);
    EXPECT_EQ(net.nodes, 4u);
    EXPECT_EQ(arcs_of(net), arcs);
    EXPECT_EQ(net.source, std::optional<std::uint32_t>(0));
    EXPECT_EQ(net.sink, std::optional<std::uint32_t>(3));
  }
}

// Plain arc lines are read in one pass; signs, leading zeros past nineteen digits and blanks
// other than a space give the same arcs the careful way.
TEST(Dimacs, EverySpellingOfAnArcGivesTheSameArc) {
  const std::string zeros(30, '0');
  const dimacs_network net =
      read("p max 9 6\na 9 1 4611686018427387903\na +9 1 7\na " + zeros + "9 1 7\na 9 " + zeros +
               "1 00" + zeros + "7\na\t9\r1 7\n" + "a 9 1 -0\n",
           4096);
  EXPECT_EQ(
      arcs_of(net),
      (std::vector<arc>{
          {9, 1, 4611686018427387903}, {9, 1, 7}, {9, 1, 7}, {9, 1, 7}, {9, 1, 7}, {9, 1, 0}}));
}

TEST(Dimacs, SourceAndSinkLinesAreOptional) {
  const dimacs_network net = read("p max 2 1\na 1 2 5\n", 4096);
  EXPECT_EQ(net.source, std::nullopt);
  EXPECT_EQ(net.sink, std::nullopt);
  const dimacs_network empty = read("p max 0 0\n", 4096);
  EXPECT_EQ(empty.nodes, 0u);
  EXPECT_TRUE(empty.arcs.empty());
}

TEST(Dimacs, LongCommentsAndLinesAcrossBlocks) {
  const std::string comment = "c" + std::string(100000, 'x') + "\n";
  const std::string digits = std::string(50000, '0') + "7";
  const dimacs_network net =
      read(comment + "p max 2 1\n" + comment + "a 1 2 " + digits + "\n" + comment, 4096);
  EXPECT_EQ(arcs_of(net), (std::vector<arc>{{1, 2, 7}}));
}

TEST(Dimacs, EveryMalformedLineIsNamedWithItsNumber) {
  struct Case {
    std::string file;
    std::string message;  // the text of the Failure
  };
  const std::string p = "p max 4 2\n";
  const std::vector<Case> cases = {
      {"x 1 2\n", "line 1: unknown line: x 1 2"},
      {"c\n\n  e 1 2 3\n", "line 3: unknown line: e 1 2 3"},
      {"p max 4\n", "line 1: expected p max NODES ARCS: p max 4"},
      {"p min 4 2\n", "line 1: expected p max NODES ARCS: p min 4 2"},
      {"p max 4 2 1\n", "line 1: expected p max NODES ARCS: p max 4 2 1"},
      {"pmax 4 2\n", "line 1: expected p max NODES ARCS: pmax 4 2"},
      {"p\n", "line 1: expected p max NODES ARCS: p"},
      {"p max 4x 2\n", "line 1: bad number 4x: p max 4x 2"},
      {"p max 4 -\n", "line 1: bad number -: p max 4 -"},
      {"p max 4 0x2\n", "line 1: bad number 0x2: p max 4 0x2"},
      {"p max 4294967295 0\n",
       "line 1: node count 4294967295 is out of range 0 ... 4294967294: p max 4294967295 0"},
      {"p max -1 0\n", "line 1: node count -1 is out of range 0 ... 4294967294: p max -1 0"},
      {"p max 2 2147483648\n",
       "line 1: arc count 2147483648 is out of range 0 ... 2147483647: p max 2 2147483648"},
      // Numbers past 2^64 must not wrap around into range.
      {"p max 2 18446744073709551617\n",
       "line 1: arc count 18446744073709551617 is out of range 0 ... 2147483647: "
       "p max 2 18446744073709551617"},
      {p + "a 1 2 18446744073709551617\n",
       "line 2: capacity 18446744073709551617 is out of range 0 ... 4611686018427387903: "
       "a 1 2 18446744073709551617"},
      {p + "p max 4 2\n", "line 2: a second p line: p max 4 2"},
      {"n 1 s\np max 4 0\n", "line 1: no p line before this line: n 1 s"},
      {"c x\na 1 2 3\n", "line 2: no p line before this line: a 1 2 3"},
      {p + "n 1\n", "line 2: expected n ID s or n ID t: n 1"},
      {p + "n 1 x\n", "line 2: expected n ID s or n ID t: n 1 x"},
      {p + "n 1 s t\n", "line 2: expected n ID s or n ID t: n 1 s t"},
      {p + "n1 s\n", "line 2: expected n ID s or n ID t: n1 s"},
      {p + "n 0 s\n", "line 2: node 0 is out of range 1 ... 4: n 0 s"},
      {p + "n 5 t\n", "line 2: node 5 is out of range 1 ... 4: n 5 t"},
      {p + "n one s\n", "line 2: bad number one: n one s"},
      {p + "n 1 s\nn 2 s\n", "line 3: a second source line: n 2 s"},
      {p + "n 1 t\nn 1 t\n", "line 3: a second sink line: n 1 t"},
      {p + "a 1 2\n", "line 2: expected a TAIL HEAD CAPACITY: a 1 2"},
      {p + "a 1 2 3 4\n", "line 2: expected a TAIL HEAD CAPACITY: a 1 2 3 4"},
      {p + "a1 2 3\n", "line 2: expected a TAIL HEAD CAPACITY: a1 2 3"},
      {p + "a 1 9 3\n", "line 2: node 9 is out of range 1 ... 4: a 1 9 3"},
      {p + "a -1 2 3\n", "line 2: node -1 is out of range 1 ... 4: a -1 2 3"},
      {p + "a 99999999999999999999 2 3\n",
       "line 2: node 99999999999999999999 is out of range 1 ... 4: a 99999999999999999999 2 3"},
      {p + "a 1 2 1.5\n", "line 2: bad number 1.5: a 1 2 1.5"},
      {p + "a 1 2 1_000\n", "line 2: bad number 1_000: a 1 2 1_000"},
      {p + "a 1 2 -2\n", "line 2: capacity -2 is out of range 0 ... 4611686018427387903: a 1 2 -2"},
      {p + "a 1 2 4611686018427387904\n",
       "line 2: capacity 4611686018427387904 is out of range 0 ... 4611686018427387903: "
       "a 1 2 4611686018427387904"},
      {p + "a 1 2 3\na 1 2 3\na 1 2 3\n", "line 4: more than 2 arc lines: a 1 2 3"},
      {"c\np max 4 2\na 1 2 3\n", "line 2: the p line declares 2 arcs, the file has 1: p max 4 2"},
      {"c only comments\n", "no p line in the file"},
      {"", "no p line in the file"},
      // Bytes that need escapes are shown as the system escapes every text.
      {"p max 4 2\t\nq\x01\n", "line 2: unknown line: q\x01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(failure_of(c.file), "Failure(" + Gfile::quote(c.message) + ")");
  }
}

TEST(Dimacs, CannotOpenOrReadTheFile) {
  auto failure = [](const std::string& path) {
    try {
      (void)Fflow::read_dimacs(path);
    } catch (const std::exception& e) {
      return Gfile::describe(e);
    }
    return std::string();
  };
  EXPECT_EQ(failure("/nonexistent/x.max"),
            R"(Sys_error("/nonexistent/x.max: No such file or directory"))");
  EXPECT_EQ(failure("/"), R"(Sys_error("Is a directory"))");
}

// --- Parallel arcs ------------------------------------------------------------------------------

std::vector<std::uint32_t> first_by_pairs(const std::vector<Flow::input_arc>& arcs) {
  std::vector<std::uint32_t> first(arcs.size());
  bool any = false;
  for (std::size_t i = 0; i < arcs.size(); ++i) {
    first[i] = static_cast<std::uint32_t>(i);
    for (std::size_t j = 0; j < i; ++j) {
      if (arcs[j].tail == arcs[i].tail && arcs[j].head == arcs[i].head) {
        first[i] = static_cast<std::uint32_t>(j);
        any = true;
        break;
      }
    }
  }
  return any ? first : std::vector<std::uint32_t>{};
}

TEST(ParallelArcs, FirstOfSameEndsAgainstAllPairs) {
  const std::uint32_t seed = 20261223;
  std::mt19937 random(seed);
  for (int round = 0; round < 500; ++round) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round));
    const auto nodes = static_cast<std::uint32_t>(1 + random() % 6);
    const std::size_t m = random() % 12;
    const bool sorted = round % 3 == 0;  // the path for files sorted by tail
    std::vector<Flow::input_arc> arcs;
    for (std::size_t i = 0; i < m; ++i) {
      arcs.push_back({static_cast<std::uint32_t>(random() % nodes),
                      static_cast<std::uint32_t>(random() % nodes), 1});
    }
    if (sorted) {
      std::stable_sort(arcs.begin(), arcs.end(),
                       [](const auto& a, const auto& b) { return a.tail < b.tail; });
    }
    EXPECT_EQ(Fflow::first_of_same_ends(nodes, arcs), first_by_pairs(arcs));
  }
}

// --- Capacities of graph text labels ----------------------------------------------------------

TEST(Capacity, IntegerLabelsInRange) {
  const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
      {"0", 0},
      {"16", 16},
      {"+7", 7},
      {"-0", 0},
      {"007", 7},
      {"1_000", 1000},
      {"1__", 1},
      {"4611686018427387903", 4611686018427387903},
      {"4_611_686_018_427_387_903", 4611686018427387903},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"x", std::nullopt},
      {"_1", std::nullopt},
      {"1.5", std::nullopt},
      {"5x", std::nullopt},
      {"0x10", std::nullopt},
      {"-2", std::nullopt},
      {"-4611686018427387904", std::nullopt},
      {"4611686018427387904", std::nullopt},
      {"18446744073709551617", std::nullopt},  // wraps to 1 in 64 bits
      {std::string(100, '9'), std::nullopt},
  };
  for (const auto& [label, value] : cases) {
    SCOPED_TRACE(label);
    EXPECT_EQ(Fflow::capacity(label), value);
  }
}

TEST(Capacity, MessagesNameTheArcAndTheLabel) {
  const std::string range = "capacities are integers in 0 ... 4611686018427387903.";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "Arc 3 -> -7 has an empty label; " + range},
      {"x", "Arc 3 -> -7 has the label x, not an integer; " + range},
      {"1.5", "Arc 3 -> -7 has the label 1.5, not an integer; " + range},
      {"-", "Arc 3 -> -7 has the label -, not an integer; " + range},
      {"-x", "Arc 3 -> -7 has the label -x, not an integer; " + range},
      {"-2", "Arc 3 -> -7 has capacity -2; capacities must be 0 or more."},
      {"-1_0", "Arc 3 -> -7 has capacity -1_0; capacities must be 0 or more."},
      {"4611686018427387904",
       "Arc 3 -> -7 has capacity 4611686018427387904; capacities must be at most "
       "4611686018427387903."},
      {"+99999999999999999999",
       "Arc 3 -> -7 has capacity +99999999999999999999; capacities must be at most "
       "4611686018427387903."},
  };
  for (const auto& [label, message] : cases) {
    SCOPED_TRACE(label);
    ASSERT_EQ(Fflow::capacity(label), std::nullopt);
    EXPECT_EQ(Fflow::bad_label_message(3, -7, label), message);
  }
}

}  // namespace
