#include "dos/directory_lock.h"

#include <tuple>

#include "host/file_system.h"

namespace diz {

namespace {

int Lock(const std::string& dir) {
  int lock = -1;
  return TheFileSystem().LockDirectory(dir, &lock) == kOk ? lock : -1;
}

}  // namespace

DirectoryLock::DirectoryLock(const std::string& dir) : lock_(Lock(dir)) {}

DirectoryLock::DirectoryLock(const std::string& dir, const std::string& other_dir) {
  FileSystem& fs = TheFileSystem();
  const FileInfo one = fs.Stat(dir.empty() ? "." : dir);
  const FileInfo other = fs.Stat(other_dir.empty() ? "." : other_dir);
  // One directory under both names: the second lock is a nested one,
  // which counts without waiting.
  const bool other_first = std::tie(other.device, other.inode) < std::tie(one.device, one.inode);
  lock_ = Lock(other_first ? other_dir : dir);
  other_lock_ = Lock(other_first ? dir : other_dir);
}

DirectoryLock::~DirectoryLock() {
  if (other_lock_ >= 0) TheFileSystem().Unlock(other_lock_);
  if (lock_ >= 0) TheFileSystem().Unlock(lock_);
}

}  // namespace diz
