// Fuzz target: the reader on the bytes of a whole file, against a reference reader written here
// from the rules of the format and building its graph in the test model.
//
// For every input: a file the reference accepts is accepted with nothing on standard output and
// gives the same graph; its written form is exactly the canonical text; reading that back is
// accepted and, when the nodes are 0 ... k-1, gives the same node lines and the arc lines in
// reverse order (less the form feeds that end a label). A file the reference rejects gives exactly
// one message on standard output, for the first bad line, with a one-line description, and then
// Failure("from_file").
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "gfile/failure.hpp"
#include "gfile/gfile.hpp"
#include "graph/model.hpp"
#include "support/model_canonical.hpp"

namespace {

using Fuzz::expect;
using Graph::node_id;
using model_graph = Model::graph<std::string>;

// --- The reference reader -----------------------------------------------------------------------

bool trimmed_at_ends(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}
bool separates_fields(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool decimal(char c) {
  return '0' <= c && c <= '9';
}

// Why a line was rejected, and where.
struct Rejection {
  enum Kind { end_of_input, not_a_digit, out_of_range, malformed, node_exists, unknown } kind;
  std::size_t position = 0;
  char character = 0;
  node_id node = 0;
};

// One trimmed line, scanned field by field from position 1 (past the letter of its kind).
class Line {
 public:
  explicit Line(std::string_view text) : text_(text) {}

  std::optional<Rejection> failed;

  void blanks() {
    while (at < text_.size() && separates_fields(text_[at])) ++at;
  }

  // Sign, digit, digits and underscores, in -2^62 ... 2^62-1.
  node_id integer() {
    if (failed) return 0;
    bool minus = false;
    if (at < text_.size() && (text_[at] == '-' || text_[at] == '+')) minus = text_[at++] == '-';
    if (at == text_.size()) return reject(Rejection::end_of_input);
    if (!decimal(text_[at])) return reject(Rejection::not_a_digit, text_[at]);
    std::string digits;
    for (; at < text_.size() && (decimal(text_[at]) || text_[at] == '_'); ++at) {
      if (text_[at] == '_') continue;
      if (digits == "0") digits.clear();
      digits.push_back(text_[at]);
    }
    // Compare the digits with the limit as text: no arithmetic can overflow.
    const std::string limit = minus ? "4611686018427387904" : "4611686018427387903";
    if (digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit)) {
      return reject(Rejection::out_of_range);
    }
    if (digits == "4611686018427387904") return -(node_id{1} << 62);
    const node_id magnitude = std::stoll(digits);
    return minus ? -magnitude : magnitude;
  }

  // Sign, integer part, optional point and fraction, optional exponent; a digit somewhere in
  // the integer part or fraction.
  void number() {
    if (failed) return;
    if (at == text_.size()) {
      reject(Rejection::end_of_input);
      return;
    }
    if (text_[at] == '-' || text_[at] == '+') ++at;
    bool digit_seen = false;
    auto run = [&] {
      for (; at < text_.size() && (decimal(text_[at]) || text_[at] == '_'); ++at) {
        digit_seen = digit_seen || decimal(text_[at]);
      }
    };
    run();
    if (at < text_.size() && text_[at] == '.') {
      ++at;
      if (at < text_.size() && decimal(text_[at])) run();
    }
    if (at < text_.size() && (text_[at] == 'e' || text_[at] == 'E')) {
      ++at;
      if (at < text_.size() && (text_[at] == '-' || text_[at] == '+')) ++at;
      if (at == text_.size()) {
        reject(Rejection::end_of_input);
        return;
      }
      if (!decimal(text_[at])) {
        reject(Rejection::not_a_digit, text_[at]);
        return;
      }
      const bool before = digit_seen;
      run();
      digit_seen = before;
    }
    if (!digit_seen) reject(Rejection::malformed);
  }

  std::string word() {
    const std::size_t from = at;
    while (at < text_.size() && !separates_fields(text_[at])) ++at;
    return std::string(text_.substr(from, at - from));
  }

 private:
  // Records the first failure of the line; the 0 stands for the value of the field.
  node_id reject(Rejection::Kind kind, char c = 0) {
    failed = Rejection{kind, at, c, 0};
    return 0;
  }

  std::string_view text_;
  std::size_t at = 1;
};

struct Reading {
  model_graph graph;
  std::optional<Rejection> rejection;
  std::string line;  // the trimmed line that was rejected
  char kind = 0;     // its first character
};

Reading reference_read(std::string_view bytes) {
  Reading r;
  node_id next = 0;
  while (!bytes.empty()) {
    const std::size_t lf = bytes.find('\n');
    std::string_view line = bytes.substr(0, lf);
    bytes.remove_prefix(lf == std::string_view::npos ? bytes.size() : lf + 1);
    while (!line.empty() && trimmed_at_ends(line.front())) line.remove_prefix(1);
    while (!line.empty() && trimmed_at_ends(line.back())) line.remove_suffix(1);
    if (line.empty() || line.front() == '%') continue;
    Line scan(line);
    if (line.front() == 'n') {
      scan.blanks();
      scan.number();
      scan.blanks();
      scan.number();
      if (!scan.failed && Model::node_exists(r.graph, next)) {
        scan.failed = Rejection{Rejection::node_exists, 0, 0, next};
      }
      if (!scan.failed) r.graph = Model::new_node(std::move(r.graph), next++);
    } else if (line.front() == 'e') {
      scan.blanks();
      const node_id source = scan.integer();
      scan.blanks();
      const node_id destination = scan.integer();
      scan.blanks();
      std::string label = scan.word();
      if (!scan.failed) {
        for (node_id id : {source, destination}) {
          if (!Model::node_exists(r.graph, id)) r.graph = Model::new_node(std::move(r.graph), id);
        }
        r.graph = Model::new_arc(std::move(r.graph), source, destination, std::move(label));
      }
    } else {
      scan.failed = Rejection{Rejection::unknown};
    }
    if (scan.failed) {
      r.rejection = scan.failed;
      r.line = std::string(line);
      r.kind = line.front();
      return r;
    }
  }
  return r;
}

// The text as a quoted literal: escapes for quote, backslash, \n \t \r \b, three decimal digits
// for the other bytes outside 32 ... 126.
std::string literal(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    const char* named = c == '"'    ? "\\\""
                        : c == '\\' ? "\\\\"
                        : c == '\n' ? "\\n"
                        : c == '\t' ? "\\t"
                        : c == '\r' ? "\\r"
                        : c == '\b' ? "\\b"
                                    : nullptr;
    if (named != nullptr) {
      out += named;
    } else if (b < 32 || b > 126) {
      char code[8];
      std::snprintf(code, sizeof code, "\\%03u", static_cast<unsigned>(b));
      out += code;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The exact message the reader prints for the rejected line.
std::string expected_message(const Reading& r) {
  if (r.rejection->kind == Rejection::unknown) return "Unknown line:\n" + r.line + "\n";
  std::string description;
  const Rejection& why = *r.rejection;
  if (why.kind == Rejection::end_of_input) {
    description = "End_of_file";
  } else if (why.kind == Rejection::node_exists) {
    description = "Graph.Graph_error(" +
                  literal("Node " + std::to_string(why.node) + " already exists in the graph.") +
                  ")";
  } else {
    std::string reason =
        why.kind == Rejection::out_of_range ? "integer out of range"
        : why.kind == Rejection::malformed
            ? "malformed number"
            : std::string("character '") + why.character + "' is not a decimal digit";
    description =
        "Scanf.Scan_failure(" +
        literal("bad input at char number " + std::to_string(why.position) + ": " + reason) + ")";
  }
  return std::string("Cannot read ") + (r.kind == 'n' ? "node" : "arc") + " in line - " +
         description + ":\n" + r.line + "\n";
}

// The canonical text of a graph, built from the model with the C library's formatting.
// --- Running the reader -------------------------------------------------------------------------

int memory_file(const char* name) {
  const int fd = ::memfd_create(name, MFD_CLOEXEC);
  expect(fd >= 0, "memfd_create works");
  return fd;
}

std::string content(int fd) {
  struct stat st {};
  expect(::fstat(fd, &st) == 0, "fstat works");
  std::string s(static_cast<std::size_t>(st.st_size), '\0');
  expect(::pread(fd, s.data(), s.size(), 0) == static_cast<ssize_t>(s.size()), "pread works");
  return s;
}

void replace_content(int fd, std::string_view bytes) {
  expect(::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0, "ftruncate works");
  expect(::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()),
         "pwrite works");
}

std::string read_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  expect(fd >= 0, "the written file opens");
  std::string s = content(fd);
  ::close(fd);
  return s;
}

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  expect(d != nullptr, "opendir works");
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  return names;
}

struct Outcome {
  std::optional<Gfile::graph> graph;
  std::string failure;  // the description of what from_file raised, if it raised
  std::string out;      // what it wrote on standard output
};

// from_file on the path, with standard output caught in a memory file.
Outcome read_catching_output(const std::string& path) {
  static const int out = memory_file("stdout");
  replace_content(out, "");
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  ::dup2(out, STDOUT_FILENO);
  Outcome o;
  try {
    o.graph = Gfile::from_file(path);
  } catch (const std::exception& e) {
    o.failure = Gfile::describe(e);
  }
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  o.out = content(out);
  return o;
}

const std::string& scratch_dir() {
  static const std::string dir = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/reader-fuzz-XXXXXX";
    expect(::mkdtemp(pattern.data()) != nullptr, "mkdtemp works");
    return pattern;
  }();
  return dir;
}

// Writes the graph to the scratch directory and returns the file's bytes.
std::string written(const Gfile::graph& g) {
  const std::string path = scratch_dir() + "/out.graph";
  Gfile::write_file(path, g);
  expect(entries(scratch_dir()) == std::vector<std::string>{"out.graph"},
         "write_file leaves the target and nothing else");
  return read_file(path);
}

bool ids_are_0_to_k_minus_1(const model_graph& g) {
  node_id expected = 0;
  bool dense = true;
  Model::n_iter_sorted(g, [&](node_id id) { dense = dense && id == expected++; });
  return dense;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const int input = memory_file("input");
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  replace_content(input, bytes);
  const std::string input_path = "/proc/self/fd/" + std::to_string(input);

  const Reading want = reference_read(bytes);
  const Outcome got = read_catching_output(input_path);

  if (want.rejection) {
    expect(!got.graph && got.failure == "Failure(\"from_file\")",
           "a rejected file raises Failure(\"from_file\")", got.failure);
    expect(got.out == expected_message(want), "the one message for the first bad line",
           got.out + "\n-- expected --\n" + expected_message(want));
    const auto first_lf = got.out.find('\n');
    expect(got.out.find('\n', first_lf + 1) == got.out.size() - 1,
           "the message is a one-line description and the line");
    return 0;
  }

  expect(got.graph.has_value(), "an accepted file is read", got.failure);
  expect(got.out.empty(), "an accepted file prints nothing", got.out);
  expect(Fuzz::snapshot(*got.graph) == Fuzz::snapshot(want.graph),
         "the graph read is the reference graph");

  // The written form is exactly the canonical text.
  const Testing::Canonical_lines form = Testing::canonical_lines(want.graph);
  const std::string text = written(*got.graph);
  expect(text == Testing::canonical(form.nodes, form.arcs), "the written form is canonical", text);

  // Read back, it is accepted as the reference reads it.
  replace_content(input, text);
  const Outcome again = read_catching_output(input_path);
  expect(again.graph.has_value() && again.out.empty(), "a canonical file is accepted",
         again.failure + again.out);
  const Reading want_again = reference_read(text);
  expect(!want_again.rejection, "the reference accepts a canonical file");
  expect(Fuzz::snapshot(*again.graph) == Fuzz::snapshot(want_again.graph),
         "a canonical file reads as the reference reads it");
  if (ids_are_0_to_k_minus_1(want.graph)) {
    // A label may end in form feeds, which are no blanks; but they end its line too, so reading
    // the line back trims them away.
    Testing::Canonical_lines round = form;
    std::reverse(round.arcs.begin(), round.arcs.end());
    for (auto& line : round.arcs) {
      while (line.back() == '\f') line.pop_back();
    }
    expect(written(*again.graph) == Testing::canonical(round.nodes, round.arcs),
           "nodes 0 ... k-1 survive a round trip, with the arc lines reversed");
  }
  return 0;
}
