/*
 * Chooses a DOS code from an errno and the operation that failed. Starting a program has its own
 * switch; the other operations share a second one, where ENOENT looks at the disk again. File
 * times become a single count of nanoseconds, read from fields whose names differ on Apple.
 */
#include "host/posix/error_codes.h"

#include <cerrno>

#include "host/host.h"

namespace diz::posix {

namespace {

bool DirectoryExists(const std::string& path) {
  std::string dir = path;
  std::size_t slash = dir.find_last_of('/');
  if (slash == std::string::npos) return true;  // the current directory
  // For "/a/b.txt" this leaves "/a"; for "/b.txt" the slash itself is kept, so the root is looked
  // at.
  dir.resize(slash == 0 ? 1 : slash);
  struct stat st;
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::int64_t Nanoseconds(const struct timespec& t) {
  // Widened before multiplying, so the product is 64-bit: 2 s and 5 ns give 2000000005.
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// A program that could not be started: not there, not enough memory, or
// refused.
int StartCode(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return kFileNotFound;
    case ENOMEM:
    case EAGAIN: return kNotEnoughMemory;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    default: return kAccessDenied;
  }
}

}  // namespace

int DosCodeFor(int error, Operation op, const std::string& path) {
  if (op == Operation::kStart) return error == 0 ? kOk : StartCode(error);
  switch (error) {
    case 0: return kOk;
    // Without a path there is no slash to find, so the answer is kFileNotFound. The stat may
    // change errno, but error is a copy.
    case ENOENT: return DirectoryExists(path) ? kFileNotFound : kPathNotFound;
    case ENOTDIR: return kPathNotFound;
    case EEXIST: return op == Operation::kOpen ? kFileExists : kAccessDenied;
    case EACCES:
    case EPERM:
    case EISDIR: return op == Operation::kWrite ? kGeneralFailure : kAccessDenied;
    case EROFS: return op == Operation::kWrite ? kWriteProtected : kAccessDenied;
    case ENOSPC:
    case EDQUOT: return kDiskFull;
    case ENOMEM: return kNotEnoughMemory;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EBADF: return kInvalidHandle;
    case EIO:
      if (op == Operation::kRead) return kReadFault;
      if (op == Operation::kWrite || op == Operation::kClose) return kWriteFault;
      return kGeneralFailure;
    default:
      // An unlisted error counts as a refusal when opening, but as a general failure when reading,
      // writing or closing.
      return op == Operation::kOpen || op == Operation::kOther ? kAccessDenied : kGeneralFailure;
  }
}

#if defined(__APPLE__)
std::int64_t ModifiedNs(const struct stat& st) { return Nanoseconds(st.st_mtimespec); }
std::int64_t ChangedNs(const struct stat& st) { return Nanoseconds(st.st_ctimespec); }
#else
std::int64_t ModifiedNs(const struct stat& st) { return Nanoseconds(st.st_mtim); }
std::int64_t ChangedNs(const struct stat& st) { return Nanoseconds(st.st_ctim); }
#endif

}  // namespace diz::posix
