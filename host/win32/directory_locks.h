// The directory locks of the Windows host. Windows cannot lock a folder:
// the lock is a byte-range lock on a hidden, system lock file in it, which
// the search never reports and which stays when the listing is replaced.
// It holds across users and sessions of one machine and over network
// shares. The lock files this process holds are kept, so that a nested
// lock of one folder counts instead of waiting.
#pragma once

#if defined(_WIN32)

#include <windows.h>

#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "host/file_system.h"

namespace diz::win32 {

class DirectoryLocks {
 public:
  DirectoryLocks() = default;
  DirectoryLocks(const DirectoryLocks&) = delete;
  DirectoryLocks& operator=(const DirectoryLocks&) = delete;

  // As FileSystem::LockDirectory.
  int Lock(const std::string& dir, std::unique_ptr<LockedDirectory>* lock);

  // A lock file held now, and how often its folder is locked.
  struct Held {
    std::wstring path;
    HANDLE handle;
    int count;
  };
  // Counts one lock of the folder less; the last one unlocks and closes
  // the lock file.
  void Release(std::list<Held>::iterator held);

 private:
  std::mutex mutex_;
  std::list<Held> held_;
};

}  // namespace diz::win32

#endif
