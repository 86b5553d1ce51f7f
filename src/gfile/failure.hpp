// Failures of the file layer and the driver, and how any failure is rendered as one line of text.
//
// Every failure has a printed name and, for most kinds, one text. Its description is the name
// alone when there is no text, and otherwise the name followed by the text as a quoted literal
// in parentheses: Failure("from_file").
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

// write_all, declared here before it had a header of its own: still found by code that includes
// this header alone.
#include "gfile/io.hpp"  // IWYU pragma: export

namespace Gfile {

// Base of the failures below: a printed name and an optional text. what() is the text, or the
// name when there is none.
class Error : public std::exception {
 public:
  // name must outlive the failure (a string literal); text is nullopt for kinds without one.
  Error(std::string_view name, std::optional<std::string> text)
      : name_(name), text_(std::move(text)) {}

  [[nodiscard]] std::string_view name() const noexcept { return name_; }
  [[nodiscard]] const std::optional<std::string>& text() const noexcept { return text_; }
  [[nodiscard]] const char* what() const noexcept override {
    return text_ ? text_->c_str() : name_.data();
  }

 private:
  std::string_view name_;  // always a literal
  std::optional<std::string> text_;
};

// Printed name "Failure": an operation that gives up, with a short reason as its text
// ("from_file", "int_of_string").
class Failure : public Error {
 public:
  explicit Failure(std::string text) : Error("Failure", std::move(text)) {}
};

// Printed name "Sys_error": a failed system call. The text is the system's message for the error
// number, after "path: " when a file could not be opened. The error number itself is kept for
// callers that report failures in their own terms (0 when unknown); it is not part of the
// description.
class Sys_error : public Error {
 public:
  explicit Sys_error(std::string text, int error_number = 0)
      : Error("Sys_error", std::move(text)), error_number_(error_number) {}

  [[nodiscard]] int error_number() const noexcept { return error_number_; }

 private:
  int error_number_;
};

// Printed name "End_of_file", no text: a line ended where a field had to begin or go on.
class End_of_file : public Error {
 public:
  End_of_file() : Error("End_of_file", std::nullopt) {}
};

// Printed name "Scanf.Scan_failure": a field of a line that cannot be read. The text is
// "bad input at char number POSITION: REASON", POSITION being 0-based in the trimmed line.
class Scan_failure : public Error {
 public:
  explicit Scan_failure(std::string text) : Error("Scanf.Scan_failure", std::move(text)) {}
};

// Printed name "Invalid_argument": an operation given an argument that it cannot handle, with
// the reason as its text. write_file raises it for a graph with a node identifier that a graph
// file cannot hold, and the programs for an empty argument vector.
class Invalid_argument : public Error {
 public:
  explicit Invalid_argument(std::string text) : Error("Invalid_argument", std::move(text)) {}
};

// Returns (does not raise) the Sys_error for error_number: the system's message.
[[nodiscard]] Sys_error sys_error(int error_number);

// Returns (does not raise) the Sys_error for a file that cannot be opened: the path as given,
// even when empty, then ": " and the system's message for error_number.
[[nodiscard]] Sys_error open_error(int error_number, std::string_view path);

// Returns text as a quoted literal: between double quotes, with " and \ preceded by a backslash,
// line feed, tab, carriage return and backspace as \n \t \r \b, every other byte below 32 or
// above 126 as a backslash and three decimal digits (\007, \195), other bytes as they are.
[[nodiscard]] std::string quote(std::string_view text);

// Returns the one-line description of a failure: the printed name alone when it has no text,
// else the name and the quoted text in parentheses, as in Failure("from_file"). A Graph_error is
// described with the name Graph.Graph_error, std::bad_alloc as Out_of_memory, and any other
// exception as a Failure whose text is its what().
[[nodiscard]] std::string describe(const std::exception& failure);

}  // namespace Gfile
