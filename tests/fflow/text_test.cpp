// fflow's graph text reader against Gfile::from_file: the same graph, the same report of a line
// that cannot be used, the same failure, also after the format was recognised from the first
// bytes; the line of the first label that is no capacity; the dense reader against the graph
// reader; and the lines of the progress display.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fflow/input.hpp"
#include "fflow/progress.hpp"
#include "fflow/text.hpp"
#include "gfile/detail/canonical.hpp"
#include "gfile/failure.hpp"
#include "gfile/gfile.hpp"
#include "gfile/io.hpp"
#include "graph/graph.hpp"
#include "support/run.hpp"

namespace {

// What a read prints: the canonical form of the graph, or the reader's report and the failure.
template <class Read>
Testing::Result outcome(Read&& read) {
  return Testing::run_function(
      [&] {
        try {
          Gfile::detail::write_canonical(STDOUT_FILENO, read());
        } catch (const std::exception& e) {
          Gfile::write_all(STDOUT_FILENO, Gfile::describe(e) + "\n");
        }
        return 0;
      },
      {});
}

TEST(FflowText, TheGraphAndTheReportsAreThoseOfGfile) {
  const std::vector<std::string> files = {
      "",
      "n 0 0\nn 1 1\ne 0 1 5\ne 1 0 road\ne 0 1 7\n",
      "% comment\n\r\n  e 5 3 x  \r\ne 3 5\ne -7 5 +1_0 trailing words\n",
      "e 1 2 a\nn 0 0\nn 0 0\n",  // the second node line declares 1, already a node
      "n 0\n",
      "n x 0\n",
      "e a 1 x\n",
      "e 1\n",
      "e 0 1 5\nx\n",
      "e 0 1 5\n%" + std::string(3 << 20, 'c') + "\ne 1 2 " + std::string(3 << 20, 'l') + "\n",
      "e 4611686018427387903 -4611686018427387904 1\ne 0 4611686018427387904 1\n",
  };
  Testing::Temp_dir dir;
  for (const std::string& file : files) {
    SCOPED_TRACE(file.substr(0, 60));
    Testing::write_file(dir / "in", file);
    const Testing::Result expected = outcome([&] { return Gfile::from_file(dir / "in"); });
    for (const bool detect : {false, true}) {
      const Testing::Result got = outcome([&] {
        Fflow::input in(dir / "in");
        if (detect) (void)in.detect();
        return Fflow::read_text(in).graph;
      });
      EXPECT_EQ(got.out, expected.out);
      EXPECT_EQ(got.exit_code, expected.exit_code);
    }
  }
}

TEST(FflowText, TheFirstBadLabelInFileOrderThatTheNetworkKeeps) {
  const std::string range = "capacities are integers in 0 ... 4611686018427387903";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"e 0 1 5\ne 1 2 7\n", ""},
      {"e 3 1 x\ne 0 1 y\n",
       "line 1: Arc 3 -> 1 has the label x, not an integer; " + range + ": e 3 1 x"},
      {"e 3 1 x\ne 0 1 y\ne 3 1 4\n",
       "line 2: Arc 0 -> 1 has the label y, not an integer; " + range + ": e 0 1 y"},
      {"\n\n   e 3 1 x\ne 3 1 -1 \n",
       "line 4: Arc 3 -> 1 has capacity -1; capacities must be 0 or more: e 3 1 -1"},
  };
  Testing::Temp_dir dir;
  for (const auto& [file, message] : cases) {
    SCOPED_TRACE(file);
    Testing::write_file(dir / "in", file);
    Fflow::input in(dir / "in");
    EXPECT_EQ(Fflow::read_text(in).first_bad_label, message);
  }
}

// A small graph text file of random lines: node lines, arc lines between a few identifiers in
// several spellings (some already nodes, some not, some arcs set again), labels that are
// capacities and some that are not, comments, blank lines, and now and then a line that cannot
// be used.
std::string random_file(std::mt19937_64& random) {
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const std::vector<std::string> ids = {"0",  "1",  "2",  "3",  "4",   "5",   "7",
                                        "12", "-1", "-3", "+2", "0_4", "007", "9007199254740993"};
  const std::vector<std::string> labels = {"5",
                                           "17",
                                           "0",
                                           "007",
                                           "1_0",
                                           "+4",
                                           "3/9",
                                           "-3/2",
                                           "x",
                                           "",
                                           "-1",
                                           "2.5",
                                           "99999999999999999999",
                                           "1/2/3",
                                           "4/",
                                           "/4"};
  const std::vector<std::string> nodes = {"n 0 0", "  n 1.5 2 \r", "n\t3 4 extra", "n 1e3 .5"};
  const std::vector<std::string> odd = {"x 1 2", "e 1", "n 1", "e a 1 x", "n 1 2east"};
  std::string file;
  // Node lines mostly come first: after an arc line naming its identifier, one is refused.
  for (std::size_t i = pick(9); i > 0; --i) file += nodes[pick(nodes.size())] + "\n";
  const std::size_t lines = pick(40);
  for (std::size_t i = 0; i < lines; ++i) {
    const std::size_t kind = pick(100);
    if (kind < 2) {
      file += nodes[pick(nodes.size())];
    } else if (kind < 85) {
      const std::string& label = labels[pick(12) == 0 ? pick(labels.size()) : pick(7)];
      file += (pick(4) == 0 ? "e\t" : "e ") + ids[pick(ids.size())] + " " + ids[pick(ids.size())] +
              " " + label + (pick(5) == 0 ? " trailing words" : "");
    } else if (kind < 95) {
      file += pick(2) == 0 ? "% comment" : "";
    } else if (kind < 96 && pick(3) == 0) {
      file += odd[pick(odd.size())];
    } else {
      file += "e " + std::to_string(pick(3)) + " " + std::to_string(pick(3)) + " 1";
    }
    file += "\n";
  }
  return file;
}

// The network as Flow::max_flow gathers it from a graph: the nodes ascending, then the arcs in
// the order of Graph::e_iter with their capacities (0 for a label that is none), then the first
// bad label; or the report of the line that could not be used.
Testing::Result gathered(const std::string& path) {
  return Testing::run_function(
      [&] {
        std::string text;
        try {
          Fflow::input in(path);
          const Fflow::text_network net = Fflow::read_text(in);
          Graph::n_iter_sorted(
              net.graph, [&](Graph::node_id id) { text += "n " + std::to_string(id) + "\n"; });
          Graph::e_iter(net.graph, [&](Graph::node_id s, Graph::node_id d, const Gfile::label& l) {
            text += "e " + std::to_string(s) + " " + std::to_string(d) + " " +
                    std::to_string(Fflow::label_capacity(l).value_or(0)) + "\n";
          });
          text += net.first_bad_label + "\n";
        } catch (const std::exception& e) {
          text += Gfile::describe(e) + "\n";
        }
        Gfile::write_all(STDOUT_FILENO, text);
        return 0;
      },
      {});
}

// The same from the dense reader.
Testing::Result dense(const std::string& path) {
  return Testing::run_function(
      [&] {
        std::string text;
        try {
          Fflow::input in(path);
          const Fflow::text_flow_network net = Fflow::read_text_network(in);
          for (std::uint32_t k = 0; k < net.nodes(); ++k) {
            text += "n " + std::to_string(net.id(k)) + "\n";
            if (net.node(net.id(k)) != k) text += "(not found again)\n";
          }
          for (const Flow::input_arc& a : net.arcs) {
            text += "e " + std::to_string(net.id(a.tail)) + " " + std::to_string(net.id(a.head)) +
                    " " + std::to_string(a.capacity) + "\n";
          }
          text += net.first_bad_label + "\n";
        } catch (const std::exception& e) {
          text += Gfile::describe(e) + "\n";
        }
        Gfile::write_all(STDOUT_FILENO, text);
        return 0;
      },
      {});
}

TEST(FflowText, TheDenseNetworkIsTheOneGatheredFromTheGraph) {
  std::vector<std::string> files = {
      "",
      "n 0 0\nn 1 1\ne 0 1 5\ne 1 0 road\ne 0 1 7\n",
      "n 0 0\nn 0 0\nn 0 0\nn 0 0\ne 2 0 1\ne 0 3 2\ne 0 1 3\ne 3 2 4\ne 0 2 5\ne 2 1 6\n",
      "e 5 -2 1\ne -2 9 2\ne 5 9 3\nn 0 0\ne 0 5 4\n",
      "e 1 2 a\nn 0 0\nn 0 0\n",
      "e 4611686018427387903 -4611686018427387904 1\ne -4611686018427387904 9007199254740993 2\n",
      "e 0 1 x\ne 2 1 y\ne 0 1 5\n",
      "e 0 1 5\ne 0 2 3\ne 0 1 7\ne 2 0 1\ne 2 1 2\ne 2 0 4\n",
      "e 0 1 5\n%" + std::string(3 << 20, 'c') + "\ne 1 2 6\n",
  };
  // Lines across the reader's blocks, parallel lines setting an arc again.
  std::string large = "n 0 0\nn 0 0\n";
  std::mt19937_64 lines(3);
  for (int i = 0; i < 150000; ++i) {
    large += "e " + std::to_string(lines() % 1000) + " " + std::to_string(lines() % 1000) + " " +
             std::to_string(lines() % 100) + "\n";
  }
  files.push_back(large);
  // Each source's lines together, as in a canonical file: the same order, by another way.
  std::string grouped = "n 0 0\n";
  for (int tail = 0; tail < 2000; ++tail) {
    for (int k = 0; k < 40; ++k) {
      grouped += "e " + std::to_string(tail) + " " + std::to_string(lines() % 3000) + " " +
                 std::to_string(lines() % 100) + "\n";
    }
  }
  files.push_back(grouped);
  std::mt19937_64 random(11);
  for (int k = 0; k < 300; ++k) files.push_back(random_file(random));
  Testing::Temp_dir dir;
  for (const std::string& file : files) {
    SCOPED_TRACE(file.substr(0, 200));
    Testing::write_file(dir / "in", file);
    const Testing::Result want = gathered(dir / "in");
    const Testing::Result got = dense(dir / "in");
    EXPECT_EQ(got.out, want.out);
    EXPECT_EQ(got.exit_code, want.exit_code);
  }
}

// Labels read as prices: CAPACITY@COST, CAPACITY alone at cost 0, fflow's own FLOW/ prefix
// dropped; the first label in file order that is none, as the network keeps it.
TEST(FflowText, PricesAndTheFirstLabelThatIsNone) {
  using price = std::optional<std::pair<std::int64_t, std::int64_t>>;
  const auto read = [](std::string_view label) -> price {
    const auto p = Fflow::label_price(label);
    if (!p) return std::nullopt;
    return std::pair{p->capacity, p->cost};
  };
  const std::vector<std::pair<std::string, price>> labels = {
      {"12@3", std::pair{12, 3}},
      {"12", std::pair{12, 0}},
      {"+1_0@-0_3", std::pair{10, -3}},
      {"3/12@-4", std::pair{12, -4}},
      {"-3/12", std::pair{12, 0}},
      {"4611686018427387904@1", std::pair{4611686018427387904, 1}},  // the solver checks ranges
      {"", std::nullopt},
      {"x", std::nullopt},
      {"12@", std::nullopt},
      {"@3", std::nullopt},
      {"12@3@4", std::nullopt},
      {"1/2/3", std::nullopt},
      {"x/12@3", std::nullopt},
      {"12@1.5", std::nullopt},
      {"99999999999999999999@1", std::nullopt},
  };
  for (const auto& [label, want] : labels) {
    SCOPED_TRACE(label);
    EXPECT_EQ(read(label), want);
  }
  const std::vector<std::pair<std::string, std::string>> files = {
      {"e 0 1 5@2\ne 1 2 7\ne 2 3 1/7@-1\n", ""},
      {"e 3 1 x\ne 0 1 2@y\ne 3 1 4@1\n",
       "line 2: Arc 0 -> 1 has the label 2@y, not CAPACITY@COST: e 0 1 2@y"},
      {"e 3 1\n", "line 1: Arc 3 -> 1 has an empty label, not CAPACITY@COST: e 3 1"},
  };
  Testing::Temp_dir dir;
  for (const auto& [file, message] : files) {
    SCOPED_TRACE(file);
    Testing::write_file(dir / "in", file);
    Fflow::input in(dir / "in");
    EXPECT_EQ(Fflow::read_text(in, {}, Fflow::labels::prices).first_bad_label, message);
  }
}

TEST(FflowProgress, TheLines) {
  using phase = Fflow::progress::phase;
  EXPECT_EQ(Fflow::progress::line("fflow", phase::reading, 12'345'678, 40'100'000, 0.5),
            "fflow: reading 12.3 MB of 40.1 MB (30 %)");
  EXPECT_EQ(Fflow::progress::line("fflow", phase::reading, 12'345'678, 0, 0.5),
            "fflow: reading 12.3 MB");
  EXPECT_EQ(Fflow::progress::line("./fflow", phase::solving, 0, 40, 3.25),
            "./fflow: solving, 3.2 s");
  EXPECT_EQ(Fflow::progress::line("fflow", phase::solving, 0, 40, 3.25, 120, 4000),
            "fflow: solving, 3.2 s, value 120 of at most 4000");
  EXPECT_EQ(Fflow::progress::line("fflow", phase::solving, 0, 40, 3.25, 0, 4000),
            "fflow: solving, 3.2 s");
  EXPECT_EQ(Fflow::progress::line("fflow", phase::writing, 40, 40, 0.74), "fflow: writing, 0.7 s");
}

// Nothing is drawn in the first half second, nor after done().
TEST(FflowProgress, AShortRunShowsNothing) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    Fflow::progress shown(fds[1], true, "fflow");
    shown.bytes(10, 20);
    shown.enter(Fflow::progress::phase::solving);
    shown.done();
  }
  ::close(fds[1]);
  char c;
  EXPECT_EQ(::read(fds[0], &c, 1), 0);
  ::close(fds[0]);
}

}  // namespace
