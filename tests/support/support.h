// Helpers for tests: scratch directories, running programs with captured
// output, small file utilities and the locations inside the build tree.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace diz::testing {

// A fresh directory under $TMPDIR (or /tmp), removed with all its contents
// when the object goes, read-only files and folders included.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const;

 private:
  std::string path_;
};

struct RunOptions {
  std::string cwd;                     // empty: the caller's
  std::vector<std::string> set_env;    // "NAME=VALUE", added or overriding
  std::vector<std::string> unset_env;  // names removed
  std::string stdin_data;              // fed to the child's standard input
  int timeout_seconds = 60;            // then the child's group is killed
};

struct RunResult {
  int exit_code = -1;    // -1 when killed by a signal or not started
  int term_signal = 0;   // the signal that ended it, or 0
  bool timed_out = false;
  std::string out, err;
};

// Runs argv[0] (looked up on PATH) with the given arguments, in its own
// process group, and waits for it. Inside a TEST body write
// diz::testing::Run: a bare Run names the fixture's own Test::Run.
RunResult Run(const std::vector<std::string>& argv, const RunOptions& options = {});

void WriteFile(const std::string& path, std::string_view bytes, mode_t mode = 0644);

// A file of a tree to archive: its name ('/' between folders; a name that
// ends in '/' is an empty folder) and its text.
struct TreeFile {
  std::string name;
  std::string text;
};
// Runs a real archiver in a fresh folder that holds files: in command,
// "ARCH" stands for archive and "NAMES" for the files' names. The
// archiver's run, which must end with 0.
RunResult ArchiveTree(const std::vector<std::string>& command, const std::string& archive,
                      const std::vector<TreeFile>& files);
// The whole content of a file; a missing file is a test failure.
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);                      // lstat: links count
std::vector<std::string> ListDir(const std::string& dir);  // sorted, no . and ..

// One entry of GLEANO.TXT: "File: " and the name, an empty line, the
// description lines, an empty line; every line ends in CR LF.
std::string ReportEntry(const std::string& name, const std::vector<std::string>& lines);

// Whether text is exactly "Runtime error NNN at XXXX:XXXX." and CR LF, for
// this code and any site of four and four upper-case hexadecimal digits.
bool IsRuntimeErrorLine(std::string_view text, int code);

std::string BuildDir();
std::string BinPath(std::string_view program);  // BuildDir()/bin/program
std::string LibexecDir();                       // BuildDir()/libexec/diztools
bool HaveProgram(std::string_view name);        // an executable of that name on PATH

// Whether a process of that number still runs after up to two seconds of
// waiting for it to end (a zombie, ended but not yet reaped by its new
// parent, does not count).
bool ProcessStillRuns(int pid);

}  // namespace diz::testing
