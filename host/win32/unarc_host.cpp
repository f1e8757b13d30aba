// The unarchiver stand-in's own calls to the operating system on Windows.
#include "host/unarc_host.h"

#if defined(_WIN32)

#include <windows.h>

#include <atomic>

#include "host/processes.h"
#include "host/win32/oem.h"
#include "host/win32/write_file.h"

namespace diz {
namespace {

std::atomic<int> defer_depth{0};
std::atomic<bool> pending_stop{false};

using win32::Oem;
using win32::Wide;

// The exit code of a program that Ctrl-C ended.
constexpr UINT kInterruptedExit = 0xC000013A;

[[noreturn]] void EndInterrupted() { ::ExitProcess(kInterruptedExit); }

BOOL WINAPI OnStop(DWORD) {
  StopChildren();
  win32::RemovePendingFile();
  if (defer_depth.load() > 0) {
    pending_stop.store(true);
    return TRUE;
  }
  EndInterrupted();
}

}  // namespace

void InstallStopHandlers() { ::SetConsoleCtrlHandler(OnStop, TRUE); }

DeferStop::DeferStop() { defer_depth.fetch_add(1); }

DeferStop::~DeferStop() {
  if (defer_depth.fetch_sub(1) == 1 && pending_stop.load()) EndInterrupted();
}

std::string RecordedFolder(std::string_view key, const std::vector<std::string>& values) {
  const std::wstring subkey = L"SOFTWARE\\" + Wide(std::string(key));
  for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
      for (const std::string& value : values) {
        wchar_t data[MAX_PATH + 1];
        DWORD size = sizeof data - sizeof(wchar_t);
        if (::RegGetValueW(root, subkey.c_str(), Wide(value).c_str(), RRF_RT_REG_SZ | view, nullptr, data, &size) !=
            ERROR_SUCCESS)
          continue;
        std::wstring dir(data);
        if (dir.empty()) continue;
        if (dir.back() != L'\\') dir += L'\\';
        return Oem(dir);
      }
    }
  }
  return {};
}

std::string OwnCodeDirectory() {
  std::wstring buffer(32768, L'\0');
  DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  if (n == 0 || n >= buffer.size()) return {};
  buffer.resize(n);
  const std::size_t sep = buffer.find_last_of(L"\\/");
  return sep == std::wstring::npos ? std::string() : Oem(buffer.substr(0, sep + 1));
}

}  // namespace diz

#endif
