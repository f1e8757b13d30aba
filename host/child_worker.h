// The child process that runs a program's function for RunInChild, kept
// from call to call and made anew after it crashed, hung or went: on
// POSIX hosts forked once and fed over a socket (posix/child_worker.cpp);
// on Windows the program named by the call, started once in its serving
// mode and fed over a pipe (win32/child_worker.cpp).
#pragma once

#include "host/host.h"

namespace diz {

struct WorkerResult {
  int error = 0;          // why there was no child to run it: errno
                          // (POSIX), the system's error (Windows)
  bool replied = false;   // the call returned in the child, which lives on
  int exit_code = 0;      // what it returned, when replied
  int wait_status = 0;    // how the child ended, when it did: as waitpid
                          // gives it (POSIX), its exit code (Windows)
  bool timed_out = false; // killed at the time limit
  bool not_loaded = false; // the entry's module or symbol could not be
                           // loaded (Windows: the program did not start
                           // serving)
};

// Runs the call in the child and waits for it; the caller sees to the
// interrupt keys meanwhile.
WorkerResult RunInWorker(const ChildRun& run);

// Ends the child, if there is one, and waits for it.
void StopWorker();

}  // namespace diz
