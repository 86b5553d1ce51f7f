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

// What read(fd) returns for a memory file holding the bytes, which is closed once it returns or
// raises.
template <class R>
auto from_memory_file(const std::string& bytes, R&& read) {
  const int fd = ::memfd_create("dimacs", MFD_CLOEXEC);
  if (fd < 0) throw std::runtime_error("memfd_create");
  if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
      ::lseek(fd, 0, SEEK_SET) != 0) {
    ::close(fd);
    throw std::runtime_error("memfd write");
  }
  try {
    auto result = read(fd);
    ::close(fd);
    return result;
  } catch (...) {
    ::close(fd);
    throw;
  }
}

// Reads the bytes as a file, in blocks of block_size.
dimacs_network read(const std::string& bytes, std::size_t block_size) {
  return from_memory_file(bytes, [&](int fd) { return Fflow::read_dimacs(fd, block_size); });
}

// The description of the failure that read(bytes, block size) raises, the same for every block
// size; "" when the bytes are accepted.
template <class R>
std::string failure_of(const std::string& bytes, R&& read) {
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

// A file and the text of the Failure that reading it raises.
struct failure_case {
  std::string file;
  std::string message;
};

// Each file fails, with its message, whatever the block size that read(bytes, block size) reads
// it in.
template <class R>
void expect_failures(const std::vector<failure_case>& cases, R&& read) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(failure_of(c.file, read), "Failure(" + Gfile::quote(c.message) + ")");
  }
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
  // (Built by append: g++ 12 sees an overlap that is not there in "c" + std::string(...).)
  const std::string comment = std::string("c").append(100000, 'x').append("\n");
  const std::string digits = std::string(50000, '0') + "7";
  const dimacs_network net =
      read(comment + "p max 2 1\n" + comment + "a 1 2 " + digits + "\n" + comment, 4096);
  EXPECT_EQ(arcs_of(net), (std::vector<arc>{{1, 2, 7}}));
}

TEST(Dimacs, EveryMalformedLineIsNamedWithItsNumber) {
  const std::string p = "p max 4 2\n";
  const std::vector<failure_case> cases = {
      {"x 1 2\n", "line 1: unknown line: x 1 2"},
      {"c\n\n  e 1 2 3\n", "line 3: unknown line: e 1 2 3"},
      {"p max 4\n", "line 1: expected p max NODES ARCS: p max 4"},
      {"p min 4 2\n", "line 1: a minimum-cost problem, which fflow --min-cost solves: p min 4 2"},
      {"p min 4\n", "line 1: expected p max NODES ARCS: p min 4"},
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
  expect_failures(cases, read);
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

// --- Minimum-cost problems ---------------------------------------------------------------------

// A minimum-cost problem as (nodes, supplies, arcs as (tail, head, lower, capacity, cost) with the
// file's node numbers).
using cost_arc = std::tuple<std::uint64_t, std::uint64_t, std::int64_t, std::int64_t, std::int64_t>;
struct cost_reading {
  std::uint32_t nodes;
  std::vector<std::int64_t> supply;
  std::vector<cost_arc> arcs;
  std::vector<std::uint64_t> numbers;  // the file's number of each node
  bool operator==(const cost_reading&) const = default;
};

cost_reading read_min(const std::string& bytes, std::size_t block_size) {
  const Fflow::dimacs_cost_network net =
      from_memory_file(bytes, [&](int fd) { return Fflow::read_dimacs_min(fd, block_size); });
  cost_reading r{net.nodes, net.supply, {}, {}};
  for (const auto& a : net.arcs) {
    r.arcs.emplace_back(net.number(a.tail), net.number(a.head), a.lower, a.capacity, a.cost);
  }
  for (std::uint32_t v = 0; v < net.nodes; ++v) r.numbers.push_back(net.number(v));
  return r;
}

// Nodes that no arc and no n line names are left out, the others keep their order; supplies
// follow their nodes; arcs stay in file order, parallel ones apart; every spelling of a number
// (signs, leading zeros, blanks) is the same number, at the ends of the ranges too.
TEST(DimacsMin, ReadsTheProblemWhateverTheBlockSize) {
  const std::string zeros(25, '0');
  const std::string file =
      "c transport\n"
      "p min 9 6\n"
      "n 2 5\n"
      "n 9 -3\n"
      "n\t7 -2 \r\n"
      "n 4 0\n"
      "a 2 9 0 4 3\n"
      "a 2 9 1 4 -3\n"
      "a 2 7 0 4611686018427387903 -4611686018427387904\n"
      "a +7 9 " +
      zeros + "2 00" + zeros +
      "2 +4611686018427387903\n"
      "a 9 9 0 0 -0\n"
      "a\t7\t2 0 1 1";  // no final line feed
  const cost_reading want{5,
                          {5, 0, -2, -3, 0},
                          {{2, 9, 0, 4, 3},
                           {2, 9, 1, 4, -3},
                           {2, 7, 0, 4611686018427387903, -4611686018427387904},
                           {7, 9, 2, 2, 4611686018427387903},
                           {9, 9, 0, 0, 0},
                           {7, 2, 0, 1, 1}},
                          {2, 4, 7, 8, 9}};
  // Node 8 has neither: the numbering below holds without it only when 8 is named; it is not.
  cost_reading expected = want;
  expected.nodes = 4;
  expected.supply = {5, 0, -2, -3};
  expected.numbers = {2, 4, 7, 9};
  for (std::size_t block = 1; block <= file.size() + 1; block += 7) {
    SCOPED_TRACE(block);
    EXPECT_EQ(read_min(file, block), expected);
  }
  // Every node named: the numbering is the file's.
  EXPECT_EQ(read_min("p min 3 1\nn 1 1\nn 3 -1\na 1 2 0 1 0\n", 4096),
            (cost_reading{3, {1, 0, -1}, {{1, 2, 0, 1, 0}}, {1, 2, 3}}));
  // A node count far beyond the file's size takes no memory per declared node.
  EXPECT_EQ(read_min("p min 4294967294 1\nn 4294967294 -1\nn 1 1\na 1 4294967294 0 1 2\n", 4096),
            (cost_reading{2, {1, -1}, {{1, 4294967294, 0, 1, 2}}, {1, 4294967294}}));
  EXPECT_EQ(read_min("p min 0 0\n", 4096), (cost_reading{0, {}, {}, {}}));
}

TEST(DimacsMin, EveryMalformedLineIsNamedWithItsNumber) {
  const std::string p = "p min 4 2\n";
  const std::string big = "4611686018427387903";
  const std::vector<failure_case> cases = {
      {"p max 4 2\n",
       "line 1: a maximum-flow problem, which fflow solves without --min-cost: p max 4 2"},
      {"p max 4\n", "line 1: expected p min NODES ARCS: p max 4"},
      {"p min 4 2 1\n", "line 1: expected p min NODES ARCS: p min 4 2 1"},
      {"p min -1 0\n", "line 1: node count -1 is out of range 0 ... 4294967294: p min -1 0"},
      {"p min 2 2147483648\n",
       "line 1: arc count 2147483648 is out of range 0 ... 2147483647: p min 2 2147483648"},
      {p + "p min 4 2\n", "line 2: a second p line: p min 4 2"},
      {"n 1 5\np min 4 0\n", "line 1: no p line before this line: n 1 5"},
      {"a 1 2 0 1 1\n", "line 1: no p line before this line: a 1 2 0 1 1"},
      {"x\n", "line 1: unknown line: x"},
      {p + "n 1\n", "line 2: expected n ID SUPPLY: n 1"},
      {p + "n 1 s\n", "line 2: bad number s: n 1 s"},
      {p + "n 1 2 3\n", "line 2: expected n ID SUPPLY: n 1 2 3"},
      {p + "n1 2\n", "line 2: expected n ID SUPPLY: n1 2"},
      {p + "n 5 2\n", "line 2: node 5 is out of range 1 ... 4: n 5 2"},
      {p + "n 1 4611686018427387904\n",
       "line 2: supply 4611686018427387904 is out of range -4611686018427387903 ... "
       "4611686018427387903: n 1 4611686018427387904"},
      {p + "n 1 -4611686018427387904\n",
       "line 2: supply -4611686018427387904 is out of range -4611686018427387903 ... "
       "4611686018427387903: n 1 -4611686018427387904"},
      {p + "n 2 1\nn 3 -1\nn 02 -1\n", "line 4: a second n line for node 02: n 02 -1"},
      {p + "a 1 2 0 1\n", "line 2: expected a TAIL HEAD LOW CAPACITY COST: a 1 2 0 1"},
      {p + "a 1 2 0 1 1 1\n", "line 2: expected a TAIL HEAD LOW CAPACITY COST: a 1 2 0 1 1 1"},
      {p + "a 1 2 3\n", "line 2: expected a TAIL HEAD LOW CAPACITY COST: a 1 2 3"},
      {p + "a 0 2 0 1 1\n", "line 2: node 0 is out of range 1 ... 4: a 0 2 0 1 1"},
      {p + "a 1 2 -1 1 1\n",
       "line 2: lower bound -1 is out of range 0 ... 4611686018427387903: a 1 2 -1 1 1"},
      {p + "a 1 2 0 4611686018427387904 1\n",
       "line 2: capacity 4611686018427387904 is out of range 0 ... 4611686018427387903: "
       "a 1 2 0 4611686018427387904 1"},
      {p + "a 1 2 0 1 -4611686018427387905\n",
       "line 2: cost -4611686018427387905 is out of range -4611686018427387904 ... "
       "4611686018427387903: a 1 2 0 1 -4611686018427387905"},
      {p + "a 1 2 0 1 4611686018427387904\n",
       "line 2: cost 4611686018427387904 is out of range -4611686018427387904 ... "
       "4611686018427387903: a 1 2 0 1 4611686018427387904"},
      {p + "a 1 2 0 1 1.5\n", "line 2: bad number 1.5: a 1 2 0 1 1.5"},
      {p + "a 1 2 3 2 1\n", "line 2: lower bound 3 is above the capacity 2: a 1 2 3 2 1"},
      {p + "a 1 2 0 1 1\na 1 2 0 1 1\na 1 2 0 1 1\n", "line 4: more than 2 arc lines: a 1 2 0 1 1"},
      {"c\np min 4 2\na 1 2 0 1 1\n",
       "line 2: the p line declares 2 arcs, the file has 1: p min 4 2"},
      {"p min 4 0\nn 1 5\nn 2 -4\n", "line 1: the supplies add up to 1, not 0: p min 4 0"},
      // Nine arcs at the largest capacity and cost are past what a total cost can be kept in;
      // eight are not.
      {"p min 2 9\n" +
           [&] {
             std::string arcs;
             for (int i = 0; i < 8; ++i) arcs += "a 1 2 0 " + big + " -4611686018427387904\n";
             return arcs;
           }() +
           "a 1 2 0 " + big + " " + big + "\n",
       "line 10: the capacities times the absolute costs of the arcs up to this one add up to "
       "more than 170141183460469231731687303715884105727, more than a total cost can be kept "
       "in: a 1 2 0 " +
           big + " " + big},
      {"c only comments\n", "no p line in the file"},
  };
  expect_failures(cases, read_min);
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

}  // namespace
