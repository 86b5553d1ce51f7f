// Fuzz target: the integer syntax of the source and sink arguments, against a reference written
// here from the rules, and the run's answer to such an argument.
//
// The rules: an optional sign; an optional base prefix 0x 0o 0b 0u (either case); a digit of the
// base, then digits of the base and underscores. Without a prefix the value lies in
// -2^62 ... 2^62-1; with one its magnitude lies below 2^63 and is read modulo 2^63 as a 63-bit
// two's-complement value.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "check.hpp"
#include "ftest/driver.hpp"
#include "gfile/failure.hpp"

namespace {

using Fuzz::expect;

__extension__ typedef unsigned __int128 wide;
__extension__ typedef __int128 signed_wide;

int digit_of(char c) {
  if ('0' <= c && c <= '9') return c - '0';
  if ('a' <= c && c <= 'f') return c - 'a' + 10;
  if ('A' <= c && c <= 'F') return c - 'A' + 10;
  return 99;
}

std::optional<std::int64_t> reference(std::string_view s) {
  bool minus = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    minus = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  bool prefixed = false;
  if (s.size() >= 2 && s[0] == '0') {
    const std::string_view prefixes = "xXoObBuU";
    const int bases[] = {16, 16, 8, 8, 2, 2, 10, 10};
    const auto at = prefixes.find(s[1]);
    if (at != std::string_view::npos) {
      base = bases[at];
      prefixed = true;
      s.remove_prefix(2);
    }
  }
  if (s.empty() || digit_of(s[0]) >= base) return std::nullopt;
  // Exact value in 128 bits; anything from 2^64 up is too large under either rule.
  const wide too_large = wide{1} << 64;
  wide value = 0;
  for (const char c : s) {
    if (c == '_') continue;
    if (digit_of(c) >= base) return std::nullopt;
    if (value < too_large)
      value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit_of(c));
  }
  const signed_wide two_62 = signed_wide{1} << 62;
  const signed_wide two_63 = signed_wide{1} << 63;
  const auto magnitude = static_cast<signed_wide>(value);
  if (!prefixed) {
    const signed_wide v = minus ? -magnitude : magnitude;
    if (v < -two_62 || v >= two_62) return std::nullopt;
    return static_cast<std::int64_t>(v);
  }
  if (magnitude >= two_63) return std::nullopt;
  // The 63-bit pattern of the signed value, read as two's complement.
  signed_wide bits = (minus ? -magnitude : magnitude) % two_63;
  if (bits < 0) bits += two_63;
  return static_cast<std::int64_t>(bits >= two_62 ? bits - two_63 : bits);
}

// The description of what a run with these arguments raises; the input path names nothing, so
// an accepted pair of integers ends at the opening of the input.
std::string run_failure(const std::string& source, const std::string& sink) {
  const char* args[] = {"ftest", "/nonexistent/in.graph", source.c_str(), sink.c_str(),
                        "/nonexistent/out.graph"};
  try {
    Gfile::graph read;
    Ftest::run(std::span<const char* const>(args), read);
  } catch (const std::exception& e) {
    return Gfile::describe(e);
  }
  return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto want = reference(text);
  const auto got = Ftest::int_of_string(text);
  expect(got == want, "int_of_string agrees with the reference", text);

  // An argument cannot hold a NUL byte.
  if (text.find('\0') != std::string::npos) return 0;
  const std::string rejected = "Failure(\"int_of_string\")";
  const std::string accepted = "Sys_error(\"/nonexistent/in.graph: No such file or directory\")";
  expect(run_failure(text, "0") == (want ? accepted : rejected), "the source is checked", text);
  expect(run_failure("0", text) == (want ? accepted : rejected), "the sink is checked", text);
  expect(run_failure("x", text) == rejected, "a bad source is reported before the sink", text);
  return 0;
}
