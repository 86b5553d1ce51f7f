// Trimming and the field scanners of node and arc lines: what they accept, what they read, and
// how and where they reject a line.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "gfile/failure.hpp"
#include "gfile/scan.hpp"

namespace {

using namespace std::string_literals;

TEST(Trim, RemovesSpaceTabLineFeedCarriageReturnAndFormFeedAtBothEnds) {
  struct Case {
    std::string line, trimmed;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {" \t\n\r\f", ""},
      {"  n 1 2  ", "n 1 2"},
      {"\tn 1 2\r", "n 1 2"},
      {"\f\r\n e 0 1 x \t\f", "e 0 1 x"},
      {"a \t\r\n\fb", "a \t\r\n\fb"},  // nothing inside
      {"\vx\v", "\vx\v"},              // vertical tab stays
      {"\0x\0"s, "\0x\0"s},            // NUL stays
      {"\x80x\xff", "\x80x\xff"},      // high bytes stay
      {" \xa0x\xa0 ", "\xa0x\xa0"},    // no-break space (a Latin-1 byte) stays
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    EXPECT_EQ(std::string(Gfile::trim(c.line)), c.trimmed);
  }
}

// How scanning a line ended: "ok", "End_of_file", or "Scan_failure: " and the failure's text.
template <class F>
std::string outcome(F&& scan) {
  try {
    scan();
    return "ok";
  } catch (const Gfile::End_of_file&) {
    return "End_of_file";
  } catch (const Gfile::Scan_failure& e) {
    return "Scan_failure: "s + e.what();
  } catch (const std::exception& e) {
    return "unexpected failure: "s + e.what();
  }
}

std::string bad(int position, const std::string& reason) {
  return "Scan_failure: bad input at char number " + std::to_string(position) + ": " + reason;
}
std::string not_digit(int position, char c) {
  return bad(position, "character '"s + c + "' is not a decimal digit");
}
std::string malformed(int position) {
  return bad(position, "malformed number");
}
std::string out_of_range(int position) {
  return bad(position, "integer out of range");
}

struct Case {
  std::string line;
  std::string expected;
};

TEST(ScanNodeLine, AcceptsEveryNumberSpelling) {
  const std::vector<std::string> accepted = {
      "n 12.5 3.0",     "n 0.0 0.0", "n 7.0 -2.5", "n1 2",      "n-1-2",       "n 1_000 2",
      "n .5 5.",        "n 1e999 0", "n 1e-999 0", "n +2 -.5",  "n 1E-5 1e+5", "n 1_000.000_1 1",
      "n _1 2",          // the integer part may start with an underscore
      "n 1._5 2",        // 1. then _5: an underscore right after the point ends the field
      "n 1.e5 2",        // exponent right after the point
      "n 1 0x1p3",       // 0, then other text
      "n 1 2 anything",  // the rest of the line is ignored
      "n 1 2x",         "n 1 2.5.5", "n 1 2._",    "n\t1\t\t2",
      "n \r\n1\r\n2",  // carriage return and line feed are blanks inside a line
      "n 1 2\f",
  };
  for (const auto& line : accepted) {
    SCOPED_TRACE(testing::PrintToString(line));
    EXPECT_EQ(outcome([&] { Gfile::scan_node_line(line); }), "ok");
  }
}

TEST(ScanNodeLine, RejectsWithTheKindAndPositionOfTheFirstBadField) {
  const std::vector<Case> cases = {
      {"n", "End_of_file"},
      {"n 1", "End_of_file"},
      {"n 1.0", "End_of_file"},
      {"n 1 2e", "End_of_file"},    // right after the e of an exponent
      {"n 1 2E-", "End_of_file"},   // right after its sign
      {"n 1.0 abc", malformed(6)},  // an empty field
      {"n inf 1", malformed(2)},
      {"n 1 nan", malformed(4)},
      {"node 1 2", malformed(1)},
      {"n 1 2east", not_digit(6, 'a')},  // exponent without digits
      {"n 1e 2", not_digit(4, ' ')},
      {"n 1e+ 2", not_digit(5, ' ')},
      {"n 1e-x 2", not_digit(5, 'x')},
      {"n . 1", malformed(3)},    // a lone point
      {"n + 1", malformed(3)},    // a lone sign
      {"n 1 -", malformed(5)},    // a lone sign at the end of the line
      {"n _ 1", malformed(3)},    // no digit at all
      {"n e5 1", malformed(4)},   // exponent without mantissa
      {"n 1 .e5", malformed(7)},  // neither digit before nor after the point
      {"n +-1 2", malformed(3)},  // a single sign only
      {"n \f1 2", malformed(2)},  // form feed is not a blank inside a line
      {"n 1\v2", malformed(3)},   // vertical tab neither: 1 then a field that is not a number
      {"n 1.0 -abc", malformed(7)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    EXPECT_EQ(outcome([&] { Gfile::scan_node_line(c.line); }), c.expected);
  }
}

TEST(ScanArcLine, ReadsSourceDestinationAndOneWordLabel) {
  struct Read {
    std::string line;
    Graph::node_id source, destination;
    std::string label;
  };
  const std::vector<Read> cases = {
      {"e 0 1 road", 0, 1, "road"},
      {"e 1 2", 1, 2, ""},
      {"e 2 1 two words", 2, 1, "two"},
      {"e1 2 x", 1, 2, "x"},
      {"e 1 2x", 1, 2, "x"},
      {"e 1 2.5 x", 1, 2, ".5"},
      {"e -1 +2 lbl", -1, 2, "lbl"},
      {"e 007 1_0 x", 7, 10, "x"},
      {"e\t1\t2\tx", 1, 2, "x"},
      {"e 1 2_x", 1, 2, "x"},  // the underscore belongs to the integer
      {"e 1 2_", 1, 2, ""},
      {"e 1-2 x", 1, -2, "x"},
      {"e 1 2 \fx\v y", 1, 2, "\fx\v"},  // form feed and vertical tab belong to the word
      {"e 1 2 a\0b"s, 1, 2, "a\0b"s},
      {"e 1 2 \xc3\xa9t\xc3\xa9", 1, 2, "\xc3\xa9t\xc3\xa9"},
      {"e 1 2 \"q\\\"", 1, 2, "\"q\\\""},
      {"e 1 2 x\ry", 1, 2, "x"},
      {"e -4611686018427387904 4611686018427387903 x", -4611686018427387904, 4611686018427387903,
       "x"},
      {"e 4_611_686_018_427_387_903 -0 x", 4611686018427387903, 0, "x"},
      {"e 00000000000000000000000000001 2 x", 1, 2, "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    try {
      const auto fields = Gfile::scan_arc_line(c.line);
      EXPECT_EQ(fields.source, c.source);
      EXPECT_EQ(fields.destination, c.destination);
      EXPECT_EQ(std::string(fields.label), c.label);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "rejected: " << e.what();
    }
  }
}

TEST(ScanArcLine, RejectsWithTheKindAndPositionOfTheFirstBadField) {
  const std::vector<Case> cases = {
      {"e", "End_of_file"},
      {"e 1", "End_of_file"},
      {"e -", "End_of_file"},  // right after the sign
      {"e 1 +", "End_of_file"},
      {"e a 1 x", not_digit(2, 'a')},
      {"edge 1 2 x", not_digit(1, 'd')},
      {"e 1.5 2 x", not_digit(3, '.')},
      {"e - 1 x", not_digit(3, ' ')},
      {"e +-1 2 x", not_digit(3, '-')},
      {"e _1 2 x", not_digit(2, '_')},
      {"e 1 x 2", not_digit(4, 'x')},
      {"e 4611686018427387904 0 x", out_of_range(21)},
      {"e 0 4611686018427387904", out_of_range(23)},
      {"e -4611686018427387905 1 x", out_of_range(22)},
      {"e 4_611_686_018_427_387_904 0 x", out_of_range(27)},
      {"e 99999999999999999999999999 0 x", out_of_range(28)},
      {"e 1 -9223372036854775808 x", out_of_range(24)},
      {"e 4611686018427387904 x", out_of_range(21)},  // the first bad field decides
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    EXPECT_EQ(outcome([&] { (void)Gfile::scan_arc_line(c.line); }), c.expected);
  }
}

TEST(ScanInteger, TakesTheWholeTextAsAnIdentifierField) {
  struct Field {
    std::string text;
    std::optional<Graph::node_id> value;
  };
  const std::vector<Field> cases = {
      {"0", 0},
      {"23", 23},
      {"+7", 7},
      {"-0", 0},
      {"-12", -12},
      {"1_000_", 1000},
      {"0007", 7},
      {"4611686018427387903", 4611686018427387903},
      {"-4611686018427387904", -4611686018427387904},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"_1", std::nullopt},
      {"x", std::nullopt},
      {"12x", std::nullopt},
      {"1.5", std::nullopt},
      {"1 2", std::nullopt},
      {" 1", std::nullopt},
      {"1\0"s, std::nullopt},
      {"0x10", std::nullopt},
      {"4611686018427387904", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(Gfile::scan_integer(c.text), c.value);
  }
}

}  // namespace
