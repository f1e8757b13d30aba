#include "dos/directory_lock.h"

#include "host/file_system.h"

namespace diz {

DirectoryLock::DirectoryLock(const std::string& dir) {
  if (TheFileSystem().LockDirectory(dir, &lock_) != kOk) lock_ = -1;
}

DirectoryLock::~DirectoryLock() {
  if (lock_ >= 0) TheFileSystem().Unlock(lock_);
}

}  // namespace diz
