#include "fflow/output.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>
#include <tuple>

#include "gfile/failure.hpp"
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

namespace Fflow {

namespace {

// Buffered output to a file descriptor; flush() writes out what is left.
class Buffer {
 public:
  explicit Buffer(int fd) : fd_(fd) { data_.reserve(capacity); }

  void put(std::string_view s) {
    if (data_.size() + s.size() > capacity) flush();
    data_.append(s);
  }
  void put(char c) {
    if (data_.size() + 1 > capacity) flush();
    data_.push_back(c);
  }
  template <class I>
  void integer(I v) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  }
  void amount(Flow::amount v) {
    if (v >= std::numeric_limits<std::int64_t>::min() &&
        v <= std::numeric_limits<std::int64_t>::max()) {
      integer(static_cast<std::int64_t>(v));
    } else {
      put(Flow::to_string(v));
    }
  }
  // A DIMACS node number: the node's index plus one.
  void node(std::uint32_t index) { integer(std::uint64_t{index} + 1); }

  void flush() {
    Gfile::write_all(fd_, data_);
    data_.clear();
  }

 private:
  static constexpr std::size_t capacity = std::size_t{1} << 16;
  int fd_;
  std::string data_;
};

// DOT identifiers are written quoted; node numbers need no escapes.
void dot_node(Buffer& out, std::string_view id, bool on_source_side, bool source, bool sink) {
  out.put("  \"");
  out.put(id);
  out.put('"');
  if (on_source_side || source || sink) {
    out.put(" [");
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

template <class F>
void dot_arc(Buffer& out, F&& ends, Flow::amount flow, Flow::amount capacity, bool cut) {
  out.put("  ");
  ends();
  out.put(" [label=\"");
  out.amount(flow);
  out.put('/');
  out.amount(capacity);
  out.put('"');
  if (capacity > 0 && flow == capacity) out.put(", style=bold");
  if (cut) out.put(", color=red, fontcolor=red");
  out.put("];\n");
}

void dot_header(Buffer& out, std::string_view source, std::string_view sink, Flow::amount value) {
  out.put("digraph flow {\n  label=\"max flow from ");
  out.put(source);
  out.put(" to ");
  out.put(sink);
  out.put(": ");
  out.amount(value);
  out.put("\";\n  labelloc=t;\n  node [shape=circle];\n");
}

}  // namespace

}  // namespace Fflow
// STAND-IN until gfile exposes its replacement step.
namespace Gfile {
class Replacement {
 public:
  explicit Replacement(const std::string& path) : path_(path), temp_(path + ".tmpXXXXXX") {
    fd_ = ::mkstemp(temp_.data());
    if (fd_ < 0) throw open_error(errno, path);
  }
  ~Replacement() {
    if (fd_ >= 0) ::close(fd_);
    if (!done_) ::unlink(temp_.c_str());
  }
  int fd() const { return fd_; }
  void commit() {
    ::close(std::exchange(fd_, -1));
    if (::rename(temp_.c_str(), path_.c_str()) != 0) throw sys_error(errno);
    done_ = true;
  }
 private:
  std::string path_, temp_;
  int fd_ = -1;
  bool done_ = false;
};
}  // namespace Gfile
namespace Fflow {
Staged_file::Staged_file(const std::string& path)
    : replacement_(std::make_unique<Gfile::Replacement>(path)) {}
Staged_file::~Staged_file() = default;
int Staged_file::fd() const noexcept {
  return replacement_->fd();
}
void Staged_file::commit() {
  replacement_->commit();
}

merged_arcs::merged_arcs(const dimacs_network& net, const Flow::solution& sol)
    : net_(net), sol_(sol), first_(first_of_same_ends(net.nodes, net.arcs)) {
  for (std::size_t i = 0; i < first_.size(); ++i) {
    const std::uint32_t f = first_[i];
    if (f == i) continue;
    auto [sum, fresh] = sums_.try_emplace(
        f, Flow::amount{sol.flow[f]}, Flow::amount{net.arcs[f].capacity});
    sum->second.first += sol.flow[i];
    sum->second.second += net.arcs[i].capacity;
  }
}

void write_solution(int fd, const merged_arcs& arcs, Flow::amount value) {
  Buffer out(fd);
  out.put("s ");
  out.amount(value);
  out.put('\n');
  arcs.each([&](std::uint32_t tail, std::uint32_t head, Flow::amount flow, Flow::amount) {
    out.put("f ");
    out.node(tail);
    out.put(' ');
    out.node(head);
    out.put(' ');
    out.amount(flow);
    out.put('\n');
  });
  out.flush();
}

std::string cut_text(const dimacs_network& net, const merged_arcs& arcs,
                     const Flow::solution& sol) {
  std::vector<std::tuple<std::uint32_t, std::uint32_t, Flow::amount>> cut;
  Flow::amount total = 0;
  arcs.each([&](std::uint32_t tail, std::uint32_t head, Flow::amount, Flow::amount capacity) {
    if (sol.source_side[tail] != 0 && sol.source_side[head] == 0) {
      cut.emplace_back(tail, head, capacity);
      total += capacity;
    }
  });
  std::sort(cut.begin(), cut.end());
  const auto side = std::count(sol.source_side.begin(), sol.source_side.begin() + net.nodes, 1);
  std::string text = "min cut: " + std::to_string(cut.size()) + " arcs, capacity " +
                     Flow::to_string(total) + ", " + std::to_string(side) +
                     " nodes on the source side\n";
  for (const auto& [tail, head, capacity] : cut) {
    text += std::to_string(tail + std::uint64_t{1}) + " -> " +
            std::to_string(head + std::uint64_t{1}) + " " + Flow::to_string(capacity) + "\n";
  }
  return text;
}

void write_dot(int fd, const Gfile::graph& g, Graph::node_id source, Graph::node_id sink,
               const Flow::result& r) {
  Buffer out(fd);
  dot_header(out, std::to_string(source), std::to_string(sink), r.value);
  // Both ascending: the nodes in order, and the source side as a sorted list beside them.
  auto side = r.source_side.begin();
  Graph::n_iter_sorted(g, [&](Graph::node_id id) {
    while (side != r.source_side.end() && *side < id) ++side;
    const bool on_side = side != r.source_side.end() && *side == id;
    dot_node(out, std::to_string(id), on_side, id == source, id == sink);
  });
  for (const auto& a : r.arcs) {
    const bool cut = r.on_source_side(a.source) && !r.on_source_side(a.destination);
    dot_arc(
        out,
        [&] {
          out.put('"');
          out.integer(a.source);
          out.put("\" -> \"");
          out.integer(a.destination);
          out.put('"');
        },
        Flow::amount{a.flow}, Flow::amount{a.capacity}, cut);
  }
  out.put("}\n");
  out.flush();
}

void write_dot(int fd, const dimacs_network& net, const merged_arcs& arcs, std::uint32_t source,
               std::uint32_t sink, const Flow::solution& sol) {
  Buffer out(fd);
  dot_header(out, std::to_string(source + std::uint64_t{1}), std::to_string(sink + std::uint64_t{1}),
             sol.value);
  for (std::uint32_t v = 0; v < net.nodes; ++v) {
    dot_node(out, std::to_string(v + std::uint64_t{1}), sol.source_side[v] != 0, v == source,
             v == sink);
  }
  arcs.each([&](std::uint32_t tail, std::uint32_t head, Flow::amount flow, Flow::amount capacity) {
    const bool cut = sol.source_side[tail] != 0 && sol.source_side[head] == 0;
    dot_arc(
        out,
        [&] {
          out.put('"');
          out.node(tail);
          out.put("\" -> \"");
          out.node(head);
          out.put('"');
        },
        flow, capacity, cut);
  });
  out.put("}\n");
  out.flush();
}

}  // namespace Fflow
