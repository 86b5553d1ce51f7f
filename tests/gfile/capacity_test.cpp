/*
 * Runs tables of labels through two functions: one turns an arc's label into a capacity or
 * nothing, the other words the reason for a refusal. The first table fixes the accepted spellings
 * and the range; the second holds refused labels only and compares whole messages.
 */
#include "gfile/capacity.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(Capacity, IntegerLabelsInRange) {
  // Underscores may follow a digit, even at the end: 1__ is 1, but _1 is refused. -0 counts as 0,
  // while -2 is out of range. The largest capacity is 2^62 - 1.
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
    EXPECT_EQ(Gfile::capacity(label), value);
  }
}

TEST(Capacity, MessagesNameTheArcAndTheLabel) {
  const std::string range = "capacities are integers in 0 ... 4611686018427387903.";
  // Labels are repeated as spelled, so -1_0 keeps its underscore. -x is malformed, not negative,
  // and a number too long for 64 bits still counts as too large.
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
    // A label accepted here ends the test before its message is requested.
    ASSERT_EQ(Gfile::capacity(label), std::nullopt);
    EXPECT_EQ(Gfile::bad_capacity_message(3, -7, label), message);
  }
}

}  // namespace
