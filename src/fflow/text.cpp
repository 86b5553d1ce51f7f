#include "fflow/text.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <map>
#include <stdexcept>
#include <utility>

#include "flow/detail/messages.hpp"
#include "gfile/capacity.hpp"
#include "gfile/detail/arc_queue.hpp"
#include "gfile/failure.hpp"
#include "gfile/scan.hpp"

namespace Fflow {

std::optional<std::int64_t> label_capacity(std::string_view label) {
  if (auto c = Gfile::capacity(label)) return c;
  const std::size_t slash = label.find('/');
  if (slash == std::string_view::npos || !Gfile::scan_integer(label.substr(0, slash))) {
    return std::nullopt;
  }
  return Gfile::capacity(label.substr(slash + 1));
}

std::optional<Flow::priced> label_price(std::string_view label) {
  if (auto p = Flow::priced_label(label)) return p;
  const std::size_t slash = label.find('/');
  if (slash == std::string_view::npos || !Gfile::scan_integer(label.substr(0, slash))) {
    return std::nullopt;
  }
  return Flow::priced_label(label.substr(slash + 1));
}

namespace {

// The part of a label that is no capacity that the message names: CAPACITY of FLOW/CAPACITY
// when both are integers (so CAPACITY is out of range), else the whole label.
std::string_view capacity_word(std::string_view label) {
  const std::size_t slash = label.find('/');
  if (slash != std::string_view::npos && Gfile::scan_integer(label.substr(0, slash)) &&
      Gfile::scan_integer(label.substr(slash + 1))) {
    return label.substr(slash + 1);
  }
  return label;
}

struct bad_line {
  std::uint64_t number;
  std::string line;
  std::string label;
};

// The text of the first bad label (see text_network::first_bad_label) among the arcs whose last
// line set one, with that line.
std::string first_bad(const std::map<std::pair<Graph::node_id, Graph::node_id>, bad_line>& bad,
                      labels kind) {
  const bad_line* earliest = nullptr;
  Graph::node_id source = 0;
  Graph::node_id destination = 0;
  for (const auto& [ends, line] : bad) {
    if (earliest == nullptr || line.number < earliest->number) {
      earliest = &line;
      source = ends.first;
      destination = ends.second;
    }
  }
  if (earliest == nullptr) return {};
  std::string sentence =
      kind == labels::capacities
          ? Gfile::bad_capacity_message(source, destination, capacity_word(earliest->label))
          : "Arc " + std::to_string(source) + " -> " + std::to_string(destination) +
                (earliest->label.empty() ? " has an empty label"
                                         : " has the label " + earliest->label) +
                ", not CAPACITY@COST";
  if (!sentence.empty() && sentence.back() == '.') sentence.pop_back();
  return "line " + std::to_string(earliest->number) + ": " + sentence + ": " + earliest->line;
}

}  // namespace

// The lines go to a builder, as Gfile's reader does it, arc lines through a short queue while
// the memory that their identifiers need is fetched. A line the builder or a scanner refuses is
// handed to Gfile's own handler of that kind of line, on a graph in the same state for that
// line, which reports it exactly as Gfile::from_file does.
text_network read_text(input& in, const std::function<void()>& after_block, labels kind) {
  const auto accepted = [kind](std::string_view label) {
    return kind == labels::capacities ? label_capacity(label).has_value()
                                      : label_price(label).has_value();
  };
  Graph::builder<Gfile::label> b;
  Graph::node_id next_node = 0;
  Gfile::detail::arc_queue arcs(b);
  const auto drain = [&] { arcs.drain(); };
  // The arcs whose label, as last set, is no capacity, with the line that set it.
  std::map<std::pair<Graph::node_id, Graph::node_id>, bad_line> bad;
  in.for_each_line(
      std::size_t{1} << 20, [](char c) { return c == '%'; },
      [&](std::string_view raw, bool lasting, std::uint64_t number) {
        const std::string_view line = Gfile::trim(raw);
        if (line.empty()) return;
        switch (line.front()) {
          case 'n':
            drain();
            try {
              Gfile::scan_node_line(line);
              b.new_node(next_node);
            } catch (const Gfile::Error&) {
              (void)Gfile::read_node(next_node, Gfile::graph{}, line);
              throw;
            } catch (const Graph::Graph_error&) {
              (void)Gfile::read_node(next_node, Graph::new_node(Gfile::graph{}, next_node), line);
              throw;
            }
            ++next_node;
            break;
          case 'e': {
            Gfile::arc_fields arc{};
            try {
              arc = Gfile::scan_arc_line(line);
            } catch (const Gfile::Error&) {
              drain();
              (void)Gfile::read_arc(Gfile::graph{}, line);
              throw;
            }
            if (!accepted(arc.label)) {
              bad[{arc.source, arc.destination}] =
                  bad_line{number, std::string(line), std::string(arc.label)};
            } else if (!bad.empty()) {
              bad.erase({arc.source, arc.destination});
            }
            arcs.push(arc.source, arc.destination, arc.label, lasting);
            break;
          }
          case '%':
            break;
          default:
            drain();
            (void)Gfile::read_comment(Gfile::graph{}, line);
        }
      },
      [&] {
        drain();
        if (after_block) after_block();
      });
  in.close();
  return text_network{std::move(b).build(), first_bad(bad, kind)};
}

// --- The dense reader ---------------------------------------------------------------------------

namespace {

constexpr std::uint32_t no_node = std::numeric_limits<std::uint32_t>::max();
// As many nodes as the solver takes.
constexpr std::uint64_t most_nodes = std::uint64_t{no_node} - 1;

constexpr bool is_blank(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
constexpr bool is_digit(char c) noexcept {
  return static_cast<unsigned char>(c - '0') < 10;
}

const char* skip_blanks(const char* p, const char* end) noexcept {
  while (p != end && is_blank(*p)) ++p;
  return p;
}

// The digits at p, at most 18 of them (so that they fit, and within the range of identifiers
// and capacities, whatever they are): the end of them, their value in v; p itself when there is
// no digit or more than 18.
inline const char* plain_digits(const char* p, const char* end, std::uint64_t& v) noexcept {
  const char* q = p;
  v = 0;
  while (q != end && is_digit(*q)) v = v * 10 + static_cast<std::uint64_t>(*q++ - '0');
  return q - p > 18 ? p : q;
}

// An integer field of the common form at p, an optional sign and plain_digits not followed by
// an underscore: the end of it, its value in value; nullptr for any other text, which the
// general scanner then reads or refuses.
inline const char* plain_integer(const char* p, const char* end, std::int64_t& value) noexcept {
  const bool negative = p != end && *p == '-';
  if (p != end && (*p == '-' || *p == '+')) ++p;
  std::uint64_t v = 0;
  const char* const q = plain_digits(p, end, v);
  if (q == p || (q != end && *q == '_')) return nullptr;
  value = negative ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
  return q;
}

// The fields of the common arc line, the trimmed line from p (past its e) to end: blanks, two
// plain integers, blanks, a label of plain digits or of plain digits, a slash and plain digits,
// and anything after blanks. False for any other line, which the general scanner reads.
inline bool plain_arc_line(const char* p, const char* end, std::int64_t& source,
                           std::int64_t& destination, std::int64_t& capacity) noexcept {
  p = plain_integer(skip_blanks(p, end), end, source);
  if (p == nullptr) return false;
  p = plain_integer(skip_blanks(p, end), end, destination);
  if (p == nullptr) return false;
  p = skip_blanks(p, end);
  std::uint64_t c = 0;
  const char* q = plain_digits(p, end, c);
  if (q == p) return false;
  // fflow's own FLOW/CAPACITY, its flow ignored.
  if (q != end && *q == '/') {
    p = q + 1;
    q = plain_digits(p, end, c);
    if (q == p) return false;
  }
  if (q != end && !is_blank(*q)) return false;
  capacity = static_cast<std::int64_t>(c);
  return true;
}

// Whether a trimmed node line has the common form "n DIGITS DIGITS", anything after blanks
// following; any other form goes to the general scanner.
bool plain_node_line(std::string_view line) noexcept {
  const char* p = line.data() + 1;
  const char* const end = line.data() + line.size();
  p = skip_blanks(p, end);
  const char* digits = p;
  while (p != end && is_digit(*p)) ++p;
  if (p == digits || p == end || !is_blank(*p)) return false;
  p = skip_blanks(p, end);
  digits = p;
  while (p != end && is_digit(*p)) ++p;
  return p != digits && (p == end || is_blank(*p));
}

// The identifiers of the nodes that no node line declared before an arc line named them, each
// with the number it got, in order of appearance: open addressing, linear probing, at most half
// full.
class other_ids {
 public:
  other_ids() { slots_.assign(std::size_t{1} << 10, slot{}); }

  [[nodiscard]] std::size_t size() const noexcept { return ids_.size(); }
  [[nodiscard]] const std::vector<Graph::node_id>& ids() const noexcept { return ids_; }

  // The number of id, or no_node.
  [[nodiscard]] std::uint32_t find(Graph::node_id id) const noexcept {
    if (ids_.empty()) return no_node;
    for (std::size_t i = home(id);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i].number == no_node || slots_[i].id == id) return slots_[i].number;
    }
  }

  // The number of id, given the next one when it is new.
  std::uint32_t intern(Graph::node_id id) {
    std::size_t i = home(id);
    for (;; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i].number == no_node) break;
      if (slots_[i].id == id) return slots_[i].number;
    }
    const auto number = static_cast<std::uint32_t>(ids_.size());
    slots_[i] = slot{id, number};
    ids_.push_back(id);
    if (2 * ids_.size() > slots_.size()) grow();
    return number;
  }

 private:
  struct slot {
    Graph::node_id id = 0;
    std::uint32_t number = no_node;
  };
  [[nodiscard]] std::size_t home(Graph::node_id id) const noexcept {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(id) * 0x9E3779B97F4A7C15ULL) >>
                                    32) &
           (slots_.size() - 1);
  }
  void grow() {
    std::vector<slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const slot& s : old) {
      if (s.number == no_node) continue;
      std::size_t i = home(s.id);
      while (slots_[i].number != no_node) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = s;
    }
  }

  std::vector<slot> slots_;
  std::vector<Graph::node_id> ids_;
};

// The arcs in the order of Graph::e_iter from their lines in file order, each arc once, as its
// last line set it: sources by their last line, latest first, then each source's arcs latest
// first. A counting sort by source (or, when each source's lines are together, a reversal), then
// one pass that keeps the first of each (source, destination) in each group.
std::vector<Flow::input_arc> in_graph_order(std::vector<Flow::input_arc>&& lines,
                                            std::uint32_t nodes) {
  const std::size_t m = lines.size();
  std::vector<std::uint32_t> count(nodes, 0);
  for (const Flow::input_arc& a : lines) ++count[a.tail];
  std::vector<std::uint32_t> next(nodes);  // where each source's next arc goes
  std::uint32_t at = 0;
  // Whether each source's lines are together, as in a file written in canonical form: the order
  // is then the file's, reversed, and needs no second array.
  bool grouped = true;
  std::uint32_t last = no_node;
  for (std::size_t i = m; i-- > 0;) {
    const std::uint32_t tail = lines[i].tail;
    if (tail == last) continue;
    last = tail;
    std::uint32_t& c = count[tail];
    if (c == 0) {
      grouped = false;
      continue;
    }
    next[tail] = at;
    at += c;
    c = 0;
  }
  std::vector<Flow::input_arc> arcs;
  if (grouped) {
    std::reverse(lines.begin(), lines.end());
    arcs = std::move(lines);
  } else {
    arcs.resize(m);
    for (std::size_t i = m; i-- > 0;) arcs[next[lines[i].tail]++] = lines[i];
    std::vector<Flow::input_arc>().swap(lines);
  }
  std::vector<std::uint32_t>().swap(next);
  // count, all 0 again, marks each destination with its group's source plus one.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < m; ++i) {
    const Flow::input_arc a = arcs[i];
    if (count[a.head] == a.tail + 1) continue;
    count[a.head] = a.tail + 1;
    arcs[kept++] = a;
  }
  if (kept < m) {
    arcs.resize(kept);
    arcs.shrink_to_fit();
  }
  return arcs;
}

}  // namespace

std::optional<std::uint32_t> text_flow_network::node(Graph::node_id id) const noexcept {
  if (id >= 0 && static_cast<std::uint64_t>(id) < declared_) {
    return static_cast<std::uint32_t>(below_ + static_cast<std::uint64_t>(id));
  }
  const auto at = std::lower_bound(others_.begin(), others_.end(), id);
  if (at == others_.end() || *at != id) return std::nullopt;
  const auto k = static_cast<std::uint64_t>(at - others_.begin());
  return static_cast<std::uint32_t>(k < below_ ? k : k + declared_);
}

// Nodes that node lines declared are 0, 1, ... in order, so an arc end in that range is one of
// them and is its own number; any other end goes to a table, numbered from the top of the 32-bit
// range downwards until the end, when the numbers are made ascending. A node line cannot declare
// an identifier that an arc line named before it, so at the end the arc lines' own nodes are
// negative or above the node lines' last.
text_flow_network read_text_network(input& in, const std::function<void()>& after_block) {
  text_flow_network net;
  std::uint64_t declared = 0;
  other_ids others;
  std::vector<Flow::input_arc> lines;
  // An arc line takes at least 6 bytes ("e 0 1" and its line feed): of a file of known size,
  // that many are made room for, up to 2^26 (address space; memory only as the arcs come).
  if (in.size() > 0) {
    lines.reserve(static_cast<std::size_t>(std::min(in.size() / 6 + 1, std::uint64_t{1} << 26)));
  }
  std::map<std::pair<Graph::node_id, Graph::node_id>, bad_line> bad;
  const auto number_of = [&](Graph::node_id id) -> std::uint32_t {
    if (id >= 0 && static_cast<std::uint64_t>(id) < declared) return static_cast<std::uint32_t>(id);
    const std::uint32_t k = others.intern(id);
    if (declared + others.size() > most_nodes) Flow::detail::too_many_nodes(most_nodes + 1);
    return no_node - k;
  };
  in.for_each_line(
      std::size_t{1} << 20, [](char c) { return c == '%'; },
      [&](std::string_view raw, bool, std::uint64_t number) {
        // Most lines need no trimming.
        const std::string_view line =
            !raw.empty() && !Gfile::is_trimmed(raw.front()) && !Gfile::is_trimmed(raw.back())
                ? raw
                : Gfile::trim(raw);
        if (line.empty()) return;
        switch (line.front()) {
          case 'e': {
            std::int64_t source = 0;
            std::int64_t destination = 0;
            std::int64_t capacity = 0;
            if (!plain_arc_line(line.data() + 1, line.data() + line.size(), source, destination,
                                capacity)) {
              Gfile::arc_fields arc{};
              try {
                arc = Gfile::scan_arc_line(line);
              } catch (const Gfile::Error&) {
                (void)Gfile::read_arc(Gfile::graph{}, line);
                throw;
              }
              source = arc.source;
              destination = arc.destination;
              const std::optional<std::int64_t> c = label_capacity(arc.label);
              capacity = c.value_or(-1);
              if (!c) {
                bad[{source, destination}] =
                    bad_line{number, std::string(line), std::string(arc.label)};
              }
            }
            if (capacity >= 0 && !bad.empty()) bad.erase({source, destination});
            if (lines.size() == no_node) Flow::detail::too_many_arcs(lines.size() + 1);
            const std::uint32_t tail = number_of(source);
            const std::uint32_t head = number_of(destination);
            lines.push_back(Flow::input_arc{tail, head, capacity < 0 ? 0 : capacity});
            break;
          }
          case 'n':
            if (!plain_node_line(line)) {
              try {
                Gfile::scan_node_line(line);
              } catch (const Gfile::Error&) {
                (void)Gfile::read_node(static_cast<Graph::node_id>(declared), Gfile::graph{}, line);
                throw;
              }
            }
            if (others.find(static_cast<Graph::node_id>(declared)) != no_node) {
              const auto id = static_cast<Graph::node_id>(declared);
              (void)Gfile::read_node(id, Graph::new_node(Gfile::graph{}, id), line);
              throw std::logic_error("a node declared twice was taken");
            }
            if (declared + others.size() + 1 > most_nodes) {
              Flow::detail::too_many_nodes(most_nodes + 1);
            }
            ++declared;
            break;
          case '%':
            break;
          default:
            (void)Gfile::read_comment(Gfile::graph{}, line);
        }
      },
      [&] {
        if (after_block) after_block();
      });
  in.close();
  net.first_bad_label = first_bad(bad, labels::capacities);

  // The arc lines' own nodes, ascending, and the numbers they had.
  net.declared_ = declared;
  if (others.size() > 0) {
    std::vector<std::uint32_t> order(others.size());
    for (std::uint32_t k = 0; k < order.size(); ++k) order[k] = k;
    const std::vector<Graph::node_id>& ids = others.ids();
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return ids[a] < ids[b]; });
    net.others_.resize(order.size());
    for (std::size_t k = 0; k < order.size(); ++k) net.others_[k] = ids[order[k]];
    net.below_ = static_cast<std::uint32_t>(
        std::lower_bound(net.others_.begin(), net.others_.end(), 0) - net.others_.begin());
    std::vector<std::uint32_t> final(order.size());  // by the number it had
    for (std::size_t k = 0; k < order.size(); ++k) {
      final[order[k]] =
          static_cast<std::uint32_t>(k < net.below_ ? k : k + static_cast<std::size_t>(declared));
    }
    const auto renumber = [&](std::uint32_t v) {
      return v < declared ? v + net.below_ : final[no_node - v];
    };
    for (Flow::input_arc& a : lines) {
      a.tail = renumber(a.tail);
      a.head = renumber(a.head);
    }
  }
  net.arcs = in_graph_order(std::move(lines), net.nodes());
  return net;
}

}  // namespace Fflow
