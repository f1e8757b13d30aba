// The process seam: this program (its path, environment, standard output,
// interrupt keys and end) and every program it starts.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/host.h"

namespace diz {

class Processes {
 public:
  virtual ~Processes() = default;

  // Runs program (looked up on PATH when it holds no separator) with argv
  // and the given environment, and waits for it; the interrupt keys do not
  // end this program meanwhile. 0 when it was started and has ended,
  // whatever its exit code; kInterrupted when Ctrl-C or Ctrl-\ came
  // meanwhile or ended it (killed by SIGINT or SIGQUIT, or a shell's exit
  // code 130 or 131); else 2 (not found), 8, or 5.
  // On Windows a program gets one command line: argv[0] quoted, then the
  // other elements as given, each after a blank, as a DOS command tail
  // (the interpreter parses its own tail; the caller has quoted what
  // needs it).
  virtual int Run(const std::string& program, const std::vector<std::string>& argv,
                  const std::vector<std::string>& environment) = 0;

  // Runs the function of a shared module in a child process of this
  // program, which stands for the program started with that environment in
  // the current directory, without starting a program image. The child may
  // be kept for the next call of the same entry; a crash, a hang (past
  // `seconds`) or whatever it leaves running ends with the child, never
  // with this program. Results as Run; kInvalidFunction where the host
  // cannot do it, or the module or its entry cannot be loaded (the caller
  // then starts the program itself).
  virtual int RunInChild(const ChildRun& run) = 0;

  virtual std::string ProgramPath() = 0;  // resolved path of the executable
  virtual std::vector<std::string> Environment() = 0;  // "NAME=VALUE"

  // Writes to standard output at once (the console buffers).
  virtual int WriteStdout(const char* data, std::size_t size) = 0;
  virtual StdoutKind Stdout() = 0;
  // Ctrl-C and Ctrl-\ end the program with 255 and no message, after
  // writing out what *pending holds (see PendingOutput).
  virtual void InstallInterruptHandlers() = 0;
  [[noreturn]] virtual void Exit(int code) = 0;
};

// Standard output that the console holds back, for the interrupt handler
// to write out before the program ends: the bytes [0, size) of data are
// whole while `busy` is clear.
struct PendingOutput {
  const char* data = nullptr;
  volatile std::size_t size = 0;
  volatile int busy = 0;
};
// The output the interrupt handler writes out; nullptr: none.
void SetPendingOutput(PendingOutput* pending);

// The processes every DOS service uses: the real ones unless a test set
// others.
Processes& TheProcesses();
Processes& RealProcesses();  // the host's own
void SetProcesses(Processes* processes);  // nullptr restores the real one

}  // namespace diz
