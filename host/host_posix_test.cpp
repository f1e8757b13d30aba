#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host.h"
#include "tests/support/support.h"

namespace diz {
namespace {

TEST(Run, AChildEndedByTheInterruptKeysEndsTheRun) {
  struct Case {
    const char* script;
    int status;
  } cases[] = {
      {"exit 0", kOk},
      {"exit 1", kOk},
      {"exit 129", kOk},
      {"kill -TERM $$", kOk},
      {"exit 130", kInterrupted},
      {"exit 131", kInterrupted},
      {"kill -INT $$", kInterrupted},
      {"kill -QUIT $$", kInterrupted},
      // The key reached this program alone, as the child ended normally.
      {"kill -INT $PPID; exit 0", kInterrupted},
      {"kill -QUIT $PPID; exit 0", kInterrupted},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TheHost().Run("sh", {"sh", "-c", c.script}, {"PATH=/usr/bin:/bin"}), c.status) << c.script;
  }
  EXPECT_EQ(TheHost().Run("no-such-program", {"no-such-program"}, {"PATH=/usr/bin:/bin"}), kFileNotFound);
}

TEST(Run, FindsTheProgramAlongAbsolutePathElementsOnly) {
  testing::TempDir dir;
  const std::string marker = dir / "ran";
  testing::WriteFile(dir / "planted", "#!/bin/sh\n: > '" + marker + "'\n", 0755);
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  for (const char* path : {"PATH=", "PATH=.", "PATH=/usr/bin::/bin", "PATH=/usr/bin:.:/bin:", "PATH=./"}) {
    EXPECT_EQ(TheHost().Run("planted", {"planted"}, {path}), kFileNotFound) << path;
  }
  EXPECT_EQ(TheHost().Run("planted", {"planted"}, {"PATH=/nowhere:" + dir.path()}), kOk);
  ASSERT_EQ(chdir(here), 0);
  EXPECT_TRUE(testing::Exists(marker));
}

// Whether another process could take the lock on dir now.
bool OthersCanLock(const std::string& dir) {
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    _exit(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(LockDirectory, HeldAgainstOthersAndCountedWithin) {
  testing::TempDir dir;
  Host& host = TheHost();
  int outer = -1, inner = -1;
  ASSERT_EQ(host.LockDirectory(dir.path(), &outer), kOk);
  EXPECT_FALSE(OthersCanLock(dir.path()));
  // The same directory by another spelling does not wait for this process.
  ASSERT_EQ(host.LockDirectory(dir.path() + "/.", &inner), kOk);
  host.Unlock(inner);
  EXPECT_FALSE(OthersCanLock(dir.path()));
  host.Unlock(outer);
  EXPECT_TRUE(OthersCanLock(dir.path()));
  int lock = -1;
  EXPECT_EQ(host.LockDirectory(dir / "missing", &lock), kFileNotFound);
}

TEST(Open, ReadsTakeRegularFilesOnlyAndNeverWait) {
  testing::TempDir dir;
  ASSERT_EQ(mkfifo((dir / "FIFO").c_str(), 0644), 0);
  struct Case {
    std::string path;
    OpenMode mode;
  } cases[] = {
      {dir / "FIFO", OpenMode::kRead},   {dir / "FIFO", OpenMode::kAppend}, {dir / "FIFO", OpenMode::kCreate},
      {"/dev/zero", OpenMode::kRead},    {"/dev/zero", OpenMode::kAppend}, {dir.path(), OpenMode::kRead},
      {dir.path(), OpenMode::kCreate},
  };
  for (const Case& c : cases) {
    int handle = -1;
    EXPECT_EQ(TheHost().Open(c.path, c.mode, Links::kFollow, &handle), kAccessDenied) << c.path;
    EXPECT_EQ(handle, -1);
  }
}

TEST(Open, ALinkIsRefusedWhenAsked) {
  testing::TempDir dir;
  testing::WriteFile(dir / "target", "t");
  ASSERT_EQ(symlink((dir / "target").c_str(), (dir / "LINK").c_str()), 0);
  int handle = -1;
  EXPECT_EQ(TheHost().Open(dir / "LINK", OpenMode::kCreate, Links::kRefuse, &handle), kAccessDenied);
  EXPECT_EQ(TheHost().Open(dir / "LINK", OpenMode::kRead, Links::kRefuse, &handle), kAccessDenied);
  EXPECT_EQ(TheHost().SetPermissions(dir / "LINK", 0600), kAccessDenied);
  EXPECT_EQ(testing::ReadFile(dir / "target"), "t");
  struct stat st {};
  ASSERT_EQ(stat((dir / "target").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ASSERT_EQ(TheHost().Open(dir / "LINK", OpenMode::kRead, Links::kFollow, &handle), kOk);
  TheHost().Close(handle);
}

TEST(StandardHandlesTest, AClosedOneIsOpenedOnTheNullDevice) {
  struct stat null_device, out_before, in_now, out_now;
  ASSERT_EQ(0, stat("/dev/null", &null_device));
  ASSERT_EQ(0, fstat(1, &out_before));
  const int saved = dup(0);
  ASSERT_GE(saved, 3);
  close(0);
  OpenClosedStandardHandles();
  const int in_state = fstat(0, &in_now);
  dup2(saved, 0);
  close(saved);
  ASSERT_EQ(0, in_state) << "descriptor 0 is still closed";
  EXPECT_EQ(null_device.st_rdev, in_now.st_rdev);
  EXPECT_TRUE(S_ISCHR(in_now.st_mode));
  ASSERT_EQ(0, fstat(1, &out_now));
  EXPECT_EQ(out_before.st_ino, out_now.st_ino) << "an open handle is left alone";
}

}  // namespace
}  // namespace diz
