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

extern char** environ;

namespace diz {
namespace {

// The child of this process, while there is one.
struct Worker {
  pid_t pid = -1;
  int socket = -1;
  ProgramEntry entry = nullptr;
  std::string module, symbol;
  dev_t cwd_device = 0;
  ino_t cwd_inode = 0;
  int receive_ms = 0;  // how long a read of the socket waits; 0: no limit
  std::vector<std::string> environment;  // the one the child has
  bool has_environment = false;
};
Worker worker;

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

// A call travels as its size, then the quiet flag, argv and the
// environment, each a count and its strings; every number is 32 bits in
// this machine's order. An environment the child already has from the
// call before is sent as the count kSameEnvironment alone. The answer is
// the exit code, or kNotLoaded from a child that could not load the
// entry's module.
constexpr std::uint32_t kSameEnvironment = 0xFFFFFFFF;
constexpr std::int32_t kNotLoaded = INT32_MIN;

void PutNumber(std::string* out, std::uint32_t n) { out->append(reinterpret_cast<const char*>(&n), sizeof n); }

void PutStrings(std::string* out, const std::vector<std::string>& strings) {
  PutNumber(out, static_cast<std::uint32_t>(strings.size()));
  for (const std::string& s : strings) {
    PutNumber(out, static_cast<std::uint32_t>(s.size()));
    *out += s;
  }
}

// Reads from the front of a received call.
class CallReader {
 public:
  explicit CallReader(std::string_view data) : data_(data) {}
  bool Number(std::uint32_t* n) {
    if (data_.size() < sizeof *n) return false;
    std::memcpy(n, data_.data(), sizeof *n);
    data_.remove_prefix(sizeof *n);
    return true;
  }
  bool Peek(std::uint32_t* n) const {
    if (data_.size() < sizeof *n) return false;
    std::memcpy(n, data_.data(), sizeof *n);
    return true;
  }
  bool Strings(std::vector<std::string>* strings) {
    std::uint32_t count = 0;
    if (!Number(&count) || count > data_.size()) return false;
    strings->clear();
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint32_t size = 0;
      if (!Number(&size) || size > data_.size()) return false;
      strings->emplace_back(data_.substr(0, size));
      data_.remove_prefix(size);
    }
    return true;
  }

 private:
  std::string_view data_;
};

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

[[noreturn]] void ServeCalls(int socket, const ChildRun& run, pid_t parent) {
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
  // The child's own descriptors stay clear of the low numbers that the
  // program it stands for would get first.
  const int own_output = ::fcntl(1, F_DUPFD_CLOEXEC, kHighDescriptor);
  const int null_output = MoveHigh(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  socket = MoveHigh(socket);
  // The module is loaded once the child is what a started program would
  // be: its constructors see the same.
  ModuleEntry module_entry = nullptr;
  if (run.entry == nullptr) {
    if (void* module = ::dlopen(run.module.c_str(), RTLD_NOW | RTLD_LOCAL))
      module_entry = reinterpret_cast<ModuleEntry>(::dlsym(module, run.symbol.c_str()));
  }

  std::vector<std::string> environment;
  std::vector<char*> env_pointers;
  bool have_environment = false;
  // Standard output is moved only when a call wants the other one.
  int output_now = own_output;
  // What has come from the socket: as a rule one read brings a whole call.
  std::string inbox;
  std::size_t used = 0;
  auto receive = [&inbox, &used, socket](std::size_t want) {
    while (inbox.size() - used < want) {
      if (used > 0) {
        inbox.erase(0, used);
        used = 0;
      }
      char chunk[16384];
      ssize_t got = ::read(socket, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      inbox.append(chunk, static_cast<std::size_t>(got));
    }
    return true;
  };
  for (;;) {
    std::uint32_t size = 0, quiet = 0;
    std::vector<std::string> argv, next_environment;
    if (!receive(sizeof size)) ::_exit(0);  // this program has gone
    std::memcpy(&size, inbox.data() + used, sizeof size);
    used += sizeof size;
    if (!receive(size)) ::_exit(0);
    CallReader reader(std::string_view(inbox).substr(used, size));
    used += size;
    if (!reader.Number(&quiet) || !reader.Strings(&argv)) ::_exit(0);
    std::uint32_t count = 0;
    if (reader.Peek(&count) && count == kSameEnvironment) {
      if (!have_environment) ::_exit(0);
    } else {
      if (!reader.Strings(&next_environment)) ::_exit(0);
      environment = std::move(next_environment);
      env_pointers.clear();
      for (std::string& e : environment) env_pointers.push_back(e.data());
      env_pointers.push_back(nullptr);
      environ = env_pointers.data();
      have_environment = true;
    }
    int code = 0;
    const int output = quiet != 0 ? null_output : own_output;
    if (run.entry == nullptr && module_entry == nullptr) {
      code = kNotLoaded;
    } else if (output < 0) {
      // The shell says so and runs nothing when it cannot redirect.
      std::fputs("sh: cannot create /dev/null\n", stderr);
      code = 2;
    } else {
      if (output != output_now && ::dup2(output, 1) >= 0) output_now = output;
      code = run.entry != nullptr ? run.entry(argv) : CallModule(module_entry, argv);
    }
    // What the call left in the buffers goes where its output went.
    std::fflush(stdout);
    std::fflush(stderr);
    std::int32_t reply = code;
    if (!WriteAll(socket, reinterpret_cast<const char*>(&reply), sizeof reply)) ::_exit(0);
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
  worker.pid = pid;
  worker.socket = sockets[0];
  worker.entry = run.entry;
  worker.module = run.module;
  worker.symbol = run.symbol;
  CurrentDirectory(&worker.cwd_device, &worker.cwd_inode);
  return 0;
}

// Waits for the child, which has ended or is being killed, and forgets it.
int ReapWorker() {
  int status = 0;
  while (::waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
  }
  ::close(worker.socket);
  worker = Worker{};
  return status;
}

bool WorkerFits(const ChildRun& run) {
  if (worker.pid < 0 || worker.entry != run.entry) return false;
  if (run.entry == nullptr && (worker.module != run.module || worker.symbol != run.symbol)) return false;
  dev_t device;
  ino_t inode;
  return CurrentDirectory(&device, &inode) && device == worker.cwd_device && inode == worker.cwd_inode;
}

}  // namespace

void StopWorker() {
  if (worker.pid < 0) return;
  ::kill(worker.pid, SIGKILL);
  ReapWorker();
}

WorkerResult RunInWorker(const ChildRun& run) {
  WorkerResult result;
  if (!WorkerFits(run)) StopWorker();
  // A child that has gone since the last call cannot take this one: a
  // new one is made once.
  bool sent = false;
  for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
    if (worker.pid < 0) {
      result.error = StartWorker(run);
      if (result.error != 0) return result;
    }
    const bool same_environment = worker.has_environment && run.environment == worker.environment;
    std::string call(sizeof(std::uint32_t), '\0');
    PutNumber(&call, run.output_to_null ? 1 : 0);
    PutStrings(&call, run.argv);
    if (same_environment) PutNumber(&call, kSameEnvironment);
    else PutStrings(&call, run.environment);
    const std::uint32_t size = static_cast<std::uint32_t>(call.size() - sizeof size);
    std::memcpy(call.data(), &size, sizeof size);
    sent = WriteAll(worker.socket, call.data(), call.size());
    if (!sent) {
      StopWorker();
    } else if (!same_environment) {
      worker.environment = run.environment;
      worker.has_environment = true;
    }
  }
  if (!sent) {
    result.error = EPIPE;
    return result;
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(run.seconds);
  std::int32_t reply = 0;
  std::size_t have = 0;
  for (;;) {
    int wait_ms = 0;  // no limit
    if (run.seconds > 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) {
        result.timed_out = true;
        StopWorker();
        return result;
      }
      wait_ms = static_cast<int>(left > 1000 ? 1000 : left);
    }
    // The read itself waits, at most that long: one call where a poll
    // and a read would be two.
    if (wait_ms != worker.receive_ms) {
      if (SetReceiveTimeout(worker.socket, wait_ms)) {
        worker.receive_ms = wait_ms;
      } else {
        pollfd p{worker.socket, POLLIN, 0};
        int ready = ::poll(&p, 1, wait_ms == 0 ? -1 : wait_ms);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
      }
    }
    ssize_t got = ::read(worker.socket, reinterpret_cast<char*>(&reply) + have, sizeof reply - have);
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (got <= 0) break;
    have += static_cast<std::size_t>(got);
    if (have == sizeof reply) {
      if (reply == kNotLoaded && run.entry == nullptr) {
        result.not_loaded = true;
        StopWorker();
        return result;
      }
      result.replied = true;
      result.exit_code = reply;
      return result;
    }
  }
  // The child ended in the middle of the call (killing a child that has
  // ended changes nothing of how it ended).
  ::kill(worker.pid, SIGKILL);
  result.wait_status = ReapWorker();
  return result;
}

}  // namespace diz

#endif
