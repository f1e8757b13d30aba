// Starting a program on POSIX hosts: the one place that makes a process
// for a program image, for the interpreter run and the back ends alike.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>

namespace diz::posix {

struct Launch {
  std::string path;            // the file to execute
  char* const* argv = nullptr;  // each ended by a null pointer
  char* const* envp = nullptr;
  int stdio[3] = {-1, -1, -1};  // what becomes 0, 1 and 2; -1: this program's
  std::string cwd;             // empty: this program's
  bool own_group = false;      // leads a process group of its own
  // Killed when this program ends, however it ends (Linux; elsewhere
  // started as any other).
  bool die_with_parent = false;
  bool clear_mask = false;     // starts with no signal blocked
  sigset_t defaults{};         // signals it starts with at their default action
};

// Starts the program and sets *pid. 0, or the errno of a start that
// failed, the program's execution included.
int StartProgram(const Launch& launch, pid_t* pid);

}  // namespace diz::posix
