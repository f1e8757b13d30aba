// The built stand-in ended from outside while its back end runs, started
// with its standard handles closed, and with a PATH that names the
// current directory.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/support.h"
#include "tests/support/test_archives.h"

namespace diz::unarc {
namespace {

using diz::testing::ListDir;
using diz::testing::ReadFile;
using diz::testing::TempDir;
using diz::testing::WriteFile;

const std::string kDescription = "Best BBS door ever\r\n";

// An ARJ archive that arj made, holding FILE_ID.DIZ: a kind a back-end
// program reads.
void WriteArj(const std::string& path) {
  TempDir src;
  WriteFile(src / "FILE_ID.DIZ", kDescription);
  diz::testing::RunOptions options;
  options.cwd = src.path();
  ASSERT_EQ(diz::testing::Run({"arj", "a", "-y", path, "FILE_ID.DIZ"}, options).exit_code, 0)
      << "arj could not make the archive (make deps installs arj)";
}

std::string SystemPath() {
  const char* path = std::getenv("PATH");
  return path != nullptr ? path : "/usr/bin:/bin";
}

// A back end that notes its process number and then takes its time. The
// number is written beside pid_file and renamed into place, so that
// pid_file, once there, holds all of it.
void WriteSlowBackend(const std::string& path, const std::string& pid_file) {
  WriteFile(path,
            "#!/bin/sh\necho $$ > " + pid_file + ".part\nmv " + pid_file + ".part " + pid_file +
                "\nexec sleep 30\n",
            0755);
}

// Waits up to ten seconds for path to appear.
bool AppearsInTime(const std::string& path) {
  for (int i = 0; i < 1000; ++i) {
    if (diz::testing::Exists(path)) return true;
    usleep(10000);
  }
  return diz::testing::Exists(path);
}

// Starts argv[0] (a path) in cwd with exactly env, as the leader of a
// process group of its own, as a shell with job control starts a job; -1
// when it cannot fork. A failed exec ends the child with 127.
pid_t StartAsJob(std::vector<std::string> argv, std::vector<std::string> env, const std::string& cwd) {
  // Everything the child needs is made before the fork.
  std::vector<char*> c_argv, c_env;
  for (std::string& a : argv) c_argv.push_back(a.data());
  c_argv.push_back(nullptr);
  for (std::string& e : env) c_env.push_back(e.data());
  c_env.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    if (chdir(cwd.c_str()) == 0) execve(c_argv[0], c_argv.data(), c_env.data());
    _exit(127);
  }
  // Also here, so that the group exists whichever side runs first.
  if (pid > 0) setpgid(pid, pid);
  return pid;
}

struct StopRow {
  const char* label;
  const char* program;                // the stand-in's name
  std::vector<std::string> backends;  // faked, the first one is slow
  int sig;
  bool whole_group;  // the signal goes to the stand-in's group, not only to it
};

// The stand-in is started as a job of its own (so that it is a group
// leader and SIGINT is not ignored), the signal comes once its back end
// runs, and the shell reports how the stand-in ended.
TEST(StandInStopTest, NoBackEndAndNothingInTheCurrentDirectorySurvivesTheStandIn) {
  const StopRow rows[] = {
      // RAR: libarchive finds no archive in the bytes, and lsar runs.
      {"SIGINT", "RAR.EXE", {"lsar", "unar"}, SIGINT, false},
      {"SIGQUIT", "RAR.EXE", {"lsar", "unar"}, SIGQUIT, false},
      {"SIGTERM", "RAR.EXE", {"lsar", "unar"}, SIGTERM, false},
      {"SIGHUP", "RAR.EXE", {"lsar", "unar"}, SIGHUP, false},
      {"SIGKILL", "RAR.EXE", {"lsar", "unar"}, SIGKILL, false},
      {"SIGINT to the group", "RAR.EXE", {"lsar", "unar"}, SIGINT, true},
      {"SIGKILL to the group", "RAR.EXE", {"lsar", "unar"}, SIGKILL, true},
      // ARJ: 7-Zip first.
      {"SIGTERM, 7zz", "ARJ.EXE", {"7zz", "lsar", "unar"}, SIGTERM, false},
  };
  for (const StopRow& row : rows) {
    TempDir tmp;
    const std::string bin = tmp / "bin", cwd = tmp / "cwd", scratch = tmp / "scratch";
    for (const std::string& d : {bin, cwd, scratch}) mkdir(d.c_str(), 0755);
    const std::string pid_file = tmp / "backend.pid";
    WriteSlowBackend(bin + "/" + row.backends[0], pid_file);
    for (std::size_t i = 1; i < row.backends.size(); ++i)
      WriteFile(bin + "/" + row.backends[i], "#!/bin/sh\nexit 1\n", 0755);
    WriteFile(tmp / "game.arc", "any bytes: the back end never reads them");

    const pid_t standin = StartAsJob(
        {diz::testing::LibexecDir() + "/" + row.program, "e", tmp / "GAME.ARC", "FILE_ID.DIZ"},
        {"PATH=" + bin + ":" + SystemPath(), "TMPDIR=" + scratch}, cwd);
    ASSERT_GT(standin, 0) << row.label;
    if (!AppearsInTime(pid_file)) {
      kill(-standin, SIGKILL);
      waitpid(standin, nullptr, 0);
      FAIL() << row.label << ": the back end never ran";
    }
    ASSERT_EQ(0, kill(row.whole_group ? -standin : standin, row.sig)) << row.label;
    int status = 0;
    ASSERT_EQ(standin, waitpid(standin, &status, 0));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == row.sig)
        << row.label << ": status " << status;
    const std::string pid = ReadFile(pid_file);
    EXPECT_FALSE(diz::testing::ProcessStillRuns(std::stoi(pid)))
        << row.label << ": the back end outlived the stand-in";
    EXPECT_EQ(std::vector<std::string>{}, ListDir(cwd)) << row.label;
    EXPECT_EQ(std::vector<std::string>{}, ListDir(scratch)) << row.label;
  }
}

// Back ends are looked up along absolute PATH elements only: an empty or
// relative one names the current directory, and what lies there never runs.
TEST(StandInPathTest, NeverRunsAProgramFromARelativePathElement) {
  TempDir tmp;
  const std::string cwd = tmp / "cwd";
  mkdir(cwd.c_str(), 0755);
  for (const char* planted : {"7zz", "lsar", "unar"})
    WriteFile(cwd + "/" + planted, "#!/bin/sh\ntouch " + (tmp / "planted-ran") + "\nexit 1\n", 0755);
  WriteArj(tmp / "GAME.ARJ");
  struct Row {
    std::string path;
    int code;
  } rows[] = {
      {".:" + SystemPath(), 0},
      {":" + SystemPath(), 0},
      {SystemPath() + ":", 0},
      {"../cwd:" + SystemPath(), 0},
      {".::cwd", 2},  // no absolute element: the back ends are not installed
  };
  for (const Row& row : rows) {
    diz::testing::RunOptions options;
    options.cwd = cwd;
    options.set_env = {"PATH=" + row.path};
    diz::testing::RunResult r = diz::testing::Run(
        {diz::testing::LibexecDir() + "/ARJ.EXE", "e", tmp / "GAME.ARJ", "FILE_ID.DIZ"}, options);
    EXPECT_EQ(row.code, r.exit_code) << row.path << ": " << r.err;
    EXPECT_FALSE(diz::testing::Exists(tmp / "planted-ran")) << row.path;
    if (row.code == 0) {
      EXPECT_EQ(kDescription, ReadFile(cwd + "/FILE_ID.DIZ")) << row.path;
      unlink((cwd + "/FILE_ID.DIZ").c_str());
    }
  }
}

// Started with descriptors 0, 1 and 2 closed, the stand-in must not take
// a file it opens for one of them: the member is written whole and no
// message lands in a file.
TEST(StandInHandlesTest, WorksWithTheStandardHandlesClosed) {
  TempDir tmp;
  const std::string cwd = tmp / "cwd";
  mkdir(cwd.c_str(), 0755);
  WriteArj(tmp / "game.arj");
  WriteFile(tmp / "plain.zip",
            diz::testing::MakeArchive(diz::testing::Layout::kZipStored, {{"README.TXT", "x"}}));
  const std::string archives = ReadFile(tmp / "game.arj") + ReadFile(tmp / "plain.zip");
  struct Row {
    const char* program;
    std::string archive;
    int code;
  } rows[] = {
      {"ARJ.EXE", tmp / "GAME.ARJ", 0},       // through a back end
      {"PKUNZIP.EXE", tmp / "PLAIN.ZIP", 11},  // in process, with a message
  };
  for (const Row& row : rows) {
    diz::testing::RunOptions options;
    options.cwd = cwd;
    options.set_env = {"STANDIN=" + diz::testing::LibexecDir() + "/" + row.program,
                       "ARCHIVE=" + row.archive};
    diz::testing::RunResult r = diz::testing::Run(
        {"/bin/sh", "-c", "\"$STANDIN\" e \"$ARCHIVE\" FILE_ID.DIZ <&- >&- 2>&-; echo $?"},
        options);
    EXPECT_EQ(std::to_string(row.code) + "\n", r.out) << row.program;
    if (row.code == 0) {
      EXPECT_EQ(std::vector<std::string>{"FILE_ID.DIZ"}, ListDir(cwd)) << row.program;
      EXPECT_EQ(kDescription, ReadFile(cwd + "/FILE_ID.DIZ")) << row.program;
      unlink((cwd + "/FILE_ID.DIZ").c_str());
    } else {
      EXPECT_EQ(std::vector<std::string>{}, ListDir(cwd)) << row.program;
    }
    EXPECT_EQ(archives, ReadFile(tmp / "game.arj") + ReadFile(tmp / "plain.zip")) << row.program;
  }
}

}  // namespace
}  // namespace diz::unarc
