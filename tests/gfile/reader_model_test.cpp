// Whole files through from_file and write_file, against a reference made of the literal model
// store (tests/graph/model.hpp), the file layer's own line scanners, and a small writer of the
// canonical form written here from its definition. Random files mix every kind of line and
// spelling, arc lines that declare nodes before and after node lines, and lines that fail; the
// output file, or the message on standard output and the failure, must be the same byte for
// byte. One large file crosses the reader's block boundaries many times and makes the builder
// absorb its records more than once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "gfile/failure.hpp"
#include "gfile/gfile.hpp"
#include "gfile/scan.hpp"
#include "graph/model.hpp"
#include "support/model_canonical.hpp"

namespace {

using Graph::node_id;
using L = Gfile::label;

// What one run over a file shows from outside. The defaulted comparison covers all three fields,
// so a run that fails with the wrong message differs just as one that writes the wrong bytes.
struct Outcome {
  bool failed = false;
  std::string printed;  // on standard output
  std::string written;  // the output file, when the read succeeded
  bool operator==(const Outcome&) const = default;
};

// Used by the assertions when outcomes differ. The sizes come first and the output is cut to 300
// bytes, because the large file's output passes a mebibyte.
std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return os << (o.failed ? "failed, printed: " : "written ") << o.printed.size() << " + "
            << o.written.size() << " bytes\n"
            << o.printed << o.written.substr(0, 300);
}

// --- The reference ------------------------------------------------------------------------------

using Testing::canonical;

// Applies the format one line at a time to the model and stops at the first line that fails,
// leaving `written` empty, as actual() does for a failed read.
Outcome reference(const std::string& content) {
  Outcome o;
  Model::graph<L> g;
  // Counts node lines only; nodes declared by arc lines do not advance it. For "e 5 6 x" followed
  // by "n 1 2", the nodes are 5, 6 and then 0.
  node_id next = 0;
  auto fail = [&](const std::string& text) {
    o.failed = true;
    o.printed = text;
  };
  std::size_t start = 0;
  // A final line feed starts no further line. Without one, end becomes the size and start passes
  // it, which ends the loop.
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    const std::string_view line = Gfile::trim(std::string_view(content).substr(start, end - start));
    start = end + 1;
    // The emptiness test must come first, since front() on an empty view is undefined.
    if (line.empty() || line.front() == '%') continue;
    // Messages quote the trimmed line and end in a line feed, even when the file's last line has
    // none.
    const std::string shown = std::string(line) + "\n";
    // The first character alone picks the kind: "node 1 2" goes to the node scanner and fails
    // there, while "N 1.0 2.0" is an unknown line.
    if (line.front() == 'n') {
      try {
        Gfile::scan_node_line(line);
        g = Model::new_node(std::move(g), next++);
      } catch (const std::exception& e) {
        fail("Cannot read node in line - " + Gfile::describe(e) + ":\n" + shown);
        return o;
      }
    } else if (line.front() == 'e') {
      Gfile::arc_fields a{};
      try {
        a = Gfile::scan_arc_line(line);
      } catch (const std::exception& e) {
        fail("Cannot read arc in line - " + Gfile::describe(e) + ":\n" + shown);
        return o;
      }
      if (!Model::node_exists(g, a.source)) g = Model::new_node(std::move(g), a.source);
      // Looked up after the source was added, so "e 7 7 x" with a new 7 declares it once.
      if (!Model::node_exists(g, a.destination)) g = Model::new_node(std::move(g), a.destination);
      g = Model::new_arc(std::move(g), a.source, a.destination, L(a.label));
    } else {
      fail("Unknown line:\n" + shown);
      return o;
    }
  }
  o.written = canonical(g);
  return o;
}

// --- The real thing -----------------------------------------------------------------------------

class Scratch {
 public:
  // mkdtemp overwrites the X's in place, hence the writable buffer; the name is final only after
  // the call.
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "reader_model.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    dir_ = pattern;
  }
  ~Scratch() { std::filesystem::remove_all(dir_); }
  [[nodiscard]] std::string path(const char* name) const { return (dir_ / name).string(); }

 private:
  std::filesystem::path dir_;
};

// A file that cannot be opened reads as the empty string.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the real reader and writer with descriptor 1 pointed at a file, so that text is caught
// however it reaches standard output. The descriptor is restored before the captured text is read
// back.
Outcome actual(const Scratch& scratch, const std::string& content) {
  const std::string in = scratch.path("in");
  const std::string out = scratch.path("out");
  const std::string printed = scratch.path("printed");
  {
    // The inner scope closes the stream, and so flushes it, before from_file opens the file.
    std::ofstream f(in, std::ios::binary | std::ios::trunc);
    f << content;
  }
  // The scratch directory serves many runs; output left by the previous one must not pass for this
  // one's.
  std::filesystem::remove(out);
  Outcome o;
  // Text the test framework still has buffered would otherwise be flushed into the capture file.
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  const int capture = ::open(printed.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ::dup2(capture, STDOUT_FILENO);
  try {
    const Gfile::graph g = Gfile::from_file(in);
    Gfile::write_file(out, g);
  } catch (const Gfile::Failure& f) {
    // Only a failure named "from_file" counts as a failed read. Another one leaves `failed` false
    // and puts text in `printed`, which matches no reference outcome, so the comparison reports
    // it.
    o.failed = std::string(f.what()) == "from_file";
    if (!o.failed) o.printed = "unexpected failure: " + std::string(f.what());
  }
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(capture);
  o.printed += slurp(printed);
  if (!o.failed) o.written = slurp(out);
  return o;
}

// --- Random files -------------------------------------------------------------------------------

class Writer {
 public:
  Writer(std::uint64_t seed, bool conflicts) : rng_(seed), conflicts_(conflicts) {}

  // The bad line goes last, so that the lines before it are read first. Dropping the last byte of
  // a "\r\n" ending leaves a carriage return for trimming to remove.
  std::string file(std::size_t lines, bool bad_end) {
    std::string s;
    for (std::size_t i = 0; i < lines; ++i) s += line() + eol();
    if (bad_end) s += bad_line() + eol();
    if (!s.empty() && rng_() % 4 == 0) s.pop_back();  // no final line feed
    return s;
  }

  // A file with few nodes and very many arc lines that set the same arcs again and again.
  std::string churn(std::size_t lines) {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "n 0 0\n";
    for (std::size_t i = 0; i < lines; ++i) {
      // The cast comes before the subtraction, because 5 - 20 would wrap around in unsigned
      // arithmetic. Sources 0..299 and destinations -20..279 make at most 90000 pairs, so 300000
      // lines set each pair more than three times on average.
      s += "e " + std::to_string(rng_() % 300) + " " +
           std::to_string(static_cast<node_id>(rng_() % 300) - 20) + " " + word() + "\n";
    }
    return s;
  }

 private:
  // n must not be zero; arc_end() tests next_ for that reason.
  std::uint64_t pick(std::uint64_t n) { return rng_() % n; }

  std::string blanks(bool may_be_empty) {
    static const char* const runs[] = {" ", "\t", "  ", " \t ", "\r"};
    if (may_be_empty && pick(3) == 0) return "";
    return runs[pick(5)];
  }

  std::string eol() { return pick(10) == 0 ? "\r\n" : "\n"; }

  std::string number() {
    static const char* const numbers[] = {"0",    "1.5", "-2",    ".5",  "5.",    "1e3",
                                          "1E-5", "+2",  "1_000", "007", "1e999", "-.5"};
    return numbers[pick(12)];
  }

  // Spells an identifier with optional plus sign, leading zero and underscore: -12 may become
  // "-01_2". The underscore follows a digit because a field may not begin with one.
  std::string integer(node_id id) {
    std::string s;
    if (id < 0) {
      s.push_back('-');
    } else if (pick(8) == 0) {
      s.push_back('+');
    }
    if (pick(6) == 0) s.push_back('0');
    const std::string digits = std::to_string(id < 0 ? -id : id);
    s.push_back(digits[0]);
    if (pick(6) == 0) s.push_back('_');
    // Appends from position 1 to the end, not one character; for a single digit that is nothing,
    // so "7_" can occur.
    s.append(digits, 1);
    return s;
  }

  std::string word() {
    static const char* const words[] = {"a",        "road", "x_y",      "\v",
                                        "\xff\xfe", "%",    "12345678", "a-very-long-label-indeed"};
    return words[pick(8)];
  }

  node_id arc_end() {
    switch (pick(12)) {
      case 0:
        return -static_cast<node_id>(pick(5)) - 1;
      case 1:
        // At most 999999 * 4611686018427 = 4611681406740981573, still below the greatest accepted
        // identifier, 4611686018427387903.
        return static_cast<node_id>(pick(1000000)) * 4611686018427;
      case 2:
        // Identifiers that coming node lines will be given, so that an arc line declares them
        // first. Without conflicts, -7 is used, which no node line can receive.
        return conflicts_ ? next_ + static_cast<node_id>(pick(4)) : -7;
      default:
        // Before the first node line this is 0, which the first node line then takes as well,
        // whatever conflicts_ says.
        return next_ == 0 ? 0 : static_cast<node_id>(pick(static_cast<std::uint64_t>(next_)));
    }
  }

  std::string line() {
    const std::string indent = pick(5) == 0 ? blanks(false) : "";
    switch (pick(10)) {
      case 0:
        return indent;  // blank
      case 1:
        return indent + "%" + (pick(2) == 0 ? " a comment" : "");
      case 2:
      case 3: {
        // Keeps step with the reader's numbering of node lines, so that arc_end() can aim at nodes
        // already declared.
        ++next_;
        std::string s = indent + "n" + blanks(true) + number() + blanks(false) + number();
        if (pick(4) == 0) s += " anything";
        return s;
      }
      default: {
        const node_id a = arc_end();
        const node_id b = arc_end();
        std::string s = indent + "e" + blanks(true) + integer(a) + blanks(false) + integer(b);
        // When the word is left out but trailing text follows, "trailing" becomes the label.
        if (pick(10) != 0) s += blanks(false) + word();
        if (pick(6) == 0) s += " trailing words";
        return s;
      }
    }
  }

  // Each of these fails: by an unknown first character, in the node scanner, or in the arc
  // scanner. The last holds an identifier one past the greatest.
  std::string bad_line() {
    static const char* const bad[] = {"x 1 2",     "# comment",
                                      "N 1.0 2.0", "E 0 1 x",
                                      "n 1.0",     "n 1.0 abc",
                                      "n inf 1",   "n 1 2east",
                                      "node 1 2",  "e 1",
                                      "e a 1 x",   "edge 1 2 x",
                                      "e 1.5 2 x", "e 4611686018427387904 0 x"};
    return bad[pick(14)];
  }

  std::mt19937_64 rng_;
  bool conflicts_;
  node_id next_ = 0;
};

TEST(ReaderModel, RandomFilesReadAndWrittenAsTheModelDoes) {
  Scratch scratch;
  int failed = 0;
  for (std::uint64_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937_64 shape(seed);
    Writer w(seed, seed % 3 == 0);
    // About one file in five ends in a bad line, some 60 of the 300, well inside the bounds
    // checked below.
    const std::string content = w.file(shape() % 200, shape() % 5 == 0);
    const Outcome expected = reference(content);
    failed += expected.failed ? 1 : 0;
    ASSERT_EQ(actual(scratch, content), expected) << content;
  }
  // Both kinds of run were seen.
  EXPECT_GT(failed, 30);
  EXPECT_LT(failed, 270);
}

TEST(ReaderModel, LargeFileOfArcsSetAgainAndAgain) {
  Scratch scratch;
  Writer w(42, false);
  const std::string content = w.churn(300000);
  // Guards the test's purpose: if the generator changed and the file shrank, the block boundaries
  // would no longer be exercised.
  ASSERT_GT(content.size(), std::size_t{3} << 20);
  const Outcome expected = reference(content);
  ASSERT_FALSE(expected.failed);
  ASSERT_GT(expected.written.size(), std::size_t{1} << 20);
  EXPECT_EQ(actual(scratch, content), expected);
}

// Integer fields of every length, with and without underscores, around the limits: the reader
// takes eight digits at a time where it can, and must agree with the rule applied one
// character at a time.
TEST(ReaderModel, IntegerFieldsOfAnyLength) {
  // The field's value, or nullopt when it lies outside -2^62 .. 2^62-1: digits compared as text.
  auto by_rule = [](std::string_view field) -> std::optional<node_id> {
    const bool negative = field.front() == '-';
    std::string digits;
    for (char c : field) {
      // Drops sign, underscores and leading zeros, so "-00_12" leaves "12". Without leading zeros
      // a longer text is a greater number, and texts of equal length compare as numbers do.
      if (c >= '0' && c <= '9' && !(digits.empty() && c == '0')) digits.push_back(c);
    }
    const std::string limit = negative ? "4611686018427387904" : "4611686018427387903";
    if (digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit)) {
      return std::nullopt;
    }
    // A field of zeros leaves no digits, and stoll would throw on the empty text.
    if (digits.empty()) return 0;
    // Only a negative field gets here with this magnitude, as the positive limit is one less. Half
    // the minimum is -2^62.
    if (digits == "4611686018427387904") return std::numeric_limits<node_id>::min() / 2;
    const node_id magnitude = std::stoll(digits);
    return negative ? -magnitude : magnitude;
  };
  std::mt19937_64 rng(5);
  std::vector<std::string> fields = {
      "4611686018427387903", "4611686018427387904", "-4611686018427387904", "-4611686018427387905",
      "00000000000000000000000000000004611686018427387903", "1_2_3_4_5_6_7_8_9_0_1_2_3_4_5_6_7_8_9",
      "99999999999999999999",
      // Twenty digits whose first nineteen are in range: once wrapped around to an accepted value.
      "38360171509187824253", "-38360171509187824253"};
  for (int k = 0; k < 3000; ++k) {
    std::string f = rng() % 3 == 0 ? "-" : rng() % 2 == 0 ? "+" : "";
    // The first character after the sign must be a digit; underscores may come only later.
    f.push_back(static_cast<char>('0' + rng() % 10));
    const auto length = rng() % 40;
    for (std::size_t i = 0; i < length; ++i) {
      f.push_back(rng() % 12 == 0 ? '_' : static_cast<char>('0' + rng() % 10));
    }
    fields.push_back(f);
  }
  for (const std::string& f : fields) {
    SCOPED_TRACE(f);
    // The second field is ended by a letter instead of a blank, so both ways of ending a field are
    // tried. The label is "x"; the rest is ignored.
    const std::string line = "e " + f + " " + f + "x label";
    std::optional<node_id> read;
    try {
      const auto a = Gfile::scan_arc_line(line);
      EXPECT_EQ(a.source, a.destination);
      EXPECT_EQ(a.label, "x");
      read = a.source;
    } catch (const Gfile::Scan_failure& e) {
      // Positions count from 0 and name the character after the field: "e " takes two, so a field
      // of 19 digits fails at 21.
      EXPECT_EQ(std::string(e.what()), "bad input at char number " + std::to_string(2 + f.size()) +
                                           ": integer out of range");
    }
    EXPECT_EQ(read, by_rule(f));
  }
}

// The writer's numbers at every magnitude that a graph file holds (write_file refuses the
// others), on node lines and arc lines, against the reference.
TEST(ReaderModel, WriterNumbersAtEveryMagnitude) {
  std::vector<node_id> ids = {0,
                              Gfile::min_id,
                              Gfile::min_id + 1,
                              Gfile::max_id,
                              Gfile::max_id - 1,
                              (node_id{1} << 53) - 1,
                              node_id{1} << 53,
                              (node_id{1} << 53) + 1,
                              -(node_id{1} << 53) - 1,
                              -(node_id{1} << 53),
                              -(node_id{1} << 53) + 1};
  for (node_id p = 1;; p *= 10) {
    // Both sides of each change in digit count, such as 999 and 1000, and also 1999.
    for (node_id d : {p - 1, p, p + 1, 2 * p - 1}) {
      ids.push_back(d);
      ids.push_back(-d);
    }
    // Stops after 10^18, before the multiplication could overflow. The greatest value added, 2 *
    // 10^18 - 1, is still within max_id.
    if (p > std::numeric_limits<node_id>::max() / 10) break;
  }
  // Anywhere in min_id ... max_id: beyond 2^53 node lines round.
  std::mt19937_64 rng(9);
  for (int k = 0; k < 2000; ++k) {
    // The signed shift keeps the sign, and shifting by at least one brings the value into -2^62 ..
    // 2^62-1. Larger shifts give the shorter numbers.
    ids.push_back(static_cast<node_id>(rng()) >> (1 + rng() % 63));
  }
  Gfile::graph g;
  Model::graph<L> m;
  for (node_id id : ids) {
    // The list holds duplicates, such as 0 and its negation; each identifier is declared once.
    if (Model::node_exists(m, id)) continue;
    g = Graph::new_node(std::move(g), id);
    m = Model::new_node(std::move(m), id);
  }
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const node_id s = ids[i];
    // Pairs entries far apart in the list: the first arc runs from 0 to max_id, the second from
    // min_id to -2^53 + 1. Both ends were declared by the loop above.
    const node_id d = ids[(i * 7 + 3) % ids.size()];
    g = Graph::new_arc(std::move(g), s, d, "l");
    m = Model::new_arc(std::move(m), s, d, "l");
  }
  Scratch scratch;
  Gfile::write_file(scratch.path("out"), g);
  EXPECT_EQ(slurp(scratch.path("out")), canonical(m));
}

}  // namespace
