// Internal to this project's graph-file readers, not part of the gfile library's interface: arc
// lines on their way to a builder.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "gfile/gfile.hpp"
#include "graph/graph.hpp"

namespace Gfile::detail {

// Arc lines wait in a short queue before they reach the builder, while the memory that their
// identifiers need is fetched. Whatever else the reader gives the builder (a node line, a line
// that fails) first lets the queue through (drain), so that the builder sees every line in the
// order of the file.
class arc_queue {
 public:
  explicit arc_queue(Graph::builder<label>& b) noexcept : b_(b) {}

  // An arc whose label lies in the current block of lines; when the line does not last
  // (`lasting` false: it spanned blocks), neither does its label, and the queue goes through at
  // once.
  void push(Graph::node_id source, Graph::node_id destination, std::string_view text,
            bool lasting) {
    b_.prefetch(source);
    b_.prefetch(destination);
    if (waiting_ == depth) feed_first();
    queue_[(first_ + waiting_) % depth] = queued{source, destination, text};
    ++waiting_;
    if (!lasting) drain();
  }

  void drain() {
    while (waiting_ > 0) feed_first();
  }

 private:
  struct queued {
    Graph::node_id source;
    Graph::node_id destination;
    std::string_view label;  // within the current block
  };
  static constexpr std::size_t depth = 8;

  void feed_first() {
    const queued& q = queue_[first_];
    b_.ensure_arc(q.source, q.destination, label(q.label));
    first_ = (first_ + 1) % depth;
    --waiting_;
  }

  Graph::builder<label>& b_;
  std::array<queued, depth> queue_{};
  std::size_t first_ = 0;
  std::size_t waiting_ = 0;
};

}  // namespace Gfile::detail
