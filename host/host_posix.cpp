// The host layer on POSIX systems (Linux first). The only code that calls
// the operating system.
#include "host/host.h"
#include "host/process.h"
#include "host/stdout_posix.h"

#include "host/child_worker.h"

#if defined(__unix__) || defined(__APPLE__)

#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <spawn.h>
#if defined(__linux__)
#include <sys/inotify.h>
#endif
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace diz {

namespace {

enum class Operation { kOpen, kRead, kWrite, kClose, kOther };

bool DirectoryExists(const std::string& path) {
  std::string dir = path;
  std::size_t slash = dir.find_last_of('/');
  if (slash == std::string::npos) return true;  // the current directory
  dir.resize(slash == 0 ? 1 : slash);
  struct stat st;
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// errno to the DOS codes the callers test: the one table of the layer.
int DosCodeFor(int error, Operation op, const std::string& path = std::string()) {
  switch (error) {
    case 0: return kOk;
    case ENOENT: return DirectoryExists(path) ? kFileNotFound : kPathNotFound;
    case ENOTDIR: return kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR: return op == Operation::kWrite ? kGeneralFailure : kAccessDenied;
    case EROFS: return op == Operation::kWrite ? kWriteProtected : kAccessDenied;
    case ENOSPC:
    case EDQUOT: return kDiskFull;
    case ENOMEM: return kNotEnoughMemory;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EBADF: return kInvalidHandle;
    case EIO:
      if (op == Operation::kRead) return kReadFault;
      if (op == Operation::kWrite || op == Operation::kClose) return kWriteFault;
      return kGeneralFailure;
    default:
      return op == Operation::kOpen || op == Operation::kOther ? kAccessDenied : kGeneralFailure;
  }
}

// A host path cannot hold a NUL: such a name (from a listing of binary
// junk) names no file, rather than the file its first part names.
bool HoldsNul(const std::string& path) { return path.find('\0') != std::string::npos; }

bool ModeIsReadOnly(mode_t mode) { return (mode & 0222) == 0; }

// Only regular files are opened for reading, and a read of one hands over
// all that was asked for unless the file ends first: fewer bytes mean the
// end, and no second call is needed to see it. (The system cuts requests
// near 2 GiB short; those are read on.)
bool AtEndOfFile(std::size_t got, std::size_t wanted) {
  constexpr std::size_t kWholeRequest = std::size_t{1} << 30;
  return got == 0 || (got < wanted && wanted <= kWholeRequest);
}

// A file that grants write permission to nobody counts as read-only for
// every user, root included, as the DOS attribute did. With links
// refused, the name itself is looked at: a link is never read-only.
bool IsReadOnlyFile(const std::string& path, Links links) {
  struct stat st;
  int got = links == Links::kFollow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  return got == 0 && S_ISREG(st.st_mode) && ModeIsReadOnly(st.st_mode);
}

// Set while a child runs; then the interrupt keys are noted in
// interrupted_during_run instead of ending this program.
volatile sig_atomic_t child_running = 0;
volatile sig_atomic_t interrupted_during_run = 0;
// Whether OnInterrupt is this program's handler of both keys.
bool own_handlers = false;

void OnInterrupt(int) {
  if (child_running) {
    interrupted_during_run = 1;
    return;
  }
  posix::FlushStdoutFromSignal();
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
    ::sigaction(SIGINT, &note, &old_int_);
    ::sigaction(SIGQUIT, &note, &old_quit_);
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

// The program to start: as given when it holds a '/', else the one that
// FindProgram finds along the PATH it is to run with (absolute elements
// only). Empty when there is none.
std::string ProgramToRun(const std::string& program, const std::vector<std::string>& environment) {
  if (program.find('/') != std::string::npos) return program;
  std::string path = kDefaultSearchPath;
  for (const std::string& entry : environment) {
    if (entry.rfind("PATH=", 0) == 0) {
      path = entry.substr(5);
      break;
    }
  }
  return FindProgram(program, path);
}

// The directories this process has locked, one open descriptor each, and
// how often each is locked now (0: kept for the next lock).
struct HeldLock {
  dev_t device;
  ino_t inode;
  int fd;
  int count;
};
// More kept descriptors than this: one that is not locked is closed.
constexpr std::size_t kKeptLockDirectories = 8;

#if defined(__APPLE__)
const struct timespec& ModifyTime(const struct stat& st) { return st.st_mtimespec; }
const struct timespec& ChangeTime(const struct stat& st) { return st.st_ctimespec; }
#else
const struct timespec& ModifyTime(const struct stat& st) { return st.st_mtim; }
const struct timespec& ChangeTime(const struct stat& st) { return st.st_ctim; }
#endif
std::int64_t Nanoseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

class PosixHost final : public Host {
 public:
  int ListRegularFiles(const std::string& dir, std::vector<std::string>* names) override {
    ++calls_;
    names->clear();
    if (HoldsNul(dir)) return kPathNotFound;
    const std::string where = dir.empty() ? "." : dir;
    DIR* d = ::opendir(where.c_str());
    if (d == nullptr) return kPathNotFound;
    const std::string prefix = where.back() == '/' ? where : where + "/";
    while (struct dirent* e = ::readdir(d)) {
      bool regular = false;
      if (e->d_type == DT_REG) {
        regular = true;
      } else if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
        struct stat st;
        regular = ::stat((prefix + e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
      }
      if (regular) names->emplace_back(e->d_name);
    }
    ::closedir(d);
    return kOk;
  }

  FileInfo Stat(const std::string& path) override {
    ++calls_;
    FileInfo info;
    struct stat st;
    if (HoldsNul(path)) return info;
    // A name that is no link is what it leads to: one call.
    if (::lstat(path.c_str(), &st) != 0) return info;
    if (S_ISLNK(st.st_mode)) {
      info.is_link = true;
      info.link_trusted = st.st_uid == ::geteuid() || st.st_uid == 0;
      std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
      ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
      if (n > 0 && static_cast<std::size_t>(n) < target.size())
        info.link_target.assign(target.data(), static_cast<std::size_t>(n));
      if (::stat(path.c_str(), &st) != 0) return info;
    }
    info.exists = true;
    info.is_directory = S_ISDIR(st.st_mode);
    info.is_regular = S_ISREG(st.st_mode);
    info.read_only = ModeIsReadOnly(st.st_mode);
    info.mode = st.st_mode & 07777;
    return info;
  }

  FileIdentity Identify(const std::string& path) override {
    ++calls_;
    FileIdentity id;
    struct stat st;
    if (HoldsNul(path) || ::lstat(path.c_str(), &st) != 0) return id;
    id.exists = true;
    if (S_ISLNK(st.st_mode)) {
      // The link itself (replaced, or given to another owner) and the
      // file it leads to.
      id.is_link = true;
      id.link_inode = static_cast<std::uint64_t>(st.st_ino);
      id.link_changed_ns = Nanoseconds(ChangeTime(st));
      if (::stat(path.c_str(), &st) != 0) return id;
    }
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    id.size = static_cast<std::uint64_t>(st.st_size);
    id.modified_ns = Nanoseconds(ModifyTime(st));
    id.changed_ns = Nanoseconds(ChangeTime(st));
    return id;
  }

#if defined(__linux__)
  int WatchDirectory(const std::string& dir) override {
    ++calls_;
    if (HoldsNul(dir)) return -1;
    int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return -1;
    const std::string where = dir.empty() ? "." : dir;
    constexpr std::uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                    IN_MOVE_SELF | IN_ONLYDIR;
    if (::inotify_add_watch(fd, where.c_str(), kMask) < 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }

  bool DirectoryChanges(int watch, std::vector<NameChange>* changes) override {
    ++calls_;
    changes->clear();
    constexpr std::size_t kLargestEvent = sizeof(struct inotify_event) + NAME_MAX + 1;
    alignas(struct inotify_event) char buffer[16384];
    for (;;) {
      ssize_t n = ::read(watch, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno == EAGAIN;  // nothing more queued
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
        if (event->mask & (IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) return false;
        if (event->len == 0) continue;
        changes->push_back({event->name, (event->mask & (IN_CREATE | IN_MOVED_TO)) != 0});
      }
      // A read hands over every queued event that fits: when the largest
      // event would still have fitted, the queue is empty now.
      if (static_cast<std::size_t>(n) + kLargestEvent <= sizeof buffer) return true;
    }
  }

  void Unwatch(int watch) override {
    ++calls_;
    ::close(watch);
  }
#else
  int WatchDirectory(const std::string&) override { return -1; }
  bool DirectoryChanges(int, std::vector<NameChange>*) override { return false; }
  void Unwatch(int) override {}
#endif

  int Open(const std::string& path, OpenMode mode, Links links, int* handle) override {
    return OpenSized(path, mode, links, handle, nullptr);
  }

  int OpenSized(const std::string& path, OpenMode mode, Links links, int* handle, std::uint64_t* size) override {
    ++calls_;
    *handle = -1;
    // Non-blocking, so that a FIFO or a device is found out before any
    // read could wait for ever; blocking again once it is known.
    int flags = O_CLOEXEC | O_NONBLOCK;
    if (links == Links::kRefuse) flags |= O_NOFOLLOW;
    switch (mode) {
      case OpenMode::kRead: flags |= O_RDONLY; break;
      case OpenMode::kCreate: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
      case OpenMode::kAppend: flags |= O_RDWR | O_APPEND; break;
    }
    if (HoldsNul(path)) return kFileNotFound;
    // Creating truncates: a read-only file is refused before. Appending
    // changes nothing by opening, so the open file itself is looked at.
    if (mode == OpenMode::kCreate && IsReadOnlyFile(path, links)) return kAccessDenied;
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) return DosCodeFor(errno, Operation::kOpen, path);
    struct stat st {};
    bool refused = ::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode);  // DOS opens no directory
    if (mode != OpenMode::kCreate && !S_ISREG(st.st_mode)) refused = true;  // nothing to read there
    if (mode == OpenMode::kAppend && ModeIsReadOnly(st.st_mode)) refused = true;
    // O_NONBLOCK changes nothing on a regular file; anything else (a
    // device or FIFO created onto) blocks again as any file would.
    if (!refused && !S_ISREG(st.st_mode) && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
      refused = true;
    if (refused) {
      ::close(fd);
      return kAccessDenied;
    }
    if (size != nullptr) *size = static_cast<std::uint64_t>(st.st_size);
    *handle = fd;
    return kOk;
  }

  int Read(int handle, char* buffer, std::size_t size, std::size_t* got) override {
    ++calls_;
    *got = 0;
    while (*got < size) {
      const std::size_t want = size - *got;
      ssize_t n = ::read(handle, buffer + *got, want);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return DosCodeFor(errno, Operation::kRead);
      *got += static_cast<std::size_t>(n);
      if (AtEndOfFile(static_cast<std::size_t>(n), want)) break;
    }
    return kOk;
  }

  int ReadAt(int handle, std::uint64_t position, char* buffer, std::size_t size, std::size_t* got) override {
    ++calls_;
    *got = 0;
    while (*got < size) {
      const std::size_t want = size - *got;
      ssize_t n = ::pread(handle, buffer + *got, want, static_cast<off_t>(position + *got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return DosCodeFor(errno, Operation::kRead);
      *got += static_cast<std::size_t>(n);
      if (AtEndOfFile(static_cast<std::size_t>(n), want)) break;
    }
    return kOk;
  }

  int Write(int handle, const char* data, std::size_t size) override {
    ++calls_;
    return WriteAll(handle, data, size);
  }

  int WriteAll(int handle, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
      ssize_t n = ::write(handle, data + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return DosCodeFor(errno, Operation::kWrite);
      if (n == 0) return kDiskFull;
      done += static_cast<std::size_t>(n);
    }
    return kOk;
  }

  int Seek(int handle, std::uint64_t position) override {
    ++calls_;
    if (::lseek(handle, static_cast<off_t>(position), SEEK_SET) < 0)
      return DosCodeFor(errno, Operation::kOther);
    return kOk;
  }

  int Size(int handle, std::uint64_t* size) override {
    ++calls_;
    struct stat st;
    if (::fstat(handle, &st) != 0) return DosCodeFor(errno, Operation::kOther);
    *size = static_cast<std::uint64_t>(st.st_size);
    return kOk;
  }

  int Truncate(int handle, std::uint64_t size) override {
    ++calls_;
    if (::ftruncate(handle, static_cast<off_t>(size)) != 0)
      return DosCodeFor(errno, Operation::kWrite);
    return kOk;
  }

  int Sync(int handle) override {
    ++calls_;
    if (::fsync(handle) != 0 && errno != EINVAL && errno != EROFS)
      return DosCodeFor(errno, Operation::kWrite);
    return kOk;
  }

  int Close(int handle) override {
    ++calls_;
    if (::close(handle) != 0 && errno != EINTR) return DosCodeFor(errno, Operation::kClose);
    return kOk;
  }

  int Delete(const std::string& path) override {
    ++calls_;
    if (HoldsNul(path)) return kFileNotFound;
    // The name itself: a link is removed, never read-only.
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return DosCodeFor(errno, Operation::kOther, path);
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && ModeIsReadOnly(st.st_mode))) return kAccessDenied;
    if (::unlink(path.c_str()) != 0) return DosCodeFor(errno, Operation::kOther, path);
    return kOk;
  }

  int Rename(const std::string& from, const std::string& to) override {
    ++calls_;
    if (HoldsNul(from) || HoldsNul(to)) return kFileNotFound;
    if (::rename(from.c_str(), to.c_str()) != 0) return DosCodeFor(errno, Operation::kOther, from);
    return kOk;
  }

  int SetPermissions(const std::string& path, std::uint32_t mode) override {
    ++calls_;
    if (HoldsNul(path)) return kFileNotFound;
    // Through a descriptor of the name itself: a link put in the place of
    // the file would otherwise hand its target the new mode.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return DosCodeFor(errno, Operation::kOther, path);
    int code = ::fchmod(fd, static_cast<mode_t>(mode & 07777)) == 0 ? kOk : DosCodeFor(errno, Operation::kOther);
    ::close(fd);
    return code;
  }

  // A directory locked once keeps its descriptor, unlocked, for the next
  // lock: then the directory the path names now is compared with it, and
  // only a lock is taken.
  int LockDirectory(const std::string& dir, int* lock) override {
    ++calls_;
    *lock = -1;
    if (HoldsNul(dir)) return kPathNotFound;
    const char* where = dir.empty() ? "." : dir.c_str();
    struct stat st;
    if (::stat(where, &st) != 0) return DosCodeFor(errno, Operation::kOpen, dir);
    if (!S_ISDIR(st.st_mode)) return kPathNotFound;
    HeldLock* entry = nullptr;
    for (HeldLock& held : locks_) {
      if (held.device == st.st_dev && held.inode == st.st_ino) entry = &held;
    }
    if (entry != nullptr && entry->count > 0) {
      ++entry->count;
      *lock = entry->fd;
      return kOk;
    }
    if (entry == nullptr) {
      int fd = ::open(where, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) return DosCodeFor(errno, Operation::kOpen, dir);
      // What was opened is the directory the lock is on.
      if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return kAccessDenied;
      }
      for (HeldLock& held : locks_) {
        if (held.device == st.st_dev && held.inode == st.st_ino) entry = &held;
      }
      if (entry != nullptr) {
        ::close(fd);
        if (entry->count > 0) {
          ++entry->count;
          *lock = entry->fd;
          return kOk;
        }
      } else {
        if (locks_.size() >= kKeptLockDirectories) DropUnlockedDirectory();
        locks_.push_back({st.st_dev, st.st_ino, fd, 0});
        entry = &locks_.back();
      }
    }
    while (::flock(entry->fd, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      return DosCodeFor(errno, Operation::kOther);
    }
    entry->count = 1;
    *lock = entry->fd;
    return kOk;
  }

  void Unlock(int lock) override {
    ++calls_;
    for (HeldLock& held : locks_) {
      if (held.fd != lock || held.count == 0) continue;
      // Dropped on this descriptor's open file, also where a child of
      // this program still holds a copy of the descriptor.
      if (--held.count == 0) ::flock(held.fd, LOCK_UN);
      return;
    }
  }

  int Run(const std::string& program, const std::vector<std::string>& argv,
          const std::vector<std::string>& environment) override {
            ++calls_;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (const std::string& e : environment) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);

    posix::SettleStdout();  // the child may write to the same file
    NotedInterrupts keys;
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const std::string found = ProgramToRun(program, environment);
    const int error = found.empty() ? ENOENT
                                    : ::posix_spawn(&pid, found.c_str(), nullptr, &attr, args.data(), env.data());
    posix_spawnattr_destroy(&attr);
    int status = kOk;
    if (error != 0) {
      status = error == ENOMEM ? kNotEnoughMemory
               : (error == ENOENT || error == ENOTDIR) ? kFileNotFound
                                                       : kAccessDenied;
    } else {
      int wstatus = 0;
      while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
      }
      // The shell reports 127 when it could not start the program; the
      // interpreter itself ran, so the run counts as done. A Ctrl-C that
      // ended it was meant for the whole run.
      if (EndedByInterrupt(wstatus)) status = kInterrupted;
    }
    if (keys.Restore()) status = kInterrupted;
    return status;
  }

  int RunInChild(const ChildRun& run) override {
    posix::SettleStdout();  // the child may write to the same file
    NotedInterrupts keys;
    WorkerResult result = RunInWorker(run);
    const bool interrupted = keys.Restore();
    if (result.not_loaded) return interrupted ? kInterrupted : kInvalidFunction;
    if (result.error != 0) return result.error == ENOMEM || result.error == EAGAIN ? kNotEnoughMemory : kAccessDenied;
    const bool died = !result.replied && !result.timed_out;
    if (interrupted || (died && EndedByInterrupt(result.wait_status))) return kInterrupted;
    return kOk;
  }

  // The executable of a running program stays the same: read once.
  std::string ProgramPath() override {
    if (!program_path_.empty()) return program_path_;
    ++calls_;
    char buffer[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return std::string();
    program_path_.assign(buffer, static_cast<std::size_t>(n));
    return program_path_;
  }

  std::vector<std::string> Environment() override {
    ++calls_;
    std::vector<std::string> out;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) out.emplace_back(*e);
    return out;
  }

  // Not counted: what the program shows changes no file it looks at.
  int WriteStdout(const char* data, std::size_t size) override {
    const int error = posix::QueueStdout(data, size);
    return error == 0 ? kOk : DosCodeFor(error, Operation::kWrite);
  }
  int FlushStdout() override {
    const int error = posix::FlushStdout();
    return error == 0 ? kOk : DosCodeFor(error, Operation::kWrite);
  }

  std::uint64_t FileCalls() override { return calls_; }

  StdoutKind Stdout() override {
    ++calls_;
    if (!::isatty(1)) return StdoutKind::kFile;
    std::setlocale(LC_CTYPE, "");
    const char* codeset = ::nl_langinfo(CODESET);
    bool utf8 = codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    std::setlocale(LC_CTYPE, "C");
    return utf8 ? StdoutKind::kUtf8Terminal : StdoutKind::kTerminal;
  }

  void InstallInterruptHandlers() override {
    ++calls_;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    own_handlers = ::sigaction(SIGINT, &action, nullptr) == 0 && ::sigaction(SIGQUIT, &action, nullptr) == 0;
    // A closed standard output is a write error, not a silent death.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, nullptr);
  }

  [[noreturn]] void Exit(int code) override {
    posix::FlushStdout();  // the exit code is decided: a failure changes nothing
    std::_Exit(code);
  }

 private:
  // Closes the descriptor of a directory that is not locked now, to keep
  // room for another.
  void DropUnlockedDirectory() {
    for (auto it = locks_.begin(); it != locks_.end(); ++it) {
      if (it->count == 0) {
        ::close(it->fd);
        locks_.erase(it);
        return;
      }
    }
  }

  std::vector<HeldLock> locks_;
  std::string program_path_;
  std::uint64_t calls_ = 0;
};

PosixHost real_host;
Host* current_host = &real_host;

}  // namespace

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

Host& TheHost() { return *current_host; }
void SetHost(Host* host) { current_host = host != nullptr ? host : &real_host; }

}  // namespace diz

#endif
