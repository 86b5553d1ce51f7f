// The writer leaves the process's file-creation mask alone: this program defines umask() itself,
// so that a call from the library, which would change the mask for every thread for a moment, is
// counted. Its own test binary, so that the definition stands in for no other test's calls.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>

#include "gfile/gfile.hpp"
#include "support/run.hpp"

namespace {
int umask_calls = 0;

mode_t set_mask(mode_t mask) {
  return static_cast<mode_t>(::syscall(SYS_umask, mask));
}

mode_t mode_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}
}  // namespace

extern "C" mode_t umask(mode_t mask) noexcept {
  ++umask_calls;
  return set_mask(mask);
}

namespace {

TEST(WriteFile, LeavesTheFileCreationMaskAlone) {
  Testing::Temp_dir dir;
  const auto g = Graph::new_node(Graph::empty_graph<Gfile::label>(), 0);
  const mode_t before = set_mask(027);
  Gfile::write_file(dir / "new", g);
  Testing::write_file(dir / "old", "old\n");
  ::chmod((dir / "old").c_str(), 0604);
  Gfile::write_file(dir / "old", g);
  EXPECT_EQ(set_mask(before), mode_t{027});
  EXPECT_EQ(umask_calls, 0);
  EXPECT_EQ(mode_of(dir / "new"), 0640u);
  EXPECT_EQ(mode_of(dir / "old"), 0604u);
}

}  // namespace
