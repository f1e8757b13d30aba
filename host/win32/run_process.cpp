// Running programs on Windows: CreateProcessW in a job object of its own
// (the group that ends with the program, with this one, or at the limit),
// its output read by two threads until a deadline.
#include "host/win32/run_process.h"

#include "host/host.h"
#include "host/search_path.h"
#include "host/win32/error_codes.h"
#include "host/win32/handle.h"
#include "host/win32/oem.h"

#if defined(_WIN32)

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace diz {
namespace {

std::atomic<HANDLE> running_job{nullptr};
std::atomic<bool> stopped{false};

using win32::EnvironmentBlock;
using win32::Handle;
using win32::MakeJob;
using win32::Wide;

// One argument as the C runtime of the started program splits it back:
// quoted when it holds a blank, a tab or a quote; backslashes doubled
// before a quote.
std::wstring QuoteArgument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

bool IsRegularFile(const std::string& path) {
  DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

HANDLE Inheritable(HANDLE h) {
  ::SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  return h;
}

// A start that failed with the Windows error given.
ProcessResult Unstarted(DWORD error) {
  ProcessResult result;
  result.error = win32::DosCodeFor(error, win32::Operation::kStart);
  result.error_text = win32::ErrorText(error);
  return result;
}

// The program's own path as argv[0], then the arguments, each quoted as
// its C runtime splits them back.
std::wstring CommandLine(const std::string& program, const std::vector<std::string>& argv) {
  std::wstring line = QuoteArgument(Wide(program));
  for (std::size_t i = 1; i < argv.size(); ++i) line += L" " + QuoteArgument(Wide(argv[i]));
  return line;
}


// This program's ends of the three pipes, and the program's.
struct Pipes {
  Handle in_read, in_write, out_read, out_write, err_read, err_write;
};

// Standard input from NUL or a pipe for the given text; the error of what
// failed, else 0.
DWORD OpenPipes(const ProcessRequest& request, Pipes* pipes) {
  SECURITY_ATTRIBUTES plain{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  if (request.stdin_data) {
    if (!::CreatePipe(pipes->in_read.out(), pipes->in_write.out(), &plain, 0)) return ::GetLastError();
  } else {
    pipes->in_read.Reset(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &plain,
                                       OPEN_EXISTING, 0, nullptr));
    if (pipes->in_read.get() == INVALID_HANDLE_VALUE) return ::GetLastError();
  }
  if (!::CreatePipe(pipes->out_read.out(), pipes->out_write.out(), &plain, 0) ||
      !::CreatePipe(pipes->err_read.out(), pipes->err_write.out(), &plain, 0))
    return ::GetLastError();
  return ERROR_SUCCESS;
}

// The start-up of a program that inherits the program's three pipe ends
// and no other handle.
class StartUp {
 public:
  explicit StartUp(const Pipes& pipes)
      : inherited_{Inheritable(pipes.in_read.get()), Inheritable(pipes.out_write.get()),
                   Inheritable(pipes.err_write.get())} {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    buffer_.assign(size, '\0');
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
    if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
      error_ = ::GetLastError();
      return;
    }
    ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited_, sizeof inherited_,
                                nullptr, nullptr);
    info_.StartupInfo.cb = sizeof info_;
    info_.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    info_.StartupInfo.hStdInput = inherited_[0];
    info_.StartupInfo.hStdOutput = inherited_[1];
    info_.StartupInfo.hStdError = inherited_[2];
    info_.lpAttributeList = attributes;
  }
  ~StartUp() {
    if (info_.lpAttributeList != nullptr) ::DeleteProcThreadAttributeList(info_.lpAttributeList);
  }
  StartUp(const StartUp&) = delete;
  StartUp& operator=(const StartUp&) = delete;
  DWORD error() const { return error_; }
  STARTUPINFOW* info() { return &info_.StartupInfo; }

 private:
  HANDLE inherited_[3];
  std::string buffer_;
  STARTUPINFOEXW info_{};
  DWORD error_ = ERROR_SUCCESS;
};

// Starts the program suspended, puts it in the job and lets it run; the
// error of a start that failed, else 0.
DWORD StartInJob(const ProcessRequest& request, const std::string& program, const Pipes& pipes, HANDLE job,
                 Handle* process_handle) {
  StartUp startup(pipes);
  if (startup.error() != ERROR_SUCCESS) return startup.error();
  std::wstring line = CommandLine(program, request.argv);
  std::wstring block = request.environment ? EnvironmentBlock(*request.environment) : std::wstring();
  const std::wstring cwd = Wide(request.cwd);
  PROCESS_INFORMATION process{};
  if (stopped.load()) return ERROR_CANCELLED;
  if (!::CreateProcessW(Wide(program).c_str(), line.data(), nullptr, nullptr, TRUE,
                        CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT |
                            CREATE_NEW_PROCESS_GROUP,
                        request.environment ? block.data() : nullptr, request.cwd.empty() ? nullptr : cwd.c_str(),
                        startup.info(), &process))
    return ::GetLastError();
  ::AssignProcessToJobObject(job, process.hProcess);
  running_job.store(job);
  if (stopped.load()) ::TerminateJobObject(job, 1);
  ::ResumeThread(process.hThread);
  ::CloseHandle(process.hThread);
  process_handle->Reset(process.hProcess);
  return ERROR_SUCCESS;
}

// The threads that feed standard input and collect both outputs; the
// output past the cap ends the job.
class Streams {
 public:
  Streams(const ProcessRequest& request, Pipes& pipes, HANDLE job, ProcessResult* result)
      : out_([&request, &pipes, job, result, this] { TakeOutput(request, pipes, job, result); }),
        err_([&request, &pipes, result] { TakeErrors(request, pipes, result); }) {
    if (request.stdin_data) in_ = std::thread([&request, &pipes] { Feed(*request.stdin_data, pipes); });
  }
  ~Streams() { Join(); }
  Streams(const Streams&) = delete;
  Streams& operator=(const Streams&) = delete;

  // Waits for the pipes to close; whether the output passed the cap.
  bool Join() {
    for (std::thread* t : {&out_, &err_, &in_})
      if (t->joinable()) t->join();
    return capped_.load();
  }

 private:
  void TakeOutput(const ProcessRequest& request, Pipes& pipes, HANDLE job, ProcessResult* result) {
    char buf[65536];
    DWORD got = 0;
    while (::ReadFile(pipes.out_read.get(), buf, sizeof buf, &got, nullptr) && got > 0) {
      const std::size_t room = request.out_cap - result->out.size();
      result->out.append(buf, got < room ? got : room);
      if (got > room) {
        capped_.store(true);
        ::TerminateJobObject(job, 1);
        return;
      }
    }
  }

  static void TakeErrors(const ProcessRequest& request, Pipes& pipes, ProcessResult* result) {
    char buf[65536];
    DWORD got = 0;
    std::string& err = result->err;
    while (::ReadFile(pipes.err_read.get(), buf, sizeof buf, &got, nullptr) && got > 0) {
      if (err.size() >= request.err_keep) continue;
      const std::size_t room = request.err_keep - err.size();
      err.append(buf, got < room ? got : room);
    }
  }

  static void Feed(const std::string& data, Pipes& pipes) {
    std::size_t at = 0;
    DWORD put = 0;
    while (at < data.size() &&
           ::WriteFile(pipes.in_write.get(), data.data() + at, static_cast<DWORD>(data.size() - at), &put, nullptr))
      at += put;
    pipes.in_write.Reset();
  }

  std::atomic<bool> capped_{false};
  std::thread out_, err_, in_;
};

// Waits for the program until the limit, then ends whatever it left
// running; its exit code.
DWORD WaitAndEnd(HANDLE process, HANDLE job, int seconds, bool* timed_out) {
  const DWORD limit = static_cast<DWORD>(seconds) * 1000;
  if (::WaitForSingleObject(process, limit) == WAIT_TIMEOUT) {
    *timed_out = true;
    ::TerminateJobObject(job, 1);
    ::WaitForSingleObject(process, 5000);
  }
  DWORD code = 0;
  ::GetExitCodeProcess(process, &code);
  // Whatever it left running goes with it, and the pipes close.
  ::TerminateJobObject(job, 1);
  running_job.store(nullptr);
  return code;
}

}  // namespace

std::string FindProgram(std::string_view name, std::string_view path_list) {
  return SearchProgram(name, path_list, IsRegularFile);
}

bool IsProgramFile(const std::string& path) { return IsRegularFile(path); }

void StopChildren() {
  stopped.store(true);
  HANDLE job = running_job.load();
  if (job != nullptr) ::TerminateJobObject(job, 1);
}

namespace win32 {

DWORD MakeJob(Handle* job) {
  job->Reset(::CreateJobObjectW(nullptr, nullptr));
  if (job->get() == nullptr) return ::GetLastError();
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  ::SetInformationJobObject(job->get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
  return ERROR_SUCCESS;
}

ProcessResult RunBackEnd(const ProcessRequest& request) {
  if (request.argv.empty()) return Unstarted(ERROR_FILE_NOT_FOUND);
  if (stopped.load()) return Unstarted(ERROR_CANCELLED);
  const std::string& name = request.argv[0];
  const std::string program =
      HoldsFolder(name) ? name
                        : FindProgram(name, request.environment ? SearchPathOf(*request.environment)
                                                                : ProgramSearchPath());
  if (program.empty() || !IsRegularFile(program)) return Unstarted(ERROR_FILE_NOT_FOUND);
  Pipes pipes;
  Handle job, process;
  DWORD error = OpenPipes(request, &pipes);
  if (error == ERROR_SUCCESS) error = MakeJob(&job);
  if (error == ERROR_SUCCESS) error = StartInJob(request, program, pipes, job.get(), &process);
  pipes.in_read.Reset();
  pipes.out_write.Reset();
  pipes.err_write.Reset();
  if (error != ERROR_SUCCESS) return Unstarted(error);

  ProcessResult result;
  result.started = true;
  Streams streams(request, pipes, job.get(), &result);
  const DWORD code = WaitAndEnd(process.get(), job.get(), request.seconds, &result.timed_out);
  result.capped = streams.Join();
  if (code == STATUS_CONTROL_C_EXIT) {
    result.term_signal = 2;  // as SIGINT
  } else if (!result.capped && !result.timed_out) {
    result.exit_code = static_cast<int>(code);
  }
  return result;
}

}  // namespace win32

}  // namespace diz

#endif
