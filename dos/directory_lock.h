// An exclusive lock on a directory for as long as the object lives, so that
// runs working in one directory at once take turns there. Where the host
// cannot lock the directory, the run goes on without the lock.
#pragma once

#include <memory>
#include <string>

#include "host/file_system.h"

namespace diz {

class DirectoryLock {
 public:
  // dir: a directory path, empty for the current directory. Waits while
  // another run holds the lock.
  explicit DirectoryLock(const std::string& dir);
  // Both directories at once (the area and the current one, whose lock a
  // nested DirectoryLock then takes without waiting), in the one order
  // every run takes them in: by device and file number. Two runs that each
  // lock first what the other locks second would wait for each other for
  // ever; in one order, the one that holds the first lock always gets the
  // second.
  DirectoryLock(const std::string& dir, const std::string& other_dir);
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

 private:
  // Released in the other order: the second first.
  std::unique_ptr<LockedDirectory> lock_;
  std::unique_ptr<LockedDirectory> other_lock_;
};

}  // namespace diz
