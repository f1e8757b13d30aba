// What one run of a program keeps from file to file: the directory cache
// of the directories it works in, and how it starts the unarchivers. A run
// made in main (or by a test) is the active one until it ends; without an
// active run nothing is kept, and every answer is looked up anew.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dos/directory_cache.h"

namespace diz {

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
  std::string interpreter, path, standin_dir;
  std::map<std::string, bool, std::less<>> direct;
  bool child_can_run = true;
};

// What the command line asks for: the version (--version alone), the
// usage (nothing, or --help or -h alone), or the program's work.
enum class Asked { kWork, kUsage, kVersion };
Asked WhatIsAsked(const std::vector<std::string>& args);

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
