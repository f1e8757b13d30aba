// Running a program without a shell: a fixed argument vector, its own
// process group, standard input from /dev/null or from a given text, its
// output captured up to a cap, and a time limit. At the limit or the cap
// the whole group is killed; whatever the program leaves running in its
// group goes when it ends.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace diz {

struct ProcessRequest {
  // argv[0] is a path when it holds a '/'; otherwise it is looked up along
  // the absolute elements of the PATH the program gets (FindProgram).
  std::vector<std::string> argv;
  // "NAME=VALUE" entries; nothing: this program's own environment.
  std::optional<std::vector<std::string>> environment;
  std::string cwd;                      // empty: this program's
  std::optional<std::string> stdin_data;  // nothing: /dev/null
  std::size_t out_cap = std::string::npos;  // more output ends the group
  std::size_t err_keep = std::string::npos;  // standard error beyond is dropped
  int seconds = 60;
  // The program is killed when this one ends, even by SIGKILL. Works only
  // when this program's main calls RunTrampolineIfAsked first; elsewhere
  // (or without /proc) the program is started directly.
  bool die_with_parent = false;
};

struct ProcessResult {
  bool started = false;    // false: not found, or could not be executed
  int exit_code = -1;      // -1 when it did not exit normally
  int term_signal = 0;     // the signal that ended it, or 0
  bool timed_out = false;  // killed at the time limit
  bool capped = false;     // killed because its output passed out_cap
  std::string out;         // at most out_cap bytes
  std::string err;         // at most err_keep bytes
};

ProcessResult RunProcess(const ProcessRequest& request);

// The first executable regular file called name in the absolute elements
// of path_list (a PATH value); empty and relative elements name the
// current directory and are passed over. Empty when there is none.
std::string FindProgram(std::string_view name, std::string_view path_list);

// PATH as this program has it, or the usual default when it is unset.
std::string ProgramSearchPath();

// For a signal handler (async-signal-safe): kills the process group of the
// program running now, and RunProcess starts none after it.
void StopChildren();

// When this call is the trampoline that die_with_parent starts, sets the
// program to die with its parent and executes it; returns only when it is
// not (or, having failed, with the exit code to end with). Call it first
// thing in main.
std::optional<int> RunTrampolineIfAsked(int argc, char** argv);

}  // namespace diz
