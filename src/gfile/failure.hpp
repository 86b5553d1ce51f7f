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

namespace Gfile {

// Base of the failures below: a printed name and an optional text.
class Error : public std::exception {
 public:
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

// A failed operation that gives up with a short reason ("from_file", "int_of_string").
class Failure : public Error {
 public:
  explicit Failure(std::string text) : Error("Failure", std::move(text)) {}
};

// A failed system call; the text is the system's message, after "path: " for failed opens.
class Sys_error : public Error {
 public:
  explicit Sys_error(std::string text) : Error("Sys_error", std::move(text)) {}
};

// A line ended where a field had to go on.
class End_of_file : public Error {
 public:
  End_of_file() : Error("End_of_file", std::nullopt) {}
};

// A field of a line that cannot be read: the text gives the position and the reason.
class Scan_failure : public Error {
 public:
  explicit Scan_failure(std::string text) : Error("Scanf.Scan_failure", std::move(text)) {}
};

// Sys_error with the system's message for the error number.
[[nodiscard]] Sys_error sys_error(int error_number);

// Sys_error for a file that cannot be opened: the path as given, ": ", the system's message.
[[nodiscard]] Sys_error open_error(int error_number, std::string_view path);

// The text between double quotes, every byte escaped so the result is printable ASCII.
[[nodiscard]] std::string quote(std::string_view text);

// The one-line description of any failure: name, or name("text").
[[nodiscard]] std::string describe(const std::exception& failure);

// Writes all of data to the file descriptor; raises Sys_error with the system's message.
void write_all(int fd, std::string_view data);

}  // namespace Gfile
