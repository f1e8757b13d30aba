// What one run of a program keeps from file to file: the directory cache
// of the directories it works in, and how it starts the unarchivers. A run
// made in main (or by a test) is the active one until it ends; without an
// active run nothing is kept, and every answer is looked up anew. Also
// what both programs do before their work: the command line's answer and
// the exit codes.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/directory_cache.h"

namespace diz {

class Console;

// How a run ends: its work done (or the usage shown), or a failure of its
// own that it reported (a path not found, a file it could not create or
// open). The runtime-error stop keeps its code, Ctrl-C 255.
constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;

// How the unarchivers are started, for which inputs it was decided, and
// per program name whether the stand-in runs in a child of this program.
// Once the host could not (no such child here, or no extraction module to
// load), the shell runs every name.
struct DirectChoice {
  std::string interpreter, path, pathext, standin_dir;
  std::map<std::string, bool, std::less<>> direct;
  bool child_can_run = true;
};

// How a program shows itself on the console.
struct ProgramFace {
  std::string_view name;   // the version line's: "gleano"
  std::string_view title;  // the banner's: "GLEANO"
  std::size_t rule_width;  // of the rule under the banner
  void (*write_usage)(Console& out);
};

// What a program does before its work: loads the case tables, then writes
// the version line for --version alone, else the banner and, for no
// parameter or --help or -h alone, the usage. The exit code when the run
// ends there (the console flushed), nothing when the work is asked for.
std::optional<int> StartProgram(const ProgramFace& face, const std::vector<std::string>& args);

class ProgramRun {
 public:
  ProgramRun();
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  DirectoryCache directories;
  DirectChoice direct;
  bool work_place_writable = false;  // a new file could be made in the current directory

 private:
  ProgramRun* outer_;
};

// The run in progress, or nullptr.
ProgramRun* ActiveRun();

}  // namespace diz
