// The child that runs a program's function (RunInChild) on Windows, which
// cannot fork: the program the call names (the stand-in), started once in
// its serving mode with its end of a pipe, fed one call at a time in the
// worker protocol and answering each with the exit code. It is started
// suspended and put in a job object of its own that ends it, and whatever
// it started, when this program ends however it ends (the job's last
// handle closes), at a hang, or when the program, the entry or the
// current directory of the calls changes; after a crash or a hang the
// next call starts it anew.
#include "host/child_worker.h"

#include "host/processes.h"

#if defined(_WIN32)

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "host/win32/handle.h"
#include "host/win32/oem.h"
#include "host/win32/run_process.h"
#include "host/worker_protocol.h"

namespace diz {
namespace {

using win32::Handle;
using win32::Wide;

// The one parameter of the serving mode: the value of the pipe handle it
// inherits. One parameter is never a stand-in's call, which has two.
constexpr char kServeSwitch[] = "--diz-serve=";
// How long a started program may take to say it serves.
constexpr DWORD kStartMs = 10000;
// What a killed child is given to end.
constexpr DWORD kEndMs = 5000;

struct Worker {
  Handle process, job, pipe, event;
  std::string module, symbol;
  std::wstring cwd;
  std::vector<std::string> environment;  // the one the child has
  bool running() const { return process.valid(); }
};
Worker kept;

std::wstring CurrentDirectory() {
  const DWORD n = ::GetCurrentDirectoryW(0, nullptr);
  std::wstring dir(n, L'\0');
  const DWORD got = n == 0 ? 0 : ::GetCurrentDirectoryW(n, dir.data());
  dir.resize(got < n ? got : 0);
  return dir;
}

// Milliseconds left until deadline (a GetTickCount64 value); INFINITE
// for no deadline.
DWORD Left(std::optional<ULONGLONG> deadline) {
  if (!deadline) return INFINITE;
  const ULONGLONG now = ::GetTickCount64();
  return now >= *deadline ? 0 : static_cast<DWORD>(*deadline - now);
}

enum class Io { kDone, kFailed, kTimedOut };

// Moves size bytes through the kept pipe, each piece an overlapped read
// or write that waits at most until the deadline.
Io Transfer(bool write, char* data, std::size_t size, std::optional<ULONGLONG> deadline) {
  while (size > 0) {
    OVERLAPPED ov{};
    ov.hEvent = kept.event.get();
    ::ResetEvent(ov.hEvent);
    const DWORD piece = size > 65536 ? 65536 : static_cast<DWORD>(size);
    DWORD moved = 0;
    const BOOL done = write ? ::WriteFile(kept.pipe.get(), data, piece, nullptr, &ov)
                            : ::ReadFile(kept.pipe.get(), data, piece, nullptr, &ov);
    if (!done && ::GetLastError() != ERROR_IO_PENDING) return Io::kFailed;
    if (::WaitForSingleObject(ov.hEvent, Left(deadline)) == WAIT_TIMEOUT) {
      ::CancelIoEx(kept.pipe.get(), &ov);
      ::GetOverlappedResult(kept.pipe.get(), &ov, &moved, TRUE);
      return Io::kTimedOut;
    }
    if (!::GetOverlappedResult(kept.pipe.get(), &ov, &moved, FALSE) || moved == 0) return Io::kFailed;
    data += moved;
    size -= moved;
  }
  return Io::kDone;
}

Io ReadNumber(std::int32_t* value, std::optional<ULONGLONG> deadline) {
  char bytes[worker::kNumberSize];
  const Io io = Transfer(false, bytes, sizeof bytes, deadline);
  if (io == Io::kDone) *value = worker::DecodeReply(bytes);
  return io;
}

// The exit code of the child, which has ended or is ending; the child is
// forgotten.
DWORD ForgetWorker() {
  DWORD code = 0;
  if (kept.running()) {
    ::WaitForSingleObject(kept.process.get(), kEndMs);
    ::GetExitCodeProcess(kept.process.get(), &code);
  }
  kept = Worker{};
  return code;
}

// A copy of a standard handle of this program that the child inherits;
// the null device when this program has none.
HANDLE InheritedCopy(DWORD which, SECURITY_ATTRIBUTES* inherit) {
  HANDLE own = ::GetStdHandle(which);
  HANDLE copy = nullptr;
  if (own != nullptr && own != INVALID_HANDLE_VALUE &&
      ::DuplicateHandle(::GetCurrentProcess(), own, ::GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
    return copy;
  return ::CreateFileW(L"NUL", which == STD_INPUT_HANDLE ? GENERIC_READ : GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, inherit, OPEN_EXISTING, 0, nullptr);
}

// The program in its serving mode, suspended, with the child's end of the
// pipe and its standard handles (input from the null device, output and
// errors as this program's) and no other handle; false with the error set.
bool CreateServer(const ChildRun& run, HANDLE client, PROCESS_INFORMATION* process) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  Handle in(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                          nullptr));
  Handle out(InheritedCopy(STD_OUTPUT_HANDLE, &inherit)), err(InheritedCopy(STD_ERROR_HANDLE, &inherit));
  if (!in.valid() || !out.valid() || !err.valid()) return false;
  HANDLE inherited[] = {in.get(), out.get(), err.get(), client};
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> buffer(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer.data());
  if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &size)) return false;
  ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited, nullptr,
                              nullptr);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = in.get();
  startup.StartupInfo.hStdOutput = out.get();
  startup.StartupInfo.hStdError = err.get();
  startup.lpAttributeList = attributes;
  const std::wstring program = Wide(run.module);
  std::wstring line = L"\"" + program + L"\" " + Wide(kServeSwitch) +
                      std::to_wstring(reinterpret_cast<std::uintptr_t>(client));
  std::wstring block = win32::EnvironmentBlock(run.environment);
  // In this program's console and process group, as cmd.exe starts a
  // program: Ctrl-C reaches it as it would reach the stand-in.
  const BOOL started =
      ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                       CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT, block.data(),
                       nullptr, &startup.StartupInfo, process);
  const DWORD error = ::GetLastError();
  ::DeleteProcThreadAttributeList(attributes);
  ::SetLastError(error);
  return started != FALSE;
}

// How a start of the child went.
enum class Start { kServing, kNoServer, kFailed };

// Whether a start that failed so will fail every time: no such program,
// none for this machine, or standard handles the system cannot hand on
// (the console's own on old systems). Others (memory, a busy system) may
// pass when tried again.
bool NeverStarts(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_BAD_EXE_FORMAT ||
         error == ERROR_EXE_MACHINE_TYPE_MISMATCH || error == ERROR_INVALID_PARAMETER;
}

// Starts the program in its serving mode and waits until it says it
// serves: kNoServer when it never will (no such program, or one that
// ended or said something else: it is no program that serves, or it
// cannot be tied to this program); kFailed, with *error, when the system
// could not start it this time.
Start StartWorker(const ChildRun& run, DWORD* error) {
  static LONG starts = 0;
  wchar_t name[96];
  std::swprintf(name, sizeof name / sizeof name[0], L"\\\\.\\pipe\\diztools-%lu-%ld",
                static_cast<unsigned long>(::GetCurrentProcessId()), ::InterlockedIncrement(&starts));
  Worker started;
  started.pipe.Reset(::CreateNamedPipeW(name, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                       PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                       65536, 65536, 0, nullptr));
  started.event.Reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  Handle client;
  if (started.pipe.valid() && started.event.valid())
    client.Reset(::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, 0, nullptr));
  *error = client.valid() ? win32::MakeJob(&started.job) : ::GetLastError();
  if (*error != ERROR_SUCCESS) return Start::kFailed;
  PROCESS_INFORMATION process{};
  if (!CreateServer(run, client.get(), &process)) {
    *error = ::GetLastError();
    return NeverStarts(*error) ? Start::kNoServer : Start::kFailed;
  }
  started.process.Reset(process.hProcess);
  Handle thread(process.hThread);
  // Outside the job it could outlive this program: then it is not run
  // (a system without jobs in jobs, where this program runs in one).
  if (!::AssignProcessToJobObject(started.job.get(), process.hProcess)) {
    ::TerminateProcess(process.hProcess, 1);
    return Start::kNoServer;
  }
  ::ResumeThread(thread.get());
  client.Reset();  // the child's end is the child's alone: its end closes the pipe
  started.module = run.module;
  started.symbol = run.symbol;
  started.cwd = CurrentDirectory();
  started.environment = run.environment;
  kept = std::move(started);
  std::int32_t hello = 0;
  if (ReadNumber(&hello, ::GetTickCount64() + kStartMs) != Io::kDone || hello != worker::kReady) {
    StopWorker();
    return Start::kNoServer;
  }
  return Start::kServing;
}

bool WorkerFits(const ChildRun& run) {
  return kept.running() && kept.module == run.module && kept.symbol == run.symbol && kept.cwd == CurrentDirectory();
}

// Hands the call to the child, starting one when there is none. A child
// that has gone since the last call cannot take it: one is started anew,
// once. What went wrong when no child took it.
Start SendCall(const ChildRun& run, DWORD* error) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!kept.running()) {
      const Start start = StartWorker(run, error);
      if (start != Start::kServing) return start;
    }
    worker::Call call;
    call.quiet = run.output_to_null;
    call.argv = run.argv;
    if (run.environment != kept.environment) call.environment = run.environment;
    std::string bytes = worker::EncodeCall(call);
    if (Transfer(true, bytes.data(), bytes.size(), ::GetTickCount64() + kStartMs) == Io::kDone) {
      kept.environment = run.environment;
      return Start::kServing;
    }
    StopWorker();
  }
  return Start::kNoServer;
}

}  // namespace

void StopWorker() {
  if (!kept.running()) return;
  ::TerminateJobObject(kept.job.get(), 1);
  ForgetWorker();
}

WorkerResult RunInWorker(const ChildRun& run) {
  WorkerResult result;
  if (kept.running() && !WorkerFits(run)) StopWorker();
  DWORD error = ERROR_SUCCESS;
  switch (SendCall(run, &error)) {
    case Start::kServing: break;
    case Start::kNoServer: result.not_loaded = true; return result;
    case Start::kFailed: result.error = static_cast<int>(error); return result;
  }
  std::optional<ULONGLONG> deadline;
  if (run.seconds > 0) deadline = ::GetTickCount64() + static_cast<ULONGLONG>(run.seconds) * 1000;
  std::int32_t code = 0;
  switch (ReadNumber(&code, deadline)) {
    case Io::kDone:
      result.replied = true;
      result.exit_code = code;
      break;
    case Io::kTimedOut:
      result.timed_out = true;
      StopWorker();
      break;
    case Io::kFailed:
      // The child ended in the middle of the call.
      result.wait_status = static_cast<int>(ForgetWorker());
      break;
  }
  return result;
}

namespace {

// The serving side, in the started program.

bool Send(HANDLE pipe, const std::string& bytes) {
  DWORD put = 0;
  for (std::size_t done = 0; done < bytes.size(); done += put)
    if (!::WriteFile(pipe, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &put, nullptr) || put == 0)
      return false;
  return true;
}

// Until the inbox holds want bytes past those used; false when the
// program that started this one has gone.
bool Receive(HANDLE pipe, std::string& inbox, std::size_t& used, std::size_t want) {
  while (inbox.size() - used < want) {
    if (used > 0) {
      inbox.erase(0, used);
      used = 0;
    }
    char chunk[16384];
    DWORD got = 0;
    if (!::ReadFile(pipe, chunk, sizeof chunk, &got, nullptr) || got == 0) return false;
    inbox.append(chunk, got);
  }
  return true;
}

bool NextCall(HANDLE pipe, std::string& inbox, std::size_t& used, worker::Call* call) {
  std::uint32_t size = 0;
  if (!Receive(pipe, inbox, used, worker::kNumberSize)) return false;
  worker::CallSize(std::string_view(inbox).substr(used), &size);
  used += worker::kNumberSize;
  if (!Receive(pipe, inbox, used, size)) return false;
  const bool whole = worker::DecodeCallBody(std::string_view(inbox).substr(used, size), call);
  used += size;
  return whole;
}

// The call's environment becomes this program's.
void TakeEnvironment(const std::vector<std::string>& environment) {
  std::vector<std::wstring> names;
  if (wchar_t* block = ::GetEnvironmentStringsW()) {
    for (const wchar_t* e = block; *e != L'\0'; e += std::wcslen(e) + 1) {
      const wchar_t* eq = std::wcschr(e + 1, L'=');  // a hidden "=C:=C:\" keeps its place
      if (*e != L'=' && eq != nullptr) names.emplace_back(e, eq);
    }
    ::FreeEnvironmentStringsW(block);
  }
  for (const std::wstring& name : names) ::SetEnvironmentVariableW(name.c_str(), nullptr);
  for (const std::string& entry : environment) {
    const std::wstring wide = Wide(entry);
    const std::size_t eq = wide.find(L'=', 1);
    if (eq != std::wstring::npos) ::SetEnvironmentVariableW(wide.substr(0, eq).c_str(), wide.c_str() + eq + 1);
  }
}

int CallEntry(ModuleEntry entry, std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  for (std::string& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  return entry(static_cast<int>(argv.size()), pointers.data());
}

}  // namespace

std::optional<int> ServeChildCalls(const std::vector<std::string>& args, ModuleEntry entry) {
  const std::string_view switch_text = kServeSwitch;
  if (args.size() != 1 || args[0].compare(0, switch_text.size(), switch_text) != 0) return std::nullopt;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(args[0].c_str() + switch_text.size(), &end, 10);
  const HANDLE pipe = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value));
  if (end == nullptr || *end != '\0' || ::GetFileType(pipe) != FILE_TYPE_PIPE) return 3;
  // What this program starts does not get the pipe; a crash ends it
  // without a dialog that would hold the run until its limit.
  ::SetHandleInformation(pipe, HANDLE_FLAG_INHERIT, 0);
  ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  const HANDLE own_output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE null_output = ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                           OPEN_EXISTING, 0, nullptr);
  if (!Send(pipe, worker::EncodeReply(worker::kReady))) return 0;
  std::string inbox;
  std::size_t used = 0;
  for (;;) {
    worker::Call call;
    if (!NextCall(pipe, inbox, used, &call)) return 0;  // the program has gone
    if (call.environment) TakeEnvironment(*call.environment);
    ::SetStdHandle(STD_OUTPUT_HANDLE, call.quiet ? null_output : own_output);
    const int code = CallEntry(entry, call.argv);
    // What the call left in the buffers goes where its output went.
    std::fflush(stdout);
    std::fflush(stderr);
    if (!Send(pipe, worker::EncodeReply(code))) return 0;
  }
}

}  // namespace diz

#endif
