// The directory locks of the POSIX host: flock on a descriptor of each
// locked directory. A directory locked once keeps its descriptor, unlocked,
// for the next lock: then the directory the path names now is compared
// with it, and only the lock is taken. The kept descriptors are what makes
// a nested lock of one directory count instead of waiting.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <list>
#include <memory>
#include <string>

#include "host/file_system.h"

namespace diz::posix {

class DirectoryLocks {
 public:
  DirectoryLocks() = default;
  DirectoryLocks(const DirectoryLocks&) = delete;
  DirectoryLocks& operator=(const DirectoryLocks&) = delete;

  // As FileSystem::LockDirectory.
  int Lock(const std::string& dir, std::unique_ptr<LockedDirectory>* lock);

  // A directory this process has a descriptor of, and how often it is
  // locked now (0: kept for the next lock).
  struct Held {
    dev_t device;
    ino_t inode;
    int fd;
    int count;
  };

 private:
  Held* Find(dev_t device, ino_t inode);
  // The kept entry of the directory at where, opened when there is none.
  int Entry(const char* where, const std::string& dir, dev_t device, ino_t inode, Held** entry);
  // Closes the descriptor of a directory that is not locked now, to keep
  // room for another.
  void DropUnlocked();

  // More kept descriptors than this: one that is not locked is closed.
  static constexpr std::size_t kKept = 8;
  // A list: a lock refers to its entry, which stays in place while it is
  // locked.
  std::list<Held> held_;
};

}  // namespace diz::posix
