// Standard output redirected to a file: what the console holds back is
// written out whole and in order, on Ctrl-C too, and a failed write stops
// the program once.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>

#include "dos/console.h"
#include "dos/runtime_error.h"
#include "host/processes.h"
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
    TheConsole().Reset();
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

TEST(ConsoleOutput, NothingHeldBackIsLostOrComesOutOfOrder) {
  testing::TempDir dir;
  const std::string out = dir / "out";

  // Written out before a child that writes to the same file, and at the end.
  Outcome run = InChild(out, [] {
    TheConsole().Write("before ");
    TheConsole().Flush();
    if (TheProcesses().Run("sh", {"sh", "-c", "printf 'child '"}, {"PATH=/usr/bin:/bin"}) != kOk) _exit(97);
    TheConsole().Write("after");
    ExitProgram(0);
  });
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "before child after");

  // Ctrl-C ends the program with everything written so far.
  Outcome interrupted = InChild(out, [] {
    TheProcesses().InstallInterruptHandlers();
    TheConsole().WriteLine("progress");
    raise(SIGINT);
    _exit(0);  // not reached
  });
  EXPECT_EQ(interrupted.exit_code, kInterrupted);
  EXPECT_EQ(interrupted.output, "progress\r\n");

  // More than the console holds at once, in pieces of every size.
  std::string expected;
  for (int i = 0; i < 3000; ++i) expected += std::string(static_cast<std::size_t>(i % 97), 'a' + i % 26) + "\r\n";
  expected += std::string(20000, 'z');
  Outcome many = InChild(out, [&] {
    std::size_t at = 0;
    for (int i = 0; i < 3000; ++i) {
      const std::size_t size = static_cast<std::size_t>(i % 97) + 2;
      TheConsole().Write(expected.substr(at, size));
      at += size;
    }
    TheConsole().Write(expected.substr(at));
    ExitProgram(0);
  });
  EXPECT_EQ(many.exit_code, 0);
  EXPECT_EQ(many.output, expected);
}

TEST(ConsoleOutput, AFailedWriteStopsTheProgramOnce) {
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open("/dev/full", O_WRONLY);
    if (fd < 0 || dup2(fd, 1) < 0) _exit(99);
    TheConsole().Reset();
    int stops = 0;
    SetRuntimeErrorHandler([&stops](int code, ErrorSite) {
      if (code != kDiskFull) _exit(10);
      ++stops;
      throw stops;
    });
    // Held back: the failure shows when the bytes are written out.
    TheConsole().Write("x");
    try {
      TheConsole().Flush();
      _exit(1);
    } catch (int) {
    }
    TheConsole().Flush();  // the failed bytes are gone: nothing to fail
    _exit(stops == 1 ? 0 : 2);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the step that failed";
}

}  // namespace
}  // namespace diz
