// The host layer on Windows. The only code of the programs that calls
// Windows. Names and paths reach the programs in the OEM code page of the
// system, as DOS programs saw them; Windows takes them as UTF-16.
#include "host/host.h"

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

// OEM bytes to UTF-16; every byte of an OEM code page maps.
std::wstring Wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  int n = ::MultiByteToWideChar(CP_OEMCP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_OEMCP, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// UTF-16 to OEM bytes: a character the code page cannot hold becomes '?',
// and *lossy tells that it happened.
std::string Oem(const wchar_t* text, std::size_t size, bool* lossy = nullptr) {
  if (lossy != nullptr) *lossy = false;
  if (size == 0) return std::string();
  BOOL used_default = FALSE;
  int n = ::WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, text, static_cast<int>(size), nullptr, 0,
                                "?", &used_default);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, text, static_cast<int>(size), out.data(), n, "?",
                        &used_default);
  if (lossy != nullptr) *lossy = used_default != FALSE;
  return out;
}

std::string Oem(const std::wstring& text) { return Oem(text.data(), text.size()); }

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
    return info;
  }

  // Names are matched by the file system itself here: nothing to watch.
  int WatchDirectory(const std::string&) override { return -1; }
  bool DirectoryChanges(int, std::vector<NameChange>*) override { return false; }
  void Unwatch(int) override {}

  int Open(const std::string& path, OpenMode mode, int* handle) override {
    *handle = -1;
    if (HoldsNul(path) || path.empty()) return kFileNotFound;
    DWORD access = GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    switch (mode) {
      case OpenMode::kRead: break;
      case OpenMode::kCreate: access = GENERIC_WRITE; disposition = OPEN_ALWAYS; break;
      case OpenMode::kReadWrite: access = GENERIC_READ | GENERIC_WRITE; break;
    }
    const std::wstring wide = Wide(path);
    // Checked here as well: wine leaves it to the POSIX permission bits,
    // which root passes by.
    if (mode != OpenMode::kRead) {
      DWORD attributes = ::GetFileAttributesW(wide.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return kAccessDenied;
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
    *handle = Keep(h);
    return kOk;
  }

  int Read(int handle, char* buffer, std::size_t size, std::size_t* got) override {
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
    HANDLE h = HandleOf(handle);
    if (h == INVALID_HANDLE_VALUE) return kInvalidHandle;
    return WriteAll(h, data, size);
  }

  int Seek(int handle, std::uint64_t position) override {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(position);
    if (!::SetFilePointerEx(HandleOf(handle), to, nullptr, FILE_BEGIN)) return LastError(Operation::kOther);
    return kOk;
  }

  int Size(int handle, std::uint64_t* size) override {
    LARGE_INTEGER n;
    if (!::GetFileSizeEx(HandleOf(handle), &n)) return LastError(Operation::kOther);
    *size = static_cast<std::uint64_t>(n.QuadPart);
    return kOk;
  }

  int Truncate(int handle, std::uint64_t size) override {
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
    if (!::FlushFileBuffers(HandleOf(handle)) && ::GetLastError() != ERROR_INVALID_HANDLE)
      return LastError(Operation::kWrite);
    return kOk;
  }

  int Close(int handle) override {
    HANDLE h = Release(handle);
    if (h == INVALID_HANDLE_VALUE) return kInvalidHandle;
    if (!::CloseHandle(h)) return LastError(Operation::kClose);
    return kOk;
  }

  int Delete(const std::string& path) override {
    if (HoldsNul(path) || path.empty()) return kFileNotFound;
    // A read-only file or a folder fails with access denied, as on DOS.
    if (!::DeleteFileW(Wide(path).c_str())) return LastError(Operation::kOther);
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
    DWORD want = (now & ~kKeptAttributes) | (mode & kKeptAttributes);
    if (want == 0) want = FILE_ATTRIBUTE_NORMAL;
    if (want != now && !::SetFileAttributesW(wide.c_str(), want)) return LastError(Operation::kOther);
    return kOk;
  }

  int Run(const std::string& program, const std::vector<std::string>& argv,
          const std::vector<std::string>& environment) override {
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
    if (interrupted.load() || code == STATUS_CONTROL_C_EXIT) Exit(255);
    return kOk;
  }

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
  int Keep(HANDLE h) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = 0; i < handles_.size(); ++i)
      if (handles_[i] == INVALID_HANDLE_VALUE) {
        handles_[i] = h;
        return static_cast<int>(i) + kFirstHandle;
      }
    handles_.push_back(h);
    return static_cast<int>(handles_.size() - 1) + kFirstHandle;
  }
  HANDLE HandleOf(int handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t i = static_cast<std::size_t>(handle - kFirstHandle);
    return handle >= kFirstHandle && i < handles_.size() ? handles_[i] : INVALID_HANDLE_VALUE;
  }
  HANDLE Release(int handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t i = static_cast<std::size_t>(handle - kFirstHandle);
    if (handle < kFirstHandle || i >= handles_.size()) return INVALID_HANDLE_VALUE;
    HANDLE h = handles_[i];
    handles_[i] = INVALID_HANDLE_VALUE;
    return h;
  }

  static constexpr int kFirstHandle = 5;  // after the DOS standard handles
  std::mutex mutex_;
  std::vector<HANDLE> handles_;
};

WindowsHost real_host;
Host* current_host = &real_host;

}  // namespace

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
