/*
 * Formats what the runs write: DIMACS solutions, graph text with flows, DOT pictures and the
 * statistics. The writers of solutions, networks and pictures build their text in a Buffer over a
 * descriptor they do not close, and must end with flush(), since nothing is written out when a
 * Buffer is destroyed. The maximum-flow writers for DIMACS take their arcs through merged_arcs,
 * which adds up parallel arcs, while the minimum-cost ones go through the arcs one by one because
 * costs may differ. Pictures share dot_begin, dot_node and dot_arc, and the caller writes the
 * closing brace.
 */
#include "fflow/output.hpp"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <tuple>

#include "gfile/failure.hpp"
#include "gfile/io.hpp"

namespace Fflow {

namespace {

// Buffered output to a file descriptor; flush() writes out what is left.
class Buffer {
 public:
  // Borrows the descriptor and never closes it. Whoever creates a Buffer has to call flush() at
  // the end, or up to 64 KiB of text is lost.
  explicit Buffer(int fd) : fd_(fd), data_(std::make_unique<char[]>(capacity)) {}

  // Room for n bytes, n at most 256, at the end of the buffer; advance(p) then takes what was
  // put there, up to p.
  [[nodiscard]] char* room(std::size_t n) {
    // A flush moves the write position back to the start, so a pointer from an earlier room() is
    // stale after another call to room() or put(). As n is at most 256, an emptied buffer has the
    // space.
    if (used_ + n > capacity) flush();
    return data_.get() + used_;
  }
  // p must point into the space the latest room() gave; its distance from the start becomes the
  // new fill level, so bytes written past p are dropped.
  void advance(const char* p) noexcept { used_ = static_cast<std::size_t>(p - data_.get()); }

  void put(std::string_view s) {
    // Longer text skips the buffer, because room() promises no more than 256 bytes. What is
    // already buffered goes out first to keep the order.
    if (s.size() > 256) {
      flush();
      Gfile::write_all(fd_, s);
      return;
    }
    if (s.empty()) return;  // its data may be null, which memcpy must not see
    char* p = room(s.size());
    std::memcpy(p, s.data(), s.size());
    advance(p + s.size());
  }
  void put(char c) { advance(put_char(room(1), c)); }
  template <class I>
  void integer(I v) {
    // A 64-bit integer takes at most 20 characters, sign included, so to_chars cannot run out of
    // these 24.
    char* p = room(24);
    advance(std::to_chars(p, p + 24, v).ptr);
  }
  void amount(Flow::amount v) {
    // An amount can be wider than 64 bits. The cast is made just when the value survives it; the
    // rest go through the slower Flow::to_string.
    if (fits(v)) {
      integer(static_cast<std::int64_t>(v));
    } else {
      put(Flow::to_string(v));
    }
  }

  [[nodiscard]] static bool fits(Flow::amount v) noexcept {
    return v >= std::numeric_limits<std::int64_t>::min() &&
           v <= std::numeric_limits<std::int64_t>::max();
  }
  static char* put_char(char* p, char c) noexcept {
    *p = c;
    return p + 1;
  }

  void flush() {
    Gfile::write_all(fd_, std::string_view(data_.get(), used_));
    used_ = 0;
  }

 private:
  static constexpr std::size_t capacity = std::size_t{1} << 16;
  int fd_;
  std::unique_ptr<char[]> data_;
  std::size_t used_ = 0;
};

// DOT identifiers are written quoted; node numbers need no escapes.
void dot_node(Buffer& out, std::string_view id, bool on_source_side, bool source, bool sink) {
  // Writes one node statement, with a bracketed attribute list when there is something to say,
  // such as "3" [style=filled, fillcolor=lightblue, shape=doublecircle, xlabel=source];
  out.put("  \"");
  out.put(id);
  out.put('"');
  if (on_source_side || source || sink) {
    out.put(" [");
    // Stays empty unless the fill is written, so that a source or sink outside the coloured side
    // gets no leading comma.
    std::string_view sep;
    if (on_source_side) {
      out.put("style=filled, fillcolor=lightblue");
      sep = ", ";
    }
    if (source || sink) {
      out.put(sep);
      out.put(source ? "shape=doublecircle, xlabel=source" : "shape=doublecircle, xlabel=sink");
    }
    out.put(']');
  }
  out.put(";\n");
}

// An arc "FLOW/CAPACITY", or "FLOW/CAPACITY@COST" with a cost: bold when saturated, dashed grey
// without flow (dashed red in the cut).
template <class I>
void dot_arc(Buffer& out, I tail, I head, Flow::amount flow, Flow::amount capacity, bool cut,
             std::optional<std::int64_t> cost = std::nullopt) {
  // A saturated arc of the cut from 0 to 1 with flow and capacity 5 comes out as "0" -> "1"
  // [label="5/5", style=bold, color=red, fontcolor=red];
  out.put("  \"");
  out.integer(tail);
  out.put("\" -> \"");
  out.integer(head);
  out.put("\" [label=\"");
  out.amount(flow);
  out.put('/');
  out.amount(capacity);
  if (cost) {
    out.put('@');
    out.integer(*cost);
  }
  out.put('"');
  // The test for a positive capacity keeps an arc labelled 0/0 from getting both style=bold here
  // and style=dashed on the next line.
  if (capacity > 0 && flow == capacity) out.put(", style=bold");
  // Grey is left out for a cut arc because the line after this sets red, and one arc should not
  // carry two colours.
  if (flow == 0) out.put(cut ? ", style=dashed" : ", style=dashed, color=gray, fontcolor=gray");
  if (cut) out.put(", color=red, fontcolor=red");
  out.put("];\n");
}

// What the styles mean, in a box of its own: two nodes and three arcs.
void dot_legend(Buffer& out) {
  // Graphviz draws a box around a subgraph whose name starts with cluster. The node names are
  // words, so they cannot coincide with the numbered nodes of the network.
  out.put(
      "  subgraph cluster_legend {\n"
      "    label=\"legend\";\n"
      "    fontsize=10;\n"
      "    node [shape=box, fontsize=10, height=0.2];\n"
      "    edge [fontsize=10];\n"
      "    \"legend source side\" [label=\"source side\", style=filled, fillcolor=lightblue];\n"
      "    \"legend sink side\" [label=\"other nodes\"];\n"
      "    \"legend source side\" -> \"legend sink side\" [label=\"cut\", style=bold, "
      "color=red, fontcolor=red];\n"
      "    \"legend sink side\" -> \"legend source side\" [label=\"saturated\", "
      "style=bold];\n"
      "    \"legend source side\" -> \"legend source side\" [label=\"no flow\", style=dashed, "
      "color=gray, fontcolor=gray];\n"
      "  }\n");
}

// Leaves the graph's brace open for the caller to close. The title goes between quotes unescaped,
// so it must hold no quote or backslash; the titles built here are fixed words and numbers.
void dot_begin(Buffer& out, std::string_view title) {
  out.put("digraph flow {\n  label=\"");
  out.put(title);
  out.put("\";\n  labelloc=t;\n  node [shape=circle];\n");
}

std::string max_flow_title(std::string_view source, std::string_view sink, Flow::amount value) {
  return "max flow from " + std::string(source) + " to " + std::string(sink) + ": " +
         Flow::to_string(value);
}

void dot_header(Buffer& out, std::string_view source, std::string_view sink, Flow::amount value) {
  dot_begin(out, max_flow_title(source, sink, value));
  dot_legend(out);
}

}  // namespace

// Six decimals, so 1.5 becomes 1.500000. snprintf cuts a text too long for the array instead of
// writing past it.
std::string seconds_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", seconds);
  return text;
}

merged_arcs::merged_arcs(const dimacs_network& net, const Flow::solution& sol)
    : net_(net), sol_(sol), first_(first_of_same_ends(net.nodes, net.arcs)) {
  // first_[i] is the index of the first arc with the same ends as arc i, so f == i marks an arc
  // that stands for itself. An entry in sums_ is made just for ends that occur more than once.
  for (std::size_t i = 0; i < first_.size(); ++i) {
    const std::uint32_t f = first_[i];
    if (f == i) continue;
    // The first repeat creates the entry with the first arc's own flow and capacity, and a later
    // one finds it there. Two arcs from 1 to 2 with 3/4 and 2/5 give the pair 5 and 9, stored
    // under the first one's index.
    auto [sum, fresh] = sums_.try_emplace(f, flow(f), Flow::amount{net.arcs[f].capacity});
    sum->second.first += flow(i);
    sum->second.second += net.arcs[i].capacity;
  }
}

void write_solution(int fd, const merged_arcs& arcs, Flow::amount value) {
  Buffer out(fd);
  out.put("s ");
  out.amount(value);
  out.put('\n');
  const dimacs_network& net = arcs.network();
  arcs.each([&](std::uint32_t tail, std::uint32_t head, Flow::amount flow, Flow::amount) {
    // The whole line at once: "f", two node numbers of up to 10 digits and a flow of up to 20
    // when it fits 64 bits.
    char* p = out.room(64);
    // The longest such line takes 2 + 10 + 1 + 10 + 1 + 20 + 1 = 45 bytes, within the 64 asked
    // for, so one check for room serves the whole line.
    p = Buffer::put_char(p, 'f');
    p = Buffer::put_char(p, ' ');
    p = std::to_chars(p, p + 11, net.number(tail)).ptr;
    p = Buffer::put_char(p, ' ');
    p = std::to_chars(p, p + 11, net.number(head)).ptr;
    p = Buffer::put_char(p, ' ');
    if (Buffer::fits(flow)) {
      p = std::to_chars(p, p + 21, static_cast<std::int64_t>(flow)).ptr;
      out.advance(Buffer::put_char(p, '\n'));
    } else {
      // What has been composed so far is handed over before put() is called, since put() may flush
      // and would otherwise overwrite it.
      out.advance(p);
      out.put(Flow::to_string(flow));
      out.put('\n');
    }
  });
  out.flush();
}

std::vector<cut_arc> cut_arcs(const merged_arcs& arcs,
                              const std::vector<std::uint8_t>& source_side) {
  std::vector<cut_arc> cut;
  const dimacs_network& net = arcs.network();
  arcs.each([&](std::uint32_t tail, std::uint32_t head, Flow::amount, Flow::amount capacity) {
    // Just the arcs leaving the source side belong to the cut; those coming back into it add
    // nothing to its capacity.
    if (source_side[tail] != 0 && source_side[head] == 0) {
      cut.push_back(cut_arc{static_cast<Graph::node_id>(net.number(tail)),
                            static_cast<Graph::node_id>(net.number(head)), capacity});
    }
  });
  // Ordered by tail, then by head, so that the listing does not depend on the order of the arcs in
  // the file: 2 to 9 comes before 3 to 1.
  std::sort(cut.begin(), cut.end(), [](const cut_arc& x, const cut_arc& y) {
    return x.tail != y.tail ? x.tail < y.tail : x.head < y.head;
  });
  return cut;
}

bool drawn_whole(std::uint64_t nodes, std::uint64_t arcs) noexcept {
  return nodes <= picture_nodes && arcs <= picture_arcs;
}

void write_dot(int fd, const Gfile::graph& g, Graph::node_id source, Graph::node_id sink,
               const Flow::result& r, bool largest) {
  Buffer out(fd);
  dot_header(out, std::to_string(source), std::to_string(sink), r.value);
  // The largest source side is everything not on the sink side. A node on neither side, by the
  // solver's two tests, is therefore coloured with largest and left plain without it.
  const auto on_side = [&](Graph::node_id id) {
    return largest ? !r.on_sink_side(id) : r.on_source_side(id);
  };
  // Visiting the nodes in sorted order makes the picture independent of how the graph stores them.
  Graph::n_iter_sorted(g, [&](Graph::node_id id) {
    dot_node(out, std::to_string(id), on_side(id), id == source, id == sink);
  });
  for (const auto& a : r.arcs) {
    const bool cut = on_side(a.source) && !on_side(a.destination);
    dot_arc(out, a.source, a.destination, Flow::amount{a.flow}, Flow::amount{a.capacity}, cut);
  }
  out.put("}\n");
  out.flush();
}

void write_dot(int fd, const dimacs_network& net, const merged_arcs& arcs, std::uint32_t source,
               std::uint32_t sink, const Flow::solution& sol,
               const std::vector<std::uint8_t>& source_side) {
  Buffer out(fd);
  dot_header(out, std::to_string(net.number(source)), std::to_string(net.number(sink)), sol.value);
  // source, sink and source_side all go by the node's index v; net.number turns the index into the
  // number that is shown.
  for (std::uint32_t v = 0; v < net.nodes; ++v) {
    dot_node(out, std::to_string(net.number(v)), source_side[v] != 0, v == source, v == sink);
  }
  arcs.each([&](std::uint32_t tail, std::uint32_t head, Flow::amount flow, Flow::amount capacity) {
    const bool cut = source_side[tail] != 0 && source_side[head] == 0;
    dot_arc(out, net.number(tail), net.number(head), flow, capacity, cut);
  });
  out.put("}\n");
  out.flush();
}

void write_cut_dot(int fd, const cut_picture& p) {
  Buffer out(fd);
  dot_header(out, std::to_string(p.source), std::to_string(p.sink), p.value);
  // When the cut has more arcs than the picture takes, the first ones are drawn and the rest
  // become one arc. With room for 3 arcs of capacities 9, 4, 2, 6 and 1, that arc reads "2 more
  // arcs, capacity 7".
  const std::size_t drawn = std::min(p.cut.size(), picture_cut_arcs);
  Flow::amount rest = 0;
  for (std::size_t i = drawn; i < p.cut.size(); ++i) rest += p.cut[i].capacity;
  // Each side is a box of the nodes the drawn arcs join, the source or the sink among them.
  const auto side = [&](bool source_side) {
    // Starting from the source or sink keeps the box from being empty when the cut has no arcs.
    std::vector<Graph::node_id> ids = {source_side ? p.source : p.sink};
    for (std::size_t i = 0; i < drawn; ++i)
      ids.push_back(source_side ? p.cut[i].tail : p.cut[i].head);
    // unique() drops equal neighbours, so the sort has to come first: 0, 4, 0, 4 becomes 0, 4.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    out.put(source_side ? "  subgraph cluster_source_side {\n    label=\"source side: "
                        : "  subgraph cluster_sink_side {\n    label=\"sink side: ");
    // This number is the size of the whole side, which can be far more than the nodes drawn in the
    // box.
    out.integer(source_side ? p.source_side : p.sink_side);
    out.put(" nodes\";\n");
    if (source_side) out.put("    style=filled;\n    fillcolor=lightblue;\n");
    for (const Graph::node_id id : ids) {
      out.put("  ");
      // The box is already filled with the colour, so the node is not marked as being on the
      // source side.
      dot_node(out, std::to_string(id), false, id == p.source && source_side,
               id == p.sink && !source_side);
    }
    // The same condition guards the summary arc below, so that arc joins these two placeholder
    // nodes just when they have been declared.
    if (drawn < p.cut.size()) {
      out.put(source_side ? "    \"more tails\" [shape=box, label=\"...\"];\n"
                          : "    \"more heads\" [shape=box, label=\"...\"];\n");
    }
    out.put("  }\n");
  };
  side(true);
  side(false);
  for (std::size_t i = 0; i < drawn; ++i) {
    const cut_arc& a = p.cut[i];
    // The arcs of a minimum cut are saturated, so the capacity is passed as the flow too, and a
    // capacity of 5 is labelled 5/5.
    dot_arc(out, a.tail, a.head, a.capacity, a.capacity, true);
  }
  if (drawn < p.cut.size()) {
    out.put(R"(  "more tails" -> "more heads" [label=")");
    out.integer(p.cut.size() - drawn);
    out.put(" more arcs, capacity ");
    out.amount(rest);
    out.put("\", style=bold, color=red, fontcolor=red];\n");
  }
  out.put("}\n");
  out.flush();
}

void write_cost_solution(int fd, const dimacs_cost_network& net, const Flow::cost_solution& sol) {
  Buffer out(fd);
  out.put("s ");
  out.amount(sol.cost);
  out.put('\n');
  // sol.flow runs parallel to net.arcs, so the index i ties a flow to its arc, and the lines keep
  // the order of the arcs.
  for (std::size_t i = 0; i < net.arcs.size(); ++i) {
    out.put("f ");
    out.integer(net.number(net.arcs[i].tail));
    out.put(' ');
    out.integer(net.number(net.arcs[i].head));
    out.put(' ');
    out.integer(sol.flow[i]);
    out.put('\n');
  }
  out.flush();
}

void write_cost_dot(int fd, Graph::node_id source, Graph::node_id sink,
                    const Flow::cost_result& r) {
  Buffer out(fd);
  // There is no legend here and no arc is passed as cut, as this picture shows no source side.
  dot_begin(out, max_flow_title(std::to_string(source), std::to_string(sink), r.value) +
                     ", min cost " + Flow::to_string(r.cost));
  // The nodes to draw are taken from the potentials, the list in the result that names them; the
  // potential's value itself is not shown.
  for (const auto& [id, potential] : r.potentials) {
    out.put("  \"");
    out.integer(id);
    out.put('"');
    if (id == source) out.put(" [shape=doublecircle, xlabel=source]");
    if (id == sink) out.put(" [shape=doublecircle, xlabel=sink]");
    out.put(";\n");
  }
  for (const Flow::cost_arc_flow& a : r.arcs) {
    dot_arc(out, a.source, a.destination, Flow::amount{a.flow}, Flow::amount{a.capacity}, false,
            a.cost);
  }
  out.put("}\n");
  out.flush();
}

void write_cost_dot(int fd, const dimacs_cost_network& net, const Flow::cost_solution& sol) {
  Buffer out(fd);
  dot_begin(out, "min cost flow: " + Flow::to_string(sol.cost));
  for (std::uint32_t v = 0; v < net.nodes; ++v) {
    out.put("  \"");
    out.integer(net.number(v));
    out.put('"');
    // The sign becomes a word and the number is shown positive: a supply of -4 is labelled "demand
    // 4". A node with supply 0 stays a plain circle.
    if (net.supply[v] != 0) {
      out.put(net.supply[v] > 0 ? " [shape=doublecircle, xlabel=\"supply "
                                : " [shape=doublecircle, xlabel=\"demand ");
      out.integer(net.supply[v] > 0 ? net.supply[v] : -net.supply[v]);
      out.put("\"]");
    }
    out.put(";\n");
  }
  for (std::size_t i = 0; i < net.arcs.size(); ++i) {
    const Flow::cost_arc& a = net.arcs[i];
    dot_arc(out, net.number(a.tail), net.number(a.head), Flow::amount{sol.flow[i]},
            Flow::amount{a.capacity}, false, a.cost);
  }
  out.put("}\n");
  out.flush();
}

namespace {

// The two digits of k, for k from 0 to 99, start at offset 2k, so 37 is found at offset 74.
constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The decimal digits of v at p, which has room for 20 bytes; returns the end. Below 10^8, as
// most numbers of these files are, in 32-bit arithmetic, two digits at a time from the back.
inline char* put_digits(char* p, std::uint64_t v) noexcept {
  if (v >= 100000000) return std::to_chars(p, p + 20, v).ptr;
  auto x = static_cast<std::uint32_t>(v);
  // The digit count is found first, so that the digits can be written from the back straight into
  // place. For 12345, n is 5: the loop puts 45 at p + 3, then 23 at p + 1, and leaves 1 for the
  // first byte.
  const int n = 1 + (x >= 10) + (x >= 100) + (x >= 1000) + (x >= 10000) + (x >= 100000) +
                (x >= 1000000) + (x >= 10000000);
  char* q = p + n;
  while (x >= 100) {
    q -= 2;
    std::memcpy(q, digit_pairs + std::size_t{2} * (x % 100), 2);
    x /= 100;
  }
  // One or two digits are left here. A lone digit must not go through the table, which would put a
  // zero in front of it, one byte before p. The value 0 also ends here, as a single 0.
  if (x >= 10) {
    std::memcpy(q - 2, digit_pairs + std::size_t{2} * x, 2);
  } else {
    q[-1] = static_cast<char>('0' + x);
  }
  return p + n;
}

// The same for a signed integer, a minus first when negative; room for 21 bytes.
inline char* put_signed(char* p, std::int64_t v) noexcept {
  if (v >= 0) return put_digits(p, static_cast<std::uint64_t>(v));
  *p = '-';
  // Negating in unsigned arithmetic gives the right magnitude even for the smallest 64-bit
  // integer, whose positive counterpart does not fit a signed one.
  return put_digits(p + 1, 0 - static_cast<std::uint64_t>(v));
}

// The canonical form's node lines and arc lines, the nodes' identifiers given by id(k).
template <class Id>
void write_text_lines(Buffer& out, const text_flow_network& net, std::span<const std::int64_t> flow,
                      Id&& id) {
  out.put(Gfile::header_line);
  out.put("\n\n");
  for (std::uint32_t k = 0; k < net.nodes(); ++k) {
    // The identifier as the nearest double, in fixed point with one decimal: beyond 2^53 the
    // double is an integer again, the identifier rounded.
    constexpr Graph::node_id exact = Graph::node_id{1} << 53;
    Graph::node_id v = id(k);
    // Up to 2^53 a double holds each integer exactly, so those identifiers are left alone. Beyond
    // it 9007199254740993, for one, is printed as 9007199254740992.
    if (v < -exact || v > exact) v = static_cast<Graph::node_id>(static_cast<double>(v));
    // At most 2 + 20 + 7 = 29 bytes are used. Node 12 gives the line "n 12.0 1.0".
    char* p = out.room(40);
    p = Buffer::put_char(p, 'n');
    p = Buffer::put_char(p, ' ');
    p = put_signed(p, v);
    out.advance(std::copy_n(".0 1.0\n", 7, p));
  }
  out.put('\n');
  for (std::size_t i = 0; i < net.arcs.size(); ++i) {
    const Flow::input_arc& a = net.arcs[i];
    // At most 2 + 4 * 20 + 4 = 86 bytes are used, so the line is composed with a single check for
    // room. An arc from 1 to 2 with flow 3 and capacity 5 gives "e 1 2 3/5".
    char* p = out.room(96);
    p = Buffer::put_char(p, 'e');
    p = Buffer::put_char(p, ' ');
    // Arc lines give the identifier exactly, without the rounding of the node lines.
    p = put_signed(p, id(a.tail));
    p = Buffer::put_char(p, ' ');
    p = put_signed(p, id(a.head));
    p = Buffer::put_char(p, ' ');
    p = put_signed(p, flow[i]);
    p = Buffer::put_char(p, '/');
    p = put_signed(p, a.capacity);
    out.advance(Buffer::put_char(p, '\n'));
  }
  out.put('\n');
  out.put(Gfile::trailer_line);
  out.put('\n');
  out.flush();
}

void write_text_network(int fd, const text_flow_network& net, std::span<const std::int64_t> flow) {
  Buffer out(fd);
  // When the identifiers are the indexes themselves, the first lambda spares a lookup for each
  // number printed. Each call compiles its own copy of the loops, so the choice is made once and
  // not per line.
  if (net.identity()) {
    write_text_lines(out, net, flow, [](std::uint32_t k) { return Graph::node_id{k}; });
  } else {
    write_text_lines(out, net, flow, [&](std::uint32_t k) { return net.id(k); });
  }
}

}  // namespace

void write_flow_text(const std::string& outfile, const text_flow_network& net,
                     std::span<const std::int64_t> flow,
                     const Gfile::temporary_observer& observer) {
  if (is_standard_output(outfile)) {
    write_text_network(STDOUT_FILENO, net, flow);
  } else {
    Gfile::replace_file(
        outfile, [&](int fd) { write_text_network(fd, net, flow); }, observer);
  }
}

std::string stats_lines(const run_stats& stats) {
  std::string text = "read_seconds " + seconds_text(stats.read_seconds) + "\nsolve_seconds " +
                     seconds_text(stats.solve_seconds) + "\nwrite_seconds " +
                     seconds_text(stats.write_seconds) + "\n";
  // The solver's counters follow the three times as they come, one "name value" pair to a line.
  for (const auto& [name, value] : stats.work) text += name + " " + std::to_string(value) + "\n";
  return text;
}

// Returns a fragment and not a whole object: it opens with a comma to follow an earlier member,
// and its two closing braces end the counters and the stats, leaving the outer object to the
// caller.
std::string stats_json(const run_stats& stats) {
  std::string text = R"(, "stats": {"read_seconds": )" + seconds_text(stats.read_seconds) +
                     ", \"solve_seconds\": " + seconds_text(stats.solve_seconds) +
                     ", \"write_seconds\": " + seconds_text(stats.write_seconds) +
                     ", \"counters\": {";
  for (std::size_t i = 0; i < stats.work.size(); ++i) {
    if (i > 0) text += ", ";
    // Counter names are lower-case words and underscores: nothing to escape.
    text += "\"" + stats.work[i].first + "\": " + std::to_string(stats.work[i].second);
  }
  return text + "}}";
}

void report_check(const std::string& why) {
  // An empty text means the check found nothing wrong. Otherwise the throw ends the run, so
  // callers place this before their output files are written.
  if (!why.empty()) throw Gfile::Failure("check failed: " + why);
  Gfile::write_all(STDERR_FILENO, "check: passed\n");
}

}  // namespace Fflow
