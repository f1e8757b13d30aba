// Running back ends on POSIX systems: posix_spawn into a process group of
// their own, pipes read with poll until a deadline.
#include "host/posix/run_process.h"

#include "host/host.h"
#include "host/search_path.h"

#if defined(__unix__) || defined(__APPLE__)

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace diz {
namespace {

// The trampoline is this same program, started under this argv[0].
constexpr char kTrampolineName[] = "diz-die-with-parent";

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

// The signals that end a run from outside, held back between the spawn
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

long long MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                               std::chrono::steady_clock::now())
      .count();
}

// Waits for pid to end, killing its group at the deadline; the group is
// killed once more before pid is reaped, while its number cannot yet be
// taken by another process.
int Reap(pid_t pid, std::chrono::steady_clock::time_point deadline, bool* timed_out) {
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

ProcessResult Unstarted(int error) {
  ProcessResult result;
  result.error = error;
  return result;
}

}  // namespace

std::string ErrorText(int error) { return std::strerror(error); }

std::string FindProgram(std::string_view name, std::string_view path_list) {
  return SearchProgram(name, path_list, IsExecutableFile);
}

void StopChildren() {
  stopped.store(true);
  int group = running_group.load();
  if (group > 0) ::kill(-group, SIGKILL);
}

namespace posix {

ProcessResult RunBackEnd(const ProcessRequest& request) {
  ProcessResult result;
  if (request.argv.empty() || stopped.load()) {
    result.error = request.argv.empty() ? ENOENT : ECANCELED;
    return result;
  }
  const std::string& name = request.argv[0];
  const std::string program =
      HoldsFolder(name) ? name
                        : FindProgram(name, request.environment ? SearchPathOf(*request.environment)
                                                                : ProgramSearchPath());
  if (program.empty()) {
    result.error = ENOENT;
    return result;
  }

  Fd in_read, in_write, out_read, out_write, err_read, err_write;
  if (request.stdin_data) {
    if (!MakePipe(&in_read, &in_write)) return Unstarted(errno);
  } else {
    in_read.Reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (in_read.get() < 0) return Unstarted(errno);
  }
  if (!MakePipe(&out_read, &out_write) || !MakePipe(&err_read, &err_write)) return Unstarted(errno);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_read.get(), 0);
  posix_spawn_file_actions_adddup2(&actions, out_write.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, err_write.get(), 2);
  if (!request.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, request.cwd.c_str());

  // The program starts with default signal actions and nothing blocked,
  // whatever this program ignores or holds back.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, sig);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK |
                                      POSIX_SPAWN_SETPGROUP);

  std::vector<std::string> argv = request.argv;
  std::string path = program;
#if defined(__linux__)
  if (request.die_with_parent && IsExecutableFile("/proc/self/exe")) {
    argv.insert(argv.begin(), {kTrampolineName, std::to_string(::getpid()), program});
    path = "/proc/self/exe";
  }
#endif
  std::vector<char*> c_argv = CStrings(argv);
  std::vector<char*> c_env = request.environment ? CStrings(*request.environment) : std::vector<char*>{};
  char** envp = request.environment ? c_env.data() : environ;

  pid_t pid = 0;
  int error;
  {
    HoldStopSignals hold;
    error = stopped.load() ? ECANCELED
                           : ::posix_spawn(&pid, path.c_str(), &actions, &attr, c_argv.data(), envp);
    if (error == 0) running_group.store(pid);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  in_read.Reset();
  out_write.Reset();
  err_write.Reset();
  if (error != 0) return Unstarted(error);
  result.started = true;

  // Writing to a program that has ended must not end this one.
  struct sigaction ignore_pipe {}, old_pipe {};
  ignore_pipe.sa_handler = SIG_IGN;
  sigemptyset(&ignore_pipe.sa_mask);
  ::sigaction(SIGPIPE, &ignore_pipe, &old_pipe);

  std::size_t in_pos = 0;
  if (request.stdin_data && request.stdin_data->empty()) in_write.Reset();
  if (in_write.get() >= 0) SetNonBlocking(in_write.get());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(request.seconds);
  char buf[65536];
  bool killed = false;
  while ((out_read.get() >= 0 || err_read.get() >= 0) && !killed) {
    long long left = MillisecondsUntil(deadline);
    if (left <= 0) {
      result.timed_out = true;
      ::kill(-pid, SIGKILL);
      break;
    }
    pollfd fds[3];
    Fd* owners[3];
    int n = 0;
    for (Fd* fd : {&out_read, &err_read})
      if (fd->get() >= 0) {
        fds[n] = {fd->get(), POLLIN, 0};
        owners[n++] = fd;
      }
    if (in_write.get() >= 0) {
      fds[n] = {in_write.get(), POLLOUT, 0};
      owners[n++] = &in_write;
    }
    int ready = ::poll(fds, static_cast<nfds_t>(n), static_cast<int>(left > 1000 ? 1000 : left));
    if (ready < 0 && errno != EINTR) break;
    for (int i = 0; i < n && ready > 0; ++i) {
      if (fds[i].revents == 0) continue;
      Fd& fd = *owners[i];
      if (&fd == &in_write) {
        const std::string& data = *request.stdin_data;
        ssize_t put = ::write(fd.get(), data.data() + in_pos, data.size() - in_pos);
        if (put > 0) in_pos += static_cast<std::size_t>(put);
        if ((put < 0 && errno != EAGAIN && errno != EINTR) || in_pos >= data.size()) fd.Reset();
        continue;
      }
      const bool is_out = &fd == &out_read;
      std::string& into = is_out ? result.out : result.err;
      // One byte past the cap tells output that ends there from more.
      const std::size_t room = is_out ? request.out_cap - result.out.size() : sizeof buf;
      ssize_t got = ::read(fd.get(), buf, room < sizeof buf ? room + 1 : sizeof buf);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) {
        fd.Reset();
        continue;
      }
      const std::size_t count = static_cast<std::size_t>(got);
      if (is_out) {
        into.append(buf, count < room ? count : room);
        if (count > room) {
          result.capped = true;
          ::kill(-pid, SIGKILL);
          killed = true;
        }
      } else if (into.size() < request.err_keep) {
        into.append(buf, count < request.err_keep - into.size() ? count : request.err_keep - into.size());
      }
    }
  }
  out_read.Reset();
  err_read.Reset();
  in_write.Reset();
  int status = Reap(pid, deadline, &result.timed_out);
  ::sigaction(SIGPIPE, &old_pipe, nullptr);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.term_signal = WTERMSIG(status);
  // The trampoline ends with 127, silent, when it cannot execute the program.
  if (path != program && result.exit_code == 127 && result.out.empty() && result.err.empty())
    result.started = false;
  return result;
}

}  // namespace posix

std::optional<int> RunTrampolineIfAsked(int argc, char** argv) {
  if (argc < 4 || std::strcmp(argv[0], kTrampolineName) != 0) return std::nullopt;
#if defined(__linux__)
  // The parent may have gone before the death signal was set.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || std::to_string(::getppid()) != argv[1]) return 127;
#endif
  ::execv(argv[2], argv + 3);
  return 127;
}

}  // namespace diz

#endif
