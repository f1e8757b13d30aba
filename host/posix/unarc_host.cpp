// The unarchiver stand-in's own calls to the operating system on POSIX
// systems (Linux first).
#include "host/unarc_host.h"

#if defined(__unix__) || defined(__APPLE__)

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include "host/processes.h"

namespace diz {
namespace {

namespace fs = std::filesystem;

// Read in the signal handler: a stop that waits for the last DeferStop,
// and the name of a member file being written under a temporary name.
std::atomic<int> defer_depth{0};
std::atomic<int> pending_stop{0};
std::atomic<bool> temp_named{false};
char temp_path[4096];

[[noreturn]] void EndBySignal(int sig) {
  if (sig == SIGQUIT) {  // no core file in the current directory
    struct rlimit none {};
    ::setrlimit(RLIMIT_CORE, &none);
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(sig, &fallback, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::kill(::getpid(), sig);
  ::_exit(128 + sig);
}

void OnStop(int sig) {
  StopChildren();
  if (temp_named.load()) ::unlink(temp_path);
  if (defer_depth.load() > 0) {
    pending_stop.store(sig);
    return;
  }
  EndBySignal(sig);
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Opens the regular file at rel below dir, following no link on the way.
int OpenRegularBelow(const std::string& dir, const std::string& rel) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  std::size_t pos = 0;
  while (fd >= 0) {
    std::size_t slash = rel.find('/', pos);
    const std::string part = rel.substr(pos, slash == std::string::npos ? slash : slash - pos);
    if (part.empty() || part == "." || part == "..") {
      ::close(fd);
      return -1;
    }
    const bool last = slash == std::string::npos;
    int next = ::openat(fd, part.c_str(),
                        O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (last ? O_NONBLOCK : O_DIRECTORY));
    ::close(fd);
    fd = next;
    if (last) break;
    pos = slash + 1;
  }
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool WriteAll(int fd, std::string_view data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t put = ::write(fd, data.data() + done, data.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

std::string Why(const std::string& what) { return what + ": " + std::strerror(errno); }

// Gives the unnamed file fd the name `name` in dirfd, replacing what has
// that name unless it is a folder. False with errno set.
bool NameUnnamedFile(int fd, int dirfd, const std::string& name) {
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (::linkat(AT_FDCWD, self, dirfd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != EEXIST) return false;
    if (::unlinkat(dirfd, name.c_str(), 0) != 0 && errno != ENOENT) return false;
  }
  errno = EEXIST;
  return false;
}

// Where there are no unnamed files: a hidden temporary name, renamed over
// name at the end, and removed by the signal handler meanwhile.
bool WriteThroughTemporaryName(const std::string& dir, const std::string& name,
                               std::string_view data, std::string* reason) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::mt19937_64 rng(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = dir + "/." + name + ".";
    for (int i = 0; i < 10; ++i) temp += kChars[rng() % (sizeof kChars - 1)];
    temp += ".tmp";
    if (temp.size() >= sizeof temp_path) break;
    std::memcpy(temp_path, temp.c_str(), temp.size() + 1);
    temp_named.store(true);
    fd = ::open(temp.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) temp_named.store(false);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    *reason = Why("cannot create a file in " + dir);
    return false;
  }
  Fd file(fd);
  bool ok = WriteAll(file.get(), data);
  if (!ok) *reason = Why("cannot write " + name);
  if (ok && ::close(file.release()) != 0) {
    *reason = Why("cannot write " + name);
    ok = false;
  }
  if (ok && ::rename(temp.c_str(), (dir + "/" + name).c_str()) != 0) {
    *reason = Why("cannot create " + name);
    ok = false;
  }
  if (!ok) ::unlink(temp.c_str());
  temp_named.store(false);
  return ok;
}

// Lets every folder below path (path included) be read and changed.
void OpenUp(const fs::path& path) {
  std::error_code ec;
  if (fs::symlink_status(path, ec).type() != fs::file_type::directory) return;
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
  for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
    OpenUp(it->path());
}

}  // namespace

void InstallStopHandlers() {
  // Once per process: a child that runs the stand-in call after call
  // keeps them.
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_handler = OnStop;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, sig);
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    // A signal ignored at start (nohup, a background job) stays ignored.
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &action, nullptr);
  }
}

DeferStop::DeferStop() { defer_depth.fetch_add(1); }

DeferStop::~DeferStop() {
  if (defer_depth.fetch_sub(1) == 1) {
    int sig = pending_stop.load();
    if (sig != 0) EndBySignal(sig);
  }
}

void RemoveTree(const std::string& path) {
  if (path.empty()) return;
  OpenUp(path);
  std::error_code ec;
  fs::remove_all(path, ec);
}

std::string MakeScratchDir(std::string_view prefix) {
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" +
                      std::string(prefix) + ".XXXXXX";
  return ::mkdtemp(templ.data()) != nullptr ? templ : std::string();
}

ScratchDir::~ScratchDir() { RemoveTree(path_); }

bool MakeLink(const std::string& target, const std::string& link, std::string* reason) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(target, ec);
  if (ec || ::symlink(absolute.c_str(), link.c_str()) != 0) {
    *reason = Why("cannot link the archive");
    return false;
  }
  return true;
}

bool MakeDirectory(const std::string& path) { return ::mkdir(path.c_str(), 0700) == 0; }

std::optional<std::string> ReadRegularBelow(const std::string& dir, const std::string& rel,
                                            std::size_t cap) {
  Fd fd(OpenRegularBelow(dir, rel));
  if (fd.get() < 0) return std::nullopt;
  std::string data(cap, '\0');
  std::size_t have = 0;
  while (have < cap) {
    ssize_t got = ::read(fd.get(), data.data() + have, cap - have);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  data.resize(have);
  return data;
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool RegularFile::Open(const std::string& path, int* error) {
  *error = 0;
  if (path.find('\0') != std::string::npos) {
    *error = ENOENT;
    return false;
  }
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    *error = errno;
    return false;
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return false;
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd.release();
  size_ = static_cast<std::uint64_t>(st.st_size);
  return true;
}

std::int64_t RegularFile::ReadAt(std::uint64_t position, char* buffer, std::size_t size) const {
  for (;;) {
    ssize_t got = ::pread(fd_, buffer, size, static_cast<off_t>(position));
    if (got < 0 && errno == EINTR) continue;
    return got;
  }
}

#if defined(__GLIBC__)
// The C library looks at the zone file again at every conversion while TZ
// is unset, but not while TZ names the zone it read last; ":/etc/localtime"
// names the very file an unset TZ stands for.
SteadyTimeZone::SteadyTimeZone() {
  if (std::getenv("TZ") == nullptr) set_ = ::setenv("TZ", ":/etc/localtime", 0) == 0;
}

SteadyTimeZone::~SteadyTimeZone() {
  if (set_) ::unsetenv("TZ");
}
#else
SteadyTimeZone::SteadyTimeZone() = default;
SteadyTimeZone::~SteadyTimeZone() = default;
#endif

bool WriteMemberFile(const std::string& dir, const std::string& name, std::string_view data,
                     std::string* reason) {
  // The current directory is reached as such, without a descriptor of
  // its own: nothing here changes it between the calls.
  Fd own_dirfd(dir == "." ? -1 : ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const int dirfd = dir == "." ? AT_FDCWD : own_dirfd.get();
  if (dirfd == -1) {
    *reason = Why("cannot create a file in " + dir);
    return false;
  }
#if defined(O_TMPFILE)
  Fd file(::openat(dirfd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644));
  if (file.get() >= 0) {
    if (!WriteAll(file.get(), data)) {
      *reason = Why("cannot write " + name);
      return false;
    }
    if (NameUnnamedFile(file.get(), dirfd, name)) {
      if (::close(file.release()) == 0) return true;
      *reason = Why("cannot write " + name);
      ::unlinkat(dirfd, name.c_str(), 0);
      return false;
    }
    // Without /proc the unnamed file cannot be named: the data goes the
    // other way.
    if (errno != ENOENT) {
      *reason = Why("cannot create " + name);
      return false;
    }
  } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    *reason = Why("cannot create a file in " + dir);
    return false;
  }
#endif
  return WriteThroughTemporaryName(dir, name, data, reason);
}

std::string RecordedFolder(std::string_view, const std::vector<std::string>&) { return {}; }

std::string StandInDirectory() {
  // The object this function was linked into: the stand-in program, or
  // the extraction module a program's child loaded.
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&StandInDirectory), &info) == 0 || info.dli_fname == nullptr) return {};
  char resolved[PATH_MAX];
  if (::realpath(info.dli_fname, resolved) == nullptr) return {};
  std::string path(resolved);
  return path.substr(0, path.find_last_of('/') + 1);
}

}  // namespace diz

#endif
