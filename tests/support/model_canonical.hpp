// The canonical form of a graph of the literal model, for comparing the reader and writer with
// the model's result.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "graph/model.hpp"
#include "support/canonical.hpp"

namespace Testing {

// The lines of a model graph's canonical form, without their line feeds: a node line per node
// in ascending order, its identifier as printf's "%.1f" shows the nearest double; an arc line
// per arc in e_iter order.
struct Canonical_lines {
  Names nodes, arcs;
};

template <class L>
Canonical_lines canonical_lines(const Model::graph<L>& g) {
  Canonical_lines c;
  Model::n_iter_sorted(g, [&](Graph::node_id id) {
    char number[64];
    std::snprintf(number, sizeof number, "%.1f", static_cast<double>(id));
    c.nodes.push_back(std::string("n ") + number + " 1.0");
  });
  Model::e_iter(g, [&](Graph::node_id a, Graph::node_id b, const L& label) {
    c.arcs.push_back("e " + std::to_string(a) + " " + std::to_string(b) + " " +
                     std::string(std::string_view(label)));
  });
  return c;
}

// The canonical file of a model graph.
template <class L>
std::string canonical(const Model::graph<L>& g) {
  const Canonical_lines c = canonical_lines(g);
  return canonical(c.nodes, c.arcs);
}

}  // namespace Testing
