// The process seam on POSIX hosts: this program's own services and the
// interpreter run. Back ends are started by RunBackEnd (run_process.cpp),
// the extraction's child by the worker (child_worker.cpp).
#include "host/processes.h"

#if defined(__unix__) || defined(__APPLE__)

#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/child_worker.h"
#include "host/posix/error_codes.h"
#include "host/posix/run_process.h"
#include "host/posix/start_program.h"
#include "host/search_path.h"

extern char** environ;

namespace diz {

namespace {

using posix::DosCodeFor;
using posix::Operation;

// Set while a child runs; then the interrupt keys are noted in
// interrupted_during_run instead of ending this program.
volatile sig_atomic_t child_running = 0;
volatile sig_atomic_t interrupted_during_run = 0;
// Whether OnInterrupt is this program's handler of both keys (of those
// that are not ignored).
bool own_handlers = false;

constexpr int kInterruptKeys[] = {SIGINT, SIGQUIT};

// Whether the signal is ignored now. This program never ignores the keys
// itself: an ignored key was ignored when it started (a shell's background
// job, nohup, trap ''), and stays so, here and in every child, as
// system(3) leaves it.
bool Ignored(int sig) {
  struct sigaction now {};
  return ::sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}
PendingOutput* pending_output = nullptr;

// Writes out what the console holds back, unless the program was itself
// writing it at that moment (its write may have gone out in part).
// Async-signal-safe.
void WritePendingOutput() {
  // A second key while this write hangs (a pipe nobody reads) ends the
  // program at once.
  static volatile sig_atomic_t ending = 0;
  PendingOutput* pending = pending_output;
  if (pending == nullptr || pending->busy || ending) return;
  ending = 1;
  const std::size_t size = pending->size;
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(1, pending->data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void OnInterrupt(int) {
  if (child_running) {
    interrupted_during_run = 1;
    return;
  }
  WritePendingOutput();
  ::_exit(kInterrupted);
}

void NoteInterrupt(int) { interrupted_during_run = 1; }

// While a child runs, as system(3): the interrupt keys end the child, not
// this program. They are noted rather than ignored, so that a key pressed
// just as the child ends normally still stops the run. With the program's
// own handlers in place a flag tells them; otherwise a noting handler
// stands in for whatever was there until the child has ended.
class NotedInterrupts {
 public:
  NotedInterrupts() : swapped_(!own_handlers) {
    interrupted_during_run = 0;
    if (!swapped_) {
      child_running = 1;
      return;
    }
    struct sigaction note {};
    note.sa_handler = NoteInterrupt;
    sigemptyset(&note.sa_mask);
    // An ignored key stays ignored, for the child too.
    ::sigaction(SIGINT, nullptr, &old_int_);
    ::sigaction(SIGQUIT, nullptr, &old_quit_);
    if (old_int_.sa_handler != SIG_IGN) ::sigaction(SIGINT, &note, nullptr);
    if (old_quit_.sa_handler != SIG_IGN) ::sigaction(SIGQUIT, &note, nullptr);
  }
  ~NotedInterrupts() { Restore(); }
  NotedInterrupts(const NotedInterrupts&) = delete;
  NotedInterrupts& operator=(const NotedInterrupts&) = delete;

  // Puts the program's own handling back; whether a key came meanwhile.
  bool Restore() {
    if (!restored_) {
      if (swapped_) {
        ::sigaction(SIGINT, &old_int_, nullptr);
        ::sigaction(SIGQUIT, &old_quit_, nullptr);
      } else {
        child_running = 0;
      }
      restored_ = true;
    }
    return interrupted_during_run != 0;
  }

 private:
  bool swapped_;
  struct sigaction old_int_ {}, old_quit_ {};
  bool restored_ = false;
};

// How a child ended, as the user's Ctrl-C or not: killed by SIGINT or
// SIGQUIT, or a shell that reports such a death with 128 + the signal.
bool EndedByInterrupt(int wstatus) {
  if (WIFSIGNALED(wstatus)) return WTERMSIG(wstatus) == SIGINT || WTERMSIG(wstatus) == SIGQUIT;
  return WIFEXITED(wstatus) && (WEXITSTATUS(wstatus) == 128 + SIGINT || WEXITSTATUS(wstatus) == 128 + SIGQUIT);
}

// The program to start: as given when it holds a folder, else the one that
// FindProgram finds along the PATH it is to run with. Empty when there is
// none.
std::string ProgramToRun(const std::string& program, const std::vector<std::string>& environment) {
  return HoldsFolder(program) ? program : FindProgram(program, SearchPathOf(environment));
}

std::vector<char*> CStrings(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (const std::string& s : strings) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

// Starts the program with the interrupt keys (unless they are ignored)
// and SIGPIPE at their defaults; errno of a failed start, else 0.
int Spawn(const std::string& found, const std::vector<std::string>& argv,
          const std::vector<std::string>& environment, pid_t* pid) {
  if (found.empty()) return ENOENT;
  std::vector<char*> args = CStrings(argv);
  std::vector<char*> env = CStrings(environment);
  posix::Launch launch;
  launch.path = found;
  launch.argv = args.data();
  launch.envp = env.data();
  // A key ignored when this program started stays ignored in the child,
  // as system(3) leaves it.
  sigemptyset(&launch.defaults);
  for (int sig : kInterruptKeys)
    if (!Ignored(sig)) sigaddset(&launch.defaults, sig);
  sigaddset(&launch.defaults, SIGPIPE);
  return posix::StartProgram(launch, pid);
}

class PosixProcesses final : public Processes {
 public:
  using Processes::Run;
  int Run(const std::string& program, const std::vector<std::string>& argv,
          const std::vector<std::string>& environment, int* exit_code) override {
    if (exit_code != nullptr) *exit_code = -1;
    NotedInterrupts keys;
    pid_t pid = 0;
    const int error = Spawn(ProgramToRun(program, environment), argv, environment, &pid);
    int status = kOk;
    if (error != 0) {
      status = DosCodeFor(error, Operation::kStart);
    } else {
      int wstatus = 0;
      while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
      }
      if (exit_code != nullptr && WIFEXITED(wstatus)) *exit_code = WEXITSTATUS(wstatus);
      // The shell reports 127 when it could not start the program; the
      // interpreter itself ran, so the run counts as done. A Ctrl-C that
      // ended it was meant for the whole run.
      if (EndedByInterrupt(wstatus)) status = kInterrupted;
    }
    if (keys.Restore()) status = kInterrupted;
    return status;
  }

  using Processes::RunInChild;
  int RunInChild(const ChildRun& run, int* exit_code) override {
    if (exit_code != nullptr) *exit_code = -1;
    NotedInterrupts keys;
    WorkerResult result = RunInWorker(run);
    if (exit_code != nullptr && result.replied) *exit_code = result.exit_code;
    const bool interrupted = keys.Restore();
    if (result.not_loaded) return interrupted ? kInterrupted : kInvalidFunction;
    if (result.error != 0) return DosCodeFor(result.error, Operation::kStart);
    const bool died = !result.replied && !result.timed_out;
    if (interrupted || (died && EndedByInterrupt(result.wait_status))) return kInterrupted;
    return kOk;
  }

  ProcessResult RunProgram(const ProcessRequest& request) override { return posix::RunBackEnd(request); }

  // The executable of a running program stays the same: read once.
  std::string ProgramPath() override {
    if (!program_path_.empty()) return program_path_;
    char buffer[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return std::string();
    program_path_.assign(buffer, static_cast<std::size_t>(n));
    return program_path_;
  }

  std::vector<std::string> Environment() override {
    std::vector<std::string> out;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) out.emplace_back(*e);
    return out;
  }

  int WriteStdout(const char* data, std::size_t size) override {
    std::size_t done = 0;
    while (done < size) {
      ssize_t n = ::write(1, data + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return DosCodeFor(errno, Operation::kWrite);
      if (n == 0) return kDiskFull;
      done += static_cast<std::size_t>(n);
    }
    return kOk;
  }

  StdoutKind Stdout() override {
    // The character set the locale names (LC_ALL, LC_CTYPE, LANG); the
    // program itself keeps working in the C locale.
    std::setlocale(LC_CTYPE, "");
    const char* codeset = ::nl_langinfo(CODESET);
    bool utf8 = codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    std::setlocale(LC_CTYPE, "C");
    if (!::isatty(1)) return utf8 ? StdoutKind::kUtf8File : StdoutKind::kFile;
    return utf8 ? StdoutKind::kUtf8Terminal : StdoutKind::kTerminal;
  }

  void InstallInterruptHandlers() override {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    own_handlers = true;
    for (int sig : kInterruptKeys)
      if (!Ignored(sig) && ::sigaction(sig, &action, nullptr) != 0) own_handlers = false;
    // A closed standard output is a write error, not a silent death.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, nullptr);
  }

  [[noreturn]] void Exit(int code) override { std::_Exit(code); }

 private:
  std::string program_path_;
};

}  // namespace

Processes& RealProcesses() {
  static PosixProcesses processes;
  return processes;
}

void SetPendingOutput(PendingOutput* pending) { pending_output = pending; }

unsigned long ThisProcessId() { return static_cast<unsigned long>(::getpid()); }

void SleepMilliseconds(int milliseconds) {
  timespec left{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void OpenClosedStandardHandles() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor is this one.
    int opened = ::open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::string SystemInterpreter() { return "/bin/sh"; }

// The child forks here and loads the module: no program serves calls.
std::optional<int> ServeChildCalls(const std::vector<std::string>&, ModuleEntry) { return std::nullopt; }


}  // namespace diz

#endif
