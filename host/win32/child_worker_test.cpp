// RunInChild on Windows: a program in its serving mode, started once and
// kept from call to call, started anew after a crash or a hang, tied to
// this program by its job, with only the handles a started program gets.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/processes.h"

namespace diz {
namespace {

// The build names the program by its Unix path; wine's drive Z: is the root.
std::string WindowsPath(std::string path) {
  // The Unix path "/b/p.exe" becomes "Z:\b\p.exe"; a path with no leading slash only has its
  // slashes turned.
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// A file that cannot be opened reads as empty, so a report that was never written compares equal
// to "". Binary mode keeps line ends as they were written.
std::string ReadAll(const std::string& path) {
  std::string out;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}

std::string CurrentDirectory() {
  char dir[MAX_PATH];
  // On success the call returns the length without the closing NUL, which is just the count the
  // string needs.
  return std::string(dir, ::GetCurrentDirectoryA(MAX_PATH, dir));
}

// An ended process can still be opened while someone holds a handle to it, so opening alone proves
// nothing. The wait gives a process that is just ending two seconds to go; only a timeout counts
// as running. The pid must be decimal text, or stoul throws.
bool ProcessRuns(const std::string& pid) {
  HANDLE h = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul(pid)));
  if (h == nullptr) return false;
  const bool runs = ::WaitForSingleObject(h, 2000) == WAIT_TIMEOUT;
  ::CloseHandle(h);
  return runs;
}

class RunInChildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    ::GetTempPathA(MAX_PATH, temp);
    // The temp path already ends in a backslash. The process id keeps test programs running side
    // by side off each other's report.
    report_ = std::string(temp) + "diz-worker-" + std::to_string(::GetCurrentProcessId()) + ".txt";
  }
  void TearDown() override { ::DeleteFileA(report_.c_str()); }

  // Runs one call and returns the code of RunInChild. The old report is deleted first, so that
  // what Report() finds afterwards comes from this call and not from an earlier one.
  int Call(std::vector<std::string> argv, std::vector<std::string> env = {"PROBE=one"}, int seconds = 10,
           std::string program = WindowsPath(DIZ_SERVING_PROGRAM)) {
    ::DeleteFileA(report_.c_str());
    ChildRun run;
    run.module = std::move(program);
    run.symbol = "Entry";
    // The program name goes in front, so {"args", report_} arrives as three arguments.
    argv.insert(argv.begin(), "PKUNZIP.EXE");
    run.argv = std::move(argv);
    run.environment = std::move(env);
    run.seconds = seconds;
    return TheProcesses().RunInChild(run);
  }
  std::string Report() { return ReadAll(report_); }

  std::string report_;
};

TEST_F(RunInChildTest, RunsEachCallWithItsArgumentsAndEnvironment) {
  ASSERT_EQ(kOk, Call({"args", report_, "x y"})) << "whatever the exit code";
  // The 4 counts the program name too, and "x y" stays one argument despite its space.
  EXPECT_EQ(Report(), "4|PKUNZIP.EXE|args|" + report_ + "|x y");
  ASSERT_EQ(kOk, Call({"where", report_}, {"PROBE=one"}));
  EXPECT_EQ(Report(), CurrentDirectory() + "|one");
  ASSERT_EQ(kOk, Call({"where", report_}, {"PROBE=two"}));
  EXPECT_EQ(Report(), CurrentDirectory() + "|two");
  ASSERT_EQ(kOk, Call({"where", report_}, {"OTHER=1"}));
  EXPECT_EQ(Report(), CurrentDirectory() + "|-") << "what the call's environment lacks is gone";
  // A call larger than the pipe takes at once comes whole.
  const std::string large(30000, 'x');
  std::vector<std::string> env = {"PROBE=" + large};
  // With PROBE these are 31 values of 30000 characters, some 930000 in all.
  for (int i = 0; i < 30; ++i) env.push_back("FILLER" + std::to_string(i) + "=" + large);
  ASSERT_EQ(kOk, Call({"where", report_}, env));
  EXPECT_EQ(Report(), CurrentDirectory() + "|" + large);
}

TEST_F(RunInChildTest, KeepsOneChildAndStartsItAnewAfterACrashOrAHang) {
  ASSERT_EQ(kOk, Call({"pid", report_}));
  const std::string pid = Report();
  // The report was deleted in between, so an equal pid was written anew by the same process.
  ASSERT_EQ(kOk, Call({"pid", report_}));
  EXPECT_EQ(Report(), pid) << "the same child takes the next call";
  EXPECT_NE(pid, std::to_string(::GetCurrentProcessId()));

  EXPECT_EQ(kOk, Call({"crash", report_})) << "a crash ends the child, not the run";
  EXPECT_FALSE(ProcessRuns(pid));
  ASSERT_EQ(kOk, Call({"pid", report_}));
  const std::string after_crash = Report();
  EXPECT_NE(after_crash, pid);

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(kOk, Call({"hang", report_}, {"PROBE=one"}, 1));
  // The limit is 1 second. The bound of 8 leaves room for a slow machine and still lies below the
  // 10 seconds Call uses by default.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
  EXPECT_FALSE(ProcessRuns(after_crash)) << "the hung child is ended";
  ASSERT_EQ(kOk, Call({"pid", report_}));
  EXPECT_NE(Report(), after_crash);
}

TEST_F(RunInChildTest, AChildEndedByCtrlCEndsTheRun) {
  // Unlike a crash, which gives kOk, this end reaches the caller as a code of its own; the next
  // call must still be served.
  EXPECT_EQ(kInterrupted, Call({"interrupted", report_}));
  ASSERT_EQ(kOk, Call({"pid", report_}));
}

TEST_F(RunInChildTest, TheChildEndsWithThisProgramAndHoldsOnlyItsOwnHandles) {
  // A program that starts a child and is killed: its child goes with it.
  const std::string program = WindowsPath(DIZ_SERVING_PROGRAM);
  // Each char is widened by itself, which holds for ASCII paths only.
  std::wstring line = L"\"" + std::wstring(program.begin(), program.end()) + L"\" start-worker " +
                      std::wstring(report_.begin(), report_.end());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into its command line, so it gets the string's own buffer and not a
  // constant.
  ASSERT_TRUE(::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
  ::WaitForSingleObject(process.hProcess, 20000);
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hProcess);
  ::CloseHandle(process.hThread);
  // A starter still running after the 20 seconds would give STILL_ACTIVE (259), so this check
  // catches a wait that ran out as well.
  EXPECT_EQ(code, 9u);
  const std::string orphan = Report();
  ASSERT_FALSE(orphan.empty());
  // The report holds the pid of the starter's child. One that is still there fails the test and is
  // then ended, so that it does not stay behind.
  if (ProcessRuns(orphan)) {
    ADD_FAILURE() << "the child outlived the program that started it";
    HANDLE h = ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(std::stoul(orphan)));
    if (h != nullptr) {
      ::TerminateProcess(h, 1);
      ::CloseHandle(h);
    }
  }

  // A handle this program opened for inheritance after the child started
  // would prove nothing: the child is started anew after it is opened.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE event = ::CreateEventW(&inherit, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  Call({"crash", report_});
  // An inherited handle has the same value in the child as here, so the number alone lets the
  // child look for it.
  ASSERT_EQ(kOk, Call({"handle", report_, std::to_string(reinterpret_cast<std::uintptr_t>(event))}));
  EXPECT_EQ(Report(), "closed");
  ::CloseHandle(event);
}

TEST_F(RunInChildTest, StandardOutputGoesToTheNullDeviceWhenQuiet) {
  char temp[MAX_PATH];
  ::GetTempPathA(MAX_PATH, temp);
  const std::string out = std::string(temp) + "diz-worker-out-" + std::to_string(::GetCurrentProcessId());
  // The handle is not inheritable as opened, so inheritance alone would not hand it to the child.
  SECURITY_ATTRIBUTES plain{sizeof plain, nullptr, FALSE};
  HANDLE file = ::CreateFileA(out.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &plain, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  HANDLE saved = ::GetStdHandle(STD_OUTPUT_HANDLE);
  ::SetStdHandle(STD_OUTPUT_HANDLE, file);
  Call({"crash", report_});  // a child that has this output
  ChildRun quiet;
  quiet.module = WindowsPath(DIZ_SERVING_PROGRAM);
  quiet.symbol = "Entry";
  quiet.argv = {"PKUNZIP.EXE", "print", report_};
  quiet.environment = {"PROBE=one"};
  quiet.output_to_null = true;
  quiet.seconds = 10;
  // Both calls are alike but for output_to_null. Their codes are checked only once the saved
  // output is back in place.
  const int silent = TheProcesses().RunInChild(quiet);
  quiet.output_to_null = false;
  const int loud = TheProcesses().RunInChild(quiet);
  ::SetStdHandle(STD_OUTPUT_HANDLE, saved);
  ::CloseHandle(file);
  EXPECT_EQ(kOk, silent);
  EXPECT_EQ(kOk, loud);
  // The line must be there exactly once, from the second call: twice would mean the quiet call
  // wrote here, and none that the other call's output was lost.
  EXPECT_EQ(ReadAll(out), "to standard output\n");
  ::DeleteFileA(out.c_str());
}

// The caller then starts the program itself; nothing has run.
TEST_F(RunInChildTest, AProgramThatDoesNotServeIsNotRunAgain) {
  char windows[MAX_PATH];
  ::GetSystemDirectoryA(windows, MAX_PATH);
  // One program does not exist; the other starts but knows nothing of serving.
  const std::string cases[] = {WindowsPath(DIZ_SERVING_PROGRAM) + ".missing.exe",
                               std::string(windows) + "\\hostname.exe"};
  for (const std::string& program : cases) {
    EXPECT_EQ(kInvalidFunction, Call({"args", report_}, {"PROBE=one"}, 10, program)) << program;
    EXPECT_EQ(Report(), "");
  }
  // The failed attempts must not keep a serving program from taking the next call.
  ASSERT_EQ(kOk, Call({"args", report_}));
  EXPECT_EQ(Report(), "3|PKUNZIP.EXE|args|" + report_);
}

}  // namespace
}  // namespace diz
