// The file-system seam on POSIX hosts (Linux first).
#include "host/file_system.h"

#if defined(__unix__) || defined(__APPLE__)

#include <dirent.h>
#include <fcntl.h>
#if defined(__linux__)
#include <sys/inotify.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "host/posix/directory_locks.h"
#include "host/posix/error_codes.h"
#include "host/posix/write_file.h"

namespace diz {

namespace {

using posix::DosCodeFor;
using posix::HoldsNul;
using posix::ModeIsReadOnly;
using posix::Operation;

// Only regular files are opened for reading, and a read of one hands over
// all that was asked for unless the file ends first: fewer bytes mean the
// end, and no second call is needed to see it. (The system cuts requests
// near 2 GiB short; those are read on.)
bool AtEndOfFile(std::size_t got, std::size_t wanted) {
  constexpr std::size_t kWholeRequest = std::size_t{1} << 30;
  return got == 0 || (got < wanted && wanted <= kWholeRequest);
}

// With links refused, the name itself is looked at: a link is never
// read-only.
bool IsReadOnlyFile(const std::string& path, Links links) {
  struct stat st;
  int got = links == Links::kFollow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  return got == 0 && S_ISREG(st.st_mode) && ModeIsReadOnly(st.st_mode);
}

int OpenFlags(OpenMode mode, Links links) {
  // Non-blocking, so that a FIFO or a device is found out before any
  // read could wait for ever; blocking again once it is known.
  int flags = O_CLOEXEC | O_NONBLOCK;
  if (links == Links::kRefuse) flags |= O_NOFOLLOW;
  switch (mode) {
    case OpenMode::kRead: return flags | O_RDONLY;
    case OpenMode::kCreate: return flags | O_WRONLY | O_CREAT | O_TRUNC;
    case OpenMode::kAppend: return flags | O_RDWR | O_APPEND;
    case OpenMode::kCreateNew: return flags | O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
  }
  return flags;
}

// Whether the file opened on fd is one that mode may use.
bool Usable(int fd, OpenMode mode) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) return false;  // DOS opens no directory
  if (mode != OpenMode::kCreate && mode != OpenMode::kCreateNew && !S_ISREG(st.st_mode))
    return false;  // nothing to read there
  if (mode == OpenMode::kAppend && ModeIsReadOnly(st.st_mode)) return false;
  // O_NONBLOCK changes nothing on a regular file; anything else (a device
  // or FIFO created onto) blocks again as any file would.
  return S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0;
}

// The user this program runs as, which does not change while it runs.
uid_t RunningUser() {
  static const uid_t user = ::geteuid();
  return user;
}

void FillInfo(const struct stat& st, FileInfo* info) {
  info->exists = true;
  info->is_directory = S_ISDIR(st.st_mode);
  info->is_regular = S_ISREG(st.st_mode);
  info->read_only = ModeIsReadOnly(st.st_mode);
  info->mode = st.st_mode & 07777;
  info->device = static_cast<std::uint64_t>(st.st_dev);
  info->inode = static_cast<std::uint64_t>(st.st_ino);
  info->size = static_cast<std::uint64_t>(st.st_size);
  info->modified_ns = posix::ModifiedNs(st);
  info->changed_ns = posix::ChangedNs(st);
  info->others_own = st.st_uid != RunningUser() && st.st_uid != 0;
  info->shared_sticky = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0 && (st.st_mode & S_IWOTH) != 0;
}

// What a link holds, as written.
std::string LinkTarget(const std::string& path, const struct stat& st) {
  std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
  ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return std::string();
  return std::string(target.data(), static_cast<std::size_t>(n));
}

// An open file: the descriptor, read at positions with pread.
class PosixFile final : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  int Read(std::uint64_t position, char* buffer, std::size_t size, std::size_t* got) override {
    *got = 0;
    while (*got < size) {
      const std::size_t want = size - *got;
      ssize_t n = ::pread(fd_, buffer + *got, want, static_cast<off_t>(position + *got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return DosCodeFor(errno, Operation::kRead);
      *got += static_cast<std::size_t>(n);
      if (AtEndOfFile(static_cast<std::size_t>(n), want)) break;
    }
    return kOk;
  }

  int Write(const char* data, std::size_t size) override {
    std::size_t done = 0;
    while (done < size) {
      ssize_t n = ::write(fd_, data + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return DosCodeFor(errno, Operation::kWrite);
      if (n == 0) return kDiskFull;
      done += static_cast<std::size_t>(n);
    }
    return kOk;
  }

  int Size(std::uint64_t* size) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return DosCodeFor(errno, Operation::kOther);
    *size = static_cast<std::uint64_t>(st.st_size);
    return kOk;
  }

  int Truncate(std::uint64_t size) override {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) return DosCodeFor(errno, Operation::kWrite);
    return kOk;
  }

  int Sync() override {
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) return DosCodeFor(errno, Operation::kWrite);
    return kOk;
  }

  int Close() override {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) return DosCodeFor(errno, Operation::kClose);
    return kOk;
  }

 private:
  int fd_;
};

#if defined(__linux__)
// A watch: an inotify descriptor of its own, read without waiting.
class InotifyWatch final : public DirectoryWatch {
 public:
  explicit InotifyWatch(int fd) : fd_(fd) {}
  ~InotifyWatch() override { ::close(fd_); }

  bool Changes(std::vector<NameChange>* changes) override {
    changes->clear();
    constexpr std::size_t kLargestEvent = sizeof(struct inotify_event) + NAME_MAX + 1;
    alignas(struct inotify_event) char buffer[16384];
    for (;;) {
      ssize_t n = ::read(fd_, buffer, sizeof buffer);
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

 private:
  int fd_;
};
#endif

class PosixFileSystem final : public FileSystem {
 public:
  int List(const std::string& dir, std::vector<std::string>* names) override {
    names->clear();
    if (HoldsNul(dir)) return kPathNotFound;
    const std::string where = dir.empty() ? "." : dir;
    DIR* d = ::opendir(where.c_str());
    if (d == nullptr) return kPathNotFound;
    const std::string prefix = where.back() == '/' ? where : where + "/";
    while (struct dirent* e = ::readdir(d)) {
      bool regular = e->d_type == DT_REG;
      if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
        struct stat st;
        regular = ::stat((prefix + e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
      }
      if (regular) names->emplace_back(e->d_name);
    }
    ::closedir(d);
    return kOk;
  }

  int Stat(const std::string& path, FileInfo* info) override {
    *info = FileInfo();
    struct stat st;
    // A name that is no link is what it leads to: one call.
    if (HoldsNul(path)) return kFileNotFound;
    // Without the path the code costs no look at its directory: a missing
    // name is 2 then, wherever it is missing.
    if (::lstat(path.c_str(), &st) != 0) return DosCodeFor(errno, Operation::kOther);
    if (S_ISLNK(st.st_mode)) {
      info->is_link = true;
      info->link_trusted = st.st_uid == ::geteuid() || st.st_uid == 0;
      info->link_target = LinkTarget(path, st);
      info->link_inode = static_cast<std::uint64_t>(st.st_ino);
      info->link_changed_ns = posix::ChangedNs(st);
      if (::stat(path.c_str(), &st) != 0) return kOk;
    }
    FillInfo(st, info);
    return kOk;
  }

  int Open(const std::string& path, OpenMode mode, Links links, std::unique_ptr<File>* file) override {
    file->reset();
    if (HoldsNul(path)) return kFileNotFound;
    // Creating truncates: a read-only file is refused before. Appending
    // changes nothing by opening, so the open file itself is looked at.
    if (mode == OpenMode::kCreate && IsReadOnlyFile(path, links)) return kAccessDenied;
    int fd = ::open(path.c_str(), OpenFlags(mode, links), 0666);
    if (fd < 0) return DosCodeFor(errno, Operation::kOpen, path);
    if (!Usable(fd, mode)) {
      ::close(fd);
      return kAccessDenied;
    }
    *file = std::make_unique<PosixFile>(fd);
    return kOk;
  }

  using FileSystem::Delete;
  int Delete(const std::string& path, ReadOnly read_only) override {
    if (HoldsNul(path)) return kFileNotFound;
    // The name itself: a link is removed, never read-only.
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return DosCodeFor(errno, Operation::kOther, path);
    if (S_ISDIR(st.st_mode)) return kAccessDenied;
    if (read_only == ReadOnly::kRefuse && S_ISREG(st.st_mode) && ModeIsReadOnly(st.st_mode)) return kAccessDenied;
    if (::unlink(path.c_str()) != 0) return DosCodeFor(errno, Operation::kOther, path);
    return kOk;
  }

  int Rename(const std::string& from, const std::string& to) override {
    if (HoldsNul(from) || HoldsNul(to)) return kFileNotFound;
    if (::rename(from.c_str(), to.c_str()) != 0) return DosCodeFor(errno, Operation::kOther, from);
    return kOk;
  }

  int SetPermissions(const std::string& path, std::uint32_t mode) override {
    if (HoldsNul(path)) return kFileNotFound;
    // Through a descriptor of the name itself: a link put in the place of
    // the file would otherwise hand its target the new mode.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return DosCodeFor(errno, Operation::kOther, path);
    int code = ::fchmod(fd, static_cast<mode_t>(mode & 07777)) == 0 ? kOk : DosCodeFor(errno, Operation::kOther);
    ::close(fd);
    return code;
  }

  int WriteFile(const std::string& path, std::string_view data, std::string* error_text) override {
    return posix::WriteNewFile(path, data, error_text);
  }

  int LockDirectory(const std::string& dir, std::unique_ptr<LockedDirectory>* lock) override {
    return locks_.Lock(dir, lock);
  }

#if defined(__linux__)
  int Watch(const std::string& dir, std::unique_ptr<DirectoryWatch>* watch) override {
    watch->reset();
    if (HoldsNul(dir)) return kPathNotFound;
    int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return DosCodeFor(errno, Operation::kOther);
    constexpr std::uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                    IN_MOVE_SELF | IN_ONLYDIR;
    if (::inotify_add_watch(fd, dir.empty() ? "." : dir.c_str(), kMask) < 0) {
      const int code = DosCodeFor(errno, Operation::kOther, dir);
      ::close(fd);
      return code;
    }
    *watch = std::make_unique<InotifyWatch>(fd);
    return kOk;
  }
#else
  int Watch(const std::string&, std::unique_ptr<DirectoryWatch>* watch) override {
    watch->reset();
    return kInvalidFunction;
  }
#endif

 private:
  posix::DirectoryLocks locks_;
};

}  // namespace

FileSystem& RealFileSystem() {
  static PosixFileSystem file_system;
  return file_system;
}

}  // namespace diz

#endif
