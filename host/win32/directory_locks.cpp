/*
 * Locks a folder through the first byte of a lock file in it and counts repeated locks of the same
 * path. Lock hands out a HeldLock, whose destructor calls Release, so an entry of held_ stays
 * until its last lock goes. The mutex guards the list and its counts. The DirectoryLocks must
 * outlive the locks it gave out.
 */
#include "host/win32/directory_locks.h"

#if defined(_WIN32)

#include <iterator>

#include "host/host.h"
#include "host/win32/error_codes.h"
#include "host/win32/oem.h"

namespace diz::win32 {

namespace {

constexpr const char* kLockFileName = "DIZTOOLS.LCK";

// One lock of a held folder, released when it goes.
class HeldLock final : public LockedDirectory {
 public:
  HeldLock(DirectoryLocks* locks, std::list<DirectoryLocks::Held>::iterator held) : locks_(locks), held_(held) {}
  ~HeldLock() override { locks_->Release(held_); }

 private:
  DirectoryLocks* locks_;
  // List iterators stay valid while other entries come and go.
  std::list<DirectoryLocks::Held>::iterator held_;
};

}  // namespace

int DirectoryLocks::Lock(const std::string& dir, std::unique_ptr<LockedDirectory>* lock) {
  lock->reset();
  if (HoldsNul(dir)) return kPathNotFound;
  std::string where = dir;
  // After "C:" no backslash is added, as "C:\" would name the root instead of the drive's current
  // folder.
  if (!where.empty() && where.back() != '\\' && where.back() != '/' && where.back() != ':') where += '\\';
  const std::wstring wide = Wide(where + kLockFileName);
  {
    // The guard ends with this block, before LockFileEx, whose wait would otherwise hold up each
    // Release.
    std::lock_guard<std::mutex> guard(mutex_);
    for (auto it = held_.begin(); it != held_.end(); ++it) {
      if (_wcsicmp(it->path.c_str(), wide.c_str()) != 0) continue;
      ++it->count;
      *lock = std::make_unique<HeldLock>(this, it);
      return kOk;
    }
  }
  HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError(Operation::kOpen);
  OVERLAPPED at{};
  // Without LOCKFILE_FAIL_IMMEDIATELY this waits until the other holder lets go.
  if (!::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) {
    int code = LastError(Operation::kOther);
    ::CloseHandle(h);
    return code;
  }
  std::lock_guard<std::mutex> guard(mutex_);
  held_.push_back({wide, h, 1});
  *lock = std::make_unique<HeldLock>(this, std::prev(held_.end()));
  return kOk;
}

void DirectoryLocks::Release(std::list<Held>::iterator held) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (--held->count > 0) return;
  OVERLAPPED at{};
  ::UnlockFileEx(held->handle, 0, 1, 0, &at);
  ::CloseHandle(held->handle);
  held_.erase(held);
}

}  // namespace diz::win32

#endif
