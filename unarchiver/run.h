// One call of the stand-in, from its name and arguments to its exit code.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "unarchiver/backends.h"
#include "unarchiver/extract_module.h"  // kStandInSeconds
#include "unarchiver/names.h"
#include "unarchiver/status.h"

namespace diz::unarc {

struct Outcome {
  Exit code = Exit::kInternal;
  std::string message;  // one line for stderr; empty on success and when
                        // the archive simply has no such member
};

using BackendTable = std::function<std::vector<Backend>(Format)>;

// The message as standard error gets it: line breaks turned into blanks,
// other control bytes (of names quoted in it) shown as the console shows
// names.
std::string OneLine(std::string text);

// Runs the stand-in invoked as argv0 with args; the member, if found, is
// written into the current directory.
Outcome RunStandIn(const std::string& argv0, const std::vector<std::string>& args,
                   const BackendTable& backends);

// The stand-in as a program, argv[0] being the name it was called by: its
// stop handlers, the run with the real back ends, the message on standard
// error. Returns the exit code. The programs run it in a child process of
// their own where a shell would only have started the stand-in.
int StandInMain(const std::vector<std::string>& argv);

}  // namespace diz::unarc
