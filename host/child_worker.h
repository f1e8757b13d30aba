// The child process that runs a program's function for the POSIX host
// (RunInChild): forked once, it takes one call at a time over a socket,
// and is forked anew after it crashed, hung or went.
#pragma once

#include "host/host.h"

namespace diz {

struct WorkerResult {
  int error = 0;          // errno when there was no child to run it
  bool replied = false;   // the call returned in the child, which lives on
  int exit_code = 0;      // what it returned, when replied
  int wait_status = 0;    // as waitpid gives it, when the child ended
  bool timed_out = false; // killed at the time limit
  bool not_loaded = false; // the entry's module or symbol could not be loaded
};

// Runs the call in the child and waits for it; the caller sees to the
// interrupt keys meanwhile.
WorkerResult RunInWorker(const ChildRun& run);

// Ends the child, if there is one, and waits for it.
void StopWorker();

}  // namespace diz
