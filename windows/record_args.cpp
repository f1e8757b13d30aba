// A test program for the Windows end-to-end test: appends its command line
// and each argument as its C runtime splits it, in UTF-8, one per line, to
// the file named by DIZ_RECORD. Standing in for an unarchiver or for the
// interpreter, it shows what reached the program through cmd.exe.
#include <windows.h>

#include <shellapi.h>

#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
  int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
  if (n > 1) ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

int main() {
  wchar_t target[32768];
  if (::GetEnvironmentVariableW(L"DIZ_RECORD", target, 32768) == 0) return 9;
  std::string text = "line " + Utf8(::GetCommandLineW()) + "\n";
  int count = 0;
  wchar_t** args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  for (int i = 1; i < count; ++i) text += "arg " + Utf8(args[i]) + "\n";
  HANDLE h = ::CreateFileW(target, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 9;
  DWORD n = 0;
  ::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
  ::CloseHandle(h);
  return 0;
}
