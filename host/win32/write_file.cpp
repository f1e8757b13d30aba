// A hidden temporary name, moved over the target when complete; the stop
// handler removes it meanwhile.
#include "host/win32/write_file.h"

#if defined(_WIN32)

#include <windows.h>

#include <atomic>
#include <cwchar>
#include <random>

#include "host/host.h"
#include "host/win32/error_codes.h"
#include "host/win32/oem.h"

namespace diz::win32 {
namespace {

std::atomic<bool> temp_named{false};
wchar_t temp_path[4096];

// The DOS code of the last Windows error, and the system's words for it.
int Failure(Operation op, std::string* error_text) {
  const DWORD error = ::GetLastError();
  *error_text = ErrorText(error);
  return DosCodeFor(error, op);
}

// A fresh hidden file beside target; INVALID_HANDLE_VALUE with the error
// set.
HANDLE CreateTemporary(const std::wstring& target, std::wstring* temp) {
  std::mt19937_64 rng(std::random_device{}() ^ ::GetCurrentProcessId());
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temp = target + L"." + std::to_wstring(rng() % 1000000000) + L".tmp";
    if (temp->size() >= sizeof temp_path / sizeof temp_path[0]) break;
    std::wmemcpy(temp_path, temp->c_str(), temp->size() + 1);
    temp_named.store(true);
    HANDLE h = ::CreateFileW(temp->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (h != INVALID_HANDLE_VALUE) return h;
    temp_named.store(false);
    if (::GetLastError() != ERROR_FILE_EXISTS) return INVALID_HANDLE_VALUE;
  }
  ::SetLastError(ERROR_FILE_EXISTS);
  return INVALID_HANDLE_VALUE;
}

}  // namespace

int WriteNewFile(const std::string& path, std::string_view data, std::string* error_text) {
  error_text->clear();
  if (HoldsNul(path) || path.empty()) {
    *error_text = ErrorText(ERROR_FILE_NOT_FOUND);
    return kFileNotFound;
  }
  const std::wstring target = Wide(path);
  std::wstring temp;
  HANDLE h = CreateTemporary(target, &temp);
  if (h == INVALID_HANDLE_VALUE) return Failure(Operation::kOpen, error_text);
  int code = WriteAll(h, data.data(), data.size());
  if (code != kOk) *error_text = ErrorText(code == kDiskFull ? ERROR_DISK_FULL : ::GetLastError());
  if (!::CloseHandle(h) && code == kOk) code = Failure(Operation::kClose, error_text);
  if (code == kOk) {
    // A read-only file of that name is replaced like any other.
    ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
      code = Failure(Operation::kOther, error_text);
    else
      ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  if (code != kOk) ::DeleteFileW(temp.c_str());
  temp_named.store(false);
  return code;
}

void RemovePendingFile() {
  if (temp_named.load()) ::DeleteFileW(temp_path);
}

}  // namespace diz::win32

#endif
