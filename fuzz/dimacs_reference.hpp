// Shared by the DIMACS fuzz targets: the pieces of their reference readers that read lines and
// fields the way the format defines them, and the memory file the reader under test reads.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check.hpp"
#include "gfile/failure.hpp"

namespace Fuzz {

// Trimmed from both ends of a line.
inline bool trimmed(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}
// Separates fields.
inline bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Cuts the first line off bytes and returns it trimmed.
inline std::string_view next_line(std::string_view& bytes) {
  const std::size_t lf = bytes.find('\n');
  std::string_view line = bytes.substr(0, lf);
  bytes.remove_prefix(lf == std::string_view::npos ? bytes.size() : lf + 1);
  while (!line.empty() && trimmed(line.front())) line.remove_prefix(1);
  while (!line.empty() && trimmed(line.back())) line.remove_suffix(1);
  return line;
}

// The fields of a line after its kind letter.
inline std::vector<std::string> fields_after_kind(std::string_view line) {
  std::vector<std::string> out;
  std::string field;
  for (const char c : line.substr(1)) {
    if (blank(c)) {
      if (!field.empty()) out.push_back(field);
      field.clear();
    } else {
      field.push_back(c);
    }
  }
  if (!field.empty()) out.push_back(field);
  return out;
}

// A field as a number: nullopt when it is not a sign and digits; else (negative, digits without
// leading zeros, "0" for zero).
inline std::optional<std::pair<bool, std::string>> number_of(const std::string& text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return std::nullopt;
  std::string digits;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    if (!(digits.empty() && text[i] == '0')) digits.push_back(text[i]);
  }
  if (digits.empty()) digits.push_back('0');
  return std::pair{negative && digits != "0", digits};
}

inline bool at_most(const std::string& digits, std::uint64_t limit) {
  const std::string l = std::to_string(limit);
  return digits.size() < l.size() || (digits.size() == l.size() && digits <= l);
}

// The reader under test reads a file descriptor: one memory file, its content replaced per input.
inline int memory_file() {
  const int fd = ::memfd_create("dimacs", MFD_CLOEXEC);
  expect(fd >= 0, "memfd_create works");
  return fd;
}

inline void replace_content(int fd, std::string_view bytes) {
  expect(::ftruncate(fd, 0) == 0, "ftruncate works");
  expect(::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()),
         "pwrite works");
  expect(::lseek(fd, 0, SEEK_SET) == 0, "lseek works");
}

// The first byte of an input: the reader's blocks of 1 ... 127 bytes, or of a mebibyte.
inline std::size_t block_size(std::uint8_t first) {
  return first < 128 ? std::size_t{first} + 1 : std::size_t{1} << 20;
}

// A file the reference rejects: the reader raised exactly the reference's Failure, on one line.
inline void expect_rejected(const std::string& rejection, bool read, const std::string& failure) {
  const std::string message = "Failure(" + Gfile::quote(rejection) + ")";
  expect(!read, "a rejected file raises", message);
  expect(failure == message, "the message of the reference", failure + "\n" + message);
  expect(failure.find('\n') == std::string::npos, "the message is one line");
}

}  // namespace Fuzz
