// The unarchiver stand-in's own calls to the operating system on Windows.
#include "host/unarc_host.h"

#if defined(_WIN32)

#include <windows.h>

#include <oleauto.h>

#include "host/processes.h"
#include "host/win32/error_codes.h"
#include "host/win32/oem.h"
#include "host/win32/write_file.h"

namespace diz {
namespace {

using win32::Oem;
using win32::Wide;

// The exit code of a program that Ctrl-C ended.
constexpr UINT kInterruptedExit = 0xC000013A;

[[noreturn]] void EndInterrupted() { ::ExitProcess(kInterruptedExit); }

BOOL WINAPI OnStop(DWORD) {
  StopChildren();
  win32::RemovePendingFile();
  EndInterrupted();
}

}  // namespace

void InstallStopHandlers() {
  // Once: the serving stand-in runs every call of a run.
  static const bool installed = ::SetConsoleCtrlHandler(OnStop, TRUE) != FALSE;
  (void)installed;
}

std::string RecordedFolder(std::string_view key, const std::vector<std::string>& values) {
  const std::wstring subkey = L"SOFTWARE\\" + Wide(std::string(key));
  // The first usable value wins: the 64-bit view before the 32-bit one, in each the machine's key
  // before the user's, then the order of values. Missing, empty or overlong values are passed
  // over.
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

void* LoadLibraryFile(const std::string& path, std::string* why) {
  HMODULE module = ::LoadLibraryExW(Wide(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) *why = win32::ErrorText(::GetLastError());
  return reinterpret_cast<void*>(module);
}

void* LibraryFunction(void* library, const char* name) {
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

void FreeLibraryString(wchar_t* text) { ::SysFreeString(text); }

std::string NameFromWide(const wchar_t* text, std::size_t size) { return Oem(text, size); }

}  // namespace diz

#endif
