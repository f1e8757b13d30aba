// Running programs on Windows: CreateProcessW in a job object of its own
// (the group that ends with the program, with this one, or at the limit),
// its output read by two threads until a deadline.
#include "host/win32/run_process.h"

#include "host/host.h"
#include "host/search_path.h"
#include "host/win32/oem.h"

#if defined(_WIN32)

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace diz {
namespace {

std::atomic<HANDLE> running_job{nullptr};
std::atomic<bool> stopped{false};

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

class Handle {
 public:
  explicit Handle(HANDLE h = nullptr) : h_(h) {}
  ~Handle() { Reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  HANDLE* out() { return &h_; }
  void Reset(HANDLE h = nullptr) {
    if (h_ != nullptr && h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
    h_ = h;
  }

 private:
  HANDLE h_;
};

ProcessResult Unstarted(DWORD error) {
  ProcessResult result;
  result.error = static_cast<int>(error);
  return result;
}

}  // namespace

std::string ErrorText(int error) {
  char text[512];
  DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(error), 0, text, sizeof text, nullptr);
  std::string out(text, n);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == '.' || out.back() == ' '))
    out.pop_back();
  return out.empty() ? "Windows error " + std::to_string(error) : out;
}

std::string FindProgram(std::string_view name, std::string_view path_list) {
  return SearchProgram(name, path_list, IsRegularFile);
}

void StopChildren() {
  stopped.store(true);
  HANDLE job = running_job.load();
  if (job != nullptr) ::TerminateJobObject(job, 1);
}

namespace win32 {

ProcessResult RunBackEnd(const ProcessRequest& request) {
  ProcessResult result;
  if (request.argv.empty() || stopped.load()) {
    result.error = request.argv.empty() ? ERROR_FILE_NOT_FOUND : ERROR_CANCELLED;
    return result;
  }
  const std::string& name = request.argv[0];
  const std::string program =
      HoldsFolder(name) ? name
                        : FindProgram(name, request.environment ? SearchPathOf(*request.environment)
                                                                : ProgramSearchPath());
  if (program.empty() || !IsRegularFile(program)) return Unstarted(ERROR_FILE_NOT_FOUND);

  std::wstring line = QuoteArgument(Wide(program));
  for (std::size_t i = 1; i < request.argv.size(); ++i) line += L" " + QuoteArgument(Wide(request.argv[i]));
  std::wstring block;
  if (request.environment) {
    for (const std::string& entry : *request.environment) {
      block += Wide(entry);
      block.push_back(L'\0');
    }
    block.push_back(L'\0');
  }

  SECURITY_ATTRIBUTES plain{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  Handle in_read, in_write, out_read, out_write, err_read, err_write;
  if (request.stdin_data) {
    if (!::CreatePipe(in_read.out(), in_write.out(), &plain, 0)) return Unstarted(::GetLastError());
  } else {
    in_read.Reset(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &plain, OPEN_EXISTING, 0,
                                nullptr));
    if (in_read.get() == INVALID_HANDLE_VALUE) return Unstarted(::GetLastError());
  }
  if (!::CreatePipe(out_read.out(), out_write.out(), &plain, 0) ||
      !::CreatePipe(err_read.out(), err_write.out(), &plain, 0))
    return Unstarted(::GetLastError());

  // Only the child's three ends are handed down to it.
  HANDLE inherited[3] = {Inheritable(in_read.get()), Inheritable(out_write.get()), Inheritable(err_write.get())};
  SIZE_T attr_size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &attr_size);
  std::string attr_buffer(attr_size, '\0');
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attr_buffer.data());
  if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &attr_size)) return Unstarted(::GetLastError());
  ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited, nullptr,
                              nullptr);

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = in_read.get();
  startup.StartupInfo.hStdOutput = out_write.get();
  startup.StartupInfo.hStdError = err_write.get();
  startup.lpAttributeList = attributes;

  Handle job(::CreateJobObjectW(nullptr, nullptr));
  if (job.get() == nullptr) {
    const DWORD error = ::GetLastError();
    ::DeleteProcThreadAttributeList(attributes);
    return Unstarted(error);
  }
  // The group goes when the job's last handle is closed: when this
  // program ends, however it ends.
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  ::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);

  const std::wstring cwd = Wide(request.cwd);
  PROCESS_INFORMATION process{};
  BOOL started = !stopped.load() &&
                 ::CreateProcessW(Wide(program).c_str(), line.data(), nullptr, nullptr, TRUE,
                                  CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT |
                                      CREATE_NEW_PROCESS_GROUP,
                                  request.environment ? block.data() : nullptr,
                                  request.cwd.empty() ? nullptr : cwd.c_str(), &startup.StartupInfo, &process);
  const DWORD start_error = started ? ERROR_SUCCESS : stopped.load() ? ERROR_CANCELLED : ::GetLastError();
  ::DeleteProcThreadAttributeList(attributes);
  in_read.Reset();
  out_write.Reset();
  err_write.Reset();
  if (!started) return Unstarted(static_cast<int>(start_error));
  ::AssignProcessToJobObject(job.get(), process.hProcess);
  running_job.store(job.get());
  if (stopped.load()) ::TerminateJobObject(job.get(), 1);
  ::ResumeThread(process.hThread);
  ::CloseHandle(process.hThread);
  Handle process_handle(process.hProcess);
  result.started = true;

  std::atomic<bool> capped{false};
  std::thread out_thread([&] {
    char buf[65536];
    DWORD got = 0;
    while (::ReadFile(out_read.get(), buf, sizeof buf, &got, nullptr) && got > 0) {
      const std::size_t room = request.out_cap - result.out.size();
      result.out.append(buf, got < room ? got : room);
      if (got > room) {
        capped.store(true);
        ::TerminateJobObject(job.get(), 1);
        break;
      }
    }
  });
  std::thread err_thread([&] {
    char buf[65536];
    DWORD got = 0;
    while (::ReadFile(err_read.get(), buf, sizeof buf, &got, nullptr) && got > 0) {
      if (result.err.size() < request.err_keep)
        result.err.append(buf, got < request.err_keep - result.err.size() ? got : request.err_keep - result.err.size());
    }
  });
  std::thread in_thread;
  if (request.stdin_data) {
    in_thread = std::thread([&] {
      const std::string& data = *request.stdin_data;
      std::size_t at = 0;
      DWORD put = 0;
      while (at < data.size() &&
             ::WriteFile(in_write.get(), data.data() + at, static_cast<DWORD>(data.size() - at), &put, nullptr))
        at += put;
      in_write.Reset();
    });
  }

  const DWORD limit = static_cast<DWORD>(request.seconds) * 1000;
  if (::WaitForSingleObject(process_handle.get(), limit) == WAIT_TIMEOUT) {
    result.timed_out = true;
    ::TerminateJobObject(job.get(), 1);
    ::WaitForSingleObject(process_handle.get(), 5000);
  }
  DWORD code = 0;
  ::GetExitCodeProcess(process_handle.get(), &code);
  // Whatever it left running goes with it, and the pipes close.
  ::TerminateJobObject(job.get(), 1);
  running_job.store(nullptr);
  out_thread.join();
  err_thread.join();
  if (in_thread.joinable()) in_thread.join();
  result.capped = capped.load();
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
