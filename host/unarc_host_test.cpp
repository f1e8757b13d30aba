#include "host/unarc_host.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace diz {
namespace {

using diz::testing::ListDir;
using diz::testing::ReadFile;
using diz::testing::TempDir;

TEST(WriteMemberFileTest, ReplacesALinkInsteadOfFollowingIt) {
  TempDir dir;
  const std::string cwd = dir / "cwd";
  mkdir(cwd.c_str(), 0755);
  diz::testing::WriteFile(dir / "target", "keep");
  ASSERT_EQ(0, symlink((dir / "target").c_str(), (cwd + "/FILE_ID.DIZ").c_str()));
  std::string reason;
  ASSERT_TRUE(WriteMemberFile(cwd, "FILE_ID.DIZ", "new text", &reason)) << reason;
  struct stat st;
  ASSERT_EQ(0, lstat((cwd + "/FILE_ID.DIZ").c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(0644u & ~0022u, st.st_mode & 0777 & ~0022u);
  EXPECT_EQ("new text", ReadFile(cwd + "/FILE_ID.DIZ"));
  EXPECT_EQ("keep", ReadFile(dir / "target"));
  EXPECT_EQ(std::vector<std::string>{"FILE_ID.DIZ"}, ListDir(cwd));
  // An existing file of that name is replaced too.
  ASSERT_TRUE(WriteMemberFile(cwd, "FILE_ID.DIZ", "newer", &reason)) << reason;
  EXPECT_EQ("newer", ReadFile(cwd + "/FILE_ID.DIZ"));
  EXPECT_EQ(std::vector<std::string>{"FILE_ID.DIZ"}, ListDir(cwd));
}

TEST(WriteMemberFileTest, FailsCleanlyWhereItCannotWrite) {
  // A folder of that name cannot be replaced, for root too.
  TempDir dir;
  mkdir((dir / "FILE_ID.DIZ").c_str(), 0755);
  diz::testing::WriteFile(dir / "FILE_ID.DIZ/inner", "x");
  std::string reason;
  EXPECT_FALSE(WriteMemberFile(dir.path(), "FILE_ID.DIZ", "text", &reason));
  EXPECT_NE("", reason);
  EXPECT_EQ(std::vector<std::string>{"FILE_ID.DIZ"}, ListDir(dir.path()));
  EXPECT_EQ("x", ReadFile(dir / "FILE_ID.DIZ/inner"));
  EXPECT_FALSE(WriteMemberFile(dir / "missing", "FILE_ID.DIZ", "text", &reason));
}

TEST(ScratchDirTest, GoesWithReadOnlyContentsAndKeepsWhatLinksPointAt) {
  TempDir outside;
  diz::testing::WriteFile(outside / "kept", "kept");
  std::string path;
  {
    ScratchDir scratch("diz-host-test");
    path = scratch.path();
    ASSERT_NE("", path);
    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st));
    EXPECT_EQ(0700u, st.st_mode & 0777);
    ASSERT_EQ(0, mkdir((path + "/sub").c_str(), 0755));
    diz::testing::WriteFile(path + "/sub/f", "x", 0444);
    ASSERT_EQ(0, symlink(outside.path().c_str(), (path + "/sub/link").c_str()));
    chmod((path + "/sub").c_str(), 0500);
  }
  EXPECT_FALSE(diz::testing::Exists(path));
  EXPECT_EQ("kept", ReadFile(outside / "kept"));
}

TEST(ReadRegularBelowTest, ReadsOnlyRegularFilesReachedThroughNoLink) {
  TempDir dir;
  const std::string top = dir / "top";
  mkdir(top.c_str(), 0755);
  mkdir((top + "/sub").c_str(), 0755);
  diz::testing::WriteFile(top + "/sub/f", "0123456789");
  diz::testing::WriteFile(dir / "secret", "secret");
  symlink((dir / "secret").c_str(), (top + "/link").c_str());
  symlink((top + "/sub").c_str(), (top + "/dirlink").c_str());
  mkfifo((top + "/fifo").c_str(), 0644);
  struct Row {
    const char* rel;
    std::optional<std::string> want;
  } rows[] = {
      {"sub/f", "0123"},  {"sub", std::nullopt},     {"link", std::nullopt},
      {"dirlink/f", std::nullopt}, {"fifo", std::nullopt}, {"sub/../sub/f", std::nullopt},
      {"missing", std::nullopt},   {"", std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(row.want, ReadRegularBelow(top, row.rel, 4)) << row.rel;
}

}  // namespace
}  // namespace diz
