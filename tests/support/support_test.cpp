/*
 * Checks the helpers for scratch directories, child processes and build paths against the real
 * file system and real shells. The directory tests end the object's life with an inner block, then
 * look for the path they copied out of it.
 */
#include "tests/support/support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace diz::testing {
namespace {

TEST(TempDirTest, RemovesReadOnlyContents) {
  std::string kept;
  {
    TempDir dir;
    kept = dir.path();
    ASSERT_EQ(0, mkdir((dir / "sub").c_str(), 0755));
    WriteFile(dir / "sub/f", "x", 0444);
    // Comes after the write, since a folder without write permission takes no new file; for an
    // ordinary user it also blocks unlinking f until the mode is changed.
    chmod((dir / "sub").c_str(), 0555);
    EXPECT_EQ(std::vector<std::string>{"sub"}, ListDir(dir.path()));
  }
  EXPECT_FALSE(Exists(kept));
}

TEST(TempDirTest, GoesWithReadOnlyContentsAndKeepsWhatLinksPointAt) {
  TempDir outside;
  WriteFile(outside / "kept", "kept");
  std::string path;
  {
    TempDir scratch;
    path = scratch.path();
    ASSERT_NE("", path);
    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st));
    EXPECT_EQ(0700u, st.st_mode & 0777);
    ASSERT_EQ(0, mkdir((path + "/sub").c_str(), 0755));
    WriteFile(path + "/sub/f", "x", 0444);
    // Removal has to unlink this link itself; following it would delete the file in outside.
    ASSERT_EQ(0, symlink(outside.path().c_str(), (path + "/sub/link").c_str()));
    chmod((path + "/sub").c_str(), 0500);
  }
  EXPECT_FALSE(Exists(path));
  EXPECT_EQ("kept", ReadFile(outside / "kept"));
}

TEST(RunTest, CapturesOutputStatusAndEnvironment) {
  TempDir dir;
  RunOptions options;
  options.cwd = dir.path();
  options.set_env = {"DIZ_A=1"};
  options.unset_env = {"HOME"};
  options.stdin_data = "in";
  // cat ends only at end of input, and adds no newline, so "in" runs straight into the path from
  // pwd. ${HOME-none} gives "none" only when HOME is unset, not when it is empty.
  RunResult r = diz::testing::Run({"/bin/sh", "-c", "cat; pwd; echo \"$DIZ_A${HOME-none}\"; echo e >&2; exit 3"},
                    options);
  EXPECT_EQ(3, r.exit_code);
  EXPECT_EQ("in" + dir.path() + "\n1none\n", r.out);
  EXPECT_EQ("e\n", r.err);
}

TEST(RunTest, KillsTheGroupOnTimeout) {
  RunOptions options;
  options.timeout_seconds = 1;
  RunResult r = diz::testing::Run({"/bin/sh", "-c", "sleep 30 & sleep 30"}, options);
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(SIGKILL, r.term_signal);
}

TEST(PathsTest, FollowTheBuildTree) {
  // The programs the end-to-end tests run are where these name them.
  EXPECT_TRUE(HaveProgram(BinPath("gleano")));
  EXPECT_TRUE(HaveProgram(BinPath("kesto")));
  EXPECT_TRUE(HaveProgram(LibexecDir() + "/PKUNZIP.EXE"));
  EXPECT_TRUE(HaveProgram("sh"));
  EXPECT_FALSE(HaveProgram("no-such-program-here"));
}

}  // namespace
}  // namespace diz::testing
