// An exclusive lock on a directory for as long as the object lives, so that
// runs working in one directory at once take turns there. Where the host
// cannot lock the directory, the run goes on without the lock.
#pragma once

#include <string>

namespace diz {

class DirectoryLock {
 public:
  // dir: a directory path, empty for the current directory. Waits while
  // another run holds the lock.
  explicit DirectoryLock(const std::string& dir);
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

 private:
  int lock_ = -1;
};

}  // namespace diz
