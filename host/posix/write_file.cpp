// The data goes into an unnamed file (O_TMPFILE) that gets its name when
// complete; where there are none, into a hidden temporary name that is
// renamed over the target at the end.
#include "host/posix/write_file.h"

#if defined(__unix__) || defined(__APPLE__)

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "host/host.h"
#include "host/posix/error_codes.h"

namespace diz::posix {
namespace {

// Read in a signal handler: the temporary name being written, if any.
std::atomic<bool> temp_named{false};
char temp_path[4096];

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

// The DOS code of the failure errno tells (of path, when given), and the
// host's words for it.
int Failure(Operation op, std::string* error_text, const std::string& path = std::string()) {
  const int error = errno;
  *error_text = std::strerror(error);
  return DosCodeFor(error, op, path);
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

// A fresh hidden name beside name in dir, created; -1 with errno set.
int CreateTemporary(const std::string& dir, const std::string& name, std::string* temp) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::mt19937_64 rng(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temp = dir + "/." + name + ".";
    for (int i = 0; i < 10; ++i) *temp += kChars[rng() % (sizeof kChars - 1)];
    *temp += ".tmp";
    if (temp->size() >= sizeof temp_path) break;
    std::memcpy(temp_path, temp->c_str(), temp->size() + 1);
    temp_named.store(true);
    const int fd = ::open(temp->c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0) return fd;
    temp_named.store(false);
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

// Where there are no unnamed files: a hidden temporary name, renamed over
// name at the end, and removed by the stop handler meanwhile.
int WriteThroughTemporaryName(const std::string& dir, const std::string& name, std::string_view data,
                              std::string* error_text) {
  std::string temp;
  Fd file(CreateTemporary(dir, name, &temp));
  if (file.get() < 0) return Failure(Operation::kOpen, error_text);
  int code = kOk;
  if (!WriteAll(file.get(), data)) code = Failure(Operation::kWrite, error_text);
  if (code == kOk && ::close(file.release()) != 0) code = Failure(Operation::kClose, error_text);
  if (code == kOk && ::rename(temp.c_str(), (dir + "/" + name).c_str()) != 0)
    code = Failure(Operation::kOther, error_text);
  if (code != kOk) ::unlink(temp.c_str());
  temp_named.store(false);
  return code;
}

#if defined(O_TMPFILE)
// The data through an unnamed file in dirfd: false when the host has none
// to give (*code is then unset), else *code tells how it went.
bool WriteThroughUnnamedFile(int dirfd, const std::string& name, std::string_view data, int* code,
                             std::string* error_text) {
  Fd file(::openat(dirfd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644));
  if (file.get() < 0) {
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return false;
    *code = Failure(Operation::kOpen, error_text);
    return true;
  }
  if (!WriteAll(file.get(), data)) {
    *code = Failure(Operation::kWrite, error_text);
    return true;
  }
  if (!NameUnnamedFile(file.get(), dirfd, name)) {
    // Without /proc the unnamed file cannot be named: the data goes the
    // other way.
    if (errno == ENOENT) return false;
    *code = Failure(Operation::kOther, error_text);
    return true;
  }
  *code = kOk;
  if (::close(file.release()) != 0) {
    *code = Failure(Operation::kClose, error_text);
    ::unlinkat(dirfd, name.c_str(), 0);
  }
  return true;
}
#endif

}  // namespace

int WriteNewFile(const std::string& path, std::string_view data, std::string* error_text) {
  error_text->clear();
  if (HoldsNul(path)) {
    *error_text = std::strerror(ENOENT);
    return kFileNotFound;
  }
  const std::size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The current directory is reached as such, without a descriptor of
  // its own: nothing here changes it between the calls.
  Fd own_dirfd(dir == "." ? -1 : ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const int dirfd = dir == "." ? AT_FDCWD : own_dirfd.get();
  if (dirfd == -1) return Failure(Operation::kOpen, error_text, path);
#if defined(O_TMPFILE)
  int code = kOk;
  if (WriteThroughUnnamedFile(dirfd, name, data, &code, error_text)) return code;
#endif
  return WriteThroughTemporaryName(dir, name, data, error_text);
}

void RemovePendingFile() {
  if (temp_named.load()) ::unlink(temp_path);
}

}  // namespace diz::posix

#endif
