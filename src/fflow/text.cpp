#include "fflow/text.hpp"

#include <array>
#include <cstddef>
#include <map>
#include <utility>

#include "gfile/capacity.hpp"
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
  struct queued {
    Graph::node_id source;
    Graph::node_id destination;
    std::string_view label;  // within the current block
  };
  constexpr std::size_t depth = 8;
  std::array<queued, depth> queue{};
  std::size_t first = 0;
  std::size_t waiting = 0;
  auto feed_first = [&] {
    const queued& q = queue[first];
    b.ensure_arc(q.source, q.destination, Gfile::label(q.label));
    first = (first + 1) % depth;
    --waiting;
  };
  auto drain = [&] {
    while (waiting > 0) feed_first();
  };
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
            b.prefetch(arc.source);
            b.prefetch(arc.destination);
            if (waiting == depth) feed_first();
            queue[(first + waiting) % depth] = queued{arc.source, arc.destination, arc.label};
            ++waiting;
            if (!lasting) drain();  // the line, and so its label, lasts only for this call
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
  text_network net{std::move(b).build(), {}};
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
  if (earliest != nullptr) {
    std::string sentence =
        kind == labels::capacities
            ? Gfile::bad_capacity_message(source, destination, capacity_word(earliest->label))
            : "Arc " + std::to_string(source) + " -> " + std::to_string(destination) +
                  (earliest->label.empty() ? " has an empty label"
                                           : " has the label " + earliest->label) +
                  ", not CAPACITY@COST";
    if (!sentence.empty() && sentence.back() == '.') sentence.pop_back();
    net.first_bad_label =
        "line " + std::to_string(earliest->number) + ": " + sentence + ": " + earliest->line;
  }
  return net;
}

}  // namespace Fflow
