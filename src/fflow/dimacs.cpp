#include "fflow/dimacs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <unordered_map>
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

// The value of a number field, when it is a sign and digits. The magnitude saturates at 2^63,
// which is above every limit that applies (costs go down to -2^62).
struct number {
  bool valid = false;
  bool negative = false;
  std::uint64_t magnitude = 0;

  [[nodiscard]] bool within(std::uint64_t low, std::uint64_t high) const noexcept {
    if (negative) return magnitude == 0 && low == 0;
    return magnitude >= low && magnitude <= high;
  }
  // Within -low_magnitude ... high.
  [[nodiscard]] bool within_signed(std::uint64_t low_magnitude, std::uint64_t high) const noexcept {
    return negative ? magnitude <= low_magnitude : magnitude <= high;
  }
  [[nodiscard]] std::int64_t value() const noexcept {
    return negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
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
  constexpr std::uint64_t saturated = std::uint64_t{1} << 63;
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

[[noreturn]] void fail(std::uint64_t number, std::string_view reason, std::string_view line) {
  std::string text = "line ";
  text.append(decimal(number));
  text.append(": ");
  text.append(reason);
  text.append(": ");
  text.append(line);
  throw Gfile::Failure(std::move(text));
}

// A field that must be a number in low ... high; what names it in the message when it is not.
std::uint64_t field(std::string_view text, std::uint64_t low, std::uint64_t high,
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

// The same for a field that may be negative: in -low_magnitude ... high.
std::int64_t signed_field(std::string_view text, std::uint64_t low_magnitude, std::uint64_t high,
                          std::string_view what, std::string_view range, std::uint64_t number,
                          std::string_view line) {
  const struct number n = parse_number(text);
  if (!n.valid) fail(number, "bad number " + std::string(text), line);
  if (!n.within_signed(low_magnitude, high)) {
    fail(number,
         std::string(what) + " " + std::string(text) + " is out of range " + std::string(range),
         line);
  }
  return n.value();
}

// The two kinds of problem line.
enum class problem { max, min };

// The fields after the letter of a line that has exactly N of them, the letter standing alone;
// none for any other line.
template <std::size_t N>
std::optional<std::array<std::string_view, N>> exactly_fields(std::string_view line) noexcept {
  if (line.size() > 1 && !is_blank(line[1])) return std::nullopt;
  Fields f(line);
  std::array<std::string_view, N> fields;
  for (std::string_view& text : fields) text = f.next();
  if (fields.back().empty() || !f.only_blanks_left()) return std::nullopt;
  return fields;
}

// "a", then count fields of plain digits after blanks (the last one with an optional minus when
// last_signed), read in one pass into values: true when the line is all that, false for any
// other line, valid or not, whose failures are worded elsewhere. Nineteen digits cannot
// overflow; longer numbers take the slow way.
bool plain_fields(std::string_view line, std::uint64_t* values, int count, bool last_signed,
                  bool& last_negative) {
  const char* p = line.data() + 1;
  const char* const end = line.data() + line.size();
  last_negative = false;
  for (int k = 0; k < count; ++k) {
    if (p == end || !is_blank(*p)) return false;
    while (p != end && is_blank(*p)) ++p;
    if (last_signed && k == count - 1 && p != end && *p == '-') {
      last_negative = true;
      ++p;
    }
    const char* const digits = p;
    std::uint64_t v = 0;
    while (p != end && is_digit(*p) && p - digits < 19) {
      v = v * 10 + static_cast<std::uint64_t>(*p - '0');
      ++p;
    }
    if (p == digits || (p != end && !is_blank(*p))) return false;
    values[k] = v;
  }
  return p == end;
}

// What the readers of both kinds of problem share: the kinds of line, the p line and its counts,
// the node fields, the count of arc lines. R, the reader, takes the arc and n lines
// (arc_line(line, number), node_line(line, number)) and the p line (problem_line(line, number)).
template <class R>
class Lines {
 public:
  explicit Lines(std::size_t reserve_hint, problem kind)
      : reserve_hint_(reserve_hint), kind_(kind) {}

  // One line of the file, not yet trimmed, and its number.
  void line(std::string_view raw, std::uint64_t number) {
    const std::string_view line = trim(raw);
    if (line.empty()) return;
    R& reader = static_cast<R&>(*this);
    switch (line.front()) {
      case 'a':
        reader.arc_line(line, number);
        break;
      case 'c':
      case '%':
        break;
      case 'p':
        reader.problem_line(line, number);
        break;
      case 'n':
        reader.node_line(line, number);
        break;
      default:
        fail(number, "unknown line", line);
    }
  }

 protected:
  [[nodiscard]] std::uint32_t node(std::string_view text, std::uint64_t number,
                                   std::string_view line) const {
    const std::uint64_t n = field(text, 1, nodes_, "node", node_range_, number, line);
    return static_cast<std::uint32_t>(n - 1);
  }

  // The p line; the arcs it declares are made room for in arcs.
  template <class A>
  void problem_line(std::string_view line, std::uint64_t number, std::vector<A>& arcs) {
    Fields f(line);
    const std::string_view kind = f.next();
    const std::string_view nodes = f.next();
    const std::string_view arcs_field = f.next();
    const bool max = kind_ == problem::max;
    const std::string_view form = max ? "expected p max NODES ARCS" : "expected p min NODES ARCS";
    if (line.size() > 1 && !is_blank(line[1])) fail(number, form, line);
    const bool complete = !arcs_field.empty() && f.only_blanks_left();
    // A problem of the other kind is told apart from a malformed line: the other mode solves it.
    if (complete && kind == (max ? "min" : "max")) {
      fail(number,
           max ? "a minimum-cost problem, which fflow --min-cost solves"
               : "a maximum-flow problem, which fflow solves without --min-cost",
           line);
    }
    if (kind != (max ? "max" : "min") || !complete) fail(number, form, line);
    if (seen_problem_) fail(number, "a second p line", line);
    const std::uint64_t n =
        field(nodes, 0, max_nodes, "node count", "0 ... 4294967294", number, line);
    const std::uint64_t m =
        field(arcs_field, 0, max_arcs, "arc count", "0 ... 2147483647", number, line);
    seen_problem_ = true;
    problem_number_ = number;
    problem_line_.assign(line);
    nodes_ = static_cast<std::uint32_t>(n);
    declared_arcs_ = m;
    node_range_ = "1 ... " + decimal(n);
    // The count is only a claim: memory for it is taken up to what the file can hold.
    arcs.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(m, reserve_hint_)));
  }

  // Before an n or a line's fields are read.
  void need_problem(std::uint64_t number, std::string_view line) const {
    if (!seen_problem_) fail(number, "no p line before this line", line);
  }
  // Before an arc line's fields are read, with the arcs read so far.
  void need_room(std::size_t arcs, std::uint64_t number, std::string_view line) const {
    if (arcs == declared_arcs_) {
      fail(number, "more than " + decimal(declared_arcs_) + " arc lines", line);
    }
  }
  // The N fields of an arc line, tail and head first, checked for form (else form is the
  // failure), for a p line before it and for room, with the tail and head read as nodes; arcs are
  // the arcs read so far.
  template <std::size_t N>
  struct arc_fields {
    std::uint32_t tail;
    std::uint32_t head;
    std::array<std::string_view, N> text;
  };
  template <std::size_t N>
  [[nodiscard]] arc_fields<N> arc_line_fields(std::string_view line, std::uint64_t number,
                                              std::string_view form, std::size_t arcs) const {
    const auto fields = exactly_fields<N>(line);
    if (!fields) fail(number, form, line);
    need_problem(number, line);
    need_room(arcs, number, line);
    const std::uint32_t u = node((*fields)[0], number, line);
    const std::uint32_t v = node((*fields)[1], number, line);
    return {u, v, *fields};
  }

  // The common arc line: count fields of plain digits (see plain_fields) into value, after a p
  // line, with room for it, tail and head in range. False for any other line.
  bool plain_arc_fields(std::string_view line, std::uint64_t* value, int count, bool last_signed,
                        bool& last_negative, std::size_t arcs) const {
    if (!plain_fields(line, value, count, last_signed, last_negative)) return false;
    if (!seen_problem_ || arcs == declared_arcs_) return false;
    return value[0] >= 1 && value[0] <= nodes_ && value[1] >= 1 && value[1] <= nodes_;
  }

  // At the end, with the arcs read.
  void finish_lines(std::size_t arcs) const {
    if (!seen_problem_) throw Gfile::Failure("no p line in the file");
    if (arcs != declared_arcs_) {
      fail(
          problem_number_,
          "the p line declares " + decimal(declared_arcs_) + " arcs, the file has " + decimal(arcs),
          problem_line_);
    }
  }

  std::size_t reserve_hint_;
  problem kind_;
  bool seen_problem_ = false;
  std::uint32_t nodes_ = 0;
  std::uint64_t declared_arcs_ = 0;
  std::uint64_t problem_number_ = 0;
  std::string problem_line_;
  std::string node_range_;
};

class Reader : public Lines<Reader> {
 public:
  explicit Reader(std::size_t reserve_hint) : Lines(reserve_hint, problem::max) {}

  dimacs_network finish() {
    finish_lines(net_.arcs.size());
    net_.nodes = nodes_;
    return std::move(net_);
  }

 private:
  friend class Lines<Reader>;

  void problem_line(std::string_view line, std::uint64_t number) {
    Lines::problem_line(line, number, net_.arcs);
  }

  void node_line(std::string_view line, std::uint64_t number) {
    constexpr std::string_view form = "expected n ID s or n ID t";
    const auto fields = exactly_fields<2>(line);
    if (!fields || ((*fields)[1] != "s" && (*fields)[1] != "t")) fail(number, form, line);
    const auto [id, kind] = *fields;
    need_problem(number, line);
    const std::uint32_t v = node(id, number, line);
    std::optional<std::uint32_t>& end = kind == "s" ? net_.source : net_.sink;
    if (end) fail(number, kind == "s" ? "a second source line" : "a second sink line", line);
    end = v;
  }

  // The common arc line, all fields plain digits and in range, taken in one pass.
  bool plain_arc_line(std::string_view line) {
    std::uint64_t value[3];
    bool negative = false;
    if (!plain_arc_fields(line, value, 3, false, negative, net_.arcs.size())) return false;
    if (value[2] > max_capacity) return false;
    net_.arcs.push_back(Flow::input_arc{static_cast<std::uint32_t>(value[0] - 1),
                                        static_cast<std::uint32_t>(value[1] - 1),
                                        static_cast<std::int64_t>(value[2])});
    return true;
  }

  void arc_line(std::string_view line, std::uint64_t number) {
    if (plain_arc_line(line)) return;
    const auto arc =
        arc_line_fields<3>(line, number, "expected a TAIL HEAD CAPACITY", net_.arcs.size());
    const std::uint64_t c =
        field(arc.text[2], 0, max_capacity, "capacity", "0 ... 4611686018427387903", number, line);
    net_.arcs.push_back(Flow::input_arc{arc.tail, arc.head, static_cast<std::int64_t>(c)});
  }

  dimacs_network net_;
};

// The numbering that keeps only the nodes named, in the order of their numbers (see
// renumber_named_nodes): each_named(f) calls f on every named node, ends times at most.
class kept_nodes {
 public:
  template <class E>
  kept_nodes(std::uint32_t nodes, std::uint64_t ends, E&& each_named) {
    if (nodes <= 2 * ends) {
      index_.assign(nodes, none);
      std::uint32_t count = 0;
      each_named([&](std::uint32_t v) {
        if (index_[v] == none) {
          index_[v] = 0;
          ++count;
        }
      });
      if (count == nodes) {
        // Every node is named: nothing changes.
        all_ = true;
        index_.clear();
        index_.shrink_to_fit();
        return;
      }
      numbers_.reserve(count);
      for (std::uint32_t v = 0; v < nodes; ++v) {
        if (index_[v] != none) {
          index_[v] = static_cast<std::uint32_t>(numbers_.size());
          numbers_.push_back(v);
        }
      }
    } else {
      numbers_.reserve(static_cast<std::size_t>(ends));
      each_named([&](std::uint32_t v) { numbers_.push_back(v); });
      std::sort(numbers_.begin(), numbers_.end());
      numbers_.erase(std::unique(numbers_.begin(), numbers_.end()), numbers_.end());
      numbers_.shrink_to_fit();
    }
  }

  // Whether every node is named, and the numbering the identity.
  [[nodiscard]] bool all() const noexcept { return all_; }

  // The new number of a named node.
  [[nodiscard]] std::uint32_t operator()(std::uint32_t v) const {
    if (all_) return v;
    if (!index_.empty()) return index_[v];
    return static_cast<std::uint32_t>(std::lower_bound(numbers_.begin(), numbers_.end(), v) -
                                      numbers_.begin());
  }

  // The old numbers of the kept nodes, ascending; empty when all().
  [[nodiscard]] std::vector<std::uint32_t> take_numbers() noexcept { return std::move(numbers_); }

 private:
  static constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
  bool all_ = false;
  std::vector<std::uint32_t> numbers_;  // the DIMACS numbers minus one, ascending
  std::vector<std::uint32_t> index_;    // per declared node, dense case: its new number or none
};

// The ranges of supplies and costs in the messages, and the magnitude of the lowest cost.
constexpr std::string_view supply_range = "-4611686018427387903 ... 4611686018427387903";
constexpr std::string_view cost_range = "-4611686018427387904 ... 4611686018427387903";
constexpr std::uint64_t cost_low_magnitude = std::uint64_t{1} << 62;
// Sums of capacity times |cost|: each term is below 2^124, and a sum stops at the first term
// that takes it past max_cost_sum, so that it stays below 2^128.
__extension__ typedef unsigned __int128 wide;  // NOLINT(modernize-use-using): no using for it
// The sum of the capacities times the absolute costs that the solvers keep exactly.
constexpr wide max_cost_sum = (~static_cast<wide>(0)) >> 1;

class Cost_reader : public Lines<Cost_reader> {
 public:
  // Supplies are kept per declared node when there are at most dense_nodes of them, else per n
  // line, so that memory follows the file.
  Cost_reader(std::size_t reserve_hint, std::uint64_t dense_nodes)
      : Lines(reserve_hint, problem::min), dense_nodes_(dense_nodes) {}

  dimacs_cost_network finish() {
    finish_lines(net_.arcs.size());
    Flow::amount sum = 0;
    for (const std::int64_t s : dense_) {
      if (s != unseen) sum += s;
    }
    for (const auto& [v, s] : sparse_) sum += s;
    if (sum != 0) {
      fail(problem_number_, "the supplies add up to " + Flow::to_string(sum) + ", not 0",
           problem_line_);
    }
    const bool dense = nodes_ <= dense_nodes_;
    const std::uint64_t named =
        2 * std::uint64_t{net_.arcs.size()} + (dense ? nodes_ : sparse_.size());
    kept_nodes kept(nodes_, named, [&](auto&& f) {
      for (const Flow::cost_arc& a : net_.arcs) {
        f(a.tail);
        f(a.head);
      }
      if (dense) {
        for (std::uint32_t v = 0; v < nodes_; ++v) {
          if (dense_[v] != unseen) f(v);
        }
      } else {
        for (const auto& [v, s] : sparse_) f(v);
      }
    });
    if (kept.all()) {
      net_.nodes = nodes_;
      for (std::int64_t& s : dense_) {
        if (s == unseen) s = 0;
      }
      net_.supply = std::move(dense_);
      if (!dense) {
        net_.supply.assign(nodes_, 0);
        for (const auto& [v, s] : sparse_) net_.supply[v] = s;
      }
      return std::move(net_);
    }
    for (Flow::cost_arc& a : net_.arcs) {
      a.tail = kept(a.tail);
      a.head = kept(a.head);
    }
    std::vector<std::uint32_t> numbers = kept.take_numbers();
    net_.nodes = static_cast<std::uint32_t>(numbers.size());
    net_.supply.assign(net_.nodes, 0);
    const auto renumbered = [&](std::uint32_t v) {
      return static_cast<std::uint32_t>(std::lower_bound(numbers.begin(), numbers.end(), v) -
                                        numbers.begin());
    };
    if (dense) {
      // Nodes with an n line, ascending, are a subsequence of the kept ones.
      std::uint32_t k = 0;
      for (std::uint32_t v = 0; v < nodes_; ++v) {
        if (dense_[v] == unseen) continue;
        while (numbers[k] != v) ++k;
        net_.supply[k] = dense_[v];
      }
    } else {
      for (const auto& [v, s] : sparse_) net_.supply[renumbered(v)] = s;
    }
    net_.numbers = std::move(numbers);
    return std::move(net_);
  }

 private:
  friend class Lines<Cost_reader>;

  static constexpr std::int64_t unseen = std::numeric_limits<std::int64_t>::min();

  void problem_line(std::string_view line, std::uint64_t number) {
    Lines::problem_line(line, number, net_.arcs);
    if (nodes_ <= dense_nodes_) dense_.assign(nodes_, unseen);
  }

  void node_line(std::string_view line, std::uint64_t number) {
    const auto fields = exactly_fields<2>(line);
    if (!fields) fail(number, "expected n ID SUPPLY", line);
    const auto [id, supply] = *fields;
    need_problem(number, line);
    const std::uint32_t v = node(id, number, line);
    const std::int64_t s =
        signed_field(supply, max_capacity, max_capacity, "supply", supply_range, number, line);
    const bool again =
        dense_.empty() ? !sparse_.try_emplace(v, s).second : std::exchange(dense_[v], s) != unseen;
    if (again) fail(number, "a second n line for node " + std::string(id), line);
  }

  // Adds the arc, after the check of its bounds and of the sum of the capacities times the
  // absolute costs.
  void add(const Flow::cost_arc& a, std::uint64_t number, std::string_view line,
           std::string_view lower, std::string_view capacity) {
    if (a.lower > a.capacity) {
      fail(number,
           "lower bound " + std::string(lower) + " is above the capacity " + std::string(capacity),
           line);
    }
    const auto magnitude = a.cost < 0 ? static_cast<std::uint64_t>(-(a.cost + 1)) + 1
                                      : static_cast<std::uint64_t>(a.cost);
    cost_sum_ += static_cast<wide>(a.capacity) * magnitude;
    if (cost_sum_ > max_cost_sum) {
      fail(number,
           "the capacities times the absolute costs of the arcs up to this one add up to more "
           "than 170141183460469231731687303715884105727, more than a total cost can be kept in",
           line);
    }
    net_.arcs.push_back(a);
  }

  // The common arc line, tail, head, lower bound and capacity plain digits, the cost plain
  // digits with an optional minus, all in range, taken in one pass.
  bool plain_arc_line(std::string_view line) {
    std::uint64_t value[5];
    bool negative = false;
    if (!plain_arc_fields(line, value, 5, true, negative, net_.arcs.size())) return false;
    if (value[2] > value[3] || value[3] > max_capacity ||
        value[4] > (negative ? cost_low_magnitude : max_capacity)) {
      return false;
    }
    const auto cost = negative ? -static_cast<std::int64_t>(value[4] - 1) - 1
                               : static_cast<std::int64_t>(value[4]);
    const Flow::cost_arc a{
        static_cast<std::uint32_t>(value[0] - 1), static_cast<std::uint32_t>(value[1] - 1),
        static_cast<std::int64_t>(value[2]), static_cast<std::int64_t>(value[3]), cost};
    const wide sum = cost_sum_ + static_cast<wide>(value[3]) * value[4];
    if (sum > max_cost_sum) return false;
    cost_sum_ = sum;
    net_.arcs.push_back(a);
    return true;
  }

  void arc_line(std::string_view line, std::uint64_t number) {
    if (plain_arc_line(line)) return;
    const auto arc = arc_line_fields<5>(line, number, "expected a TAIL HEAD LOW CAPACITY COST",
                                        net_.arcs.size());
    const auto [tail, head, lower, capacity, cost] = arc.text;
    constexpr std::string_view range = "0 ... 4611686018427387903";
    const std::uint64_t l = field(lower, 0, max_capacity, "lower bound", range, number, line);
    const std::uint64_t c = field(capacity, 0, max_capacity, "capacity", range, number, line);
    const std::int64_t k =
        signed_field(cost, cost_low_magnitude, max_capacity, "cost", cost_range, number, line);
    add(Flow::cost_arc{arc.tail, arc.head, static_cast<std::int64_t>(l),
                       static_cast<std::int64_t>(c), k},
        number, line, lower, capacity);
  }

  std::uint64_t dense_nodes_;
  dimacs_cost_network net_;
  std::vector<std::int64_t> dense_;  // per declared node: its supply, or unseen
  std::unordered_map<std::uint32_t, std::int64_t> sparse_;  // per n line, when not dense
  wide cost_sum_ = 0;
};

// An arc line takes at least 8 bytes ("a 1 1 0" and its line feed), so a file of known size
// bounds the arcs to make room for.
std::size_t arcs_hint(const input& in) {
  return in.size() > 0 ? static_cast<std::size_t>(in.size() / 8 + 1) : std::size_t{1} << 16;
}

template <class R>
void read_lines(input& in, std::size_t block_size, const std::function<void()>& after_block,
                R& reader) {
  // Comment lines start with c in DIMACS files; % is taken as a comment too.
  in.for_each_line(
      block_size, [](char c) { return c == 'c' || c == '%'; },
      [&](std::string_view line, bool, std::uint64_t number) { reader.line(line, number); },
      [&] {
        if (after_block) after_block();
      });
  in.close();
}

}  // namespace

dimacs_network read_dimacs(input& in, std::size_t block_size,
                           const std::function<void()>& after_block) {
  Reader reader(arcs_hint(in));
  read_lines(in, block_size, after_block, reader);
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

dimacs_cost_network read_dimacs_min(input& in, std::size_t block_size,
                                    const std::function<void()>& after_block) {
  // Eight bytes per declared node at most twice the file's size, or 2^16 nodes.
  const std::uint64_t dense = std::max<std::uint64_t>(in.size() / 4, std::uint64_t{1} << 16);
  Cost_reader reader(arcs_hint(in), dense);
  read_lines(in, block_size, after_block, reader);
  return reader.finish();
}

dimacs_cost_network read_dimacs_min(int fd, std::size_t block_size) {
  input in(fd);
  return read_dimacs_min(in, block_size);
}

std::vector<std::uint32_t> renumber_named_nodes(dimacs_network& net,
                                                std::initializer_list<std::uint32_t> named) {
  const std::uint64_t ends = 2 * std::uint64_t{net.arcs.size()} + 2 + named.size();
  kept_nodes kept(net.nodes, ends, [&](auto&& f) {
    for (const Flow::input_arc& a : net.arcs) {
      f(a.tail);
      f(a.head);
    }
    if (net.source) f(*net.source);
    if (net.sink) f(*net.sink);
    for (const std::uint32_t v : named) f(v);
  });
  if (kept.all()) return {named};
  for (Flow::input_arc& a : net.arcs) {
    a.tail = kept(a.tail);
    a.head = kept(a.head);
  }
  if (net.source) net.source = kept(*net.source);
  if (net.sink) net.sink = kept(*net.sink);
  std::vector<std::uint32_t> result;
  for (const std::uint32_t v : named) result.push_back(kept(v));
  net.numbers = kept.take_numbers();
  net.nodes = static_cast<std::uint32_t>(net.numbers.size());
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
