#include "fflow/dimacs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "gfile/failure.hpp"
#include "gfile/scan.hpp"

namespace Fflow {

namespace {

constexpr std::uint64_t max_capacity = (std::uint64_t{1} << 62) - 1;
// As many as the solver takes.
constexpr std::uint64_t max_nodes = 4294967294;
constexpr std::uint64_t max_arcs = 2147483647;

constexpr bool is_blank(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
constexpr bool is_digit(char c) noexcept {
  return c >= '0' && c <= '9';
}

using Gfile::trim;

// The value of a number field, when it is a sign and digits. The magnitude saturates at 2^62,
// which is above every limit that applies.
struct number {
  bool valid = false;
  bool negative = false;
  std::uint64_t magnitude = 0;

  [[nodiscard]] bool within(std::uint64_t low, std::uint64_t high) const noexcept {
    if (negative) return magnitude == 0 && low == 0;
    return magnitude >= low && magnitude <= high;
  }
};

class Fields {
 public:
  explicit Fields(std::string_view line) noexcept : line_(line) {}

  [[nodiscard]] bool at_end() const noexcept { return pos_ == line_.size(); }

  // The next field, after the blanks before it; empty at the end of the line.
  std::string_view next() noexcept {
    while (pos_ < line_.size() && is_blank(line_[pos_])) ++pos_;
    const std::size_t start = pos_;
    while (pos_ < line_.size() && !is_blank(line_[pos_])) ++pos_;
    return line_.substr(start, pos_ - start);
  }

  // Blanks to the end: true when nothing else is left.
  bool only_blanks_left() noexcept {
    while (pos_ < line_.size() && is_blank(line_[pos_])) ++pos_;
    return at_end();
  }

 private:
  std::string_view line_;
  std::size_t pos_ = 1;  // past the letter of the line's kind
};

number parse_number(std::string_view text) noexcept {
  number n;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    n.negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return n;
  constexpr std::uint64_t saturated = std::uint64_t{1} << 62;
  for (; i < text.size(); ++i) {
    if (!is_digit(text[i])) return n;
    // Past saturated / 10 one more digit is past saturated: stop there, before the word wraps.
    if (n.magnitude < saturated) {
      n.magnitude =
          n.magnitude > saturated / 10
              ? saturated
              : std::min(saturated, n.magnitude * 10 + static_cast<std::uint64_t>(text[i] - '0'));
    }
  }
  n.valid = true;
  return n;
}

std::string decimal(std::uint64_t v) {
  return std::to_string(v);
}

class Reader {
 public:
  explicit Reader(std::size_t reserve_hint) : reserve_hint_(reserve_hint) {}

  // One line of the file, not yet trimmed, and its number.
  void line(std::string_view raw, std::uint64_t number) {
    const std::string_view line = trim(raw);
    if (line.empty()) return;
    switch (line.front()) {
      case 'a':
        arc_line(line, number);
        break;
      case 'c':
      case '%':
        break;
      case 'p':
        problem_line(line, number);
        break;
      case 'n':
        node_line(line, number);
        break;
      default:
        fail(number, "unknown line", line);
    }
  }

  dimacs_network finish() {
    if (!seen_problem_) throw Gfile::Failure("no p line in the file");
    if (net_.arcs.size() != declared_arcs_) {
      fail(problem_number_,
           "the p line declares " + decimal(declared_arcs_) + " arcs, the file has " +
               decimal(net_.arcs.size()),
           problem_line_);
    }
    return std::move(net_);
  }

 private:
  [[noreturn]] static void fail(std::uint64_t number, std::string_view reason,
                                std::string_view line) {
    std::string text = "line ";
    text.append(decimal(number));
    text.append(": ");
    text.append(reason);
    text.append(": ");
    text.append(line);
    throw Gfile::Failure(std::move(text));
  }

  // A field that must be a number in low ... high; what names it in the message when it is not.
  static std::uint64_t field(std::string_view text, std::uint64_t low, std::uint64_t high,
                             std::string_view what, std::string_view range, std::uint64_t number,
                             std::string_view line) {
    const struct number n = parse_number(text);
    if (!n.valid) fail(number, "bad number " + std::string(text), line);
    if (!n.within(low, high)) {
      fail(number,
           std::string(what) + " " + std::string(text) + " is out of range " + std::string(range),
           line);
    }
    return n.negative ? 0 : n.magnitude;
  }

  [[nodiscard]] std::uint32_t node(std::string_view text, std::uint64_t number,
                                   std::string_view line) const {
    const std::uint64_t n = field(text, 1, net_.nodes, "node", node_range_, number, line);
    return static_cast<std::uint32_t>(n - 1);
  }

  void problem_line(std::string_view line, std::uint64_t number) {
    Fields f(line);
    const std::string_view kind = f.next();
    const std::string_view nodes = f.next();
    const std::string_view arcs = f.next();
    constexpr std::string_view form = "expected p max NODES ARCS";
    if (line.size() > 1 && !is_blank(line[1])) fail(number, form, line);
    if (kind != "max" || arcs.empty() || !f.only_blanks_left()) fail(number, form, line);
    if (seen_problem_) fail(number, "a second p line", line);
    const std::uint64_t n =
        field(nodes, 0, max_nodes, "node count", "0 ... 4294967294", number, line);
    const std::uint64_t m = field(arcs, 0, max_arcs, "arc count", "0 ... 2147483647", number, line);
    seen_problem_ = true;
    problem_number_ = number;
    problem_line_.assign(line);
    net_.nodes = static_cast<std::uint32_t>(n);
    declared_arcs_ = m;
    node_range_ = "1 ... " + decimal(n);
    // The count is only a claim: memory for it is taken up to what the file can hold.
    net_.arcs.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(m, reserve_hint_)));
  }

  void node_line(std::string_view line, std::uint64_t number) {
    Fields f(line);
    const std::string_view id = f.next();
    const std::string_view kind = f.next();
    constexpr std::string_view form = "expected n ID s or n ID t";
    if (line.size() > 1 && !is_blank(line[1])) fail(number, form, line);
    if (kind.empty() || !f.only_blanks_left() || (kind != "s" && kind != "t")) {
      fail(number, form, line);
    }
    if (!seen_problem_) fail(number, "no p line before this line", line);
    const std::uint32_t v = node(id, number, line);
    std::optional<std::uint32_t>& end = kind == "s" ? net_.source : net_.sink;
    if (end) fail(number, kind == "s" ? "a second source line" : "a second sink line", line);
    end = v;
  }

  // The common arc line, "a", then three fields of plain digits after blanks, all in range, read
  // in one pass: true when the line was such a line, and taken. Any other line, valid or not,
  // is left to arc_line, which alone words the failures.
  bool plain_arc_line(std::string_view line) {
    const char* p = line.data() + 1;
    const char* const end = line.data() + line.size();
    std::uint64_t value[3];
    for (std::uint64_t& v : value) {
      if (p == end || !is_blank(*p)) return false;
      while (p != end && is_blank(*p)) ++p;
      const char* const digits = p;
      v = 0;
      // Nineteen digits cannot overflow; longer numbers take the slow way.
      while (p != end && is_digit(*p) && p - digits < 19) {
        v = v * 10 + static_cast<std::uint64_t>(*p - '0');
        ++p;
      }
      if (p == digits || (p != end && !is_blank(*p))) return false;
    }
    if (p != end || !seen_problem_ || net_.arcs.size() == declared_arcs_) return false;
    if (value[0] < 1 || value[0] > net_.nodes || value[1] < 1 || value[1] > net_.nodes ||
        value[2] > max_capacity) {
      return false;
    }
    net_.arcs.push_back(Flow::input_arc{static_cast<std::uint32_t>(value[0] - 1),
                                        static_cast<std::uint32_t>(value[1] - 1),
                                        static_cast<std::int64_t>(value[2])});
    return true;
  }

  void arc_line(std::string_view line, std::uint64_t number) {
    if (plain_arc_line(line)) return;
    Fields f(line);
    const std::string_view tail = f.next();
    const std::string_view head = f.next();
    const std::string_view capacity = f.next();
    if ((line.size() > 1 && !is_blank(line[1])) || capacity.empty() || !f.only_blanks_left()) {
      fail(number, "expected a TAIL HEAD CAPACITY", line);
    }
    if (!seen_problem_) fail(number, "no p line before this line", line);
    if (net_.arcs.size() == declared_arcs_) {
      fail(number, "more than " + decimal(declared_arcs_) + " arc lines", line);
    }
    const std::uint32_t u = node(tail, number, line);
    const std::uint32_t v = node(head, number, line);
    const std::uint64_t c =
        field(capacity, 0, max_capacity, "capacity", "0 ... 4611686018427387903", number, line);
    net_.arcs.push_back(Flow::input_arc{u, v, static_cast<std::int64_t>(c)});
  }

  std::size_t reserve_hint_;
  dimacs_network net_;
  bool seen_problem_ = false;
  std::uint64_t declared_arcs_ = 0;
  std::uint64_t problem_number_ = 0;
  std::string problem_line_;
  std::string node_range_;
};

}  // namespace

dimacs_network read_dimacs(input& in, std::size_t block_size,
                           const std::function<void()>& after_block) {
  // An arc line takes at least 8 bytes ("a 1 1 0" and its line feed), so a file of known size
  // bounds the arcs to make room for.
  const std::size_t hint =
      in.size() > 0 ? static_cast<std::size_t>(in.size() / 8 + 1) : std::size_t{1} << 16;
  Reader reader(hint);
  // Comment lines start with c in DIMACS files; % is taken as a comment too.
  in.for_each_line(
      block_size, [](char c) { return c == 'c' || c == '%'; },
      [&](std::string_view line, bool, std::uint64_t number) { reader.line(line, number); },
      [&] {
        if (after_block) after_block();
      });
  in.close();
  return reader.finish();
}

dimacs_network read_dimacs(int fd, std::size_t block_size) {
  input in(fd);
  return read_dimacs(in, block_size);
}

dimacs_network read_dimacs(const std::string& path) {
  input in(path);
  return read_dimacs(in, std::size_t{1} << 20);
}

std::vector<std::uint32_t> renumber_named_nodes(dimacs_network& net,
                                                std::initializer_list<std::uint32_t> named) {
  constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> numbers;  // the DIMACS numbers minus one, ascending
  std::vector<std::uint32_t> index;    // per declared node, dense case: its new number or none
  const auto each_named = [&](auto&& f) {
    for (const Flow::input_arc& a : net.arcs) {
      f(a.tail);
      f(a.head);
    }
    if (net.source) f(*net.source);
    if (net.sink) f(*net.sink);
    for (const std::uint32_t v : named) f(v);
  };
  const std::uint64_t ends = 2 * std::uint64_t{net.arcs.size()} + 2 + named.size();
  if (net.nodes <= 2 * ends) {
    index.assign(net.nodes, none);
    std::uint32_t count = 0;
    each_named([&](std::uint32_t v) {
      if (index[v] == none) {
        index[v] = 0;
        ++count;
      }
    });
    if (count == net.nodes) {
      // Every node is named: nothing changes.
      return {named};
    }
    numbers.reserve(count);
    for (std::uint32_t v = 0; v < net.nodes; ++v) {
      if (index[v] != none) {
        index[v] = static_cast<std::uint32_t>(numbers.size());
        numbers.push_back(v);
      }
    }
  } else {
    numbers.reserve(static_cast<std::size_t>(ends));
    each_named([&](std::uint32_t v) { numbers.push_back(v); });
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    numbers.shrink_to_fit();
  }
  const auto renumbered = [&](std::uint32_t v) {
    if (!index.empty()) return index[v];
    return static_cast<std::uint32_t>(std::lower_bound(numbers.begin(), numbers.end(), v) -
                                      numbers.begin());
  };
  for (Flow::input_arc& a : net.arcs) {
    a.tail = renumbered(a.tail);
    a.head = renumbered(a.head);
  }
  if (net.source) net.source = renumbered(*net.source);
  if (net.sink) net.sink = renumbered(*net.sink);
  std::vector<std::uint32_t> result;
  for (const std::uint32_t v : named) result.push_back(renumbered(v));
  net.nodes = static_cast<std::uint32_t>(numbers.size());
  net.numbers = std::move(numbers);
  return result;
}

std::vector<std::uint32_t> first_of_same_ends(std::uint32_t nodes,
                                              const std::vector<Flow::input_arc>& arcs) {
  const std::size_t m = arcs.size();
  if (m < 2) return {};
  // seen[head] is the last tail met with the head, at arc first_at[head]. The arcs are visited
  // grouped by tail, each group in file order.
  constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> seen(nodes, none);
  std::vector<std::uint32_t> first_at(nodes, 0);
  std::vector<std::uint32_t> first;
  auto visit = [&](std::uint32_t tail, std::uint32_t head, std::uint32_t i) {
    if (seen[head] != tail) {
      seen[head] = tail;
      first_at[head] = i;
      return;
    }
    if (first.empty()) {
      first.resize(m);
      for (std::size_t j = 0; j < m; ++j) first[j] = static_cast<std::uint32_t>(j);
    }
    first[i] = first_at[head];
  };
  // Files are often sorted by tail already, as generators write them; else a counting sort
  // groups them, keeping the head beside the index so that the visit reads memory in order.
  const bool sorted = std::is_sorted(arcs.begin(), arcs.end(),
                                     [](const auto& a, const auto& b) { return a.tail < b.tail; });
  if (sorted) {
    for (std::size_t i = 0; i < m; ++i) {
      visit(arcs[i].tail, arcs[i].head, static_cast<std::uint32_t>(i));
    }
    return first;
  }
  struct entry {
    std::uint32_t head;
    std::uint32_t index;
  };
  std::vector<std::uint32_t> end(std::size_t{nodes} + 1, 0);  // first the starts of the groups
  for (const auto& a : arcs) ++end[a.tail + std::size_t{1}];
  for (std::size_t v = 0; v < nodes; ++v) end[v + 1] += end[v];
  std::vector<entry> grouped(m);
  for (std::size_t i = 0; i < m; ++i) {
    grouped[end[arcs[i].tail]++] = entry{arcs[i].head, static_cast<std::uint32_t>(i)};
  }
  std::size_t k = 0;
  for (std::uint32_t v = 0; v < nodes; ++v) {
    for (; k < end[v]; ++k) visit(v, grouped[k].head, grouped[k].index);
  }
  return first;
}

}  // namespace Fflow
