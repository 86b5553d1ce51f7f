/*
 * Builds the failures that system calls lead to and renders any exception as one line of text. The
 * builders return their failure, leaving the throw to the caller. describe picks a printed name by
 * the exception's dynamic type and passes any text through quote, whose escapes keep line feeds
 * and other control bytes out of the result.
 */
#include "gfile/failure.hpp"

#include <cstring>
#include <new>

#include "graph/graph.hpp"

namespace Gfile {

Sys_error sys_error(int error_number) {
  return Sys_error(std::strerror(error_number), error_number);
}

Sys_error open_error(int error_number, std::string_view path) {
  std::string text(path);
  text.append(": ");
  text.append(std::strerror(error_number));
  return Sys_error(std::move(text), error_number);
}

std::string quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (char ch : text) {
    // Where char is signed, byte 195 would be -61 and give wrong digits below; as unsigned it
    // yields 1, 9 and 5, hence \195.
    const auto byte = static_cast<unsigned char>(ch);
    switch (byte) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\b':
        out.append("\\b");
        break;
      default:
        if (byte < 32 || byte >= 127) {
          out.push_back('\\');
          out.push_back(static_cast<char>('0' + byte / 100));
          out.push_back(static_cast<char>('0' + byte / 10 % 10));
          out.push_back(static_cast<char>('0' + byte % 10));
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
  return out;
}

namespace {
std::string with_text(std::string_view name, std::string_view text) {
  std::string out(name);
  out.push_back('(');
  out.append(quote(text));
  out.push_back(')');
  return out;
}
}  // namespace

std::string describe(const std::exception& failure) {
  // One test serves every class derived from Error, since each carries its own printed name.
  if (const auto* e = dynamic_cast<const Error*>(&failure)) {
    if (!e->text()) return std::string(e->name());
    return with_text(e->name(), *e->text());
  }
  if (const auto* e = dynamic_cast<const Graph::Graph_error*>(&failure)) {
    return with_text(Graph::Graph_error::printed_name, e->message());
  }
  // Matches classes derived from bad_alloc too, such as std::bad_array_new_length.
  if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr) return "Out_of_memory";
  return with_text("Failure", failure.what());
}

}  // namespace Gfile
