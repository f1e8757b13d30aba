#include "host/processes.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace diz {
namespace {

ProcessResult RunCapped(std::vector<std::string> argv, std::size_t cap, int seconds = 10) {
  ProcessRequest request;
  request.argv = std::move(argv);
  request.out_cap = cap;
  request.seconds = seconds;
  return RunProcess(request);
}

TEST(RunProcessTest, CapturesBothStreamsWithoutAShell) {
  ProcessResult r = RunCapped({"sh", "-c", "printf out; printf err >&2; exit 4"}, 100);
  EXPECT_TRUE(r.started);
  EXPECT_EQ(4, r.exit_code);
  EXPECT_EQ("out", r.out);
  EXPECT_EQ("err", r.err);
  // Arguments go through untouched.
  EXPECT_EQ("$HOME;*", RunCapped({"printf", "%s", "$HOME;*"}, 100).out);
}

TEST(RunProcessTest, StandardInputIsEmptyUnlessGiven) {
  EXPECT_EQ("", RunCapped({"cat"}, 100).out);
  ProcessRequest request;
  request.argv = {"cat"};
  request.stdin_data = std::string(300000, 'x');  // more than a pipe holds
  EXPECT_EQ(*request.stdin_data, RunProcess(request).out);
}

TEST(RunProcessTest, StopsTheWholeGroupAtTheCap) {
  // The grandchild writes forever; reaching the cap must end it too.
  ProcessResult r = RunCapped({"sh", "-c", "yes | cat"}, 1 << 20);
  EXPECT_TRUE(r.capped);
  EXPECT_EQ(std::size_t{1} << 20, r.out.size());
}

TEST(RunProcessTest, KeepsExactlyCapBytesWhenOutputEndsThere) {
  ProcessResult r = RunCapped({"head", "-c", "1000", "/dev/zero"}, 1000);
  EXPECT_FALSE(r.capped);
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(1000u, r.out.size());
}

TEST(RunProcessTest, KillsTheGroupAtTheTimeLimit) {
  // The grandchild holds the pipes open after its parent has gone.
  testing::TempDir dir;
  ProcessResult r = RunCapped({"sh", "-c", "sleep 20 & echo $! > " + (dir / "pid") + "; sleep 20"},
                              100, 1);
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(-1, r.exit_code);
  EXPECT_EQ(SIGKILL, r.term_signal);
  const std::string pid = testing::ReadFile(dir / "pid");
  ASSERT_NE("", pid);
  EXPECT_FALSE(testing::ProcessStillRuns(std::stoi(pid))) << "the grandchild outlived the limit";
}

TEST(RunProcessTest, RunsInTheGivenDirectoryAndEnvironment) {
  testing::TempDir dir;
  ProcessRequest request;
  request.argv = {"sh", "-c", "pwd; echo \"$DIZ_A\""};
  request.cwd = dir.path();
  request.environment = std::vector<std::string>{"DIZ_A=1", "PATH=/usr/bin:/bin"};
  ProcessResult r = RunProcess(request);
  EXPECT_EQ(dir.path() + "\n1\n", r.out);
}

TEST(RunProcessTest, AMissingProgramIsNotStarted) {
  EXPECT_FALSE(RunCapped({"no-such-program-here"}, 100).started);
  EXPECT_FALSE(RunCapped({"/no/such/program"}, 100).started);
  EXPECT_EQ(kFileNotFound, RunCapped({"no-such-program-here"}, 100).error);
  EXPECT_EQ(kFileNotFound, RunCapped({"/no/such/program"}, 100).error);
}

// A start that fails keeps its reason: here no descriptor is left for the
// pipes (in a child of the test, which the limit would hamper).
TEST(RunProcessTest, AFailedStartTellsWhy) {
  for (bool with_input : {false, true}) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      struct rlimit none {3, 3};
      ::setrlimit(RLIMIT_NOFILE, &none);
      ProcessRequest request;
      request.argv = {"true"};
      if (with_input) request.stdin_data = "x";
      const ProcessResult r = RunProcess(request);
      ::_exit(!r.started && r.error == kTooManyOpenFiles && r.error_text == std::strerror(EMFILE) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "with input: " << with_input;
  }
}

// A back end that is to die with its parent starts another way (Linux):
// everything else stays as it is.
TEST(RunProcessTest, DyingWithTheParentChangesNothingElse) {
  testing::TempDir dir;
  for (bool die : {false, true}) {
    auto run = [die](std::vector<std::string> argv) {
      ProcessRequest request;
      request.argv = std::move(argv);
      request.die_with_parent = die;
      request.seconds = 10;
      return request;
    };
    ProcessRequest streams = run({"sh", "-c", "printf out; printf err >&2; exit 4"});
    ProcessResult r = RunProcess(streams);
    EXPECT_TRUE(r.started && r.exit_code == 4 && r.out == "out" && r.err == "err") << die;
    // Its own process group, and the null device as input.
    r = RunProcess(run({"sh", "-c", "echo $$ $(cut -d' ' -f5 /proc/$$/stat); cat"}));
    ASSERT_TRUE(r.started) << die;
    const std::size_t blank = r.out.find(' ');
    ASSERT_NE(blank, std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(0, blank) + "\n", r.out.substr(blank + 1)) << die;
    ProcessRequest input = run({"cat"});
    input.stdin_data = std::string(300000, 'x');
    EXPECT_EQ(*input.stdin_data, RunProcess(input).out) << die;
    ProcessRequest where = run({"sh", "-c", "pwd; echo \"$DIZ_A\""});
    where.cwd = dir.path();
    where.environment = std::vector<std::string>{"DIZ_A=1", "PATH=/usr/bin:/bin"};
    EXPECT_EQ(dir.path() + "\n1\n", RunProcess(where).out) << die;
    ProcessRequest capped = run({"sh", "-c", "yes | cat"});
    capped.out_cap = 1000;
    r = RunProcess(capped);
    EXPECT_TRUE(r.capped && r.out.size() == 1000) << die;
    ProcessRequest slow = run({"sleep", "20"});
    slow.seconds = 1;
    EXPECT_TRUE(RunProcess(slow).timed_out) << die;
    // A start that fails tells why, the program's execution included.
    const struct {
      std::string program, cwd;
      int error;
    } failures[] = {{"/no/such/program", "", kFileNotFound},
                    {dir / "plain", "", kAccessDenied},
                    {"true", dir / "none", kFileNotFound}};
    testing::WriteFile(dir / "plain", "data", 0644);
    for (const auto& f : failures) {
      ProcessRequest failing = run({f.program});
      failing.cwd = f.cwd;
      r = RunProcess(failing);
      EXPECT_FALSE(r.started) << f.program << " " << die;
      EXPECT_EQ(f.error, r.error) << f.program << " " << die;
    }
  }
}

// The back end ends with the program that started it, even when that one
// is killed by SIGKILL and has no chance to stop it.
TEST(RunProcessTest, ABackEndDiesWithItsParent) {
  testing::TempDir dir;
  const std::string pid_file = dir / "pid";
  const pid_t parent = ::fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {
    ProcessRequest request;
    request.argv = {"sh", "-c", "echo $$ > " + pid_file + ".new && mv " + pid_file + ".new " + pid_file +
                                    " && exec sleep 30"};
    request.die_with_parent = true;
    RunProcess(request);
    ::_exit(0);
  }
  for (int i = 0; i < 1000 && !testing::Exists(pid_file); ++i) ::usleep(10000);
  const std::string pid = testing::ReadFile(pid_file);
  ASSERT_NE("", pid);
  ASSERT_EQ(0, ::kill(parent, SIGKILL));
  ASSERT_EQ(parent, ::waitpid(parent, nullptr, 0));
  EXPECT_FALSE(testing::ProcessStillRuns(std::stoi(pid))) << "the back end outlived its parent";
}

// Only absolute PATH elements count: the others name the current
// directory, which may hold anything.
TEST(FindProgramTest, LooksAlongAbsoluteElementsOnly) {
  testing::TempDir dir;
  ::mkdir((dir / "bin").c_str(), 0755);
  testing::WriteFile(dir / "bin/tool", "#!/bin/sh\n", 0755);
  testing::WriteFile(dir / "bin/plain", "data", 0644);
  const std::string bin = dir / "bin";
  // The same folder named from the current directory.
  const std::string relative = std::filesystem::relative(bin).string();
  ASSERT_EQ(0, ::access((relative + "/tool").c_str(), X_OK));
  struct Row {
    std::string name, path, want;
  } rows[] = {
      {"tool", bin, bin + "/tool"},
      {"tool", "/nonexistent:" + bin + "/", bin + "/tool"},
      {"plain", bin, ""},  // not executable
      {"tool", "", ""},
      {"tool", relative, ""},
      {"tool", ":.:" + relative + ":", ""},
      {"tool", relative + ":" + bin, bin + "/tool"},
      {"bin/tool", dir.path(), ""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.want, FindProgram(row.name, row.path)) << row.name << " on " << row.path;
  }
}

}  // namespace
}  // namespace diz
