/*
 * Runs the process and file-system interfaces against the real kernel, with shells as children and
 * files, links, FIFOs and locks made in temporary directories. Each test calls through
 * TheProcesses(), TheFileSystem() or OpenClosedStandardHandles() and checks the result, often
 * along with what is left on disk. What can be seen only from another process, such as a held lock
 * or a program ended by a key, is tried in a forked child that answers by exit status or a pipe.
 * The current directory and descriptor 0 belong to the whole test program, so tests that change
 * them put them back.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/file_system.h"
#include "host/processes.h"
#include "tests/support/support.h"

namespace diz {
namespace {

// Shells report a command ended by a signal as 128 plus its number: 130 is SIGINT and 131 is
// SIGQUIT, while 129 (SIGHUP) does not count as an interrupt. Other exit codes are not passed on,
// so "exit 1" still gives kOk.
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
  // In the scripts $$ is the shell itself and $PPID is this test program. No handlers are
  // installed here first, so Run has to keep a signal sent to the parent from ending the tests.
  for (const Case& c : cases) {
    EXPECT_EQ(TheProcesses().Run("sh", {"sh", "-c", c.script}, {"PATH=/usr/bin:/bin"}), c.status) << c.script;
  }
  // A program that is not found has its own code, so it can be told from one that ran and failed.
  EXPECT_EQ(TheProcesses().Run("no-such-program", {"no-such-program"}, {"PATH=/usr/bin:/bin"}), kFileNotFound);
}

TEST(Run, FindsTheProgramAlongAbsolutePathElementsOnly) {
  testing::TempDir dir;
  const std::string marker = dir / "ran";
  // The script uses only the shell's built-in ":" and a redirection, so it works under a PATH that
  // leads to no other programs. The marker proves that it really ran.
  testing::WriteFile(dir / "planted", "#!/bin/sh\n: > '" + marker + "'\n", 0755);
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  // An empty element, as in "::" or after a last ":", traditionally means the current directory,
  // just as "." does. The test stands in the directory of the planted script, so a lookup that
  // honoured any of these would find it.
  for (const char* path : {"PATH=", "PATH=.", "PATH=/usr/bin::/bin", "PATH=/usr/bin:.:/bin:", "PATH=./"}) {
    EXPECT_EQ(TheProcesses().Run("planted", {"planted"}, {path}), kFileNotFound) << path;
  }
  // The same directory named in full is accepted, and the element before it that does not exist is
  // passed over.
  EXPECT_EQ(TheProcesses().Run("planted", {"planted"}, {"PATH=/nowhere:" + dir.path()}), kOk);
  ASSERT_EQ(chdir(here), 0);
  EXPECT_TRUE(testing::Exists(marker));
}

// Whether another process could take the lock on dir now.
bool OthersCanLock(const std::string& dir) {
  // A flock lock belongs to the open file description, not to the process. The child therefore
  // opens the directory anew: its own description conflicts with a lock held by the parent, where
  // an inherited descriptor would not.
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    // LOCK_NB turns a wait into an answer. _exit skips the exit handlers and buffered output
    // copied from the parent, and ending the child drops the lock it took.
    _exit(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(LockDirectory, HeldAgainstOthersAndCountedWithin) {
  testing::TempDir dir;
  FileSystem& host = TheFileSystem();
  std::unique_ptr<LockedDirectory> outer, inner;
  ASSERT_EQ(host.LockDirectory(dir.path(), &outer), kOk);
  EXPECT_FALSE(OthersCanLock(dir.path()));
  // The same directory by another spelling does not wait for this process.
  ASSERT_EQ(host.LockDirectory(dir.path() + "/.", &inner), kOk);
  // Releasing the inner lock only ends one of two holds on the directory; others get in once the
  // outer one is gone as well.
  inner.reset();
  EXPECT_FALSE(OthersCanLock(dir.path()));
  outer.reset();
  EXPECT_TRUE(OthersCanLock(dir.path()));
  std::unique_ptr<LockedDirectory> lock;
  EXPECT_EQ(host.LockDirectory(dir / "missing", &lock), kFileNotFound);
}

// A directory's descriptor is kept from one lock to the next: the next
// lock is still on what the path names then, and an unlock lets others in
// even where a child of this program holds a copy of the descriptor.
TEST(LockDirectory, AKeptDescriptorLocksWhatThePathNamesNow) {
  testing::TempDir root;
  const std::string dir = root / "work";
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  FileSystem& host = TheFileSystem();
  std::unique_ptr<LockedDirectory> lock;
  ASSERT_EQ(host.LockDirectory(dir, &lock), kOk);
  lock.reset();
  // The path now names a new directory, while a descriptor kept from the first lock still refers
  // to the one renamed to "old". Locking through it unchecked would leave the new directory open
  // to others.
  ASSERT_EQ(rename(dir.c_str(), (root / "old").c_str()), 0);
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  ASSERT_EQ(host.LockDirectory(dir, &lock), kOk);
  EXPECT_FALSE(OthersCanLock(dir));
  EXPECT_TRUE(OthersCanLock(root / "old"));

  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  // Forked while the lock is held, so the child has a copy of the locked descriptor. Closing the
  // parent's copy alone would not free the lock then; it takes an explicit unlock.
  pid_t holder = fork();
  if (holder == 0) {  // keeps every descriptor until told to end
    char c;
    // With its own write end open the child would not see the end of the pipe, and the waitpid
    // below would hang.
    close(pipe_fds[1]);
    _exit(read(pipe_fds[0], &c, 1) >= 0 ? 0 : 1);
  }
  close(pipe_fds[0]);
  lock.reset();
  EXPECT_TRUE(OthersCanLock(dir)) << "the child's copy still holds the lock";
  // Closing the last write end makes the child's read return 0, which lets it exit.
  close(pipe_fds[1]);
  waitpid(holder, nullptr, 0);

  // Locked again after the unlock, and a file is no directory.
  ASSERT_EQ(host.LockDirectory(dir, &lock), kOk);
  EXPECT_FALSE(OthersCanLock(dir));
  lock.reset();
  testing::WriteFile(root / "file", "x");
  EXPECT_EQ(host.LockDirectory(root / "file", &lock), kPathNotFound);
  EXPECT_EQ(lock, nullptr);
}

TEST(Stat, WhatANameIsAndWhatItLeadsTo) {
  testing::TempDir dir;
  testing::WriteFile(dir / "file", "x");
  testing::WriteFile(dir / "read-only", "x", 0444);
  ASSERT_EQ(mkdir((dir / "dir").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
  ASSERT_EQ(symlink("read-only", (dir / "link").c_str()), 0);
  ASSERT_EQ(symlink("dir", (dir / "dir-link").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (dir / "dangling").c_str()), 0);
  // The first four flags describe what the name leads to, is_link and target the name itself. So
  // "dangling" gives kOk with exists false: the link is there, its target is not. "missing" and
  // "file/below" differ in code because the latter goes through something that is no directory.
  struct Case {
    const char* name;
    bool exists, is_directory, is_regular, read_only, is_link;
    const char* target;
    int code;
  } cases[] = {
      {"file", true, false, true, false, false, "", kOk},
      {"read-only", true, false, true, true, false, "", kOk},
      {"dir", true, true, false, false, false, "", kOk},
      {"fifo", true, false, false, false, false, "", kOk},
      {"link", true, false, true, true, true, "read-only", kOk},
      {"dir-link", true, true, false, false, true, "dir", kOk},
      {"dangling", false, false, false, false, true, "nowhere", kOk},
      {"missing", false, false, false, false, false, "", kFileNotFound},
      {"file/below", false, false, false, false, false, "", kPathNotFound},
  };
  for (const Case& c : cases) {
    FileInfo info;
    EXPECT_EQ(TheFileSystem().Stat(dir / c.name, &info), c.code) << c.name;
    EXPECT_EQ(info.exists, c.exists) << c.name;
    EXPECT_EQ(info.is_directory, c.is_directory) << c.name;
    EXPECT_EQ(info.is_regular, c.is_regular) << c.name;
    EXPECT_EQ(info.read_only, c.read_only) << c.name;
    EXPECT_EQ(info.is_link, c.is_link) << c.name;
    EXPECT_EQ(info.link_target, c.target) << c.name;
    EXPECT_EQ(info.link_trusted, c.is_link) << c.name;  // this user's own links
  }
  // The mode holds permission bits alone; the file type bits of st_mode would make this comparison
  // fail.
  EXPECT_EQ(TheFileSystem().Info(dir / "read-only").mode, 0444u);
}

TEST(Read, FewerBytesOnlyAtTheEnd) {
  testing::TempDir dir;
  std::string text;
  // The repeating alphabet makes data read from a wrong position show up, unless it is off by a
  // multiple of 26.
  for (int i = 0; i < 5000; ++i) text += static_cast<char>('a' + i % 26);
  testing::WriteFile(dir / "file", text);
  std::unique_ptr<File> file;
  std::uint64_t size = 0;
  ASSERT_EQ(TheFileSystem().Open(dir / "file", OpenMode::kRead, Links::kFollow, &file), kOk);
  ASSERT_EQ(file->Size(&size), kOk);
  EXPECT_EQ(size, text.size());
  std::string buffer(8192, '\0');
  std::size_t got = 0;
  struct Case {
    std::uint64_t at;
    std::size_t size;
    std::size_t got;
  } cases[] = {{0, 278, 278}, {4998, 2, 2}, {4990, 100, 10}, {5000, 10, 0}, {9000, 10, 0}, {0, 8192, 5000}};
  // Reading 100 bytes at 4990 of 5000 gives 10. At or past the end the read succeeds with 0 bytes,
  // so the end is told by the count and not by an error.
  for (const Case& c : cases) {
    ASSERT_EQ(file->Read(c.at, buffer.data(), c.size, &got), kOk) << c.at;
    EXPECT_EQ(got, c.got) << c.at;
    // The position is capped because substr throws when it starts beyond the end, as it would for
    // 9000.
    EXPECT_EQ(buffer.substr(0, got), text.substr(std::min<std::size_t>(c.at, text.size()), got)) << c.at;
  }
  // Pieces at their positions make the whole file.
  std::string read_back;
  // Four full pieces make 4096 bytes; the fifth brings the last 904, and being short it ends the
  // loop.
  do {
    ASSERT_EQ(file->Read(read_back.size(), buffer.data(), 1024, &got), kOk);
    read_back.append(buffer.data(), got);
  } while (got == 1024);
  EXPECT_EQ(read_back, text);
  EXPECT_EQ(file->Close(), kOk);
  EXPECT_EQ(file->Read(0, buffer.data(), 1, &got), kInvalidHandle) << "a read after the close";
}

TEST(Open, AppendingToAReadOnlyFileIsRefusedForEveryUser) {
  testing::TempDir dir;
  testing::WriteFile(dir / "LIST", "list", 0444);
  std::unique_ptr<File> file;
  // The kernel lets root write to a file of mode 0444, so refusing every user takes a check of the
  // mode bits. kCreate must fail before it truncates, which the unchanged content below confirms.
  for (Links links : {Links::kFollow, Links::kRefuse}) {
    EXPECT_EQ(TheFileSystem().Open(dir / "LIST", OpenMode::kAppend, links, &file), kAccessDenied);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(TheFileSystem().Open(dir / "LIST", OpenMode::kCreate, links, &file), kAccessDenied);
  }
  EXPECT_EQ(testing::ReadFile(dir / "LIST"), "list");
  ASSERT_EQ(symlink("LIST", (dir / "LINK").c_str()), 0);
  EXPECT_EQ(TheFileSystem().Open(dir / "LINK", OpenMode::kAppend, Links::kFollow, &file), kAccessDenied);
  // On POSIX, unlinking depends on the directory's permissions, not the file's, so this refusal
  // also comes from the file's mode. A link to the read-only file can go, since only the link is
  // removed.
  EXPECT_EQ(TheFileSystem().Delete(dir / "LIST"), kAccessDenied);
  EXPECT_EQ(TheFileSystem().Delete(dir / "LINK"), kOk);
  EXPECT_TRUE(testing::Exists(dir / "LIST"));
}

#if defined(__linux__)
// More changes than one read of the watch takes.
TEST(Changes, EveryChangeOfABigBatch) {
  testing::TempDir dir;
  std::unique_ptr<DirectoryWatch> watch;
  ASSERT_EQ(TheFileSystem().Watch(dir.path(), &watch), kOk);
  ASSERT_NE(watch, nullptr);
  std::vector<NameChange> changes;
  EXPECT_TRUE(watch->Changes(&changes));
  EXPECT_TRUE(changes.empty());
  constexpr int kFiles = 400;  // about 60 KB of events
  for (int i = 0; i < kFiles; ++i) testing::WriteFile(dir / (std::string(100, 'n') + std::to_string(i)), "x");
  ASSERT_TRUE(watch->Changes(&changes));
  // Creating, writing and closing a file count as one change, reported in the order of creation.
  ASSERT_EQ(changes.size(), static_cast<std::size_t>(kFiles));
  for (int i = 0; i < kFiles; ++i) {
    EXPECT_EQ(changes[i].name, std::string(100, 'n') + std::to_string(i));
    EXPECT_TRUE(changes[i].added);
  }
  ASSERT_EQ(unlink((dir / (std::string(100, 'n') + "7")).c_str()), 0);
  ASSERT_TRUE(watch->Changes(&changes));
  // Changes replaces what the vector held: had it appended, there would be 401 entries.
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_FALSE(changes[0].added);
}
#endif

// With the program's own handlers in place, the interrupt keys end it with
// 255, except while a child runs: then the run reports them, and they end
// the program again once the child is gone.
TEST(InstallInterruptHandlers, TheKeysWhileAChildRunsAndAfter) {
  struct Case {
    const char* script;  // what the child does
    int status;          // what the run reports
  } cases[] = {
      {"exit 0", kOk},
      {"kill -INT $PPID; exit 0", kInterrupted},
      {"kill -QUIT $PPID; exit 0", kInterrupted},
      {"kill -INT $$", kInterrupted},
  };
  for (const Case& c : cases) {
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    // Handlers apply to a whole process, so a forked child plays the program and the test runner
    // keeps its own. The shell is then a child of that child, and its $PPID is the played program.
    pid_t pid = fork();
    if (pid == 0) {
      close(report[0]);
      TheProcesses().InstallInterruptHandlers();
      const int status = TheProcesses().Run("sh", {"sh", "-c", c.script}, {"PATH=/usr/bin:/bin"});
      // The program lived through the run: it tells what the run reported.
      const char got = status == c.status ? 'y' : 'n';
      // The verdict on the run goes through the pipe before the signal is raised, because the exit
      // status is needed to show how the program ended.
      if (write(report[1], &got, 1) != 1) _exit(1);
      kill(getpid(), SIGINT);
      _exit(2);  // the key did not end the program
    }
    // Without this close, the read below would wait forever if the child died before writing.
    close(report[1]);
    char got = 0;
    EXPECT_EQ(read(report[0], &got, 1), 1) << c.script << ": the key ended the program during the run";
    close(report[0]);
    EXPECT_EQ(got, 'y') << c.script;
    int wstatus = 0;
    ASSERT_EQ(waitpid(pid, &wstatus, 0), pid);
    // The handler has to end the program by a normal exit with a code; death by the signal itself
    // would fail here.
    ASSERT_TRUE(WIFEXITED(wstatus)) << c.script;
    EXPECT_EQ(WEXITSTATUS(wstatus), kInterrupted) << c.script;
  }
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
  // A plain open of a FIFO waits for the other end, and /dev/zero has no end to read to. A
  // directory can be opened for reading on POSIX, so its type has to be checked as well.
  for (const Case& c : cases) {
    std::unique_ptr<File> file;
    EXPECT_EQ(TheFileSystem().Open(c.path, c.mode, Links::kFollow, &file), kAccessDenied) << c.path;
    EXPECT_EQ(file, nullptr);
  }
}

TEST(Open, ALinkIsRefusedWhenAsked) {
  testing::TempDir dir;
  testing::WriteFile(dir / "target", "t");
  ASSERT_EQ(symlink((dir / "target").c_str(), (dir / "LINK").c_str()), 0);
  std::unique_ptr<File> file;
  EXPECT_EQ(TheFileSystem().Open(dir / "LINK", OpenMode::kCreate, Links::kRefuse, &file), kAccessDenied);
  EXPECT_EQ(TheFileSystem().Open(dir / "LINK", OpenMode::kRead, Links::kRefuse, &file), kAccessDenied);
  // A plain chmod follows links, so without the refusal the target would end up with mode 0600
  // instead of 0644.
  EXPECT_EQ(TheFileSystem().SetPermissions(dir / "LINK", 0600), kAccessDenied);
  EXPECT_EQ(testing::ReadFile(dir / "target"), "t");
  struct stat st {};
  ASSERT_EQ(stat((dir / "target").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // The same link opens with kFollow, so the refusals above come from the Links argument.
  ASSERT_EQ(TheFileSystem().Open(dir / "LINK", OpenMode::kRead, Links::kFollow, &file), kOk);
}

// A file read at positions, through a link too; what is no regular file,
// or not there, tells why.
TEST(Open, ReadsAtPositionsAndOpensOnlyRegularFiles) {
  testing::TempDir dir;
  testing::WriteFile(dir / "f", "0123456789");
  ASSERT_EQ(0, symlink((dir / "f").c_str(), (dir / "link").c_str()));
  mkfifo((dir / "fifo").c_str(), 0644);
  mkdir((dir / "sub").c_str(), 0755);
  for (const char* name : {"f", "link"}) {
    std::unique_ptr<File> file;
    ASSERT_EQ(kOk, TheFileSystem().Open(dir / name, OpenMode::kRead, Links::kFollow, &file)) << name;
    std::uint64_t size = 0;
    EXPECT_EQ(kOk, file->Size(&size));
    EXPECT_EQ(10u, size);
    char buffer[8];
    std::size_t got = 0;
    ASSERT_EQ(kOk, file->Read(6, buffer, sizeof buffer, &got));
    ASSERT_EQ(4u, got) << "a short read at the end";
    EXPECT_EQ("6789", std::string(buffer, 4));
    // Going back from 6 to 1 works because each call carries its own position, with no cursor left
    // by the read before.
    ASSERT_EQ(kOk, file->Read(1, buffer, 3, &got));
    ASSERT_EQ(3u, got) << "at any position, in any order";
    EXPECT_EQ("123", std::string(buffer, 3));
    EXPECT_EQ(kOk, file->Read(10, buffer, sizeof buffer, &got));
    EXPECT_EQ(0u, got);
    EXPECT_EQ(kOk, file->Read(1000, buffer, sizeof buffer, &got));
    EXPECT_EQ(0u, got);
  }
  // A FIFO is found out without blocking.
  struct Row {
    std::string path;
    int code;
  } rows[] = {{dir / "fifo", kAccessDenied},
              {dir / "sub", kAccessDenied},
              {dir / "missing", kFileNotFound},
              {std::string("f\0x", 3), kFileNotFound}};
  // The last name is built with its length, as a plain C string would stop at the NUL and leave
  // just "f".
  for (const Row& row : rows) {
    std::unique_ptr<File> file;
    EXPECT_EQ(row.code, TheFileSystem().Open(row.path, OpenMode::kRead, Links::kFollow, &file)) << row.path;
    EXPECT_EQ(nullptr, file) << row.path;
  }
}

TEST(WriteFile, ReplacesALinkInsteadOfFollowingIt) {
  testing::TempDir dir;
  const std::string cwd = dir / "cwd";
  mkdir(cwd.c_str(), 0755);
  testing::WriteFile(dir / "target", "keep");
  ASSERT_EQ(0, symlink((dir / "target").c_str(), (cwd + "/FILE_ID.DIZ").c_str()));
  std::string why;
  ASSERT_EQ(kOk, TheFileSystem().WriteFile(cwd + "/FILE_ID.DIZ", "new text", &why)) << why;
  struct stat st;
  // lstat looks at the name itself; stat would follow a link left in place and report its regular
  // target.
  ASSERT_EQ(0, lstat((cwd + "/FILE_ID.DIZ").c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  // Write bits for group and others are masked out on both sides, so a mode of 0664 would pass
  // too.
  EXPECT_EQ(0644u & ~0022u, st.st_mode & 0777 & ~0022u);
  EXPECT_EQ("new text", testing::ReadFile(cwd + "/FILE_ID.DIZ"));
  EXPECT_EQ("keep", testing::ReadFile(dir / "target"));
  // A single entry shows that no temporary file stays behind.
  EXPECT_EQ(std::vector<std::string>{"FILE_ID.DIZ"}, testing::ListDir(cwd));
  // An existing file of that name is replaced too, in the current
  // directory as well.
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(cwd.c_str()), 0);
  // A bare name has no directory part to work with. The code is kept and checked only after the
  // way back, since a failed ASSERT leaves the test at once.
  const int code = TheFileSystem().WriteFile("FILE_ID.DIZ", "newer", &why);
  ASSERT_EQ(chdir(here), 0);
  ASSERT_EQ(kOk, code) << why;
  EXPECT_EQ("newer", testing::ReadFile(cwd + "/FILE_ID.DIZ"));
  EXPECT_EQ(std::vector<std::string>{"FILE_ID.DIZ"}, testing::ListDir(cwd));
}

TEST(WriteFile, FailsCleanlyWhereItCannotWrite) {
  // A folder of that name cannot be replaced, for root too.
  testing::TempDir dir;
  mkdir((dir / "FILE_ID.DIZ").c_str(), 0755);
  // The entry inside keeps the folder from being removed or replaced as an empty one could be.
  testing::WriteFile(dir / "FILE_ID.DIZ/inner", "x");
  std::string why;
  EXPECT_NE(kOk, TheFileSystem().WriteFile(dir / "FILE_ID.DIZ", "text", &why));
  EXPECT_NE("", why);
  EXPECT_EQ(std::vector<std::string>{"FILE_ID.DIZ"}, testing::ListDir(dir.path()));
  EXPECT_EQ("x", testing::ReadFile(dir / "FILE_ID.DIZ/inner"));
  EXPECT_EQ(kPathNotFound, TheFileSystem().WriteFile(dir / "missing/FILE_ID.DIZ", "text", &why));
  // The reason is the system's own text for the error, and it replaces the one left by the failed
  // call before.
  EXPECT_EQ(std::strerror(ENOENT), why);
}

TEST(StandardHandlesTest, AClosedOneIsOpenedOnTheNullDevice) {
  struct stat null_device, out_before, in_now, out_now;
  ASSERT_EQ(0, stat("/dev/null", &null_device));
  ASSERT_EQ(0, fstat(1, &out_before));
  const int saved = dup(0);
  // dup takes the lowest free number, so 3 or more means that descriptors 0, 1 and 2 were all open
  // at the start.
  ASSERT_GE(saved, 3);
  close(0);
  OpenClosedStandardHandles();
  // Only the result is kept here; descriptor 0 is restored before any assertion can leave the
  // test.
  const int in_state = fstat(0, &in_now);
  dup2(saved, 0);
  close(saved);
  ASSERT_EQ(0, in_state) << "descriptor 0 is still closed";
  // st_rdev identifies the device a node stands for, so equal values mean that descriptor 0 is now
  // the null device.
  EXPECT_EQ(null_device.st_rdev, in_now.st_rdev);
  EXPECT_TRUE(S_ISCHR(in_now.st_mode));
  ASSERT_EQ(0, fstat(1, &out_now));
  EXPECT_EQ(out_before.st_ino, out_now.st_ino) << "an open handle is left alone";
}

}  // namespace
}  // namespace diz
