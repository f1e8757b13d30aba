// The process seam on Windows: this program's own services and the
// interpreter run. Back ends are started by RunBackEnd (run_process.cpp).
#include "host/processes.h"

#if defined(_WIN32)

#include <windows.h>

#include <shellapi.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "host/child_worker.h"
#include "host/search_path.h"
#include "host/win32/error_codes.h"
#include "host/win32/oem.h"
#include "host/win32/run_process.h"

namespace diz {

namespace {

using win32::DosCodeFor;
using win32::LastError;
using win32::Oem;
using win32::Operation;
using win32::EnvironmentBlock;
using win32::Wide;

PendingOutput* pending_output = nullptr;

// Writes out what the console holds back, unless the program was itself
// writing it at that moment.
void WritePendingOutput() {
  PendingOutput* pending = pending_output;
  if (pending == nullptr || pending->busy) return;
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (out == nullptr || out == INVALID_HANDLE_VALUE || ::GetConsoleMode(out, &mode)) return;
  const std::size_t size = pending->size;
  DWORD n = 0;
  for (std::size_t done = 0; done < size; done += n) {
    if (!::WriteFile(out, pending->data + done, static_cast<DWORD>(size - done), &n, nullptr) || n == 0) return;
  }
}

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
  WritePendingOutput();
  ::TerminateProcess(::GetCurrentProcess(), 255);
  return TRUE;
}

// The quoting the C runtime of the started program undoes: the program's
// own path as argv[0].
std::wstring QuoteProgram(const std::wstring& program) {
  if (!program.empty() && program.find_first_of(L" \t\"") == std::wstring::npos) return program;
  return L"\"" + program + L"\"";
}


class WindowsProcesses final : public Processes {
 public:
  using Processes::Run;
  int Run(const std::string& program, const std::vector<std::string>& argv,
          const std::vector<std::string>& environment, int* exit_code) override {
    if (exit_code != nullptr) *exit_code = -1;
    std::wstring line = QuoteProgram(Wide(argv.empty() ? program : argv[0]));
    for (std::size_t i = 1; i < argv.size(); ++i) line += L" " + Wide(argv[i]);
    const std::string found = HoldsFolder(program) ? program : FindProgram(program, SearchPathOf(environment));
    if (found.empty()) return DosCodeFor(ERROR_FILE_NOT_FOUND, Operation::kStart);
    std::wstring block = EnvironmentBlock(environment);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The console's Ctrl-C goes to the child as well; this program waits
    // for it and then ends.
    interrupted.store(false);
    child_running.store(true);
    BOOL started = ::CreateProcessW(Wide(found).c_str(), line.data(), nullptr, nullptr, TRUE,
                                    CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr, &startup, &process);
    if (!started) {
      child_running.store(false);
      return LastError(Operation::kStart);
    }
    ::CloseHandle(process.hThread);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hProcess);
    child_running.store(false);
    // A child ended by Ctrl-C reports STATUS_CONTROL_C_EXIT.
    if (interrupted.load() || code == STATUS_CONTROL_C_EXIT) return kInterrupted;
    if (exit_code != nullptr) *exit_code = static_cast<int>(code);
    return kOk;
  }

  // The child is the program the call names, in its serving mode
  // (child_worker.cpp). The console's Ctrl-C reaches it as well; this
  // program ends when the call has.
  using Processes::RunInChild;
  int RunInChild(const ChildRun& run, int* exit_code) override {
    if (exit_code != nullptr) *exit_code = -1;
    interrupted.store(false);
    child_running.store(true);
    const WorkerResult result = RunInWorker(run);
    child_running.store(false);
    if (exit_code != nullptr && result.replied) *exit_code = result.exit_code;
    const bool stopped = interrupted.load();
    if (result.not_loaded) return stopped ? kInterrupted : kInvalidFunction;
    if (result.error != 0) return DosCodeFor(static_cast<DWORD>(result.error), Operation::kStart);
    const bool died = !result.replied && !result.timed_out;
    if (stopped || (died && static_cast<DWORD>(result.wait_status) == STATUS_CONTROL_C_EXIT)) return kInterrupted;
    return kOk;
  }

  ProcessResult RunProgram(const ProcessRequest& request) override { return win32::RunBackEnd(request); }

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
    return win32::WriteAll(out, data, size);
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

};

}  // namespace

Processes& RealProcesses() {
  static WindowsProcesses processes;
  return processes;
}

void SetPendingOutput(PendingOutput* pending) { pending_output = pending; }

unsigned long ThisProcessId() { return static_cast<unsigned long>(::GetCurrentProcessId()); }

void SleepMilliseconds(int milliseconds) { ::Sleep(static_cast<DWORD>(milliseconds)); }

void OpenClosedStandardHandles() {
  // Windows hands no standard handle's place to a file this program
  // opens, and a missing output is written to as to the null device.
}

std::string SystemInterpreter() {
  wchar_t dir[MAX_PATH + 1];
  const UINT n = ::GetSystemDirectoryW(dir, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH) return "cmd.exe";
  return Oem(std::wstring(dir, n) + L"\\cmd.exe");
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


}  // namespace diz

#endif
