#include "dos/directory_lock.h"

#include "host/host.h"

namespace diz {

DirectoryLock::DirectoryLock(const std::string& dir) {
  if (TheHost().LockDirectory(dir, &lock_) != kOk) lock_ = -1;
}

DirectoryLock::~DirectoryLock() {
  if (lock_ >= 0) TheHost().Unlock(lock_);
}

}  // namespace diz
