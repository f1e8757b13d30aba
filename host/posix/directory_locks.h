// The directory locks of the POSIX host: flock on a descriptor of each
// locked directory. A directory locked once keeps its descriptor, unlocked,
// for the next lock: then the directory the path names now is compared
// with it, and only the lock is taken.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace diz::posix {

class DirectoryLocks {
 public:
  DirectoryLocks() = default;
  DirectoryLocks(const DirectoryLocks&) = delete;
  DirectoryLocks& operator=(const DirectoryLocks&) = delete;

  // As FileSystem::LockDirectory.
  int Lock(const std::string& dir, int* lock);
  void Unlock(int lock);

 private:
  // A directory this process has a descriptor of, and how often it is
  // locked now (0: kept for the next lock).
  struct Held {
    dev_t device;
    ino_t inode;
    int fd;
    int count;
  };
  Held* Find(dev_t device, ino_t inode);
  // The kept entry of the directory at where, opened when there is none.
  int Entry(const char* where, const std::string& dir, dev_t device, ino_t inode, Held** entry);
  // Closes the descriptor of a directory that is not locked now, to keep
  // room for another.
  void DropUnlocked();

  // More kept descriptors than this: one that is not locked is closed.
  static constexpr std::size_t kKept = 8;
  std::vector<Held> held_;
};

}  // namespace diz::posix
