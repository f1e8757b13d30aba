// The child that runs a program's function (RunInChild) on POSIX hosts.
// Forking per call costs more than the work of a small call, so one child
// is kept: it gets each call's argv and environment over a socket and
// answers with the exit code. It is set up as a started program would be
// (default interrupt keys, only the descriptors that survive an exec),
// then loads the module of the entry, if it has one, so that this program
// never maps it. It is replaced when it ends, when the entry or the
// current directory changes, and after a hang.
#include "host/child_worker.h"

#if defined(__unix__) || defined(__APPLE__)

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "host/worker_protocol.h"

extern char** environ;

namespace diz {
namespace {

// The child of this process, while there is one.
struct Worker {
  pid_t pid = -1;
  int socket = -1;
  std::string module, symbol;
  dev_t cwd_device = 0;
  ino_t cwd_inode = 0;
  int receive_ms = 0;  // how long a read of the socket waits; 0: no limit
  std::vector<std::string> environment;  // the one the child has
  bool has_environment = false;
};
Worker kept;  // the child of this process, while there is one

bool CurrentDirectory(dev_t* device, ino_t* inode) {
  struct stat st;
  if (::stat(".", &st) != 0) return false;
  *device = st.st_dev;
  *inode = st.st_ino;
  return true;
}

bool SetReceiveTimeout(int fd, int ms) {
  timeval limit{};
  limit.tv_sec = ms / 1000;
  limit.tv_usec = (ms % 1000) * 1000;
  return ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) == 0;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t put = ::send(fd, data, size, MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

// Closes what an exec would close: every descriptor marked close-on-exec
// but the one given.
void CloseAsExecWould(int keep) {
  std::vector<int> doomed;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    const int own = ::dirfd(dir);
    while (dirent* entry = ::readdir(dir)) {
      int fd = std::atoi(entry->d_name);
      if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9' && fd > 2 && fd != keep && fd != own)
        doomed.push_back(fd);
    }
    ::closedir(dir);
  } else {
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != keep) doomed.push_back(fd);
  }
  for (int fd : doomed) {
    int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0 && (flags & FD_CLOEXEC) != 0) ::close(fd);
  }
}

constexpr int kHighDescriptor = 200;

int MoveHigh(int fd) {
  if (fd < 0 || fd >= kHighDescriptor) return fd;
  int high = ::fcntl(fd, F_DUPFD_CLOEXEC, kHighDescriptor);
  if (high < 0) return fd;
  ::close(fd);
  return high;
}

// Calls a module's entry as main is called.
int CallModule(ModuleEntry entry, std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  for (std::string& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  return entry(static_cast<int>(argv.size()), pointers.data());
}

// What the child keeps from call to call.
struct Child {
  int socket = -1;
  int own_output = -1;   // the standard output it was made with
  int null_output = -1;  // the null device
  int output_now = -1;   // which of the two is standard output now
  ModuleEntry entry = nullptr;
  std::vector<std::string> environment;
  std::vector<char*> env_pointers;
  bool have_environment = false;
  // What has come from the socket: as a rule one read brings a whole call.
  std::string inbox;
  std::size_t used = 0;
};

// The child as a started program would be: ended with this program, the
// interrupt keys and a closed pipe at their defaults, no core file (the
// current directory may be the area itself), and only the descriptors
// that survive an exec.
void BecomeStartedProgram(int socket, pid_t parent) {
#if defined(__linux__)
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
  if (::getppid() != parent) ::_exit(127);
  // As a started program: the interrupt keys and a closed pipe end it. A
  // key the program ignores (it was ignored when the program started)
  // stays ignored, as a started program would inherit it.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  for (int sig : {SIGINT, SIGQUIT, SIGPIPE}) {
    struct sigaction now {};
    if (sig != SIGPIPE && ::sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &fallback, nullptr);
  }
  // A crash leaves no core file of this program in the current directory,
  // which may be the area itself.
  struct rlimit no_core {};
  ::getrlimit(RLIMIT_CORE, &no_core);
  no_core.rlim_cur = 0;
  ::setrlimit(RLIMIT_CORE, &no_core);
  CloseAsExecWould(socket);
}

// The child's own descriptors stay clear of the low numbers that the
// program it stands for would get first. The module is loaded once the
// child is what a started program would be: its constructors see the same.
Child SetUpChild(int socket, const ChildRun& run) {
  Child child;
  child.own_output = ::fcntl(1, F_DUPFD_CLOEXEC, kHighDescriptor);
  child.null_output = MoveHigh(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  child.output_now = child.own_output;
  child.socket = MoveHigh(socket);
  if (void* module = ::dlopen(run.module.c_str(), RTLD_NOW | RTLD_LOCAL))
    child.entry = reinterpret_cast<ModuleEntry>(::dlsym(module, run.symbol.c_str()));
  return child;
}

// Until the inbox holds want bytes past those used; false when this
// program has gone.
bool Receive(Child& child, std::size_t want) {
  while (child.inbox.size() - child.used < want) {
    if (child.used > 0) {
      child.inbox.erase(0, child.used);
      child.used = 0;
    }
    char chunk[16384];
    ssize_t got = ::read(child.socket, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    child.inbox.append(chunk, static_cast<std::size_t>(got));
  }
  return true;
}

bool NextCall(Child& child, worker::Call* call) {
  std::uint32_t size = 0;
  if (!Receive(child, worker::kNumberSize)) return false;
  worker::CallSize(std::string_view(child.inbox).substr(child.used), &size);
  child.used += worker::kNumberSize;
  if (!Receive(child, size)) return false;
  const bool whole = worker::DecodeCallBody(std::string_view(child.inbox).substr(child.used, size), call);
  child.used += size;
  return whole;
}

// The call's environment becomes the child's; false when it names the
// one before and there was none.
bool TakeEnvironment(Child& child, worker::Call& call) {
  if (!call.environment) return child.have_environment;
  child.environment = std::move(*call.environment);
  child.env_pointers.clear();
  for (std::string& e : child.environment) child.env_pointers.push_back(e.data());
  child.env_pointers.push_back(nullptr);
  environ = child.env_pointers.data();
  child.have_environment = true;
  return true;
}

int RunCall(Child& child, worker::Call& call) {
  const int output = call.quiet ? child.null_output : child.own_output;
  if (child.entry == nullptr) return worker::kNotLoaded;
  if (output < 0) {
    // The shell says so and runs nothing when it cannot redirect.
    std::fputs("sh: cannot create /dev/null\n", stderr);
    return 2;
  }
  // Standard output is moved only when a call wants the other one.
  if (output != child.output_now && ::dup2(output, 1) >= 0) child.output_now = output;
  return CallModule(child.entry, call.argv);
}

[[noreturn]] void ServeCalls(int socket, const ChildRun& run, pid_t parent) {
  BecomeStartedProgram(socket, parent);
  Child child = SetUpChild(socket, run);
  for (;;) {
    worker::Call call;
    if (!NextCall(child, &call) || !TakeEnvironment(child, call)) ::_exit(0);  // this program has gone
    const int code = RunCall(child, call);
    // What the call left in the buffers goes where its output went.
    std::fflush(stdout);
    std::fflush(stderr);
    const std::string reply = worker::EncodeReply(code);
    if (!WriteAll(child.socket, reply.data(), reply.size())) ::_exit(0);
  }
}

int StartWorker(const ChildRun& run) {
  int sockets[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) return errno;
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    int error = errno;
    ::close(sockets[0]);
    ::close(sockets[1]);
    return error;
  }
  if (pid == 0) {
    ::close(sockets[0]);
    ServeCalls(sockets[1], run, parent);
  }
  ::close(sockets[1]);
  kept.pid = pid;
  kept.socket = sockets[0];
  kept.module = run.module;
  kept.symbol = run.symbol;
  CurrentDirectory(&kept.cwd_device, &kept.cwd_inode);
  return 0;
}

// Waits for the child, which has ended or is being killed, and forgets it.
int ReapWorker() {
  int status = 0;
  while (::waitpid(kept.pid, &status, 0) < 0 && errno == EINTR) {
  }
  ::close(kept.socket);
  kept = Worker{};
  return status;
}

bool WorkerFits(const ChildRun& run) {
  if (kept.pid < 0 || kept.module != run.module || kept.symbol != run.symbol) return false;
  dev_t device;
  ino_t inode;
  return CurrentDirectory(&device, &inode) && device == kept.cwd_device && inode == kept.cwd_inode;
}

// Hands the call to the child, making one when there is none. A child
// that has gone since the last call cannot take it: a new one is made
// once. errno of what failed, else 0.
int SendCall(const ChildRun& run) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (kept.pid < 0) {
      if (int error = StartWorker(run)) return error;
    }
    worker::Call call;
    call.quiet = run.output_to_null;
    call.argv = run.argv;
    const bool same_environment = kept.has_environment && run.environment == kept.environment;
    if (!same_environment) call.environment = run.environment;
    const std::string bytes = worker::EncodeCall(call);
    if (WriteAll(kept.socket, bytes.data(), bytes.size())) {
      kept.environment = run.environment;
      kept.has_environment = true;
      return 0;
    }
    StopWorker();
  }
  return EPIPE;
}

// How long the next read of the reply may wait: 0 for no limit, -1 when
// the time is up.
int ReadLimitMs(const ChildRun& run, std::chrono::steady_clock::time_point deadline) {
  if (run.seconds <= 0) return 0;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  if (left <= 0) return -1;
  return static_cast<int>(left > 1000 ? 1000 : left);
}

// Lets the next read of the socket wait at most wait_ms: the read itself
// waits, one call where a poll and a read would be two. False when
// nothing has come within that time (or the poll failed: *broken).
bool ReadyToRead(int wait_ms, bool* broken) {
  if (wait_ms == kept.receive_ms) return true;
  if (SetReceiveTimeout(kept.socket, wait_ms)) {
    kept.receive_ms = wait_ms;
    return true;
  }
  pollfd p{kept.socket, POLLIN, 0};
  int ready = ::poll(&p, 1, wait_ms == 0 ? -1 : wait_ms);
  *broken = ready < 0 && errno != EINTR;
  return ready > 0;
}

// Waits for the child's answer until the call's time is up. False when
// the child ended in the middle of the call.
bool AwaitReply(const ChildRun& run, WorkerResult* result) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(run.seconds);
  char reply[worker::kNumberSize];
  std::size_t have = 0;
  while (have < sizeof reply) {
    const int wait_ms = ReadLimitMs(run, deadline);
    if (wait_ms < 0) {
      result->timed_out = true;
      StopWorker();
      return true;
    }
    bool broken = false;
    if (!ReadyToRead(wait_ms, &broken)) {
      if (broken) return false;
      continue;
    }
    ssize_t got = ::read(kept.socket, reply + have, sizeof reply - have);
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (got <= 0) return false;
    have += static_cast<std::size_t>(got);
  }
  const std::int32_t code = worker::DecodeReply(reply);
  if (code == worker::kNotLoaded) {
    result->not_loaded = true;
    StopWorker();
    return true;
  }
  result->replied = true;
  result->exit_code = code;
  return true;
}

}  // namespace

void StopWorker() {
  if (kept.pid < 0) return;
  ::kill(kept.pid, SIGKILL);
  ReapWorker();
}

WorkerResult RunInWorker(const ChildRun& run) {
  WorkerResult result;
  if (!WorkerFits(run)) StopWorker();
  result.error = SendCall(run);
  if (result.error != 0 || AwaitReply(run, &result)) return result;
  // The child ended in the middle of the call (killing a child that has
  // ended changes nothing of how it ended).
  ::kill(kept.pid, SIGKILL);
  result.wait_status = ReapWorker();
  return result;
}

}  // namespace diz

#endif
