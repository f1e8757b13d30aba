// The process seam: this program (its path, environment, standard output,
// interrupt keys and end) and every program it starts.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace diz {

// A program run without a shell (RunProgram): a fixed argument vector, its
// own process group, standard input from the null device or from a given
// text, its output captured up to a cap, and a time limit. At the limit or
// the cap the whole group is killed; whatever the program leaves running
// in its group goes when it ends.
struct ProcessRequest {
  // argv[0] is a path when it holds a folder; otherwise it is looked up
  // along the absolute elements of the PATH the program gets (FindProgram).
  std::vector<std::string> argv;
  // "NAME=VALUE" entries; nothing: this program's own environment.
  std::optional<std::vector<std::string>> environment;
  std::string cwd;                      // empty: this program's
  std::optional<std::string> stdin_data;  // nothing: the null device
  std::size_t out_cap = std::string::npos;  // more output ends the group
  std::size_t err_keep = std::string::npos;  // standard error beyond is dropped
  int seconds = 60;
  // The program is killed when this one ends, even by SIGKILL (Linux, and
  // Windows, where every back end ends with this program).
  bool die_with_parent = false;
};

struct ProcessResult {
  bool started = false;    // false: not found, or could not be executed
  int error = 0;           // then why, as a DOS code: 2 for a program not
                           // found, 4, 8, else 5
  std::string error_text;  // and the host's words for it, for a message
  int exit_code = -1;      // -1 when it did not exit normally
  int term_signal = 0;     // the signal that ended it, or 0
  bool timed_out = false;  // killed at the time limit
  bool capped = false;     // killed because its output passed out_cap
  std::string out;         // at most out_cap bytes
  std::string err;         // at most err_keep bytes
};

class Processes {
 public:
  virtual ~Processes() = default;

  // Runs program (when it holds no folder: the one FindProgram finds along
  // the PATH of the given environment) with argv and that environment, and
  // waits for it; the interrupt keys do not
  // end this program meanwhile. 0 when it was started and has ended,
  // whatever its exit code; kInterrupted when Ctrl-C or Ctrl-\ came
  // meanwhile or ended it (killed by SIGINT or SIGQUIT, or a shell's exit
  // code 130 or 131); else 2 (not found), 8, or 5. *exit_code, when
  // given, gets the program's exit code when it ended by itself, else -1.
  // On Windows a program gets one command line: argv[0] quoted, then the
  // other elements as given, each after a blank, as a DOS command tail
  // (the interpreter parses its own tail; the caller has quoted what
  // needs it).
  virtual int Run(const std::string& program, const std::vector<std::string>& argv,
                  const std::vector<std::string>& environment, int* exit_code) = 0;
  int Run(const std::string& program, const std::vector<std::string>& argv,
          const std::vector<std::string>& environment) {
    return Run(program, argv, environment, nullptr);
  }

  // Runs the function of a shared module in a child process of this
  // program, which stands for the program started with that environment in
  // the current directory, without starting a program image (POSIX); on
  // Windows, which cannot fork, the child is the program named by module
  // in its serving mode (ServeChildCalls), started once. The child may
  // be kept for the next call of the same entry; a crash, a hang (past
  // `seconds`) or whatever it leaves running ends with the child, never
  // with this program, and it never outlives this program. Results as
  // Run (the exit code is what the function returned); kInvalidFunction
  // where the host cannot do it, or the module or its entry cannot be
  // loaded, or (Windows) the program does not serve (the caller then
  // starts the program itself).
  virtual int RunInChild(const ChildRun& run, int* exit_code) = 0;
  int RunInChild(const ChildRun& run) { return RunInChild(run, nullptr); }

  // Runs a back-end program as the request says and waits for it; a start
  // that failed says why in the result's error.
  virtual ProcessResult RunProgram(const ProcessRequest& request) = 0;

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

// The back-end run of the processes in place.
ProcessResult RunProcess(const ProcessRequest& request);

// This program's process id.
unsigned long ThisProcessId();

// Waits that long (a retry's pause).
void SleepMilliseconds(int milliseconds);

// The pause before a program that could not be started is started again.
constexpr int kStartRetryPauseMs = 250;

// Runs start; when failed(result) says the program could not be started,
// runs it once more after kStartRetryPauseMs and gives that result. A
// start failure is the host's (no memory, no process left), which a short
// pause may cure.
template <typename Start, typename Failed>
auto StartedOnceMore(Start start, Failed failed) -> decltype(start()) {
  auto result = start();
  if (failed(result)) {
    SleepMilliseconds(kStartRetryPauseMs);
    result = start();
  }
  return result;
}

// The first executable regular file called name along the absolute
// elements of path_list (a PATH value, elements apart by
// kPathListSeparator); empty and relative elements name the current
// directory and are passed over. Empty when there is none, or when name
// holds a folder.
std::string FindProgram(std::string_view name, std::string_view path_list);

// PATH as this program has it, or kDefaultSearchPath when it is unset.
std::string ProgramSearchPath();

// Whether path is a file the host would start as a program (FindProgram's
// test of each candidate): an executable regular file on POSIX, any file
// that is no directory on Windows.
bool IsProgramFile(const std::string& path);

// The system's own interpreter: /bin/sh on POSIX, cmd.exe in the system
// folder on Windows.
std::string SystemInterpreter();

// The serving mode of a program that RunInChild starts where the host
// cannot fork (Windows): when args (the program's parameters) are the
// ones RunInChild starts it with, serves its calls with entry, one after
// the other, until this program's caller has gone, and gives the code to
// end with. Nothing for any other arguments, and on POSIX hosts.
std::optional<int> ServeChildCalls(const std::vector<std::string>& args, ModuleEntry entry);

// For a signal handler (async-signal-safe): kills the process group of the
// back end running now, and RunProgram starts none after it.
void StopChildren();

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
