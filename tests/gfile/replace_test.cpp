// replace_file: any content put in place of a file as write_file puts the canonical form.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "gfile/failure.hpp"
#include "gfile/io.hpp"
#include "gfile/replace.hpp"
#include "support/run.hpp"

namespace {

using Names = std::vector<std::string>;

mode_t mode_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(ReplaceFile, WhatTheWriterWritesTakesThePlaceOfTheFile) {
  Testing::Temp_dir dir;
  Testing::write_file(dir / "out", std::string(100000, 'z'));
  ::chmod((dir / "out").c_str(), 0640);
  Gfile::replace_file(dir / "out", [](int fd) {
    Gfile::write_all(fd, "s 5\n");
    Gfile::write_all(fd, "f 1 2 5\n");
  });
  EXPECT_EQ(Testing::read_file(dir / "out"), "s 5\nf 1 2 5\n");
  EXPECT_EQ(mode_of(dir / "out"), 0640u);
  EXPECT_EQ(dir.entries(), Names{"out"});
}

// The writer's failure passes through; the file is as it was, and no temporary file is left,
// whatever the writer wrote before it failed. So does a nested replacement: the inner one is
// in place, the outer one not.
TEST(ReplaceFile, AWriterThatRaisesLeavesTheFile) {
  Testing::Temp_dir dir;
  Testing::write_file(dir / "out", "old\n");
  EXPECT_THROW(Gfile::replace_file(dir / "out",
                                   [](int fd) {
                                     Gfile::write_all(fd, std::string(200000, 'x'));
                                     throw std::length_error("enough");
                                   }),
               std::length_error);
  EXPECT_EQ(Testing::read_file(dir / "out"), "old\n");
  EXPECT_EQ(dir.entries(), Names{"out"});

  EXPECT_THROW(Gfile::replace_file(dir / "new",
                                   [&](int) {
                                     Gfile::replace_file(dir / "out", [](int fd) {
                                       Gfile::write_all(fd, "inner\n");
                                     });
                                     throw std::length_error("after the inner one");
                                   }),
               std::length_error);
  EXPECT_EQ(Testing::read_file(dir / "out"), "inner\n");
  EXPECT_EQ(dir.entries(), Names{"out"});
}

// In two steps: the new content waits in its temporary file until commit(), and goes with the
// replacement when there is none; a target written in place is written only by commit().
TEST(Replacement, TheTargetChangesOnlyOnCommit) {
  Testing::Temp_dir dir;
  Testing::write_file(dir / "out", "old\n");
  std::vector<std::string> told;
  const Gfile::temporary_observer observer = {
      [&](const std::string& path) { told.push_back(path); }, [&] { told.emplace_back("gone"); }};
  {
    Gfile::replacement r(
        dir / "out", [](int fd) { Gfile::write_all(fd, "dropped\n"); }, observer);
    EXPECT_FALSE(r.in_place());
    EXPECT_EQ(dir.entries().size(), 2u);
  }
  EXPECT_EQ(Testing::read_file(dir / "out"), "old\n");
  EXPECT_EQ(dir.entries(), Names{"out"});
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[1], "gone");

  Gfile::replacement r(
      dir / "out", [](int fd) { Gfile::write_all(fd, "new\n"); }, observer);
  EXPECT_EQ(Testing::read_file(dir / "out"), "old\n");
  r.commit();
  EXPECT_EQ(Testing::read_file(dir / "out"), "new\n");
  EXPECT_EQ(dir.entries(), Names{"out"});
  EXPECT_EQ(told.size(), 4u);

  int writes = 0;
  Gfile::replacement device(
      "/dev/null", [&](int) { ++writes; }, observer);
  EXPECT_TRUE(device.in_place());
  EXPECT_EQ(writes, 0);
  device.commit();
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(told.size(), 4u);
}

TEST(ReplaceFile, FailuresToOpenNameThePath) {
  Testing::Temp_dir dir;
  std::string raised;
  try {
    Gfile::replace_file(dir / "missing/out", [](int fd) { Gfile::write_all(fd, "x"); });
  } catch (const std::exception& e) {
    raised = Gfile::describe(e);
  }
  EXPECT_EQ(raised, "Sys_error(\"" + dir / "missing/out" + ": No such file or directory\")");
}

}  // namespace
