// The file-system seam on Windows. Names and paths reach the programs in
// the OEM code page of the system, as DOS programs saw them; Windows takes
// them as UTF-16.
#include "host/file_system.h"

#if defined(_WIN32)

#include <windows.h>

#include <cstring>
#include <vector>

#include "host/win32/directory_locks.h"
#include "host/win32/error_codes.h"
#include "host/win32/oem.h"
#include "host/win32/write_file.h"

namespace diz {

namespace {

using win32::HoldsNul;
using win32::kHiddenAttributes;
using win32::kKeptAttributes;
using win32::LastError;
using win32::Nanoseconds;
using win32::Oem;
using win32::Operation;
using win32::Wide;
using win32::WriteAll;

// An open file: the handle, read at positions; an appending one moves to
// the end before each write.
class WindowsFile final : public File {
 public:
  WindowsFile(HANDLE h, bool append) : h_(h), append_(append) {}
  ~WindowsFile() override {
    if (h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
  }

  int Read(std::uint64_t position, char* buffer, std::size_t size, std::size_t* got) override {
    *got = 0;
    if (h_ == INVALID_HANDLE_VALUE) return kInvalidHandle;
    while (*got < size) {
      DWORD n = 0;
      DWORD ask = static_cast<DWORD>(size - *got > 0x40000000 ? 0x40000000 : size - *got);
      OVERLAPPED at{};
      const std::uint64_t from = position + *got;
      at.Offset = static_cast<DWORD>(from);
      at.OffsetHigh = static_cast<DWORD>(from >> 32);
      if (!::ReadFile(h_, buffer + *got, ask, &n, &at)) {
        if (::GetLastError() == ERROR_HANDLE_EOF || ::GetLastError() == ERROR_BROKEN_PIPE) break;
        return LastError(Operation::kRead);
      }
      if (n == 0) break;
      *got += n;
    }
    return kOk;
  }

  int Write(const char* data, std::size_t size) override {
    if (h_ == INVALID_HANDLE_VALUE) return kInvalidHandle;
    // An appending file writes at the end as it is now, as O_APPEND
    // does; the importer's lock on the area keeps other runs out between
    // the move and the write.
    LARGE_INTEGER zero{};
    if (append_ && !::SetFilePointerEx(h_, zero, nullptr, FILE_END)) return LastError(Operation::kWrite);
    return WriteAll(h_, data, size);
  }

  int Size(std::uint64_t* size) override {
    LARGE_INTEGER n;
    if (!::GetFileSizeEx(h_, &n)) return LastError(Operation::kOther);
    *size = static_cast<std::uint64_t>(n.QuadPart);
    return kOk;
  }

  int Truncate(std::uint64_t size) override {
    // As ftruncate: the file position stays where it was.
    LARGE_INTEGER zero{}, here{}, to{};
    to.QuadPart = static_cast<LONGLONG>(size);
    if (!::SetFilePointerEx(h_, zero, &here, FILE_CURRENT) || !::SetFilePointerEx(h_, to, nullptr, FILE_BEGIN) ||
        !::SetEndOfFile(h_))
      return LastError(Operation::kWrite);
    ::SetFilePointerEx(h_, here, nullptr, FILE_BEGIN);
    return kOk;
  }

  int Sync() override {
    if (h_ == INVALID_HANDLE_VALUE) return kInvalidHandle;
    if (!::FlushFileBuffers(h_) && ::GetLastError() != ERROR_INVALID_HANDLE) return LastError(Operation::kWrite);
    return kOk;
  }

  int Close() override {
    HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    if (h == INVALID_HANDLE_VALUE) return kInvalidHandle;
    if (!::CloseHandle(h)) return LastError(Operation::kClose);
    return kOk;
  }

 private:
  HANDLE h_;
  bool append_;
};

class WindowsFileSystem final : public FileSystem {
 public:
  int List(const std::string& dir, std::vector<std::string>* names) override {
    names->clear();
    if (HoldsNul(dir)) return kPathNotFound;
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileExW(Wide(dir + "*").c_str(), FindExInfoBasic, &data,
                                     FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
      // An existing folder without entries (a drive's empty root).
      return ::GetLastError() == ERROR_FILE_NOT_FOUND ? kOk : kPathNotFound;
    }
    do {
      if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | kHiddenAttributes))
        continue;
      names->push_back(Oem(data.cFileName, std::wcslen(data.cFileName)));
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return kOk;
  }

  int Stat(const std::string& path, FileInfo* info) override {
    *info = FileInfo();
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (HoldsNul(path) || path.empty()) return kFileNotFound;
    if (!::GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) return LastError(Operation::kOther);
    info->exists = true;
    info->is_directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    info->is_regular = !info->is_directory && (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
    info->read_only = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    info->hidden = (data.dwFileAttributes & kHiddenAttributes) != 0;
    info->mode = data.dwFileAttributes & kKeptAttributes;
    // The identity from the same call: a file put in the place of another
    // was created at another time (the file index would need an open).
    info->inode = static_cast<std::uint64_t>(Nanoseconds(data.ftCreationTime));
    info->size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    info->modified_ns = Nanoseconds(data.ftLastWriteTime);
    info->changed_ns = info->modified_ns;
    // Owners are not looked at here: no file counts as another user's.
    info->others_own = false;
    info->shared_sticky = false;
    // A symbolic link (or junction) counts as one that is not trusted:
    // the link rules then treat it as a file that cannot be opened.
    info->is_link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    return kOk;
  }

  // Names are matched by the file system itself here: nothing to watch.
  int Watch(const std::string&, std::unique_ptr<DirectoryWatch>* watch) override {
    watch->reset();
    return kInvalidFunction;
  }

  int Open(const std::string& path, OpenMode mode, Links links, std::unique_ptr<File>* file) override {
    file->reset();
    if (HoldsNul(path) || path.empty()) return kFileNotFound;
    DWORD access = GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    switch (mode) {
      case OpenMode::kRead: break;
      case OpenMode::kCreate: access = GENERIC_WRITE; disposition = OPEN_ALWAYS; break;
      case OpenMode::kAppend: access = GENERIC_READ | GENERIC_WRITE; break;
      case OpenMode::kCreateNew: access = GENERIC_WRITE; disposition = CREATE_NEW; break;
    }
    const std::wstring wide = Wide(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && mode == OpenMode::kCreateNew) return kFileExists;
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      if (links == Links::kRefuse && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return kAccessDenied;
      // Checked here as well: wine leaves the attribute to the POSIX
      // permission bits, which root passes by.
      if (mode != OpenMode::kRead && (attributes & FILE_ATTRIBUTE_READONLY)) return kAccessDenied;
      if (attributes & FILE_ATTRIBUTE_DIRECTORY) return kAccessDenied;
    }
    HANDLE h = ::CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return LastError(Operation::kOpen);
    if (::GetFileType(h) != FILE_TYPE_DISK) {  // a device (NUL, CON, COM1) is no file
      ::CloseHandle(h);
      return kAccessDenied;
    }
    // Created anew or truncated: an existing hidden file keeps its
    // attributes, which CREATE_ALWAYS would refuse.
    if (mode == OpenMode::kCreate && !::SetEndOfFile(h)) {
      int code = LastError(Operation::kOpen);
      ::CloseHandle(h);
      return code;
    }
    *file = std::make_unique<WindowsFile>(h, mode == OpenMode::kAppend);
    return kOk;
  }

  using FileSystem::Delete;
  int Delete(const std::string& path, ReadOnly read_only) override {
    if (HoldsNul(path) || path.empty()) return kFileNotFound;
    const std::wstring wide = Wide(path);
    // A read-only file or a folder fails with access denied, as on DOS;
    // a read-only file that is to go anyway loses the attribute first (and
    // gets it back when it still cannot go).
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    const bool clear = read_only == ReadOnly::kRemove && attributes != INVALID_FILE_ATTRIBUTES &&
                       (attributes & FILE_ATTRIBUTE_READONLY) != 0 && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    if (clear && !::SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY))
      return LastError(Operation::kOther);
    if (!::DeleteFileW(wide.c_str())) {
      const int code = LastError(Operation::kOther);
      if (clear) ::SetFileAttributesW(wide.c_str(), attributes);
      return code;
    }
    return kOk;
  }

  int Rename(const std::string& from, const std::string& to) override {
    if (HoldsNul(from) || HoldsNul(to)) return kFileNotFound;
    // One step that replaces the target, written through before it returns.
    if (!::MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return LastError(Operation::kOther);
    return kOk;
  }

  int SetPermissions(const std::string& path, std::uint32_t mode) override {
    if (HoldsNul(path)) return kFileNotFound;
    const std::wstring wide = Wide(path);
    DWORD now = ::GetFileAttributesW(wide.c_str());
    if (now == INVALID_FILE_ATTRIBUTES) return LastError(Operation::kOther);
    if (now & FILE_ATTRIBUTE_REPARSE_POINT) return kAccessDenied;  // never through a link
    DWORD want = (now & ~kKeptAttributes) | (mode & kKeptAttributes);
    if (want == 0) want = FILE_ATTRIBUTE_NORMAL;
    if (want != now && !::SetFileAttributesW(wide.c_str(), want)) return LastError(Operation::kOther);
    return kOk;
  }

  int WriteFile(const std::string& path, std::string_view data, std::string* error_text) override {
    return win32::WriteNewFile(path, data, error_text);
  }

  int LockDirectory(const std::string& dir, std::unique_ptr<LockedDirectory>* lock) override {
    return locks_.Lock(dir, lock);
  }

 private:
  win32::DirectoryLocks locks_;
};

}  // namespace

FileSystem& RealFileSystem() {
  static WindowsFileSystem file_system;
  return file_system;
}

}  // namespace diz

#endif
