// Atomic replacement of a file by new content, for any content: the step that write_file uses
// for the canonical form, open to other writers (a program's other output files).
#pragma once

#include <functional>
#include <string>

#include "gfile/gfile.hpp"

namespace Gfile {

// Replaces the file at path with what write(fd) writes to the descriptor it is given, by the
// policy of write_file (gfile.hpp): a regular file, or a path that names nothing yet, is written
// to a new temporary file beside it, which is renamed over it once write returns and the file is
// closed; if write raises, the temporary file is removed, the target is left as it was and the
// failure passes through. Devices, FIFOs and files in directories that refuse new files are
// written in place. Permissions, links, the observer and the failures raised are as for
// write_file. write must write to the descriptor only, and not close it.
void replace_file(const std::string& path, const std::function<void(int fd)>& write,
                  const temporary_observer& observer = {});

// replace_file in two steps, for a program that puts several files in place together and wants
// a failure of one to leave the others as they were: the constructor does everything that
// replace_file does before the target changes, and commit() changes it.
//
// When the target is replaced through a temporary file, the constructor creates it, writes it
// with write and closes it, and commit() renames it over the target. When the target is to be
// written in place (in_place(): a device, a FIFO, a file in a directory that refuses new files),
// the constructor only checks that it can be opened for writing, if it is a regular file, and
// commit() writes it; write is then called in commit() and must stay callable until then.
// Destroyed before commit(), a replacement removes its temporary file and leaves the target as
// it was. The observer is told of the temporary file as by replace_file; it is copied.
class replacement {
 public:
  // Raises what replace_file raises before it would rename (the target cannot be opened for
  // writing, the temporary file cannot be created, write fails; the temporary file is then
  // removed). A write that checks its content as it goes and raises leaves only the temporary
  // file, which is removed; for a target written in place, check_in_place (when given) runs in
  // commit() before the target is opened, so that content it refuses leaves the target
  // untouched too.
  replacement(const std::string& path, std::function<void(int fd)> write,
              temporary_observer observer = {}, std::function<void()> check_in_place = {});
  replacement(const replacement&) = delete;
  replacement& operator=(const replacement&) = delete;
  ~replacement();

  // Whether commit() writes the target in place, so that a failure there can leave it partial.
  [[nodiscard]] bool in_place() const noexcept { return in_place_; }

  // Puts the new content in place: renames the temporary file over the target, or writes the
  // target in place. Raises Sys_error("message") when renaming fails (the temporary file is then
  // removed), and what the write in place raises. Call it once.
  void commit();

 private:
  std::string path_;       // as given, for writing in place
  std::string target_;     // the file renamed over: links followed
  std::string temporary_;  // while the temporary file exists
  bool in_place_ = true;
  std::function<void(int fd)> write_;
  std::function<void()> check_in_place_;
  temporary_observer observer_;
};

// Whether replacing a and replacing b would put content in one and the same place, so that the
// second would undo the first: the same path, or the same regular file by other names (hard or
// symbolic links, "./x" and "x"), or, for paths that name nothing yet, the same name in the same
// directory (links followed as replace_file follows them). Files that are written in place
// without being replaced (devices such as /dev/null, FIFOs, directories) are never the same.
// Touches no file; a path whose place cannot be found (a missing directory, a loop of links) is
// the same only as itself.
[[nodiscard]] bool same_place(const std::string& a, const std::string& b);

}  // namespace Gfile
