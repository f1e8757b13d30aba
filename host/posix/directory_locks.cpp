#include "host/posix/directory_locks.h"

#if defined(__unix__) || defined(__APPLE__)

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/host.h"
#include "host/posix/error_codes.h"

namespace diz::posix {

namespace {

// One lock of a kept directory: the count goes down when it goes, and the
// flock with the last one.
class HeldLock final : public LockedDirectory {
 public:
  explicit HeldLock(DirectoryLocks::Held* held) : held_(held) { ++held_->count; }
  // Dropped on this descriptor's open file, also where a child of this
  // program still holds a copy of the descriptor.
  ~HeldLock() override {
    if (--held_->count == 0) ::flock(held_->fd, LOCK_UN);
  }

 private:
  DirectoryLocks::Held* held_;
};

}  // namespace

DirectoryLocks::Held* DirectoryLocks::Find(dev_t device, ino_t inode) {
  for (Held& held : held_) {
    if (held.device == device && held.inode == inode) return &held;
  }
  return nullptr;
}

int DirectoryLocks::Entry(const char* where, const std::string& dir, dev_t device, ino_t inode, Held** entry) {
  *entry = Find(device, inode);
  if (*entry != nullptr) return kOk;
  int fd = ::open(where, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return DosCodeFor(errno, Operation::kOpen, dir);
  // What was opened is the directory the lock is on: the path may have
  // been given to another directory since the look at it.
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return kAccessDenied;
  }
  *entry = Find(st.st_dev, st.st_ino);
  if (*entry != nullptr) {
    ::close(fd);
    return kOk;
  }
  if (held_.size() >= kKept) DropUnlocked();
  held_.push_back({st.st_dev, st.st_ino, fd, 0});
  *entry = &held_.back();
  return kOk;
}

int DirectoryLocks::Lock(const std::string& dir, std::unique_ptr<LockedDirectory>* lock) {
  lock->reset();
  if (HoldsNul(dir)) return kPathNotFound;
  const char* where = dir.empty() ? "." : dir.c_str();
  struct stat st;
  if (::stat(where, &st) != 0) return DosCodeFor(errno, Operation::kOpen, dir);
  if (!S_ISDIR(st.st_mode)) return kPathNotFound;
  Held* entry = nullptr;
  if (int code = Entry(where, dir, st.st_dev, st.st_ino, &entry); code != kOk) return code;
  if (entry->count == 0) {
    while (::flock(entry->fd, LOCK_EX) != 0) {
      if (errno != EINTR) return DosCodeFor(errno, Operation::kOther);
    }
  }
  *lock = std::make_unique<HeldLock>(entry);
  return kOk;
}

void DirectoryLocks::DropUnlocked() {
  for (auto it = held_.begin(); it != held_.end(); ++it) {
    if (it->count == 0) {
      ::close(it->fd);
      held_.erase(it);
      return;
    }
  }
}

}  // namespace diz::posix

#endif
