// RunInChild on the real host: a function run as a program in a child of
// the test, kept from call to call, replaced after a crash or a hang.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/processes.h"
#include "tests/support/support.h"

namespace diz {
namespace {

using testing::ReadFile;
using testing::TempDir;

// The module's entries (child_worker_test_module.cpp) get their orders in
// argv: argv[1] what to do, argv[2] a file to report to, argv[3] a value.
constexpr const char* kEntry = "TestEntry";
constexpr const char* kOtherEntry = "OtherTestEntry";

class RunInChildTest : public ::testing::Test {
 protected:
  int Call(std::vector<std::string> argv, std::vector<std::string> env = {}, bool quiet = false,
           int seconds = 10, const char* entry = kOtherEntry) {
    ChildRun run;
    run.module = DIZ_TEST_MODULE;
    run.symbol = entry;
    return Call(std::move(run), std::move(argv), std::move(env), quiet, seconds);
  }
  int CallModule(std::vector<std::string> argv, std::string module = DIZ_TEST_MODULE,
                 std::string symbol = kEntry) {
    ChildRun run;
    run.module = std::move(module);
    run.symbol = std::move(symbol);
    return Call(std::move(run), std::move(argv), {}, false, 10);
  }
  int Call(ChildRun run, std::vector<std::string> argv, std::vector<std::string> env, bool quiet, int seconds) {
    argv.insert(argv.begin(), "PKUNZIP.EXE");
    run.argv = std::move(argv);
    run.environment = std::move(env);
    run.output_to_null = quiet;
    run.seconds = seconds;
    return TheProcesses().RunInChild(run);
  }
  std::string Report() { return ReadFile(dir_ / "report"); }
  std::string report_path() { return dir_ / "report"; }

  TempDir dir_;
};

TEST_F(RunInChildTest, RunsInTheCurrentDirectoryWithTheGivenEnvironment) {
  const std::string before = std::filesystem::current_path().string();
  TempDir first, second;
  std::filesystem::current_path(first.path());
  EXPECT_EQ(kOk, Call({"where", report_path()}, {"PROBE=one"})) << "whatever the exit code";
  EXPECT_EQ(Report(), first.path() + "|one");
  EXPECT_EQ(kOk, Call({"where", report_path()}, {"PROBE=two"}));
  EXPECT_EQ(Report(), first.path() + "|two");
  // A new current directory: the child follows it.
  std::filesystem::current_path(second.path());
  EXPECT_EQ(kOk, Call({"where", report_path()}, {}));
  EXPECT_EQ(Report(), second.path() + "|-");
  std::filesystem::current_path(before);
}

TEST_F(RunInChildTest, TakesACallLargerThanOneReadBrings) {
  // Calls arrive in pieces of a few KiB: one of 300 KiB, then a small one
  // after it, must each come whole and in turn.
  const std::string large(300000, 'x');
  ASSERT_EQ(kOk, Call({"where", report_path()}, {"PROBE=" + large}));
  EXPECT_EQ(Report(), std::filesystem::current_path().string() + "|" + large);
  // The same environment again (the child keeps it), then another.
  ASSERT_EQ(kOk, Call({"where", report_path()}, {"PROBE=" + large}));
  EXPECT_EQ(Report(), std::filesystem::current_path().string() + "|" + large);
  ASSERT_EQ(kOk, Call({"where", report_path()}, {"PROBE=small"}));
  EXPECT_EQ(Report(), std::filesystem::current_path().string() + "|small");
}

TEST_F(RunInChildTest, KeepsOneChildAndReplacesItAfterACrashOrAHang) {
  ASSERT_EQ(kOk, Call({"pid", report_path()}));
  const std::string pid = Report();
  ASSERT_EQ(kOk, Call({"pid", report_path()}));
  EXPECT_EQ(Report(), pid) << "the same child takes the next call";
  EXPECT_NE(pid, std::to_string(::getpid()));

  EXPECT_EQ(kOk, Call({"crash", report_path()}, {"PROBE=kept"})) << "a crash ends the child, not the run";
  ASSERT_EQ(kOk, Call({"where", report_path()}, {"PROBE=kept"}));
  EXPECT_EQ(Report(), std::filesystem::current_path().string() + "|kept") << "the new child gets it whole";
  ASSERT_EQ(kOk, Call({"pid", report_path()}));
  const std::string after_crash = Report();
  EXPECT_NE(after_crash, pid);
  EXPECT_FALSE(testing::ProcessStillRuns(std::stoi(pid)));

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(kOk, Call({"hang", report_path()}, {}, false, 1));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_FALSE(testing::ProcessStillRuns(std::stoi(after_crash))) << "the hung child is killed";
  ASSERT_EQ(kOk, Call({"pid", report_path()}));
  EXPECT_NE(Report(), after_crash);

  // Another entry gets a child of its own.
  ASSERT_EQ(kOk, Call({"pid", report_path()}, {}, false, 10, kEntry));
  const std::string other = Report();
  ASSERT_EQ(kOk, Call({"pid", report_path()}));
  EXPECT_NE(Report(), other);
}

// Only what survives an exec reaches the child: a descriptor this program
// opened (say, one that holds a lock) is not kept open by it.
TEST_F(RunInChildTest, SeesOnlyTheDescriptorsAProgramWouldInherit) {
  const int closing = ::open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int inherited = ::open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(closing, 0);
  ASSERT_GE(inherited, 0);
  // A child made before they were opened would prove nothing.
  ASSERT_EQ(kOk, Call({"crash", report_path()}));
  ASSERT_EQ(kOk, Call({"descriptor", report_path(), std::to_string(closing)}));
  EXPECT_EQ(Report(), "closed");
  ASSERT_EQ(kOk, Call({"descriptor", report_path(), std::to_string(inherited)}));
  EXPECT_EQ(Report(), "open");
  ::close(closing);
  ::close(inherited);
}

TEST_F(RunInChildTest, StandardOutputGoesToTheNullDeviceWhenQuiet) {
  // The test's own output is a file here, so what the child prints shows.
  const std::string out = dir_ / "out";
  fflush(stdout);
  const int saved = ::dup(1);
  const int file = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::dup2(file, 1);
  Call({"crash", report_path()});  // a child that has this output
  int quiet = Call({"print", report_path()}, {}, true);
  int loud = Call({"print", report_path()}, {}, false);
  ::dup2(saved, 1);
  ::close(saved);
  ::close(file);
  EXPECT_EQ(kOk, quiet);
  EXPECT_EQ(kOk, loud);
  EXPECT_EQ(ReadFile(out), "to standard output\n");
}

bool ThisProcessMaps(const std::string& path) {
  return ReadFile("/proc/self/maps").find(std::filesystem::canonical(path).string()) != std::string::npos;
}

TEST_F(RunInChildTest, LoadsAModuleInTheChildOnly) {
  ASSERT_EQ(kOk, CallModule({"args", report_path(), "x y"}));
  EXPECT_EQ(Report(), "4|PKUNZIP.EXE|args|" + report_path() + "|x y");
  ASSERT_EQ(kOk, CallModule({"pid", report_path()}));
  const std::string pid = Report();
  EXPECT_NE(pid, std::to_string(::getpid()));
  ASSERT_EQ(kOk, CallModule({"pid", report_path()}));
  EXPECT_EQ(Report(), pid) << "the same child takes the next call";
  EXPECT_FALSE(ThisProcessMaps(DIZ_TEST_MODULE));

  // A crash in the module ends its child only; the next one loads it anew.
  EXPECT_EQ(kOk, CallModule({"crash", report_path()}));
  EXPECT_FALSE(testing::ProcessStillRuns(std::stoi(pid)));
  ASSERT_EQ(kOk, CallModule({"pid", report_path()}));
  EXPECT_NE(Report(), pid);

  // Two entries of the module each get a child of their own.
  ASSERT_EQ(kOk, Call({"pid", report_path()}));
  const std::string own = Report();
  ASSERT_EQ(kOk, CallModule({"pid", report_path()}));
  EXPECT_NE(Report(), own);
}

// The caller then starts the program itself; nothing has run.
TEST_F(RunInChildTest, AModuleThatCannotBeLoadedIsNotRun) {
  const std::string not_a_module = dir_ / "text.so";
  testing::WriteFile(not_a_module, "no module\n");
  const struct {
    std::string module, symbol;
  } cases[] = {{dir_ / "missing.so", "TestEntry"}, {not_a_module, "TestEntry"}, {DIZ_TEST_MODULE, "NoSuchEntry"}};
  for (const auto& c : cases) {
    EXPECT_EQ(kInvalidFunction, CallModule({"args", report_path()}, c.module, c.symbol)) << c.module << " " << c.symbol;
    EXPECT_FALSE(testing::Exists(report_path()));
  }
  ASSERT_EQ(kOk, CallModule({"args", report_path()}));
  EXPECT_EQ(Report(), "3|PKUNZIP.EXE|args|" + report_path());
}

}  // namespace
}  // namespace diz
