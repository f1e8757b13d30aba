// posix_spawn, or where the program is to die with this one, fork and
// exec with the death signal set in between (no program of ours in the
// middle), so that even SIGKILL of this program ends it.
#include "host/posix/start_program.h"

#if defined(__unix__) || defined(__APPLE__)

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <cerrno>

namespace diz::posix {

namespace {

// The file actions and attributes of one posix_spawn, each destroyed
// when it goes if it was made.
class SpawnSetUp {
 public:
  SpawnSetUp() = default;
  ~SpawnSetUp() {
    if (have_actions_) posix_spawn_file_actions_destroy(&actions_);
    if (have_attr_) posix_spawnattr_destroy(&attr_);
  }
  SpawnSetUp(const SpawnSetUp&) = delete;
  SpawnSetUp& operator=(const SpawnSetUp&) = delete;

  // Every step the launch asks for, each checked: the errno of the first
  // that failed, else 0.
  int Make(const Launch& launch) {
    if (int error = posix_spawn_file_actions_init(&actions_)) return error;
    have_actions_ = true;
    for (int target = 0; target < 3; ++target) {
      if (launch.stdio[target] < 0) continue;
      if (int error = posix_spawn_file_actions_adddup2(&actions_, launch.stdio[target], target)) return error;
    }
    if (!launch.cwd.empty()) {
      if (int error = posix_spawn_file_actions_addchdir_np(&actions_, launch.cwd.c_str())) return error;
    }
    if (int error = posix_spawnattr_init(&attr_)) return error;
    have_attr_ = true;
    return SetAttributes(launch);
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attr() const { return &attr_; }

 private:
  int SetAttributes(const Launch& launch) {
    short flags = POSIX_SPAWN_SETSIGDEF;
    if (int error = posix_spawnattr_setsigdefault(&attr_, &launch.defaults)) return error;
    if (launch.clear_mask) {
      sigset_t none;
      sigemptyset(&none);
      if (int error = posix_spawnattr_setsigmask(&attr_, &none)) return error;
      flags |= POSIX_SPAWN_SETSIGMASK;
    }
    if (launch.own_group) {
      if (int error = posix_spawnattr_setpgroup(&attr_, 0)) return error;
      flags |= POSIX_SPAWN_SETPGROUP;
    }
    return posix_spawnattr_setflags(&attr_, flags);
  }

  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
  bool have_actions_ = false;
  bool have_attr_ = false;
};

int Spawn(const Launch& launch, pid_t* pid) {
  SpawnSetUp set_up;
  if (int error = set_up.Make(launch)) return error;
  return ::posix_spawn(pid, launch.path.c_str(), set_up.actions(), set_up.attr(), launch.argv, launch.envp);
}

#if defined(__linux__)

// In the child before the exec, which may call only what is safe in a
// signal handler: this program's handlers go (as posix_spawn does it),
// the asked-for signals take their defaults, and what was held comes last.
void ResetSignals(const Launch& launch) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction now {};
    if (::sigaction(sig, nullptr, &now) != 0) continue;
    if (sigismember(&launch.defaults, sig) == 1 || (now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN))
      ::sigaction(sig, &fallback, nullptr);
  }
}

// Puts fd in the place of target, open across the exec.
bool Place(int fd, int target) {
  if (fd < 0) return true;
  if (fd == target) return ::fcntl(target, F_SETFD, 0) == 0;
  return ::dup2(fd, target) == target;
}

[[noreturn]] void Fail(int report) {
  const int error = errno;
  while (::write(report, &error, sizeof error) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

[[noreturn]] void ExecInChild(const Launch& launch, pid_t parent, int report) {
  ResetSignals(launch);
  if (launch.own_group && ::setpgid(0, 0) != 0) Fail(report);
  // This program may have ended before the death signal was set.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) Fail(report);
  if (::getppid() != parent) ::_exit(127);
  if (!launch.cwd.empty() && ::chdir(launch.cwd.c_str()) != 0) Fail(report);
  for (int target = 0; target < 3; ++target)
    if (!Place(launch.stdio[target], target)) Fail(report);
  if (launch.clear_mask) {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
  }
  ::execve(launch.path.c_str(), launch.argv, launch.envp);
  Fail(report);
}

// The errno the child reported before it ended, or 0 when the exec closed
// the report unread.
int ReadReport(int report) {
  int error = 0;
  ssize_t got;
  while ((got = ::read(report, &error, sizeof error)) < 0 && errno == EINTR) {
  }
  return got == static_cast<ssize_t>(sizeof error) ? error : 0;
}

int ForkAndExec(const Launch& launch, pid_t* pid) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return errno;
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child == 0) ExecInChild(launch, parent, report[1]);
  const int fork_error = errno;
  ::close(report[1]);
  if (child < 0) {
    ::close(report[0]);
    return fork_error;
  }
  // Both sides make the group, so that it is there whichever comes first.
  if (launch.own_group) ::setpgid(child, child);
  const int error = ReadReport(report[0]);
  ::close(report[0]);
  if (error != 0) {
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return error;
  }
  *pid = child;
  return 0;
}

#endif

}  // namespace

int StartProgram(const Launch& launch, pid_t* pid) {
#if defined(__linux__)
  if (launch.die_with_parent) return ForkAndExec(launch, pid);
#endif
  return Spawn(launch, pid);
}

}  // namespace diz::posix

#endif
