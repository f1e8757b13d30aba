// Running back ends on POSIX systems: started into a process group of
// their own (StartProgram), their pipes read with poll until a deadline.
#include "host/posix/run_process.h"

#include "host/host.h"
#include "host/search_path.h"

#if defined(__unix__) || defined(__APPLE__)

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/posix/error_codes.h"
#include "host/posix/start_program.h"

extern char** environ;

namespace diz {
namespace {

using Clock = std::chrono::steady_clock;

// The group of the program running now (0: none), and whether a stop was
// asked for; both read in signal handlers.
std::atomic<int> running_group{0};
std::atomic<bool> stopped{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

bool MakePipe(Fd* read_end, Fd* write_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  read_end->Reset(fds[0]);
  write_end->Reset(fds[1]);
  return true;
}

void SetNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::vector<char*> CStrings(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (const std::string& s : strings) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

// The signals that end a run from outside, held back between the start
// and the note of the new group, so that a handler always sees the group.
class HoldStopSignals {
 public:
  HoldStopSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
    ::sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~HoldStopSignals() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }
  HoldStopSignals(const HoldStopSignals&) = delete;
  HoldStopSignals& operator=(const HoldStopSignals&) = delete;

 private:
  sigset_t old_;
};

// Writing to a program that has ended must not end this one.
class IgnoreBrokenPipes {
 public:
  IgnoreBrokenPipes() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &old_);
  }
  ~IgnoreBrokenPipes() { ::sigaction(SIGPIPE, &old_, nullptr); }
  IgnoreBrokenPipes(const IgnoreBrokenPipes&) = delete;
  IgnoreBrokenPipes& operator=(const IgnoreBrokenPipes&) = delete;

 private:
  struct sigaction old_ {};
};

// This program's ends of the three pipes, and the program's.
struct Pipes {
  Fd in_read, in_write, out_read, out_write, err_read, err_write;
};

// Standard input from the null device or a pipe for the given text; errno
// of what failed, else 0.
int OpenPipes(const ProcessRequest& request, Pipes* pipes) {
  if (request.stdin_data) {
    if (!MakePipe(&pipes->in_read, &pipes->in_write)) return errno;
  } else {
    pipes->in_read.Reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (pipes->in_read.get() < 0) return errno;
  }
  if (!MakePipe(&pipes->out_read, &pipes->out_write) || !MakePipe(&pipes->err_read, &pipes->err_write))
    return errno;
  return 0;
}

// Starts the program with default signal actions and nothing blocked,
// whatever this program ignores or holds back, and notes its group;
// errno of a start that failed, else 0.
int StartBackEnd(const ProcessRequest& request, const std::string& program, const Pipes& pipes, pid_t* pid) {
  std::vector<char*> argv = CStrings(request.argv);
  std::vector<char*> env = request.environment ? CStrings(*request.environment) : std::vector<char*>{};
  posix::Launch launch;
  launch.path = program;
  launch.argv = argv.data();
  launch.envp = request.environment ? env.data() : environ;
  launch.stdio[0] = pipes.in_read.get();
  launch.stdio[1] = pipes.out_write.get();
  launch.stdio[2] = pipes.err_write.get();
  launch.cwd = request.cwd;
  launch.own_group = true;
  launch.die_with_parent = request.die_with_parent;
  launch.clear_mask = true;
  sigemptyset(&launch.defaults);
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&launch.defaults, sig);
  HoldStopSignals hold;
  if (stopped.load()) return ECANCELED;
  const int error = posix::StartProgram(launch, pid);
  if (error == 0) running_group.store(*pid);
  return error;
}

long long MillisecondsUntil(Clock::time_point deadline) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                               std::chrono::steady_clock::now())
      .count();
}

// Feeds standard input and collects the output until both outputs end,
// the time is up or the output passes the cap.
class Pump {
 public:
  Pump(const ProcessRequest& request, Pipes& pipes, pid_t pid, ProcessResult* result)
      : request_(request), pipes_(pipes), pid_(pid), result_(result) {
    if (request.stdin_data && request.stdin_data->empty()) pipes.in_write.Reset();
    if (pipes.in_write.get() >= 0) SetNonBlocking(pipes.in_write.get());
  }

  void Run(Clock::time_point deadline) {
    while ((pipes_.out_read.get() >= 0 || pipes_.err_read.get() >= 0) && !killed_) {
      const long long left = MillisecondsUntil(deadline);
      if (left <= 0) {
        result_->timed_out = true;
        ::kill(-pid_, SIGKILL);
        return;
      }
      if (!PollOnce(static_cast<int>(left > 1000 ? 1000 : left))) return;
    }
  }

 private:
  // One wait for the pipes and what they are ready for; false when the
  // wait itself failed.
  bool PollOnce(int wait_ms) {
    pollfd fds[3];
    Fd* owners[3];
    int n = 0;
    for (Fd* fd : {&pipes_.out_read, &pipes_.err_read, &pipes_.in_write}) {
      if (fd->get() < 0) continue;
      fds[n] = {fd->get(), static_cast<short>(fd == &pipes_.in_write ? POLLOUT : POLLIN), 0};
      owners[n++] = fd;
    }
    int ready = ::poll(fds, static_cast<nfds_t>(n), wait_ms);
    if (ready < 0) return errno == EINTR;
    for (int i = 0; i < n && ready > 0; ++i) {
      if (fds[i].revents == 0) continue;
      if (owners[i] == &pipes_.in_write) Feed();
      else Take(*owners[i]);
    }
    return true;
  }

  void Feed() {
    const std::string& data = *request_.stdin_data;
    ssize_t put = ::write(pipes_.in_write.get(), data.data() + in_pos_, data.size() - in_pos_);
    if (put > 0) in_pos_ += static_cast<std::size_t>(put);
    if ((put < 0 && errno != EAGAIN && errno != EINTR) || in_pos_ >= data.size()) pipes_.in_write.Reset();
  }

  void Take(Fd& fd) {
    const bool is_out = &fd == &pipes_.out_read;
    // One byte past the cap tells output that ends there from more.
    const std::size_t room = is_out ? request_.out_cap - result_->out.size() : sizeof buf_;
    ssize_t got = ::read(fd.get(), buf_, room < sizeof buf_ ? room + 1 : sizeof buf_);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (got <= 0) {
      fd.Reset();
      return;
    }
    const std::size_t count = static_cast<std::size_t>(got);
    if (!is_out) {
      std::string& err = result_->err;
      if (err.size() < request_.err_keep) err.append(buf_, std::min(count, request_.err_keep - err.size()));
      return;
    }
    result_->out.append(buf_, count < room ? count : room);
    if (count > room) {
      result_->capped = true;
      ::kill(-pid_, SIGKILL);
      killed_ = true;
    }
  }

  const ProcessRequest& request_;
  Pipes& pipes_;
  pid_t pid_;
  ProcessResult* result_;
  std::size_t in_pos_ = 0;
  bool killed_ = false;
  char buf_[65536];
};

// Waits for pid to end, killing its group at the deadline; the group is
// killed once more before pid is reaped, while its number cannot yet be
// taken by another process.
int Reap(pid_t pid, Clock::time_point deadline, bool* timed_out) {
#if defined(__linux__) && defined(SYS_pidfd_open)
  Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
  Fd pidfd;
#endif
  for (;;) {
    siginfo_t info{};
    int r = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (r == 0 && info.si_pid == pid) break;
    if (r < 0 && errno != EINTR) break;
    long long left = MillisecondsUntil(deadline);
    if (left <= 0) {
      *timed_out = true;
      ::kill(-pid, SIGKILL);
      left = 1000;  // SIGKILL ends it at once; the wait below is bounded
    }
    if (pidfd.get() >= 0) {
      pollfd p{pidfd.get(), POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(left > 1000 ? 1000 : left));
    } else {
      ::usleep(1000);
    }
  }
  ::kill(-pid, SIGKILL);
  running_group.store(0);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// A start that failed with errno error.
ProcessResult Unstarted(int error) {
  ProcessResult result;
  result.error = posix::DosCodeFor(error, posix::Operation::kStart);
  result.error_text = std::strerror(error);
  return result;
}

}  // namespace

std::string FindProgram(std::string_view name, std::string_view path_list) {
  return SearchProgram(name, path_list, IsExecutableFile);
}

bool IsProgramFile(const std::string& path) { return IsExecutableFile(path); }

void StopChildren() {
  stopped.store(true);
  int group = running_group.load();
  if (group > 0) ::kill(-group, SIGKILL);
}

namespace posix {

ProcessResult RunBackEnd(const ProcessRequest& request) {
  if (request.argv.empty()) return Unstarted(ENOENT);
  if (stopped.load()) return Unstarted(ECANCELED);
  const std::string& name = request.argv[0];
  const std::string program =
      HoldsFolder(name) ? name
                        : FindProgram(name, request.environment ? SearchPathOf(*request.environment)
                                                                : ProgramSearchPath());
  if (program.empty()) return Unstarted(ENOENT);
  Pipes pipes;
  pid_t pid = 0;
  int error = OpenPipes(request, &pipes);
  if (error == 0) error = StartBackEnd(request, program, pipes, &pid);
  pipes.in_read.Reset();
  pipes.out_write.Reset();
  pipes.err_write.Reset();
  if (error != 0) return Unstarted(error);

  ProcessResult result;
  result.started = true;
  IgnoreBrokenPipes ignore;
  const auto deadline = Clock::now() + std::chrono::seconds(request.seconds);
  Pump(request, pipes, pid, &result).Run(deadline);
  pipes.out_read.Reset();
  pipes.err_read.Reset();
  pipes.in_write.Reset();
  const int status = Reap(pid, deadline, &result.timed_out);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.term_signal = WTERMSIG(status);
  return result;
}

}  // namespace posix
}  // namespace diz

#endif
