#include "host/win32/error_codes.h"

#if defined(_WIN32)

#include "host/host.h"

namespace diz::win32 {

namespace {

// A program that could not be started: not there, not enough memory, or
// refused.
int StartCode(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS: return kOk;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return kNotEnoughMemory;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: return kFileNotFound;
    default: return kAccessDenied;
  }
}

}  // namespace

int DosCodeFor(DWORD error, Operation op) {
  if (op == Operation::kStart) return StartCode(error);
  switch (error) {
    case ERROR_SUCCESS: return kOk;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_INVALID_NAME: return kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_DIRECTORY: return kPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES: return kTooManyOpenFiles;
    // Refused: 5 on an open, a create and a delete, as on DOS; a write
    // that is refused is a device error.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return op == Operation::kWrite ? kGeneralFailure : kAccessDenied;
    // Only a create can meet a taken name: the work-place check tells it
    // from a refusal.
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      if (op == Operation::kOpen) return kFileExists;
      return op == Operation::kWrite ? kGeneralFailure : kAccessDenied;
    case ERROR_INVALID_HANDLE: return kInvalidHandle;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return kNotEnoughMemory;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return kDiskFull;
    case ERROR_WRITE_PROTECT: return kWriteProtected;
    case ERROR_NOT_READY: return kWriteProtected + 2;  // drive not ready
    case ERROR_WRITE_FAULT: return kWriteFault;
    case ERROR_READ_FAULT: return kReadFault;
    case ERROR_GEN_FAILURE: return kGeneralFailure;
    default:
      return op == Operation::kOpen || op == Operation::kOther ? kAccessDenied : kGeneralFailure;
  }
}

std::string ErrorText(DWORD error) {
  char text[512];
  DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                             sizeof text, nullptr);
  std::string out(text, n);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == '.' || out.back() == ' '))
    out.pop_back();
  return out.empty() ? "Windows error " + std::to_string(error) : out;
}

int WriteAll(HANDLE h, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    DWORD n = 0;
    // WriteFile takes a 32-bit count, which a larger size would overflow in the cast. Pieces are
    // at most 1 GiB, so 2.5 GiB takes at least three calls.
    DWORD ask = static_cast<DWORD>(size - done > 0x40000000 ? 0x40000000 : size - done);
    if (!::WriteFile(h, data + done, ask, &n, nullptr)) return LastError(Operation::kWrite);
    // A write that succeeds with no bytes would otherwise repeat forever.
    if (n == 0) return kDiskFull;
    done += n;
  }
  return kOk;
}

}  // namespace diz::win32

#endif
