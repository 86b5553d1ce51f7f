// Shared by the DIMACS fuzz targets: the pieces of their reference readers that read lines and
// fields the way the format defines them, and the memory file the reader under test reads.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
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

// What the reference readers of both kinds of problem share: the lines read one by one and
// numbered, the rejection, number fields, the p line and the count of arc lines.
class Reference_lines {
 public:
  // For p max files, or with min_cost for p min files.
  explicit Reference_lines(bool min_cost) : min_cost_(min_cost) {}

  std::string rejection;  // the Failure's text, or "" when accepted
  bool seen_p = false;
  std::uint64_t nodes = 0;
  std::uint64_t declared = 0;  // arcs
  std::size_t arcs = 0;        // the a lines taken
  std::uint64_t p_number = 0;
  std::string p_line;

  void reject(const std::string& reason, std::string_view line) {
    rejection = "line " + std::to_string(number_) + ": " + reason + ": " + std::string(line);
  }

  // A number field in -low_magnitude ... high (low_magnitude 0 for none below 0, and low 1 for
  // nodes), or the rejection.
  std::optional<std::int64_t> field(const std::string& text, std::uint64_t low_magnitude,
                                    std::uint64_t low, std::uint64_t high, const std::string& what,
                                    std::string_view line) {
    const auto n = number_of(text);
    if (!n) {
      reject("bad number " + text, line);
      return std::nullopt;
    }
    const bool ok = n->first ? at_most(n->second, low_magnitude)
                             : at_most(n->second, high) && (low == 0 || n->second != "0");
    if (!ok) {
      std::string range = std::to_string(low_magnitude > 0 ? low_magnitude : low);
      if (low_magnitude > 0) range.insert(0, 1, '-');
      reject(what + " " + text + " is out of range " + range + " ... " + std::to_string(high),
             line);
      return std::nullopt;
    }
    const auto magnitude = static_cast<std::uint64_t>(std::stoull(n->second));
    return n->first ? -static_cast<std::int64_t>(magnitude - 1) - 1
                    : static_cast<std::int64_t>(magnitude);
  }
  // A node field: 1 ... nodes.
  std::optional<std::int64_t> node(const std::string& text, std::string_view line) {
    return field(text, 0, 1, nodes, "node", line);
  }

  // Reads the lines of bytes up to the end or a rejection, then checks the count of arcs:
  // comments skipped, unknown lines and p lines taken here, and each n or a line given to
  // on_line(kind, fields, line), which tells whether to go on (an a line it takes counts as an
  // arc), once its letter stands alone and a p line came before it (for an a line, with room).
  // An n line has two fields, the second one of n_kinds unless that is empty, an a line
  // arc_fields, or it is rejected with n_form (a_form). False when the file is rejected.
  template <class L>
  bool read(std::string_view bytes, const std::string& n_form,
            const std::vector<std::string>& n_kinds, const std::string& a_form,
            std::size_t arc_fields, L&& on_line) {
    while (!bytes.empty()) {
      const std::string_view line = next_line(bytes);
      ++number_;
      if (line.empty() || line.front() == 'c' || line.front() == '%') continue;
      const char kind = line.front();
      if (kind != 'p' && kind != 'n' && kind != 'a') {
        reject("unknown line", line);
        return false;
      }
      const bool separated = line.size() == 1 || blank(line[1]);
      const std::vector<std::string> f = fields_after_kind(line);
      if (kind == 'p') {
        if (!problem_line(separated, f, line)) return false;
        continue;
      }
      const bool n_kind = kind != 'n' || f.size() != 2 || n_kinds.empty() ||
                          std::find(n_kinds.begin(), n_kinds.end(), f[1]) != n_kinds.end();
      if (!separated || f.size() != (kind == 'n' ? 2 : arc_fields) || !n_kind) {
        reject(kind == 'n' ? n_form : a_form, line);
        return false;
      }
      if (!seen_p) {
        reject("no p line before this line", line);
        return false;
      }
      if (kind == 'a' && arcs == declared) {
        reject("more than " + std::to_string(declared) + " arc lines", line);
        return false;
      }
      if (!on_line(kind, f, line)) return false;
      if (kind == 'a') ++arcs;
    }
    if (!seen_p) {
      rejection = "no p line in the file";
      return false;
    }
    if (arcs != declared) {
      rejection = "line " + std::to_string(p_number) + ": the p line declares " +
                  std::to_string(declared) + " arcs, the file has " + std::to_string(arcs) + ": " +
                  p_line;
      return false;
    }
    return true;
  }

 private:
  bool problem_line(bool separated, const std::vector<std::string>& f, std::string_view line) {
    const char* const own = min_cost_ ? "min" : "max";
    if (separated && f.size() == 3 && f[0] == (min_cost_ ? "max" : "min")) {
      reject(min_cost_ ? "a maximum-flow problem, which fflow solves without --min-cost"
                       : "a minimum-cost problem, which fflow --min-cost solves",
             line);
      return false;
    }
    if (!separated || f.size() != 3 || f[0] != own) {
      reject(std::string("expected p ") + own + " NODES ARCS", line);
      return false;
    }
    if (seen_p) {
      reject("a second p line", line);
      return false;
    }
    const auto n = field(f[1], 0, 0, 4294967294, "node count", line);
    if (!n) return false;
    const auto m = field(f[2], 0, 0, 2147483647, "arc count", line);
    if (!m) return false;
    seen_p = true;
    nodes = static_cast<std::uint64_t>(*n);
    declared = static_cast<std::uint64_t>(*m);
    p_number = number_;
    p_line = line;
    return true;
  }

  bool min_cost_;
  std::uint64_t number_ = 0;  // of the line being read
};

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

// What the reader under test made of a file: the network, or the description of what it raised.
template <class N>
struct Outcome {
  std::optional<N> network;
  std::string failure;
};

// What read(fd, block) returns for bytes put in the memory file fd.
template <class R>
Outcome<std::invoke_result_t<R&, int, std::size_t>> read_memory(int fd, std::string_view bytes,
                                                                std::size_t block, R& read) {
  replace_content(fd, bytes);
  Outcome<std::invoke_result_t<R&, int, std::size_t>> o;
  try {
    o.network = read(fd, block);
  } catch (const std::exception& e) {
    o.failure = Gfile::describe(e);
  }
  return o;
}

// One fuzz input, the first byte the block size and the rest the file, against the reference:
// read(fd, block) reads a memory file, reference(bytes) is the reference's reading with its
// rejection. A file the reference rejects must be rejected as it words it; an accepted one is
// given to accepted(want, got, bytes, read_back), where want is the reference's reading, got the
// network read, bytes the file, and read_back(other) the network read from other bytes at the
// same block size, which must be accepted.
template <class Reference, class Read, class Accepted>
void against_reference(const std::uint8_t* data, std::size_t size, Reference&& reference,
                       Read&& read, Accepted&& accepted) {
  static const int fd = memory_file();
  if (size == 0) return;
  const std::size_t block = block_size(data[0]);
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  const auto want = reference(bytes);
  auto got = read_memory(fd, bytes, block, read);
  if (!want.rejection.empty()) {
    expect_rejected(want.rejection, got.network.has_value(), got.failure);
    return;
  }
  expect(got.network.has_value(), "an accepted file is read", got.failure);
  accepted(want, *got.network, bytes, [&](std::string_view again_bytes) {
    auto again = read_memory(fd, again_bytes, block, read);
    expect(again.network.has_value(), "the network written back is accepted", again.failure);
    return std::move(*again.network);
  });
}

}  // namespace Fuzz
