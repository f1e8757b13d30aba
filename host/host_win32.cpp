// The host layer on Windows. The only code of the programs that calls
// Windows. Names and paths reach the programs in the OEM code page of the
// system, as DOS programs saw them; Windows takes them as UTF-16.
#include "host/host.h"
#include "host/oem_win32.h"

#if defined(_WIN32)

#include <windows.h>

#include <shellapi.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace diz {

namespace {

enum class Operation { kOpen, kRead, kWrite, kClose, kOther };

using win32::Oem;
using win32::Wide;

// A host path cannot hold a NUL.
bool HoldsNul(const std::string& path) { return path.find('\0') != std::string::npos; }

// Windows error codes to the DOS codes the callers test: the one table of
// the layer.
int DosCodeFor(DWORD error, Operation op) {
  switch (error) {
    case ERROR_SUCCESS: return kOk;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_INVALID_NAME: return kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_DIRECTORY: return kPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES: return kTooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return op == Operation::kWrite ? kGeneralFailure : kAccessDenied;
    case ERROR_INVALID_HANDLE: return kInvalidHandle;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return kNotEnoughMemory;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return kDiskFull;
    case ERROR_WRITE_PROTECT: return op == Operation::kWrite ? kWriteProtected : kAccessDenied;
    case ERROR_NOT_READY: return kWriteProtected + 2;  // drive not ready
    case ERROR_WRITE_FAULT: return kWriteFault;
    case ERROR_READ_FAULT: return kReadFault;
    case ERROR_GEN_FAILURE: return kGeneralFailure;
    default:
      return op == Operation::kOpen || op == Operation::kOther ? kAccessDenied : kGeneralFailure;
  }
}

int LastError(Operation op) { return DosCodeFor(::GetLastError(), op); }

// A FILETIME (100 ns since 1601) in nanoseconds.
std::int64_t Nanoseconds(const FILETIME& t) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) * 100;
}

constexpr DWORD kHiddenAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
// The attributes a replacement takes over from the file it replaces.
constexpr DWORD kKeptAttributes = kHiddenAttributes | FILE_ATTRIBUTE_ARCHIVE;

// Whether a Ctrl-C or Ctrl-Break came while a child ran, and whether one
// runs now; read by the console handler's thread.
std::atomic<bool> child_running{false};
std::atomic<bool> interrupted{false};

BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  // The child shares the console and gets the key too; this program ends
  // when it has, with that file left without an entry.
  if (child_running.load()) {
    interrupted.store(true);
    return TRUE;
  }
  ::TerminateProcess(::GetCurrentProcess(), 255);
  return TRUE;
}

// The quoting the C runtime of the started program undoes: the program's
// own path as argv[0].
std::wstring QuoteProgram(const std::wstring& program) {
  if (!program.empty() && program.find_first_of(L" \t\"") == std::wstring::npos) return program;
  return L"\"" + program + L"\"";
}

// An environment block: "NAME=VALUE" entries, each ended by NUL, then NUL.
std::wstring EnvironmentBlock(const std::vector<std::string>& environment) {
  std::wstring block;
  for (const std::string& entry : environment) {
    block += Wide(entry);
    block.push_back(L'\0');
  }
  block.push_back(L'\0');
  return block;
}

class WindowsHost final : public Host {
 public:
  int ListRegularFiles(const std::string& dir, std::vector<std::string>* names) override {
    ++calls_;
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

  FileInfo Stat(const std::string& path) override {
    ++calls_;
    FileInfo info;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (HoldsNul(path) || path.empty() ||
        !::GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data))
      return info;
    info.exists = true;
    info.is_directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    info.is_regular = !info.is_directory && (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
    info.read_only = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    info.hidden = (data.dwFileAttributes & kHiddenAttributes) != 0;
    info.mode = data.dwFileAttributes & kKeptAttributes;
    // A symbolic link (or junction) counts as one that is not trusted:
    // the link rules then treat it as a file that cannot be opened.
    info.is_link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    return info;
  }

  FileIdentity Identify(const std::string& path) override {
    ++calls_;
    FileIdentity id;
    if (HoldsNul(path) || path.empty()) return id;
    // No access asked for: it opens whatever another program holds open.
    HANDLE h = ::CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return id;
    BY_HANDLE_FILE_INFORMATION info;
    FILE_BASIC_INFO basic{};
    if (::GetFileInformationByHandle(h, &info)) {
      id.exists = true;
      id.device = info.dwVolumeSerialNumber;
      id.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
      id.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
      id.modified_ns = Nanoseconds(info.ftLastWriteTime);
      id.changed_ns = ::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)
                          ? basic.ChangeTime.QuadPart * 100
                          : id.modified_ns;
      id.is_link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    }
    ::CloseHandle(h);
    return id;
  }

  // Names are matched by the file system itself here: nothing to watch.
  int WatchDirectory(const std::string&) override { return -1; }
  bool DirectoryChanges(int, std::vector<NameChange>*) override { return false; }
  void Unwatch(int) override {}

  int Open(const std::string& path, OpenMode mode, Links links, int* handle) override {
    ++calls_;
    *handle = -1;
    if (HoldsNul(path) || path.empty()) return kFileNotFound;
    DWORD access = GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    switch (mode) {
      case OpenMode::kRead: break;
      case OpenMode::kCreate: access = GENERIC_WRITE; disposition = OPEN_ALWAYS; break;
      case OpenMode::kAppend: access = GENERIC_READ | GENERIC_WRITE; break;
    }
    const std::wstring wide = Wide(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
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
    *handle = Keep(h, mode == OpenMode::kAppend);
    return kOk;
  }

  int Read(int handle, char* buffer, std::size_t size, std::size_t* got) override {
    ++calls_;
    *got = 0;
    HANDLE h = HandleOf(handle);
    if (h == INVALID_HANDLE_VALUE) return kInvalidHandle;
    while (*got < size) {
      DWORD n = 0;
      DWORD ask = static_cast<DWORD>(size - *got > 0x40000000 ? 0x40000000 : size - *got);
      if (!::ReadFile(h, buffer + *got, ask, &n, nullptr)) {
        if (::GetLastError() == ERROR_HANDLE_EOF || ::GetLastError() == ERROR_BROKEN_PIPE) break;
        return LastError(Operation::kRead);
      }
      if (n == 0) break;
      *got += n;
    }
    return kOk;
  }

  int Write(int handle, const char* data, std::size_t size) override {
    ++calls_;
    bool append = false;
    HANDLE h = HandleOf(handle, &append);
    if (h == INVALID_HANDLE_VALUE) return kInvalidHandle;
    // An appending handle writes at the end as it is now, as O_APPEND
    // does; the importer's lock on the area keeps other runs out between
    // the move and the write.
    LARGE_INTEGER zero{};
    if (append && !::SetFilePointerEx(h, zero, nullptr, FILE_END)) return LastError(Operation::kWrite);
    return WriteAll(h, data, size);
  }

  int Seek(int handle, std::uint64_t position) override {
    ++calls_;
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(position);
    if (!::SetFilePointerEx(HandleOf(handle), to, nullptr, FILE_BEGIN)) return LastError(Operation::kOther);
    return kOk;
  }

  int Size(int handle, std::uint64_t* size) override {
    ++calls_;
    LARGE_INTEGER n;
    if (!::GetFileSizeEx(HandleOf(handle), &n)) return LastError(Operation::kOther);
    *size = static_cast<std::uint64_t>(n.QuadPart);
    return kOk;
  }

  int Truncate(int handle, std::uint64_t size) override {
    ++calls_;
    // As ftruncate: the file position stays where it was.
    HANDLE h = HandleOf(handle);
    LARGE_INTEGER zero{}, here{}, to{};
    to.QuadPart = static_cast<LONGLONG>(size);
    if (!::SetFilePointerEx(h, zero, &here, FILE_CURRENT) || !::SetFilePointerEx(h, to, nullptr, FILE_BEGIN) ||
        !::SetEndOfFile(h))
      return LastError(Operation::kWrite);
    ::SetFilePointerEx(h, here, nullptr, FILE_BEGIN);
    return kOk;
  }

  int Sync(int handle) override {
    ++calls_;
    if (!::FlushFileBuffers(HandleOf(handle)) && ::GetLastError() != ERROR_INVALID_HANDLE)
      return LastError(Operation::kWrite);
    return kOk;
  }

  int Close(int handle) override {
    ++calls_;
    HANDLE h = Release(handle);
    if (h == INVALID_HANDLE_VALUE) return kInvalidHandle;
    if (!::CloseHandle(h)) return LastError(Operation::kClose);
    return kOk;
  }

  int Delete(const std::string& path) override {
    ++calls_;
    if (HoldsNul(path) || path.empty()) return kFileNotFound;
    // A read-only file or a folder fails with access denied, as on DOS.
    if (!::DeleteFileW(Wide(path).c_str())) return LastError(Operation::kOther);
    return kOk;
  }

  int Rename(const std::string& from, const std::string& to) override {
    ++calls_;
    if (HoldsNul(from) || HoldsNul(to)) return kFileNotFound;
    // One step that replaces the target, written through before it returns.
    if (!::MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return LastError(Operation::kOther);
    return kOk;
  }

  int SetPermissions(const std::string& path, std::uint32_t mode) override {
    ++calls_;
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

  // Windows cannot lock a folder: the lock is a byte-range lock on a
  // hidden, system lock file in it, which the search never reports and
  // which stays when the listing is replaced. It holds across users and
  // sessions of one machine and over network shares.
  int LockDirectory(const std::string& dir, int* lock) override {
    ++calls_;
    *lock = -1;
    if (HoldsNul(dir)) return kPathNotFound;
    std::string where = dir;
    if (!where.empty() && where.back() != '\\' && where.back() != '/' && where.back() != ':') where += '\\';
    const std::wstring wide = Wide(where + kLockFileName);
    {
      std::lock_guard<std::mutex> guard(mutex_);
      for (HeldLock& held : locks_) {
        if (_wcsicmp(held.path.c_str(), wide.c_str()) == 0) {
          ++held.count;
          *lock = held.id;
          return kOk;
        }
      }
    }
    HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, nullptr);
    if (h == INVALID_HANDLE_VALUE) return LastError(Operation::kOpen);
    OVERLAPPED at{};
    if (!::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) {
      int code = LastError(Operation::kOther);
      ::CloseHandle(h);
      return code;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    locks_.push_back({wide, h, next_lock_, 1});
    *lock = next_lock_++;
    return kOk;
  }

  void Unlock(int lock) override {
    ++calls_;
    std::lock_guard<std::mutex> guard(mutex_);
    for (auto it = locks_.begin(); it != locks_.end(); ++it) {
      if (it->id != lock) continue;
      if (--it->count == 0) {
        OVERLAPPED at{};
        ::UnlockFileEx(it->handle, 0, 1, 0, &at);
        ::CloseHandle(it->handle);
        locks_.erase(it);
      }
      return;
    }
  }

  int Run(const std::string& program, const std::vector<std::string>& argv,
          const std::vector<std::string>& environment) override {
    ++calls_;
    std::wstring line = QuoteProgram(Wide(argv.empty() ? program : argv[0]));
    for (std::size_t i = 1; i < argv.size(); ++i) line += L" " + Wide(argv[i]);
    std::wstring block = EnvironmentBlock(environment);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The console's Ctrl-C goes to the child as well; this program waits
    // for it and then ends.
    interrupted.store(false);
    child_running.store(true);
    BOOL started = ::CreateProcessW(Wide(program).c_str(), line.data(), nullptr, nullptr, TRUE,
                                    CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr, &startup, &process);
    if (!started) {
      child_running.store(false);
      DWORD error = ::GetLastError();
      if (error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY) return kNotEnoughMemory;
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME)
        return kFileNotFound;
      return kAccessDenied;
    }
    ::CloseHandle(process.hThread);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hProcess);
    child_running.store(false);
    // A child ended by Ctrl-C reports STATUS_CONTROL_C_EXIT.
    if (interrupted.load() || code == STATUS_CONTROL_C_EXIT) return kInterrupted;
    return kOk;
  }

  // Windows has no fork: the caller starts the program through the
  // interpreter instead.
  int RunInChild(const ChildRun&) override { return kInvalidFunction; }

  std::string ProgramPath() override {
    std::wstring buffer(32768, L'\0');
    DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0 || n >= buffer.size()) return std::string();
    buffer.resize(n);
    return Oem(buffer);
  }

  std::vector<std::string> Environment() override {
    std::vector<std::string> out;
    wchar_t* block = ::GetEnvironmentStringsW();
    if (block == nullptr) return out;
    for (const wchar_t* e = block; *e != L'\0'; e += std::wcslen(e) + 1) {
      if (*e == L'=') continue;  // the hidden per-drive folders ("=C:=C:\")
      out.push_back(Oem(e, std::wcslen(e)));
    }
    ::FreeEnvironmentStringsW(block);
    return out;
  }

  int WriteStdout(const char* data, std::size_t size) override {
    HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (out != nullptr && out != INVALID_HANDLE_VALUE && ::GetConsoleMode(out, &mode)) {
      // The console shows the OEM glyphs and names whatever its own code
      // page is.
      std::wstring text = Wide(std::string(data, size));
      DWORD done = 0;
      while (done < text.size()) {
        DWORD n = 0;
        if (!::WriteConsoleW(out, text.data() + done, static_cast<DWORD>(text.size() - done), &n, nullptr))
          return LastError(Operation::kWrite);
        done += n;
      }
      return kOk;
    }
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return kOk;  // no output at all: nothing to fail
    return WriteAll(out, data, size);
  }

  StdoutKind Stdout() override {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode) ? StdoutKind::kTerminal : StdoutKind::kFile;
  }

  void InstallInterruptHandlers() override {
    // A drive that is not ready fails the call instead of asking the user.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  }

  [[noreturn]] void Exit(int code) override {
    ::ExitProcess(static_cast<UINT>(code));
  }

  std::uint64_t FileCalls() override { return calls_; }

 private:
  static int WriteAll(HANDLE h, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
      DWORD n = 0;
      DWORD ask = static_cast<DWORD>(size - done > 0x40000000 ? 0x40000000 : size - done);
      if (!::WriteFile(h, data + done, ask, &n, nullptr)) return LastError(Operation::kWrite);
      if (n == 0) return kDiskFull;
      done += n;
    }
    return kOk;
  }

  // The programs name files by small numbers, as DOS handles.
  struct OpenFile {
    HANDLE handle;
    bool append;
  };
  int Keep(HANDLE h, bool append) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = 0; i < handles_.size(); ++i)
      if (handles_[i].handle == INVALID_HANDLE_VALUE) {
        handles_[i] = {h, append};
        return static_cast<int>(i) + kFirstHandle;
      }
    handles_.push_back({h, append});
    return static_cast<int>(handles_.size() - 1) + kFirstHandle;
  }
  HANDLE HandleOf(int handle, bool* append = nullptr) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t i = static_cast<std::size_t>(handle - kFirstHandle);
    if (handle < kFirstHandle || i >= handles_.size()) return INVALID_HANDLE_VALUE;
    if (append != nullptr) *append = handles_[i].append;
    return handles_[i].handle;
  }
  HANDLE Release(int handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t i = static_cast<std::size_t>(handle - kFirstHandle);
    if (handle < kFirstHandle || i >= handles_.size()) return INVALID_HANDLE_VALUE;
    HANDLE h = handles_[i].handle;
    handles_[i] = {INVALID_HANDLE_VALUE, false};
    return h;
  }

  struct HeldLock {
    std::wstring path;
    HANDLE handle;
    int id;
    int count;
  };

  static constexpr int kFirstHandle = 5;  // after the DOS standard handles
  static constexpr const char* kLockFileName = "DIZTOOLS.LCK";
  std::mutex mutex_;
  std::vector<OpenFile> handles_;
  std::vector<HeldLock> locks_;
  int next_lock_ = 1;
  std::uint64_t calls_ = 0;
};

WindowsHost real_host;
Host* current_host = &real_host;

}  // namespace

void OpenClosedStandardHandles() {
  // Windows hands no standard handle's place to a file this program
  // opens, and a missing output is written to as to the null device.
}

std::vector<std::string> ProgramArguments(int, char**) {
  std::vector<std::string> out;
  int count = 0;
  wchar_t** args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (args == nullptr) return out;
  for (int i = 1; i < count; ++i) out.push_back(Oem(std::wstring(args[i])));
  ::LocalFree(args);
  return out;
}

Host& TheHost() { return *current_host; }
void SetHost(Host* host) { current_host = host != nullptr ? host : &real_host; }

}  // namespace diz

#endif
