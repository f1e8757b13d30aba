#include "dos/directory_lock.h"

#include <tuple>

#include "host/file_system.h"

namespace diz {

namespace {

std::unique_ptr<LockedDirectory> Lock(const std::string& dir) {
  std::unique_ptr<LockedDirectory> lock;
  TheFileSystem().LockDirectory(dir, &lock);
  return lock;
}

}  // namespace

DirectoryLock::DirectoryLock(const std::string& dir) : lock_(Lock(dir)) {}

DirectoryLock::DirectoryLock(const std::string& dir, const std::string& other_dir) {
  FileSystem& fs = TheFileSystem();
  const FileInfo one = fs.Info(dir.empty() ? "." : dir);
  const FileInfo other = fs.Info(other_dir.empty() ? "." : other_dir);
  // One directory under both names: the second lock is a nested one,
  // which counts without waiting.
  const bool other_first = std::tie(other.device, other.inode) < std::tie(one.device, one.inode);
  lock_ = Lock(other_first ? other_dir : dir);
  other_lock_ = Lock(other_first ? dir : other_dir);
}

DirectoryLock::~DirectoryLock() {
  other_lock_.reset();
  lock_.reset();
}

}  // namespace diz
