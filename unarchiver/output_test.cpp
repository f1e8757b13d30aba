/*
 * Runs WriteMemberFile in temporary directories and inspects what is left on disk, on success and
 * on failure.
 */
#include "unarchiver/output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace diz::unarc {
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
  // lstat looks at the name itself; stat would follow a link and hide that it was still there.
  ASSERT_EQ(0, lstat((cwd + "/FILE_ID.DIZ").c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(0644u & ~0022u, st.st_mode & 0777 & ~0022u);
  EXPECT_EQ("new text", ReadFile(cwd + "/FILE_ID.DIZ"));
  EXPECT_EQ("keep", ReadFile(dir / "target"));
  // The member is the only name in the directory, so the temporary file is gone.
  EXPECT_EQ(std::vector<std::string>{"FILE_ID.DIZ"}, ListDir(cwd));
}

TEST(WriteMemberFileTest, FailsCleanlyWhereItCannotWrite) {
  // A folder of that name makes the rename fail, for root too.
  TempDir dir;
  mkdir((dir / "FILE_ID.DIZ").c_str(), 0755);
  diz::testing::WriteFile(dir / "FILE_ID.DIZ/inner", "x");
  std::string reason;
  EXPECT_FALSE(WriteMemberFile(dir.path(), "FILE_ID.DIZ", "text", &reason));
  EXPECT_NE("", reason);
  // The folder survives and no temporary file stays beside it after the failed rename.
  EXPECT_EQ(std::vector<std::string>{"FILE_ID.DIZ"}, ListDir(dir.path()));
  // Here the failure comes earlier, as no temporary file can be created in a missing directory.
  EXPECT_FALSE(WriteMemberFile(dir / "missing", "FILE_ID.DIZ", "text", &reason));
}

}  // namespace
}  // namespace diz::unarc
