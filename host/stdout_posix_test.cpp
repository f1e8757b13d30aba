#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>

#include "host/host.h"
#include "tests/support/support.h"

namespace diz {
namespace {

struct Outcome {
  int exit_code = -1;
  std::string output;  // what reached standard output
};

// Runs body in a child whose standard output is the file out (a file, as
// when a sysop redirects it), and returns the child's exit code and what
// the file holds afterwards. body ends the child itself or returns 0.
Outcome InChild(const std::string& out, const std::function<void()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, 1) < 0) _exit(99);
    close(fd);
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Outcome outcome;
  outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  outcome.output = testing::ReadFile(out);
  return outcome;
}

void Write(const std::string& text) {
  if (TheHost().WriteStdout(text.data(), text.size()) != kOk) _exit(98);
}

TEST(Stdout, NothingHeldBackIsLostOrComesOutOfOrder) {
  testing::TempDir dir;
  const std::string out = dir / "out";

  // Written before a child that writes to the same file.
  Outcome run = InChild(out, [] {
    Write("before ");
    if (TheHost().Run("sh", {"sh", "-c", "printf 'child '"}, {"PATH=/usr/bin:/bin"}) != kOk) _exit(97);
    Write("after");
    TheHost().Exit(0);
  });
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "before child after");

  // Ctrl-C ends the program with everything written so far.
  Outcome interrupted = InChild(out, [] {
    TheHost().InstallInterruptHandlers();
    Write("progress\r\n");
    raise(SIGINT);
    _exit(0);  // not reached
  });
  EXPECT_EQ(interrupted.exit_code, kInterrupted);
  EXPECT_EQ(interrupted.output, "progress\r\n");

  // More than the host holds at once, in pieces of every size.
  std::string expected;
  for (int i = 0; i < 3000; ++i) expected += std::string(static_cast<std::size_t>(i % 97), 'a' + i % 26) + "\r\n";
  expected += std::string(20000, 'z');
  Outcome many = InChild(out, [&] {
    std::size_t at = 0;
    for (int i = 0; i < 3000; ++i) {
      const std::size_t size = static_cast<std::size_t>(i % 97) + 2;
      Write(expected.substr(at, size));
      at += size;
    }
    Write(expected.substr(at));
    if (TheHost().FlushStdout() != kOk) _exit(96);
    _exit(0);
  });
  EXPECT_EQ(many.exit_code, 0);
  EXPECT_EQ(many.output, expected);
}

TEST(Stdout, AFailedWriteIsReportedOnceAndLater) {
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open("/dev/full", O_WRONLY);
    if (fd < 0 || dup2(fd, 1) < 0) _exit(99);
    // Held back: the failure shows when the bytes are written out.
    if (TheHost().WriteStdout("x", 1) != kOk) _exit(1);
    if (TheHost().FlushStdout() != kDiskFull) _exit(2);
    if (TheHost().FlushStdout() != kOk) _exit(3);
    // Written out before a child starts: the next call reports it.
    if (TheHost().WriteStdout("y", 1) != kOk) _exit(4);
    if (TheHost().Run("true", {"true"}, {"PATH=/usr/bin:/bin"}) != kOk) _exit(5);
    if (TheHost().WriteStdout("z", 1) != kDiskFull) _exit(6);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the step that failed";
}

}  // namespace
}  // namespace diz
