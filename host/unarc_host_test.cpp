/*
 * Runs the host helpers of the unarchiver against the real file system: the file tests set up
 * links, FIFOs, folders and modes in a TempDir, call the helper, and then check both its answer
 * and what is left on disk. The time zone test works on the TZ variable of the test process
 * instead, and has to put it back for the tests that follow.
 */
#include "host/unarc_host.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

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
  // lstat looks at the name itself; stat would follow a link that was left in place and report its
  // target as a regular file.
  ASSERT_EQ(0, lstat((cwd + "/FILE_ID.DIZ").c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  // The write bits of group and others are masked out on both sides: 0644 and 0664 pass, 0600 does
  // not.
  EXPECT_EQ(0644u & ~0022u, st.st_mode & 0777 & ~0022u);
  EXPECT_EQ("new text", ReadFile(cwd + "/FILE_ID.DIZ"));
  EXPECT_EQ("keep", ReadFile(dir / "target"));
  // The one name in the folder shows that no temporary file stayed beside it.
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
  // The folder must survive the failed attempt with its contents.
  EXPECT_EQ("x", ReadFile(dir / "FILE_ID.DIZ/inner"));
  EXPECT_FALSE(WriteMemberFile(dir / "missing", "FILE_ID.DIZ", "text", &reason));
}

TEST(ScratchDirTest, GoesWithReadOnlyContentsAndKeepsWhatLinksPointAt) {
  TempDir outside;
  diz::testing::WriteFile(outside / "kept", "kept");
  std::string path;
  {
    // The inner scope makes the destructor run before the checks below, which is why path is a
    // copy declared outside it.
    ScratchDir scratch("diz-host-test");
    path = scratch.path();
    ASSERT_NE("", path);
    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st));
    EXPECT_EQ(0700u, st.st_mode & 0777);
    ASSERT_EQ(0, mkdir((path + "/sub").c_str(), 0755));
    diz::testing::WriteFile(path + "/sub/f", "x", 0444);
    // A removal that followed this link would delete "kept" in the other folder.
    ASSERT_EQ(0, symlink(outside.path().c_str(), (path + "/sub/link").c_str()));
    // Comes last, since nothing can be created in the folder without its write bit. For a user
    // other than root nothing can be deleted from it either, so the removal has to change the mode
    // first.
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
  // The file behind "dirlink/f" is regular and lies below top; it is refused only because a folder
  // on the way is a link.
  symlink((top + "/sub").c_str(), (top + "/dirlink").c_str());
  // A plain blocking open for reading would wait here for a writer and hang the test.
  mkfifo((top + "/fifo").c_str(), 0644);
  struct Row {
    const char* rel;
    std::optional<std::string> want;
  } rows[] = {
      {"sub/f", "0123"},  {"sub", std::nullopt},     {"link", std::nullopt},
      {"dirlink/f", std::nullopt}, {"fifo", std::nullopt}, {"sub/../sub/f", std::nullopt},
      {"missing", std::nullopt},   {"", std::nullopt},
  };
  // The cap of 4 cuts the ten bytes of "sub/f" to "0123". "sub/../sub/f" leads to the same file
  // but is refused for its "..".
  for (const Row& row : rows) EXPECT_EQ(row.want, ReadRegularBelow(top, row.rel, 4)) << row.rel;
}

TEST(RegularFileTest, ReadsAtPositionsAndOpensOnlyRegularFiles) {
  TempDir dir;
  diz::testing::WriteFile(dir / "f", "0123456789");
  symlink((dir / "f").c_str(), (dir / "link").c_str());
  mkfifo((dir / "fifo").c_str(), 0644);
  mkdir((dir / "sub").c_str(), 0755);
  for (const char* name : {"f", "link"}) {
    RegularFile file;
    // Starts at a value that Open is not expected to give, so a 0 shows that Open set it.
    int error = -1;
    ASSERT_TRUE(file.Open(dir / name, &error)) << name;
    EXPECT_EQ(0, error);
    EXPECT_EQ(10u, file.size());
    char buffer[8];
    // Eight bytes are asked for at position 6 of 10, and four are left.
    ASSERT_EQ(4, file.ReadAt(6, buffer, sizeof buffer)) << "a short read at the end";
    EXPECT_EQ("6789", std::string(buffer, 4));
    ASSERT_EQ(3, file.ReadAt(1, buffer, 3)) << "at any position, in any order";
    EXPECT_EQ("123", std::string(buffer, 3));
    EXPECT_EQ(0, file.ReadAt(10, buffer, sizeof buffer));
    // A position far past the end counts as the end, not as an error.
    EXPECT_EQ(0, file.ReadAt(1000, buffer, sizeof buffer));
  }
  // A FIFO is found out without blocking; only what cannot be opened at
  // all tells why.
  struct Row {
    // A std::string, because one path holds a NUL: cut off there it would be "f", which names no
    // file in the folder the test set up.
    std::string path;
    int error;
  } rows[] = {{dir / "fifo", 0}, {dir / "sub", 0}, {dir / "missing", ENOENT}, {std::string("f\0x", 3), ENOENT}};
  for (const Row& row : rows) {
    RegularFile file;
    int error = -1;
    EXPECT_FALSE(file.Open(row.path, &error)) << row.path;
    EXPECT_EQ(row.error, error) << row.path;
  }
}

// The readers' time conversions give what they would without it, and TZ
// is as it was afterwards.
TEST(SteadyTimeZoneTest, KeepsTheZoneAndTheEnvironment) {
  const char* before = std::getenv("TZ");
  // Copied, since later setenv calls may invalidate the pointer. Whether TZ was set at all is
  // still told by before, as an empty TZ is not the same as none.
  const std::string saved = before != nullptr ? before : "";
  std::tm summer{};
  // tm_year counts from 1900 and tm_mon from 0, so this is noon on 1 July 2023, when Helsinki has
  // summer time.
  summer.tm_year = 123;
  summer.tm_mon = 6;
  summer.tm_mday = 1;
  summer.tm_hour = 12;
  // Leaves it to mktime to find out whether summer time applies.
  summer.tm_isdst = -1;
  for (const char* tz : {static_cast<const char*>(nullptr), "UTC", "Europe/Helsinki"}) {
    if (tz != nullptr) setenv("TZ", tz, 1);
    else unsetenv("TZ");
    std::tm copy = summer;
    const std::time_t plain = std::mktime(&copy);
    {
      SteadyTimeZone zone;
      // mktime writes its findings, tm_isdst among them, into its argument, so the second call
      // needs a fresh copy to start from the same input.
      copy = summer;
      EXPECT_EQ(plain, std::mktime(&copy)) << (tz ? tz : "TZ unset");
    }
    const char* after = std::getenv("TZ");
    if (tz == nullptr) EXPECT_EQ(nullptr, after);
    else EXPECT_STREQ(tz, after);
  }
  if (before != nullptr) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  // Makes the C library read the restored TZ again.
  tzset();
}

}  // namespace
}  // namespace diz
